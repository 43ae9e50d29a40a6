// The saved player record: gold, jeep count, current jeep and per-jeep unlock
// flags. It is stored as the one object of the save file, in the layout .NET's
// BinaryFormatter writes for a [Serializable] class with these members in
// this order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/serializer.h"

namespace tr {

struct TruckGameData {
  std::int32_t TotalCash = 0;
  bool IsTrucksDataPopulated = false;
  std::int32_t TotalTrucks = 0;
  std::int32_t CurrentTruck = 0;
  // One entry per jeep, true when unlocked; none until the jeep list is stored.
  std::optional<std::vector<bool>> TruckUnlockedOrNot;

  // The record of a new save file: the starting gold and nothing else.
  static TruckGameData New(std::int32_t startingGold);

  // The serialised file contents.
  std::vector<std::uint8_t> Encode() const;

  // Decodes a serialised record into `out`. The layout the game and .NET
  // write is read straight from the bytes, reusing the storage `out` has, so
  // it allocates nothing once `out` has held a list as long; any other stream
  // goes through the general decoder and FromDocument. On failure `out` is
  // unchanged and *error says why. *trailingBytes counts the bytes after the
  // stream's end, which are ignored.
  static bool DecodeInto(std::span<const std::uint8_t> bytes, TruckGameData& out, nrbf::Error* error = nullptr,
                         std::size_t* trailingBytes = nullptr);
  static nrbf::Result<TruckGameData> Decode(std::span<const std::uint8_t> bytes, std::size_t* trailingBytes = nullptr);
  // The record of a decoded document. The root must be a class
  // "TruckGameData" with exactly the five members, each of its type (in any
  // order, matched by name as .NET does); the bool array member is null or a
  // reference to a bool array.
  static nrbf::Result<TruckGameData> FromDocument(const nrbf::Document& doc);

  bool operator==(const TruckGameData&) const = default;
};

// The library record that names the game's code module.
inline constexpr std::string_view kTruckGameDataLibrary =
    "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
inline constexpr std::string_view kTruckGameDataClass = "TruckGameData";

}  // namespace tr
