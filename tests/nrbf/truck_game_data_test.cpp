// TruckGameData's encoding: the record layout and the decode checks.
#include <random>

#include <gtest/gtest.h>

#include "game/state/truck_game_data.h"
#include "support/allocation_count.h"
#include "stream_builder.h"

namespace {

using tr::TruckGameData;
using tr::test::StreamBuilder;

// The stream .NET's BinaryFormatter writes for the record: header (root 1),
// library 2, class record 1 with its five members, the four primitive values,
// then a reference to array 3 and the bool array record, or a null record.
std::vector<std::uint8_t> ExpectedLayout(const TruckGameData& d) {
  StreamBuilder s;
  // Ids tie the records together: the class record names library 2, and the reference further down
  // names array 3. Changing one id means changing its partner.
  s.header(1, -1).library(2, std::string(tr::kTruckGameDataLibrary)).truckClass(2);
  s.truckValues(d.TotalCash, d.IsTrucksDataPopulated, d.TotalTrucks, d.CurrentTruck);
  if (d.TruckUnlockedOrNot) {
    // The array follows the class record as a record of its own, so the member slot holds only a
    // reference, and both must carry id 3.
    s.u8(9).i32(3).boolArray(3, *d.TruckUnlockedOrNot);
  } else {
    s.u8(10);
  }
  // end() returns a reference to the local builder, so this return copies the bytes out before the
  // builder is destroyed.
  return s.end().bytes;
}

struct RecordCase {
  const char* name;
  TruckGameData record;
};

// The general decoder comparison below picks entries 0, 1, 3 and 4 by index, so insert or reorder
// with care. "no array" and "empty array" are separate on purpose: the first encodes as a null
// record, the second as an array of length 0, and the optional must keep them apart.
const RecordCase kRecords[] = {
    {"new file", TruckGameData::New(500)},
    {"several jeeps", {12345, true, 6, 2, std::vector<bool>{true, false, false, true, false, true}}},
    {"negative gold", {-250, true, 2, 1, std::vector<bool>{true, true}}},
    {"no array", {77, false, 4, 3, std::nullopt}},
    {"empty array", {0, true, 0, 0, std::vector<bool>{}}},
    {"extreme values", {INT32_MIN, true, INT32_MAX, -1, std::vector<bool>(1000, true)}},
};

TEST(TruckGameDataTest, EncodesTheBinaryFormatterLayout) {
  for (const auto& c : kRecords) {
    EXPECT_EQ(c.record.Encode(), ExpectedLayout(c.record)) << c.name;
  }
}

// A matching mistake in Encode and Decode would pass here; the layout test above, which builds its
// bytes independently, is what pins the format itself.
TEST(TruckGameDataTest, RoundTrips) {
  for (const auto& c : kRecords) {
    auto back = TruckGameData::Decode(c.record.Encode());
    ASSERT_TRUE(back) << c.name << ": " << back.error().ToString();
    EXPECT_EQ(back.value(), c.record) << c.name;
  }
}

TEST(TruckGameDataTest, NewRecordHasOnlyTheStartingGold) {
  const TruckGameData d = TruckGameData::New(1500);
  EXPECT_EQ(d.TotalCash, 1500);
  EXPECT_FALSE(d.IsTrucksDataPopulated);
  EXPECT_EQ(d.TotalTrucks, 0);
  EXPECT_EQ(d.CurrentTruck, 0);
  EXPECT_FALSE(d.TruckUnlockedOrNot.has_value());
}

// Members are matched by name, as .NET does, so another member order reads.
TEST(TruckGameDataTest, DecodesMembersInAnyOrder) {
  StreamBuilder s;
  s.header().library(2, "Other, Version=1.2.3.4").u8(5).i32(1).str("TruckGameData").i32(5);
  s.str("TruckUnlockedOrNot").str("CurrentTruck").str("TotalTrucks").str("IsTrucksDataPopulated").str("TotalCash");
  // Type information follows the member order above: first the array's binary type 7 and four
  // primitives (0), then Boolean elements, Int32, Int32, Boolean, Int32, and last the library id.
  s.u8(7).u8(0).u8(0).u8(0).u8(0).u8(1).u8(8).u8(8).u8(1).u8(8).i32(2);
  s.u8(15).i32(7).i32(2).u8(1).u8(0).u8(1);  // the array written inline
  // Values come in declared order, after the inline array: CurrentTruck 1, TotalTrucks 2, the flag
  // 1, TotalCash -9.
  s.i32(1).i32(2).u8(1).i32(-9).end();
  auto d = TruckGameData::Decode(s.bytes);
  ASSERT_TRUE(d) << d.error().ToString();
  EXPECT_EQ(d.value(), (TruckGameData{-9, true, 2, 1, std::vector<bool>{false, true}}));
}

TEST(TruckGameDataTest, RejectsStreamsOfAnotherShape) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* expected;
  };
  // Declares each member as a primitive (binary type 0) with the given primitive type, so even the
  // list member can be given a plain type.
  auto classRecord = [](const std::string& cls, std::vector<std::pair<std::string, std::uint8_t>> ints) {
    StreamBuilder s;
    s.header().library(2, "L").u8(5).i32(1).str(cls).i32(static_cast<std::int32_t>(ints.size()));
    for (auto& [name, t] : ints) s.str(name);
    for (std::size_t i = 0; i < ints.size(); ++i) s.u8(0);
    for (auto& [name, t] : ints) s.u8(t);
    s.i32(2);
    // Each zero value has the width its type declares: four bytes for 8, one for 1, eight for 6.
    // The stream stays well formed, so the refusal comes from the record's shape and not from
    // misaligned bytes. A new type code needs a branch here.
    for (auto& [name, t] : ints) {
      if (t == 8) s.i32(0);
      else if (t == 1) s.u8(0);
      else if (t == 6) s.i64(0);
    }
    return s.end().bytes;
  };
  // The wrong class still has five members, so the count cannot be what refuses it. The double
  // case also has a wrongly typed list, and expects TotalCash to be the one reported.
  const Case cases[] = {
      {"another class",
       classRecord("PlayerData", {{"TotalCash", 8}, {"IsTrucksDataPopulated", 1}, {"TotalTrucks", 8},
                                  {"CurrentTruck", 8}, {"Extra", 8}}),
       "class \"PlayerData\""},
      {"four members", classRecord("TruckGameData", {{"TotalCash", 8}, {"IsTrucksDataPopulated", 1},
                                                     {"TotalTrucks", 8}, {"CurrentTruck", 8}}),
       "4 members"},
      {"a member renamed",
       classRecord("TruckGameData", {{"TotalGold", 8}, {"IsTrucksDataPopulated", 1}, {"TotalTrucks", 8},
                                     {"CurrentTruck", 8}, {"TruckUnlockedOrNot", 8}}),
       "\"TotalCash\" is missing"},
      {"gold as a double",
       classRecord("TruckGameData", {{"TotalCash", 6}, {"IsTrucksDataPopulated", 1}, {"TotalTrucks", 8},
                                     {"CurrentTruck", 8}, {"TruckUnlockedOrNot", 1}}),
       "\"TotalCash\" has the wrong type"},
      {"the array as a plain bool",
       classRecord("TruckGameData", {{"TotalCash", 8}, {"IsTrucksDataPopulated", 1}, {"TotalTrucks", 8},
                                     {"CurrentTruck", 8}, {"TruckUnlockedOrNot", 1}}),
       "\"TruckUnlockedOrNot\" has the wrong type"},
  };
  for (const auto& c : cases) {
    auto r = TruckGameData::Decode(c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().message.find(c.expected), std::string::npos) << c.name << ": " << r.error().message;
  }
}

// The layout the game and .NET write decodes straight into the record,
// reusing its list: no allocation once the record has held a list as long.
tr::nrbf::Result<TruckGameData> DocumentError(const tr::nrbf::Result<tr::nrbf::Document>& doc) { return doc.error(); }

TEST(TruckGameDataTest, DecodingTheWrittenLayoutAllocatesNothing) {
  for (const auto& c : kRecords) {
    const auto bytes = c.record.Encode();
    // 2000 flags exceed the longest list in kRecords (1000), so the storage already suffices for
    // each case.
    TruckGameData out{1, false, 2, 3, std::vector<bool>(2000, false)};
    ASSERT_TRUE(TruckGameData::DecodeInto(bytes, out)) << c.name;
    TruckGameData again{1, false, 2, 3, std::vector<bool>(2000, false)};
    // Only the two decodes run between the counter readings; the assertions wait until afterwards
    // because they could allocate themselves.
    const long before = tr::test::AllocationCount();
    const bool ok = TruckGameData::DecodeInto(bytes, out) && TruckGameData::DecodeInto(bytes, again);
    const long made = tr::test::AllocationCount() - before;
    ASSERT_TRUE(ok) << c.name;
    EXPECT_EQ(made, 0) << c.name;
    EXPECT_EQ(out, c.record) << c.name;
    EXPECT_EQ(again, c.record) << c.name;
  }
}

// The direct reading and the general decoder agree on every input, damaged
// or not: the same record, or both refuse it (and a refused decode leaves
// the record as it was).
TEST(TruckGameDataTest, DirectReadingAgreesWithTheGeneralDecoder) {
  // A fixed seed, with plain remainders instead of library distributions, gives the same inputs on
  // each run and platform, so a reported iteration number can be replayed.
  std::mt19937 rng(2112);
  const std::vector<std::uint8_t> files[] = {
      kRecords[0].record.Encode(), kRecords[1].record.Encode(), kRecords[3].record.Encode(), kRecords[4].record.Encode()};
  int accepted = 0;
  for (int iteration = 0; iteration < 40000; ++iteration) {
    // A fresh copy each time, so damage does not build up across iterations.
    std::vector<std::uint8_t> bytes = files[std::size_t(iteration) % std::size(files)];
    const int flips = 1 + int(rng() % 2);
    for (int f = 0; f < flips; ++f) {
      // Mostly the values and the array, where a change can still decode.
      const std::size_t at = rng() % 4 ? bytes.size() - 1 - rng() % std::min<std::size_t>(bytes.size(), 30)
                                       : rng() % bytes.size();
      // Three times in four the new byte is 0 to 15, which is likelier to pass as a record type,
      // boolean or small number. It may equal the old byte, leaving the input unchanged.
      bytes[at] = static_cast<std::uint8_t>(rng() % 4 ? rng() % 16 : rng());
    }
    if (iteration % 7 == 0) bytes.push_back(static_cast<std::uint8_t>(rng()));
    // Recognisable starting values, so a refused decode that had already stored some members would
    // show up in the comparison with the untouched copy.
    TruckGameData direct{-1, false, -1, -1, std::nullopt};
    const TruckGameData untouched = direct;
    const bool ok = TruckGameData::DecodeInto(bytes, direct);
    auto doc = tr::nrbf::Decode(bytes);
    // The general path can fail at two stages, parsing the stream or matching it to the record;
    // DocumentError gives the first the same result type as the second.
    auto general = doc ? TruckGameData::FromDocument(doc.value()) : DocumentError(doc);
    ASSERT_EQ(ok, general.ok()) << "iteration " << iteration;
    if (ok) {
      ++accepted;
      EXPECT_EQ(direct, general.value()) << "iteration " << iteration;
    } else {
      EXPECT_EQ(direct, untouched) << "iteration " << iteration;
    }
  }
  // Without this floor the test could pass with nearly every input refused, and the two readings'
  // records would hardly be compared.
  EXPECT_GT(accepted, 1000);
}

}  // namespace
