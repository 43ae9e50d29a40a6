/*
 * Turns the saved player record into a .NET BinaryFormatter stream and back. Encode copies a fixed
 * prefix, built once, and appends the member values. Decoding first compares the input with that
 * same prefix and reads the values at fixed offsets; a stream that does not fit this layout goes
 * to the general nrbf decoder, and FromDocument then checks the resulting document member by
 * member. The field table links these paths, because its order has to agree with the order in
 * which values are written and read.
 */
#include "game/state/truck_game_data.h"

#include <cstring>
#include <string>

namespace tr {

namespace {

// BinaryFormatter's numbering: the root object is 1, its library 2, and the
// referenced array the next id after that.
constexpr std::int32_t kRootId = 1;
constexpr std::int32_t kLibraryId = 2;
constexpr std::int32_t kArrayId = 3;

using nrbf::MemberType;
using nrbf::PrimitiveType;
using nrbf::RecordType;

struct Field {
  const char* name;
  MemberType type;
};

// The order is part of the format. Encode, DecodeExactLayout and the indexes m[0] to m[4] in
// FromDocument repeat it by hand, so a member added or moved here has to be added or moved in each
// of them.
const Field kFields[] = {
    {"TotalCash", MemberType::Primitive(PrimitiveType::Int32)},
    {"IsTrucksDataPopulated", MemberType::Primitive(PrimitiveType::Boolean)},
    {"TotalTrucks", MemberType::Primitive(PrimitiveType::Int32)},
    {"CurrentTruck", MemberType::Primitive(PrimitiveType::Int32)},
    {"TruckUnlockedOrNot", MemberType::PrimitiveArray(PrimitiveType::Boolean)},
};

nrbf::Error Bad(std::string message) { return nrbf::Error{0, "TruckGameData: " + std::move(message)}; }

void PutU8(std::vector<std::uint8_t>& out, std::uint8_t v) { out.push_back(v); }
void PutI32(std::vector<std::uint8_t>& out, std::int32_t v) {
  // Shifting an unsigned copy puts the low byte first whatever the machine's own byte order: 1250
  // is 0x04E2 and goes out as E2 04 00 00, while -1 becomes four FF bytes.
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}
// The names here are all shorter than 128 bytes: a one-byte length prefix.
void PutShortString(std::vector<std::uint8_t>& out, std::string_view s) {
  // "TotalCash" goes out as the byte 9 and then its nine letters, with no terminator.
  out.push_back(static_cast<std::uint8_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

// Everything the stream holds before the member values: the header, the
// library record and the class record with its member names and types. It
// is the same for every record.
const std::vector<std::uint8_t>& Prefix() {
  // Built on the first call and kept until the process ends, so callers can hold the reference.
  // Encode and DecodeExactLayout share it, which keeps written files on the fast path.
  static const std::vector<std::uint8_t> prefix = [] {
    std::vector<std::uint8_t> p;
    PutU8(p, std::uint8_t(RecordType::SerializedStreamHeader));
    PutI32(p, kRootId);
    PutI32(p, -1);  // header id
    PutI32(p, 1);   // format version 1.0
    PutI32(p, 0);
    PutU8(p, std::uint8_t(RecordType::BinaryLibrary));
    PutI32(p, kLibraryId);
    PutShortString(p, kTruckGameDataLibrary);
    PutU8(p, std::uint8_t(RecordType::ClassWithMembersAndTypes));
    PutI32(p, kRootId);
    PutShortString(p, kTruckGameDataClass);
    PutI32(p, static_cast<std::int32_t>(std::size(kFields)));
    // The class record groups its data by kind, all names, then all type bytes, then all element
    // types, hence three loops instead of one.
    for (const Field& f : kFields) PutShortString(p, f.name);
    for (const Field& f : kFields) PutU8(p, std::uint8_t(f.type.binaryType));
    // Each field in the table is a primitive or an array of primitives, so each has this extra
    // byte. A kind without one, such as a string, would need to be skipped here.
    for (const Field& f : kFields) PutU8(p, std::uint8_t(f.type.primitive));
    PutI32(p, kLibraryId);
    return p;
  }();
  return prefix;
}

// The inverse of PutI32. It reads four bytes with no bounds check, so the caller must have checked
// the length.
std::int32_t GetI32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                   std::uint32_t(p[3]) << 24);
}

// The layout the game and .NET write, read straight from the bytes. Returns
// false, leaving `out` untouched, for anything else; the general decoder then
// reads it (or says what is wrong with it). Reuses the storage of `out`.
bool DecodeExactLayout(std::span<const std::uint8_t> b, TruckGameData& out) {
  const std::vector<std::uint8_t>& prefix = Prefix();
  constexpr std::size_t kValues = 4 + 1 + 4 + 4;
  // After the prefix come 13 bytes of values and at least two more, a null list and the end mark.
  // The comparison and the fixed offsets below rely on this check coming first.
  if (b.size() < prefix.size() + kValues + 2) return false;
  if (std::memcmp(b.data(), prefix.data(), prefix.size()) != 0) return false;
  const std::uint8_t* p = b.data() + prefix.size();
  const std::uint8_t* end = b.data() + b.size();
  const std::int32_t cash = GetI32(p);
  const bool populated = p[4] != 0;
  const std::int32_t total = GetI32(p + 5);
  const std::int32_t current = GetI32(p + 9);
  p += kValues;
  const std::uint8_t* flags = nullptr;
  std::size_t count = 0;
  if (*p == std::uint8_t(RecordType::ObjectNull)) {
    ++p;
  } else {
    // MemberReference to 3, then the bool array record 3.
    constexpr std::size_t kArrayHead = 5 + 1 + 4 + 4 + 1;
    // The head takes 15 bytes: a 5-byte reference, then the array's tag, id, length and element
    // type. The extra byte is the end mark.
    if (std::size_t(end - p) < kArrayHead + 1) return false;
    if (p[0] != std::uint8_t(RecordType::MemberReference) || GetI32(p + 1) != kArrayId ||
        p[5] != std::uint8_t(RecordType::ArraySinglePrimitive) || GetI32(p + 6) != kArrayId ||
        p[14] != std::uint8_t(PrimitiveType::Boolean)) {
      return false;
    }
    const std::int32_t length = GetI32(p + 10);
    p += kArrayHead;
    // Using >= keeps one byte for the end mark: with three bytes left, a length of 2 passes and a
    // length of 3 is refused.
    if (length < 0 || std::size_t(length) >= std::size_t(end - p)) return false;
    flags = p;
    count = std::size_t(length);
    p += count;
  }
  // Bytes after the end mark also fail here, which sends the stream to the general decoder to have
  // them counted.
  if (end - p != 1 || *p != std::uint8_t(RecordType::MessageEnd)) return false;

  // The first store comes after the last check, which is what leaves `out` untouched on every
  // false return.
  out.TotalCash = cash;
  out.IsTrucksDataPopulated = populated;
  out.TotalTrucks = total;
  out.CurrentTruck = current;
  // A null pointer means the member itself was null. A stored list of length 0 has a non-null
  // pointer and a count of 0, and yields an empty list instead.
  if (!flags) {
    out.TruckUnlockedOrNot.reset();
    return true;
  }
  if (!out.TruckUnlockedOrNot) out.TruckUnlockedOrNot.emplace();
  std::vector<bool>& v = *out.TruckUnlockedOrNot;
  v.resize(count);  // within the capacity it has, this does not allocate
  for (std::size_t i = 0; i < count; ++i) v[i] = flags[i] != 0;
  return true;
}

}  // namespace

TruckGameData TruckGameData::New(std::int32_t startingGold) {
  TruckGameData d;
  d.TotalCash = startingGold;
  return d;
}

std::vector<std::uint8_t> TruckGameData::Encode() const {
  const std::vector<std::uint8_t>& prefix = Prefix();
  std::vector<std::uint8_t> out;
  // Apart from the flags, at most 29 bytes follow the prefix (13 of values, 15 of array head, 1
  // end mark), so the buffer does not grow while it is filled.
  out.reserve(prefix.size() + 32 + (TruckUnlockedOrNot ? TruckUnlockedOrNot->size() : 0));
  out.assign(prefix.begin(), prefix.end());
  PutI32(out, TotalCash);
  PutU8(out, IsTrucksDataPopulated ? 1 : 0);
  PutI32(out, TotalTrucks);
  PutI32(out, CurrentTruck);
  if (TruckUnlockedOrNot) {
    PutU8(out, std::uint8_t(RecordType::MemberReference));
    PutI32(out, kArrayId);
    PutU8(out, std::uint8_t(RecordType::ArraySinglePrimitive));
    PutI32(out, kArrayId);
    PutI32(out, static_cast<std::int32_t>(TruckUnlockedOrNot->size()));
    PutU8(out, std::uint8_t(PrimitiveType::Boolean));
    for (bool f : *TruckUnlockedOrNot) PutU8(out, f ? 1 : 0);
  } else {
    PutU8(out, std::uint8_t(RecordType::ObjectNull));
  }
  PutU8(out, std::uint8_t(RecordType::MessageEnd));
  return out;
}

bool TruckGameData::DecodeInto(std::span<const std::uint8_t> bytes, TruckGameData& out, nrbf::Error* error,
                               std::size_t* trailingBytes) {
  // Cleared first because the fast path returns without setting it; that path accepts only streams
  // with nothing after the end mark.
  if (trailingBytes) *trailingBytes = 0;
  if (DecodeExactLayout(bytes, out)) return true;
  auto doc = nrbf::Decode(bytes);
  if (!doc) {
    if (error) *error = doc.error();
    return false;
  }
  auto record = FromDocument(doc.value());
  if (!record) {
    if (error) *error = record.error();
    return false;
  }
  if (trailingBytes) *trailingBytes = doc->trailingBytes;
  out = std::move(record.value());
  return true;
}

nrbf::Result<TruckGameData> TruckGameData::Decode(std::span<const std::uint8_t> bytes, std::size_t* trailingBytes) {
  TruckGameData d;
  nrbf::Error error;
  if (!DecodeInto(bytes, d, &error, trailingBytes)) return error;
  return d;
}

nrbf::Result<TruckGameData> TruckGameData::FromDocument(const nrbf::Document& doc) {
  const nrbf::ClassObject* root = doc.Root();
  if (!root) return Bad("the stream's root is not a class object");
  if (root->name() != kTruckGameDataClass) return Bad("the root object is of class \"" + root->name() + "\"");
  // Together with the lookup of each name below, an equal count rules out extra members.
  if (root->values.size() != std::size(kFields)) {
    return Bad("the record has " + std::to_string(root->values.size()) + " members, expected " +
               std::to_string(std::size(kFields)));
  }
  // Pointers into `doc`, held in table order whatever order the stream used.
  const nrbf::Value* m[std::size(kFields)];
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    m[i] = root->Find(kFields[i].name);
    if (!m[i]) return Bad(std::string("member \"") + kFields[i].name + "\" is missing");
    // Has to come before the std::get calls below, which throw when a value holds another type.
    if (!(*root->TypeOf(kFields[i].name) == kFields[i].type)) {
      return Bad(std::string("member \"") + kFields[i].name + "\" has the wrong type");
    }
  }
  TruckGameData d;
  d.TotalCash = std::get<std::int32_t>(*m[0]);
  d.IsTrucksDataPopulated = std::get<bool>(*m[1]);
  d.TotalTrucks = std::get<std::int32_t>(*m[2]);
  d.CurrentTruck = std::get<std::int32_t>(*m[3]);
  if (const auto* ref = std::get_if<nrbf::Reference>(m[4])) {
    // The decoder has checked that the reference names a bool array.
    const auto& arr = std::get<nrbf::PrimitiveArray>(*doc.Find(ref->id));
    std::vector<bool> flags;
    flags.reserve(arr.items.size());
    for (const auto& item : arr.items) flags.push_back(std::get<bool>(item));
    d.TruckUnlockedOrNot = std::move(flags);
  } else if (!std::holds_alternative<nrbf::Null>(*m[4])) {
    return Bad("member \"TruckUnlockedOrNot\" holds neither an array nor null");
  }
  return d;
}

}  // namespace tr
