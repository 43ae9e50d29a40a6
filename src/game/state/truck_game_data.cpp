#include "game/state/truck_game_data.h"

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

struct Field {
  const char* name;
  MemberType type;
};

const Field kFields[] = {
    {"TotalCash", MemberType::Primitive(PrimitiveType::Int32)},
    {"IsTrucksDataPopulated", MemberType::Primitive(PrimitiveType::Boolean)},
    {"TotalTrucks", MemberType::Primitive(PrimitiveType::Int32)},
    {"CurrentTruck", MemberType::Primitive(PrimitiveType::Int32)},
    {"TruckUnlockedOrNot", MemberType::PrimitiveArray(PrimitiveType::Boolean)},
};

nrbf::Error Bad(std::string message) { return nrbf::Error{0, "TruckGameData: " + std::move(message)}; }

}  // namespace

TruckGameData TruckGameData::New(std::int32_t startingGold) {
  TruckGameData d;
  d.TotalCash = startingGold;
  return d;
}

std::vector<std::uint8_t> TruckGameData::Encode() const {
  nrbf::Document doc;
  doc.rootId = kRootId;
  doc.libraries.push_back({kLibraryId, std::string(kTruckGameDataLibrary)});
  nrbf::ClassObject cls;
  cls.id = kRootId;
  cls.name = std::string(kTruckGameDataClass);
  cls.libraryId = kLibraryId;
  const nrbf::Value values[] = {
      TotalCash,
      IsTrucksDataPopulated,
      TotalTrucks,
      CurrentTruck,
      TruckUnlockedOrNot ? nrbf::Value(nrbf::Reference{kArrayId}) : nrbf::Value(nrbf::Null{}),
  };
  cls.members.reserve(std::size(kFields));
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    cls.members.push_back({kFields[i].name, kFields[i].type, values[i]});
  }
  doc.objects.emplace_back(std::move(cls));
  if (TruckUnlockedOrNot) {
    nrbf::PrimitiveArray arr;
    arr.id = kArrayId;
    arr.type = PrimitiveType::Boolean;
    arr.items.assign(TruckUnlockedOrNot->begin(), TruckUnlockedOrNot->end());
    doc.objects.emplace_back(std::move(arr));
  }
  // The document is built from fixed, consistent parts, so encoding cannot fail.
  return std::move(nrbf::Encode(doc).value());
}

nrbf::Result<TruckGameData> TruckGameData::Decode(std::span<const std::uint8_t> bytes) {
  auto doc = nrbf::Decode(bytes);
  if (!doc) return doc.error();
  const nrbf::ClassObject* root = doc->Root();
  if (root->name != kTruckGameDataClass) return Bad("the root object is of class \"" + root->name + "\"");
  if (root->members.size() != std::size(kFields)) {
    return Bad("the record has " + std::to_string(root->members.size()) + " members, expected " +
               std::to_string(std::size(kFields)));
  }
  const nrbf::Member* m[std::size(kFields)];
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    m[i] = root->Find(kFields[i].name);
    if (!m[i]) return Bad(std::string("member \"") + kFields[i].name + "\" is missing");
    if (!(m[i]->type == kFields[i].type)) return Bad(std::string("member \"") + kFields[i].name + "\" has the wrong type");
  }
  TruckGameData d;
  d.TotalCash = std::get<std::int32_t>(m[0]->value);
  d.IsTrucksDataPopulated = std::get<bool>(m[1]->value);
  d.TotalTrucks = std::get<std::int32_t>(m[2]->value);
  d.CurrentTruck = std::get<std::int32_t>(m[3]->value);
  if (const auto* ref = std::get_if<nrbf::Reference>(&m[4]->value)) {
    // The decoder has checked that the reference names a bool array.
    const auto& arr = std::get<nrbf::PrimitiveArray>(*doc->Find(ref->id));
    std::vector<bool> flags;
    flags.reserve(arr.items.size());
    for (const auto& item : arr.items) flags.push_back(std::get<bool>(item));
    d.TruckUnlockedOrNot = std::move(flags);
  } else if (!std::holds_alternative<nrbf::Null>(m[4]->value)) {
    return Bad("member \"TruckUnlockedOrNot\" holds neither an array nor null");
  }
  return d;
}

}  // namespace tr
