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
  // Decodes a serialised record. The stream must hold a root class
  // "TruckGameData" with exactly the five members, each of its type; the bool
  // array member is null or a reference to a bool array.
  static nrbf::Result<TruckGameData> Decode(std::span<const std::uint8_t> bytes);

  bool operator==(const TruckGameData&) const = default;
};

// The library record that names the game's code module.
inline constexpr std::string_view kTruckGameDataLibrary =
    "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
inline constexpr std::string_view kTruckGameDataClass = "TruckGameData";

}  // namespace tr
