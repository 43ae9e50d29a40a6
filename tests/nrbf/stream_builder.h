// Builds MS-NRBF byte streams field by field for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tr::test {

class StreamBuilder {
 public:
  StreamBuilder& u8(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  StreamBuilder& i32(std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return *this;
  }
  StreamBuilder& i64(std::int64_t v) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
    return *this;
  }
  // LengthPrefixedString with a 7-bit varint length.
  StreamBuilder& str(const std::string& s) {
    std::uint32_t n = static_cast<std::uint32_t>(s.size());
    do {
      std::uint8_t b = n & 0x7F;
      n >>= 7;
      if (n) b |= 0x80;
      bytes.push_back(b);
    } while (n);
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  StreamBuilder& header(std::int32_t rootId = 1, std::int32_t headerId = -1) {
    return u8(0).i32(rootId).i32(headerId).i32(1).i32(0);
  }
  StreamBuilder& library(std::int32_t id, const std::string& name) { return u8(12).i32(id).str(name); }
  StreamBuilder& end() { return u8(11); }

  // The class record .NET writes for TruckGameData (object 1, library 2):
  // member names, binary types (four primitives and a primitive array), the
  // primitive types (Int32, Boolean, Int32, Int32; Boolean elements).
  StreamBuilder& truckClass(std::int32_t libraryId = 2) {
    u8(5).i32(1).str("TruckGameData").i32(5);
    str("TotalCash").str("IsTrucksDataPopulated").str("TotalTrucks").str("CurrentTruck").str("TruckUnlockedOrNot");
    u8(0).u8(0).u8(0).u8(0).u8(7);
    u8(8).u8(1).u8(8).u8(8).u8(1);
    return i32(libraryId);
  }
  // The four primitive member values.
  StreamBuilder& truckValues(std::int32_t cash, bool populated, std::int32_t total, std::int32_t current) {
    return i32(cash).u8(populated ? 1 : 0).i32(total).i32(current);
  }
  StreamBuilder& boolArray(std::int32_t id, const std::vector<bool>& flags) {
    u8(15).i32(id).i32(static_cast<std::int32_t>(flags.size())).u8(1);
    for (bool f : flags) u8(f ? 1 : 0);
    return *this;
  }

  std::vector<std::uint8_t> bytes;
};

}  // namespace tr::test
