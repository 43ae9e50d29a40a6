// glTF models: what a shipped model holds after loading, the conversion to
// the engine's axes, materials, and damaged files (a table of hand-made
// faults and a fuzz run over damaged copies of a shipped model).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/render/model.h"

using namespace tr::render;
using Json = nlohmann::json;

namespace {

const std::string kJeep = std::string(TR_CONTENT_DIR) + "/models/jeep_short.glb";

// A missing file gives an empty vector, which is why the tests check the size before they take the
// bytes apart.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the low byte first, as GLB stores its numbers, whatever the machine's own order: 3
// becomes 03 00 00 00. The four bytes must already exist in the vector.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const std::vector<uint8_t>& b, size_t at) {
  // The cast matters for the top byte: bytes are promoted to int, and shifting one of 128 or more
  // left by 24 would run into the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Splits a .glb into its JSON and BIN chunk, and packs them again.
struct Glb {
  Json json;
  std::vector<uint8_t> bin;
  // Expects a complete, well-formed .glb, as the lengths are used without checks. The tests split
  // the shipped file first and damage the parts afterwards.
  static Glb Split(const std::vector<uint8_t>& b) {
    Glb g;
    // The JSON length sits at byte 12, after the 12-byte file header, and the text starts at byte
    // 20, after the chunk's length and type.
    const uint32_t jl = GetU32(b, 12);
    g.json = Json::parse(b.begin() + 20, b.begin() + 20 + jl);
    // The BIN chunk is optional. If its 8 bytes of length and type do not fit after the JSON, bin
    // stays empty and Pack leaves the chunk out.
    if (20 + jl + 8 <= b.size()) {
      const uint32_t bl = GetU32(b, 20 + jl);
      g.bin.assign(b.begin() + 20 + jl + 8, b.begin() + 20 + jl + 8 + bl);
    }
    return g;
  }
  std::vector<uint8_t> Pack() const {
    // GLB chunks are aligned to 4 bytes. The JSON is padded with spaces, which a JSON parser
    // skips, and the padded size is the one written as its length.
    std::string text = json.dump();
    while (text.size() % 4) text += ' ';
    // Reserves the 20 bytes before the text as zeros; they are filled in below, once the total
    // size is known.
    std::string out = "glTF" + std::string(16, '\0') + text;
    if (!bin.empty()) {
      out += std::string(8, '\0');
      out.append(reinterpret_cast<const char*>(bin.data()), bin.size());
    }
    std::vector<uint8_t> b(out.begin(), out.end());
    PutU32(b, 4, 2);
    PutU32(b, 8, static_cast<uint32_t>(b.size()));
    PutU32(b, 12, static_cast<uint32_t>(text.size()));
    PutU32(b, 16, 0x4E4F534Au);
    if (!bin.empty()) {
      // With a text padded to 12 bytes, the BIN length goes to byte 32, its type to 36 and its
      // data to 40.
      PutU32(b, 20 + text.size(), static_cast<uint32_t>(bin.size()));
      PutU32(b, 24 + text.size(), 0x004E4942u);
    }
    return b;
  }
};

std::shared_ptr<Model> Parse(const std::vector<uint8_t>& b, std::string* err, const std::string& name = "test.glb") {
  return ParseModel(b.data(), b.size(), name, "", err);
}

// One triangle with every attribute, as a .gltf with an embedded buffer.
std::string Base64(const std::vector<uint8_t>& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    // Three bytes make 24 bits, cut into four 6-bit letters. Missing bytes count as 0 and their
    // letters become '=': the single byte 0x4D gives 19, 16 and two fillers, so "TQ==".
    uint32_t v = in[i] << 16 | (i + 1 < in.size() ? in[i + 1] << 8 : 0) | (i + 2 < in.size() ? in[i + 2] : 0);
    out += t[(v >> 18) & 63];
    out += t[(v >> 12) & 63];
    out += i + 1 < in.size() ? t[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? t[v & 63] : '=';
  }
  return out;
}

Json Triangle() {
  std::vector<float> f = {0, 0, 0, 1, 0, 0, 0, 1, 0,   // positions
                          0, 0, 1, 0, 0, 1, 0, 0, 1,   // normals
                          0, 0, 1, 0, 0, 1,            // uvs
                          1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0.5f};  // colours
  // The 36 floats take 144 bytes: positions from 0, normals from 36, uvs from 72 and colours from
  // 96. The accessors below repeat these offsets, so the two must change together.
  std::vector<uint8_t> bytes(f.size() * 4);
  std::memcpy(bytes.data(), f.data(), bytes.size());
  // The fourth index only fills the block up to 8 bytes; the accessor counts 3.
  const uint16_t idx[4] = {0, 1, 2, 0};
  bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(idx), reinterpret_cast<const uint8_t*>(idx) + 8);
  // The JSON library turns a braced list made up only of pairs that start with a string into an
  // object, and other lists into arrays. The number of braces therefore decides the shape of the
  // document.
  return Json{
      {"asset", {{"version", "2.0"}}},
      {"scene", 0},
      {"scenes", {{{"nodes", {0}}}}},
      {"nodes",
       {{{"name", "Root"}, {"translation", {1, 2, 3}}, {"children", {1}}},
        {{"name", "Tri"}, {"mesh", 0}, {"rotation", {0, 0.7071068, 0, 0.7071068}}}}},
      {"meshes",
       {{{"name", "T"},
         {"primitives",
          {{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}, {"COLOR_0", 3}}},
            {"indices", 4},
            {"material", 0}}}}}}},
      {"materials",
       {{{"name", "M"},
         {"pbrMetallicRoughness", {{"baseColorFactor", {0.5, 0.25, 1, 1}}}},
         {"emissiveFactor", {1, 0.5, 0}},
         {"extensions", {{"KHR_materials_emissive_strength", {{"emissiveStrength", 2}}}}},
         {"alphaMode", "MASK"},
         {"alphaCutoff", 0.3},
         {"doubleSided", true}}}},
      {"buffers", {{{"byteLength", bytes.size()}, {"uri", "data:application/octet-stream;base64," + Base64(bytes)}}}},
      {"bufferViews", {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 144}}, {{"buffer", 0}, {"byteOffset", 144}, {"byteLength", 8}}}},
      {"accessors",
       {{{"bufferView", 0}, {"byteOffset", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}},
        {{"bufferView", 0}, {"byteOffset", 36}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}},
        {{"bufferView", 0}, {"byteOffset", 72}, {"componentType", 5126}, {"count", 3}, {"type", "VEC2"}},
        {{"bufferView", 0}, {"byteOffset", 96}, {"componentType", 5126}, {"count", 3}, {"type", "VEC4"}},
        {{"bufferView", 1}, {"byteOffset", 0}, {"componentType", 5123}, {"count", 3}, {"type", "SCALAR"}}}}};
}

// Hands the JSON text itself to the parser, without a GLB container around it.
std::shared_ptr<Model> ParseText(const Json& j, std::string* err) {
  const std::string s = j.dump();
  return ParseModel(s.data(), s.size(), "tri.gltf", "", err);
}

TEST(Model, ShippedJeepHasItsNamedNodesOnTheRightSides) {
  std::string err;
  auto m = LoadModel(kJeep, &err);
  ASSERT_TRUE(m) << err;
  for (const char* n : {"Model", "Body", "Wheels", "FrontLeftWheel", "RearRightWheelModel", "LowHeadLightHodler",
                        "LowBeamLight", "BrakeLightHolder", "LeftIndicatorHolder", "FirstPersonCamera",
                        "SideMirrorLeft", "Anchor", "Trailer1", "Trailer2", "Trailer3", "EaglePerch"})
    EXPECT_GE(m->FindNode(n), 0) << n;
  const ModelNode& fl = m->nodes[m->FindNode("FrontLeftWheel")];
  ASSERT_GE(fl.parent, 0);
  EXPECT_EQ(m->nodes[fl.parent].name, "Wheels");
  // The short jeep's front-left mount: x < 0 (left), z > 0 (front), as the templates place it.
  EXPECT_NEAR(fl.position.x, -0.8f, 1e-4f);
  EXPECT_NEAR(fl.position.y, 0.6f, 1e-4f);
  EXPECT_NEAR(fl.position.z, 1.35f, 1e-4f);
  // The mirror view looks backwards and a little outwards (yaw 200 degrees).
  const ModelNode& mirror = m->nodes[m->FindNode("SideMirrorLeft")];
  // At a yaw of 200 degrees the forward vector is about x = -0.34, z = -0.94, so both limits below
  // hold with some room.
  const Vec3 fwd = mirror.rotation * Vec3(0, 0, 1);
  EXPECT_LT(fwd.z, -0.9f);
  EXPECT_LT(fwd.x, -0.2f);
  // The body is one mesh node with several materials; the lit lenses glow.
  const ModelNode& body = m->nodes[m->FindNode("Body")];
  ASSERT_GE(body.mesh, 0);
  // Each primitive has one material, so a body with several materials needs several primitives.
  EXPECT_GT(m->meshes[body.mesh].primitives.size(), 5u);
  const ModelNode& beam = m->nodes[m->FindNode("LowBeamLeft")];
  ASSERT_GE(beam.mesh, 0);
  EXPECT_GT(m->materials[m->meshes[beam.mesh].primitives[0].material]->emissive.r, 0.5f);
  // Body bounds: about the width in vehicles.json, facing out (the grille is at +z).
  Vec3 lo(1e9f), hi(-1e9f);
  // The bounds start inside out, low at 1e9 and high at -1e9, so the first primitive replaces
  // both.
  for (const auto& p : m->meshes[body.mesh].primitives) {
    lo = glm::min(lo, p.mesh->boundsMin);
    hi = glm::max(hi, p.mesh->boundsMax);
    EXPECT_TRUE(p.mesh->Valid());
  }
  EXPECT_NEAR(hi.x - lo.x, 2.0f, 0.25f);
  EXPECT_GT(hi.z, 2.0f);
}

TEST(Model, TriangleAttributesMaterialAndAxes) {
  std::string err;
  auto m = ParseText(Triangle(), &err);
  ASSERT_TRUE(m) << err;
  ASSERT_EQ(m->nodes.size(), 2u);
  EXPECT_EQ(m->nodes[0].name, "Root");
  EXPECT_EQ(m->nodes[1].parent, 0);
  EXPECT_EQ(m->nodes[0].position, Vec3(-1, 2, 3));  // x mirrored
  // +90 degrees about glTF's y turns +z to +x there; mirrored, +z turns to -x.
  const Vec3 f = m->nodes[1].rotation * Vec3(0, 0, 1);
  EXPECT_NEAR(f.x, -1.0f, 1e-4f);
  const Mesh& mesh = *m->meshes[0].primitives[0].mesh;
  ASSERT_EQ(mesh.vertices.size(), 3u);
  // The file has (1, 0, 0) here; x is negated, as for the node positions.
  EXPECT_EQ(mesh.vertices[1].position, Vec3(-1, 0, 0));
  EXPECT_EQ(mesh.vertices[1].uv, Vec2(1, 1));  // v flipped
  EXPECT_EQ(mesh.vertices[2].color, Color(0, 0, 1, 0.5f));
  // Winding reversed with the mirror: the face still points along its normals (+z).
  const Vec3 a = mesh.vertices[mesh.indices[0]].position, b = mesh.vertices[mesh.indices[1]].position,
             c = mesh.vertices[mesh.indices[2]].position;
  // Mirrored but still in file order, the corners (0,0,0), (-1,0,0), (0,1,0) would give a cross
  // product along -z and a product of -1. Swapping two indices makes it +1.
  EXPECT_GT(glm::dot(glm::cross(b - a, c - a), mesh.vertices[0].normal), 0.0f);
  const Material& mat = *m->materials[m->meshes[0].primitives[0].material];
  EXPECT_EQ(mat.color, Color(0.5f, 0.25f, 1, 1));
  // The factor (1, 0.5, 0) is multiplied by the strength 2, so emissive values may exceed 1.
  EXPECT_EQ(mat.emissive, Color(2, 1, 0, 1));
  EXPECT_FLOAT_EQ(mat.alphaCutoff, 0.3f);
  // MASK cuts pixels out by the threshold and does not count as transparent; the BLEND variant
  // below does.
  EXPECT_FALSE(mat.transparent);
  EXPECT_TRUE(mat.doubleSided);
  Json blend = Triangle();
  blend["materials"][0]["alphaMode"] = "BLEND";
  auto b2 = ParseText(blend, &err);
  ASSERT_TRUE(b2) << err;
  EXPECT_TRUE(b2->materials[0]->transparent);
}

// A .gltf may keep its buffer in a file beside it, never outside its folder.
TEST(Model, ExternalBuffersComeOnlyFromTheModelsFolder) {
  namespace fs = std::filesystem;
  // The process id keeps runs at the same time out of each other's folders.
  const fs::path dir = fs::temp_directory_path() / ("tr_model_test_" + std::to_string(::getpid()));
  fs::create_directories(dir / "sub");
  Json j = Triangle();
  const std::string uri = j["buffers"][0]["uri"].get<std::string>();
  const std::string b64 = uri.substr(uri.find(',') + 1);
  // Decode the embedded buffer back into bytes for the side file.
  std::vector<uint8_t> bytes;
  // Collects 6 bits per letter and gives out a byte whenever 8 are there. For "TQ==", 19 and 16
  // make 1232 with 12 bits; shifted right by 4 that is 77, or 0x4D. Older bits left in acc are
  // dropped by the cast to a byte.
  uint32_t acc = 0;
  int bits = 0;
  for (char ch : b64) {
    const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* p = std::strchr(t, ch);
    if (ch == '=' || !p) break;
    acc = acc << 6 | static_cast<uint32_t>(p - t);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  // The stream is a temporary that closes at the end of the statement, so the files are complete
  // before any model is loaded.
  std::ofstream(dir / "sub" / "tri.bin", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The same good bytes as the file inside, so escape.gltf can fail only because of where its
  // buffer lies, not because it is missing or too short.
  std::ofstream(dir / "outside.bin", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  j["buffers"][0]["uri"] = "tri.bin";
  std::ofstream(dir / "sub" / "ok.gltf") << j.dump();
  j["buffers"][0]["uri"] = "../outside.bin";
  std::ofstream(dir / "sub" / "escape.gltf") << j.dump();
  j["buffers"][0]["uri"] = "missing.bin";
  std::ofstream(dir / "sub" / "missing.gltf") << j.dump();
  std::string err;
  auto m = LoadModel((dir / "sub" / "ok.gltf").string(), &err);
  ASSERT_TRUE(m) << err;
  EXPECT_EQ(m->meshes[0].primitives[0].mesh->vertices.size(), 3u);
  for (const char* bad : {"escape.gltf", "missing.gltf"}) {
    EXPECT_FALSE(LoadModel((dir / "sub" / bad).string(), &err)) << bad;
    // The error must name the model that was asked for, so that a failed load can be traced to its
    // file.
    EXPECT_NE(err.find(bad), std::string::npos) << err;
  }
  fs::remove_all(dir);
}

TEST(Model, DamagedFilesGiveAnErrorNamingTheFile) {
  const auto jeep = ReadBytes(kJeep);
  ASSERT_GT(jeep.size(), 1000u);
  const Glb glb = Glb::Split(jeep);
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>()> make;
  };
  // Wraps a change to the JSON as a case. The change is captured by value because the parameter is
  // gone when the case runs, while glb outlives the table. Each run edits its own copy, so faults
  // do not add up.
  auto edit = [&](std::function<void(Json&)> f) {
    return [&glb, f] {
      Glb g = glb;
      f(g.json);
      return g.Pack();
    };
  };
  // The byte-level cases use the GLB layout: magic at 0, version at 4, JSON length at 12, BIN
  // length right after the JSON. The others change one thing in otherwise sound JSON, so each
  // reaches a different check in the loader.
  const Case cases[] = {
      {"empty", [] { return std::vector<uint8_t>{}; }},
      {"truncated", [&] { return std::vector<uint8_t>(jeep.begin(), jeep.begin() + jeep.size() / 2); }},
      {"truncated header", [&] { return std::vector<uint8_t>(jeep.begin(), jeep.begin() + 10); }},
      {"wrong magic", [&] { auto b = jeep; b[0] = 'X'; return b; }},
      {"version 3", [&] { auto b = jeep; PutU32(b, 4, 3); return b; }},
      {"JSON chunk too long", [&] { auto b = jeep; PutU32(b, 12, 0xFFFFFFF0u); return b; }},
      {"BIN chunk too long", [&] { auto b = jeep; PutU32(b, 20 + GetU32(b, 12), 0x7FFFFFF0u); return b; }},
      {"accessor past its view", edit([](Json& j) { j["accessors"][0]["byteOffset"] = 1u << 30; })},
      {"huge count", edit([](Json& j) { j["accessors"][0]["count"] = 4000000000u; })},
      {"count past the view", edit([](Json& j) { j["accessors"][0]["count"] = j["accessors"][0]["count"].get<int>() + 1; })},
      {"missing accessor", edit([](Json& j) { j["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 99999; })},
      {"missing buffer view", edit([](Json& j) { j["accessors"][0]["bufferView"] = 99999; })},
      {"missing buffer", edit([](Json& j) { j["bufferViews"][0]["buffer"] = 7; })},
      {"buffer longer than BIN", edit([](Json& j) { j["buffers"][0]["byteLength"] = 1u << 30; })},
      {"external buffer outside", edit([](Json& j) { j["buffers"][0]["uri"] = "../../etc/passwd"; })},
      {"index out of range", edit([](Json& j) {
         // Point the first primitive's indices at its POSITION floats: values far above the vertex count.
         auto& p = j["meshes"][0]["primitives"][0];
         // Starts from a copy of a valid accessor, so its view and offset stay in range and only
         // the index values are wrong. Read as an integer, the float 1.0 is 1065353216.
         Json acc = j["accessors"][p["attributes"]["POSITION"].get<int>()];
         acc["componentType"] = 5125;
         acc["type"] = "SCALAR";
         acc["count"] = 3;
         j["accessors"].push_back(acc);
         p["indices"] = j["accessors"].size() - 1;
       })},
      {"node cycle", edit([](Json& j) { j["nodes"][0]["children"] = Json::array({0}); })},
      {"missing node", edit([](Json& j) { j["scenes"][0]["nodes"].push_back(123456); })},
      {"missing mesh", edit([](Json& j) {
         // Changes each node that has a mesh, so the case does not depend on which one the loader
         // visits first.
         for (auto& n : j["nodes"])
           if (n.contains("mesh")) n["mesh"] = 5000;
       })},
      {"deep JSON", edit([](Json& j) {
         // 200 nested arrays are still valid JSON, and extras is free for any content, so only a
         // limit on depth can refuse this file.
         Json deep = 1;
         for (int i = 0; i < 200; ++i) deep = Json::array({deep});
         j["extras"] = deep;
       })},
      {"not triangles", edit([](Json& j) { j["meshes"][0]["primitives"][0]["mode"] = 1; })},
  };
  for (const Case& c : cases) {
    std::string err;
    auto m = Parse(c.make(), &err, "models/damaged.glb");
    EXPECT_FALSE(m) << c.what;
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the file name.
    EXPECT_EQ(err.rfind("models/damaged.glb: ", 0), 0u) << c.what << ": " << err;
  }
  std::string err;
  EXPECT_FALSE(LoadModel(std::string(TR_CONTENT_DIR) + "/models/no_such_model.glb", &err));
  EXPECT_NE(err.find("no_such_model.glb"), std::string::npos);
}

// Damaged copies of a shipped model: byte flips, truncations, chunk sizes and
// random values in the JSON's numbers. Each either loads within the limits or
// gives an error naming the file; none may crash (the sanitizer run checks
// reads and allocations).
TEST(Model, FuzzedCopiesOfAShippedModelNeverCrash) {
  const auto jeep = ReadBytes(kJeep);
  ASSERT_GT(jeep.size(), 1000u);
  const Glb glb = Glb::Split(jeep);
  // The seed is fixed and the generator's sequence is laid down by the C++ standard, so the round
  // number in a failure message is enough to get the same damage again.
  std::mt19937 rng(20261225);
  // Values at the edges of common integer sizes: 65535 and 65536, the largest signed and unsigned
  // 32-bit numbers, and one that no longer fits in 32 bits.
  const int64_t values[] = {-1, 0, 1, 2, 3, 255, 65535, 65536, 1 << 20, 2147483647, 4294967295LL, 4294967296LL};
  int failed = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> b;
    // The four kinds of damage take turns, so each gets 100 of the 400 rounds.
    switch (round % 4) {
      case 0: {  // flip bytes anywhere
        b = jeep;
        const int n = 1 + static_cast<int>(rng() % 8);
        // The mask is 1 to 255, never 0, so each flip changes its byte, though a later flip may
        // hit the same one.
        for (int i = 0; i < n; ++i) b[rng() % b.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        break;
      }
      case 1:  // cut short
        // The new length is between 0 and one less than the full size, so the copy is always
        // shorter and may be empty.
        b.assign(jeep.begin(), jeep.begin() + static_cast<long>(rng() % jeep.size()));
        break;
      case 2: {  // header and chunk length fields
        b = jeep;
        const size_t at[] = {8, 12, 20 + GetU32(jeep, 12)};
        PutU32(b, at[rng() % 3], static_cast<uint32_t>(rng()));
        break;
      }
      default: {  // a number somewhere in the JSON set to an awkward value
        Glb g = glb;
        // Pointers into the copy's JSON. They stay good while values are written, because a number
        // is replaced in place and no array or object grows or shrinks.
        std::vector<Json*> numbers;
        std::function<void(Json&)> collect = [&](Json& j) {
          if (j.is_number()) numbers.push_back(&j);
          else if (j.is_structured())
            for (auto& c : j) collect(c);
        };
        collect(g.json);
        const int n = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < n && !numbers.empty(); ++i) *numbers[rng() % numbers.size()] = values[rng() % std::size(values)];
        b = g.Pack();
        break;
      }
    }
    std::string err;
    auto m = Parse(b, &err, "models/fuzz.glb");
    if (!m) {
      ++failed;
      EXPECT_EQ(err.rfind("models/fuzz.glb: ", 0), 0u) << "round " << round << ": " << err;
      continue;
    }
    size_t vertices = 0;
    for (const auto& mesh : m->meshes)
      for (const auto& p : mesh.primitives) {
        EXPECT_TRUE(p.mesh->Valid()) << "round " << round;
        // The cast turns a negative index into a huge one, so this single comparison covers both
        // ends of the range.
        EXPECT_LT(static_cast<size_t>(p.material), m->materials.size());
        vertices += p.mesh->vertices.size();
      }
    // The limit applies to the whole model, so the vertices of all primitives are added up first.
    EXPECT_LE(vertices, kMaxModelVertices);
    for (const auto& n : m->nodes) {
      // Only the upper end is checked for parent and mesh: the tests above treat just values from
      // 0 up as an index.
      EXPECT_LT(n.parent, static_cast<int>(m->nodes.size()));
      EXPECT_LT(n.mesh, static_cast<int>(m->meshes.size()));
    }
  }
  // Most damage is caught; some (a flipped colour byte) loads fine.
  EXPECT_GT(failed, 100);
}

}  // namespace
