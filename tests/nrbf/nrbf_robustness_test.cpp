// Damaged and hostile input: every case gives a clear error, never a crash or
// an allocation sized by an unchecked count. Run these under the sanitizer
// build too.
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "game/state/truck_game_data.h"
#include "platform/serializer.h"
#include "stream_builder.h"

namespace {

using tr::TruckGameData;
using tr::test::StreamBuilder;
constexpr const char* kLib = "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// Three shapes of valid save: a new one, one with a mix of flags, and one whose array is there but
// empty.
std::vector<std::vector<std::uint8_t>> ValidFiles() {
  TruckGameData populated{12345, true, 6, 2, std::vector<bool>{true, false, false, true, false, true}};
  TruckGameData empty{0, true, 0, 0, std::vector<bool>{}};
  return {TruckGameData::New(500).Encode(), populated.Encode(), empty.Encode()};
}

TEST(NrbfRobustnessTest, EveryTruncationIsAnError) {
  for (const auto& file : ValidFiles()) {
    // The whole file must decode first, or the failures of its shorter prefixes would prove
    // nothing.
    ASSERT_TRUE(TruckGameData::Decode(file));
    // The lengths run from 0 to one less than the full size, so each possible cut is tried,
    // including no bytes at all.
    for (std::size_t n = 0; n < file.size(); ++n) {
      std::span<const std::uint8_t> cut(file.data(), n);
      auto r = TruckGameData::Decode(cut);
      ASSERT_FALSE(r) << "prefix of " << n << " bytes decoded";
      // An error may point at the end of the input, where the missing byte should have been, but
      // not beyond it.
      EXPECT_LE(r.error().offset, n);
      EXPECT_FALSE(r.error().message.empty());
    }
  }
}

// Random damage either gives an error or a record that re-encodes and decodes
// to itself (a flipped gold byte is still a valid file).
TEST(NrbfRobustnessTest, RandomByteFlipsNeverCrash) {
  // The fixed seed makes each run damage the same bytes, so a failure can be repeated.
  std::mt19937 rng(20261223);
  const auto files = ValidFiles();
  int failures = 0, successes = 0;
  for (int iteration = 0; iteration < 30000; ++iteration) {
    std::vector<std::uint8_t> damaged = files[std::size_t(iteration) % files.size()];
    const int flips = 1 + int(rng() % 3);
    for (int f = 0; f < flips; ++f) {
      // The value is between 1 and 255, never 0, so each flip changes the byte it hits. Two flips
      // may still hit the same byte.
      damaged[rng() % damaged.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    }
    auto r = TruckGameData::Decode(damaged);
    if (!r) {
      ++failures;
      EXPECT_LE(r.error().offset, damaged.size());
      continue;
    }
    ++successes;
    // Damage the decoder accepts must give a record our own encoder can write and read back
    // unchanged.
    auto again = TruckGameData::Decode(r->Encode());
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value(), r.value());
  }
  // Both counts must be above zero, or the loop would have tested only one of the two outcomes.
  EXPECT_GT(failures, 0);
  EXPECT_GT(successes, 0);
}

TEST(NrbfRobustnessTest, RandomGarbageNeverCrashes) {
  std::mt19937 rng(7);
  for (int iteration = 0; iteration < 20000; ++iteration) {
    // Between 0 and 199 bytes, so empty and very short inputs come up as well.
    std::vector<std::uint8_t> bytes(rng() % 200);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    // Start like a real stream half of the time so the decoder gets past the header.
    if (iteration % 2 && bytes.size() > 17) {
      StreamBuilder h;
      h.header();
      std::copy(h.bytes.begin(), h.bytes.end(), bytes.begin());
      // The byte after the header is a record type. Limiting it to 0 to 17 sends the decoder into
      // its record handling more often than a fully random byte would.
      bytes[17] = static_cast<std::uint8_t>(rng() % 18);
    }
    // The general decoder is used here and not the save record's, so any object graph it accepts
    // counts as a success. Such a document must then encode and decode again.
    auto r = tr::nrbf::Decode(bytes);
    if (r) {
      auto again = tr::nrbf::Encode(r.value());
      ASSERT_TRUE(again);
      EXPECT_TRUE(tr::nrbf::Decode(again.value()));
    } else {
      EXPECT_LE(r.error().offset, bytes.size());
    }
  }
}

// build receives the builder by reference, so a case can add to the empty stream or replace it
// with Prefix().
struct HostileCase {
  const char* name;
  std::function<void(StreamBuilder&)> build;
  const char* expected;  // part of the error message
};

// A stream up to and including the class record and primitive values.
StreamBuilder Prefix() {
  // The stream stops just before the value of the last member, TruckUnlockedOrNot. A case goes on
  // with a reference, an array or a null there, or with something that does not belong.
  StreamBuilder s;
  s.header().library(2, kLib).truckClass().truckValues(100, true, 3, 0);
  return s;
}

TEST(NrbfRobustnessTest, HostileStreamsGiveClearErrors) {
  // Most cases are valid up to a single bad field, so the expected text shows that this field was
  // the one refused. Cases with a huge count carry almost no data behind it: the array claiming
  // 2147483647 entries has only a few bytes left, and the length must be checked against them
  // before memory is set aside.
  const HostileCase cases[] = {
      {"empty input", [](StreamBuilder&) {}, "stream ends"},
      {"not a stream header", [](StreamBuilder& s) { s.u8(5).i32(1); }, "expected the SerializedStreamHeader"},
      {"format version 2.0", [](StreamBuilder& s) { s.u8(0).i32(1).i32(-1).i32(2).i32(0).end(); }, "version 2.0"},
      {"array length 2^31-1",
       [](StreamBuilder& s) { s = Prefix(); s.u8(9).i32(3).u8(15).i32(3).i32(0x7FFFFFFF).u8(1).end(); },
       "array length 2147483647 needs 2147483647 bytes"},
      {"negative array length",
       [](StreamBuilder& s) { s = Prefix(); s.u8(9).i32(3).u8(15).i32(3).i32(-1).u8(1).end(); }, "negative array length"},
      {"member count 2^31-1",
       [](StreamBuilder& s) { s.header().library(2, kLib).u8(5).i32(1).str("TruckGameData").i32(0x7FFFFFFF).end(); },
       "member count 2147483647"},
      {"negative member count",
       [](StreamBuilder& s) { s.header().library(2, kLib).u8(5).i32(1).str("TruckGameData").i32(-5).end(); },
       "member count -5"},
      {"string length 2^31-1",
       [](StreamBuilder& s) { s.header().u8(12).i32(2).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0x07).str("x").end(); },
       "the library name of 2147483647 bytes exceeds"},
      {"six-byte length prefix",
       [](StreamBuilder& s) { s.header().u8(12).i32(2).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0x01).end(); },
       "malformed length prefix"},
      {"unknown record type", [](StreamBuilder& s) { s.header().u8(0x63).end(); }, "unknown record type 99"},
      {"unsupported record type", [](StreamBuilder& s) { s.header().u8(7).i32(3).end(); }, "BinaryArray (7)"},
      {"no message end", [](StreamBuilder& s) { s = Prefix(); s.u8(10); }, "no MessageEnd"},
      {"root id names nothing",
       [](StreamBuilder& s) { s.header(9).library(2, kLib).truckClass().truckValues(1, false, 0, 0).u8(10).end(); },
       "root id 9"},
      {"reference to a missing object", [](StreamBuilder& s) { s = Prefix(); s.u8(9).i32(77).end(); },
       "object id 77, which the stream does not contain"},
      {"reference to a string where a bool array belongs",
       [](StreamBuilder& s) { s = Prefix(); s.u8(9).i32(3).u8(6).i32(3).str("oops").end(); }, "does not match"},
      {"int array where a bool array belongs",
       [](StreamBuilder& s) { s = Prefix(); s.u8(9).i32(3).u8(15).i32(3).i32(1).u8(8).i32(5).end(); },
       "does not match"},
      {"duplicate object id",
       [](StreamBuilder& s) { s = Prefix(); s.u8(9).i32(3).u8(15).i32(1).i32(0).u8(1).end(); }, "appears twice"},
      {"object id 0", [](StreamBuilder& s) { s = Prefix(); s.u8(9).i32(3).u8(15).i32(0).i32(0).u8(1).end(); },
       "object id 0"},
      {"class library never declared",
       [](StreamBuilder& s) { s.header().library(2, kLib).truckClass(5).truckValues(1, false, 0, 0).u8(10).end(); },
       "library id 5"},
      {"null run longer than the members left",
       [](StreamBuilder& s) { s = Prefix(); s.u8(14).i32(1000).end(); }, "null count 1000"},
      {"invalid member binary type",
       [](StreamBuilder& s) { s.header().library(2, kLib).u8(5).i32(1).str("C").i32(1).str("M").u8(9).i32(2).end(); },
       "invalid member binary type 9"},
      {"invalid primitive type",
       [](StreamBuilder& s) {
         // Type 4 is reported as invalid and type 5, in the next case, as unsupported. The two
         // messages keep a value outside the format apart from one this decoder does not handle.
         s.header().library(2, kLib).u8(5).i32(1).str("C").i32(1).str("M").u8(0).u8(4).i32(2).end();
       },
       "invalid primitive type 4"},
      {"unsupported primitive type",
       [](StreamBuilder& s) {
         s.header().library(2, kLib).u8(5).i32(1).str("C").i32(1).str("M").u8(0).u8(5).i32(2).end();
       },
       "unsupported primitive type 5"},
      {"ClassWithId without metadata", [](StreamBuilder& s) { s.header().u8(1).i32(1).i32(42).end(); },
       "class metadata 42"},
      {"record where a member value belongs", [](StreamBuilder& s) { s = Prefix(); s.u8(0).end(); },
       "not supported as the value of member \"TruckUnlockedOrNot\""},
      {"inline classes nested too deep",
       [](StreamBuilder& s) {
         s.header().library(2, kLib);
         // Each class has one member whose value is the next class, written in place, so 200
         // records make 200 levels. The limit of 32 stops the decoder long before that and keeps
         // its recursion short.
         for (int i = 1; i <= 200; ++i) s.u8(5).i32(i).str("Node").i32(1).str("Next").u8(2).i32(2);
         s.u8(10).end();
       },
       "nest deeper than 32"},
      {"ClassWithId records declaring millions of members",
       [](StreamBuilder& s) {
         // The class with its 1000 member names is written once. The records that follow refer
         // back to it and need no names.
         s.header().library(2, kLib).u8(5).i32(1).str("Wide").i32(1000);
         for (int i = 0; i < 1000; ++i) s.str("m" + std::to_string(i));
         for (int i = 0; i < 1000; ++i) s.u8(2);
         s.i32(2).u8(14).i32(1000);
         // Each of these 2998 records is 14 bytes long and fills 1000 members with one null run.
         // About 42 KB of input would thus grow to nearly three million members, which a check on
         // each record alone would let through; the budget has to cover the whole stream.
         for (int i = 2; i < 3000; ++i) s.u8(1).i32(i).i32(1).u8(14).i32(1000);
         s.end();
       },
       "bytes allowed for"},
      {"null runs filling a wide class again and again",
       [](StreamBuilder& s) {
         s.header().library(2, kLib).u8(5).i32(1).str("Wide").i32(60000);
         // Each name is a length byte of 1 and one letter, which keeps the input small while the
         // class gets 60000 members.
         for (int i = 0; i < 60000; ++i) s.u8(1).u8('a');
         for (int i = 0; i < 60000; ++i) s.u8(2);
         s.i32(2).u8(14).i32(60000);
         // Here few records do the work: 398 of them, again 14 bytes each, stand for almost 24
         // million members from under 6 KB.
         for (int i = 2; i < 400; ++i) s.u8(1).i32(i).i32(1).u8(14).i32(60000);
         s.end();
       },
       "bytes allowed for"},
  };
  for (const auto& c : cases) {
    StreamBuilder s;
    c.build(s);
    auto r = tr::nrbf::Decode(s.bytes);
    ASSERT_FALSE(r) << c.name;
    // Only part of the message is compared, so the wording around it can change.
    EXPECT_NE(r.error().message.find(c.expected), std::string::npos)
        << c.name << ": got \"" << r.error().ToString() << "\"";
    EXPECT_LE(r.error().offset, s.bytes.size()) << c.name;
    // The save record's decoder has to refuse the same bytes, so no game code sees a record made
    // from them.
    EXPECT_FALSE(TruckGameData::Decode(s.bytes)) << c.name;
  }
}

// What .NET reads, the decoder reads: bytes after the MessageEnd record are
// counted and ignored, and any non-zero boolean byte is true.
TEST(NrbfRobustnessTest, ReadsWhatDotNetReads) {
  struct Case {
    const char* name;
    StreamBuilder stream;
    TruckGameData expected;
    std::size_t trailing;
  };
  // The stream is complete at end(), and the three bytes added after it are what the expected
  // count of 3 refers to.
  StreamBuilder trailing = Prefix();
  trailing.u8(10).end().u8(0).u8(0xAB).u8(11);
  StreamBuilder flags;
  // The flag IsTrucksDataPopulated is written as 0xFF and not as 1, to show that it still reads as
  // true.
  flags.header().library(2, kLib).truckClass().i32(7).u8(0xFF).i32(3).i32(0);
  // The array holds the bytes 0, 9 and 0x80, which should read as false, true, true.
  flags.u8(9).i32(3).u8(15).i32(3).i32(3).u8(1).u8(0).u8(9).u8(0x80).end();
  // A copy, so the byte added next does not change the case without trailing bytes.
  StreamBuilder both = flags;
  both.u8(0x42);
  const Case cases[] = {
      {"three bytes after the end", trailing, {100, true, 3, 0, std::nullopt}, 3},
      {"boolean bytes 0xFF, 9 and 0x80", flags, {7, true, 3, 0, std::vector<bool>{false, true, true}}, 0},
      {"both", both, {7, true, 3, 0, std::vector<bool>{false, true, true}}, 1},
  };
  for (const auto& c : cases) {
    auto doc = tr::nrbf::Decode(c.stream.bytes);
    ASSERT_TRUE(doc) << c.name << ": " << doc.error().ToString();
    EXPECT_EQ(doc->trailingBytes, c.trailing) << c.name;
    // Starting at 99 shows that the decoder sets the count itself, also when the right answer is
    // 0.
    std::size_t trailingBytes = 99;
    auto r = TruckGameData::Decode(c.stream.bytes, &trailingBytes);
    ASSERT_TRUE(r) << c.name << ": " << r.error().ToString();
    EXPECT_EQ(r.value(), c.expected) << c.name;
    EXPECT_EQ(trailingBytes, c.trailing) << c.name;
  }
}

// Thousands of records reusing one class with a 128 KiB member name share
// that class's member list: the document holds the name once.
TEST(NrbfRobustnessTest, RecordsReusingAClassShareItsMemberList) {
  std::ifstream f(std::string(TR_NRBF_DATA) + "/repeated_class_long_member_name.bin", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
  // A data file that cannot be opened gives no bytes, and the test stops here and not at a
  // confusing decode error.
  ASSERT_GT(bytes.size(), 200000u);
  auto doc = tr::nrbf::Decode(bytes);
  ASSERT_TRUE(doc) << doc.error().ToString();
  ASSERT_GT(doc->objects.size(), 10000u);
  const auto& first = std::get<tr::nrbf::ClassObject>(doc->objects.front());
  // 128 KiB is 131072 bytes. If each of the more than 10000 records held its own copy, the names
  // alone would need over a gigabyte.
  EXPECT_EQ(first.layout->members.at(0).name.size(), 131072u);
  for (const auto& o : doc->objects) {
    if (const auto* c = std::get_if<tr::nrbf::ClassObject>(&o)) {
      // The members are reached through a pointer, and the pointers are compared: each record must
      // refer to the very same list and not to an equal copy.
      ASSERT_EQ(c->layout, first.layout);
    }
  }
  // Not a save record: a save file like this is damaged.
  auto r = TruckGameData::Decode(bytes);
  // The document is valid for the general decoder, but its class is not the save record's. The
  // refusal comes from the layer above, and its message names the class it found.
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("class \"C\""), std::string::npos) << r.error().message;
}

// The error names the offset of the field at fault.
TEST(NrbfRobustnessTest, ErrorOffsetPointsAtTheBadField) {
  StreamBuilder s = Prefix();
  // The reference takes 1 + 4 bytes, and the array's type and id take another 1 + 4, so the length
  // field starts 10 bytes after the prefix. The sum must follow the bytes written in the next
  // line.
  const std::size_t arrayLength = s.bytes.size() + 5 + 5;  // MemberReference, then record type and id
  s.u8(9).i32(3).u8(15).i32(3).i32(0x7FFFFFFF).u8(1).end();
  auto r = tr::nrbf::Decode(s.bytes);
  ASSERT_FALSE(r);
  // The offset is where the bad length begins, not where the decoder stood after reading it.
  EXPECT_EQ(r.error().offset, arrayLength);
  // A result of 0 from rfind means the text starts with the offset, so the position is the first
  // thing a reader of the message sees.
  EXPECT_EQ(r.error().ToString().rfind("offset " + std::to_string(arrayLength) + ": ", 0), 0u);
}

}  // namespace
