// The generic MS-NRBF document codec.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/serializer.h"
#include "stream_builder.h"

namespace {

using namespace tr::nrbf;
using tr::test::StreamBuilder;

// Exercises the codec from both directions: documents built in memory are encoded and decoded
// again, and a hand-written byte stream is decoded for record forms the encoder does not produce.
// This sample graph is the shared starting point, built anew on each call so a test can damage its
// copy freely. Tests reach into it by position as well as by id, so the order of objects and of
// root members is part of its contract. Failures come back as results holding an error, which the
// tests check before reading the value.
Document SampleDocument() {
  Document doc;
  doc.rootId = 1;
  doc.libraries.push_back({2, "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null"});
  // Each entry is a member name, its declared type and its value. References 3 to 6 name objects
  // appended below, so ids are resolved across the whole document, not in order of appearance.
  ClassObject root(1, "Sample", 2, {
      {"B", MemberType::Primitive(PrimitiveType::Boolean), true},
      {"U8", MemberType::Primitive(PrimitiveType::Byte), std::uint8_t{250}},
      {"S8", MemberType::Primitive(PrimitiveType::SByte), std::int8_t{-7}},
      {"S16", MemberType::Primitive(PrimitiveType::Int16), std::int16_t{-30000}},
      {"U16", MemberType::Primitive(PrimitiveType::UInt16), std::uint16_t{65000}},
      {"S32", MemberType::Primitive(PrimitiveType::Int32), std::numeric_limits<std::int32_t>::min()},
      {"U32", MemberType::Primitive(PrimitiveType::UInt32), std::uint32_t{4000000000u}},
      {"S64", MemberType::Primitive(PrimitiveType::Int64), std::int64_t{-1234567890123456789}},
      {"U64", MemberType::Primitive(PrimitiveType::UInt64), std::uint64_t{18446744073709551615ull}},
      {"F", MemberType::Primitive(PrimitiveType::Single), -15.25f},
      {"D", MemberType::Primitive(PrimitiveType::Double), 1e300},
      {"Name", MemberType::String(), Reference{3}},
      {"Flags", MemberType::PrimitiveArray(PrimitiveType::Boolean), Reference{4}},
      {"Speeds", MemberType::PrimitiveArray(PrimitiveType::Single), Reference{5}},
      {"Nothing", MemberType::PrimitiveArray(PrimitiveType::Int32), Null{}},
      {"Boxed", {BinaryType::Object, PrimitiveType::None, {}, 0}, std::int32_t{77}},
      {"Child", {BinaryType::Class, PrimitiveType::None, "Child", 2}, Reference{6}},
  });
  doc.objects.emplace_back(root);
  doc.objects.emplace_back(StringObject{3, "JEEP # 1"});
  doc.objects.emplace_back(PrimitiveArray{4, PrimitiveType::Boolean, {true, false, true}});
  // Values whose exact bits matter: negative zero, and 1e-40f, which is below the smallest normal
  // float and so stored as a subnormal.
  doc.objects.emplace_back(PrimitiveArray{5, PrimitiveType::Single, {1.5f, -0.0f, 1e-40f}});
  // Parent points back to object 1, closing a cycle between root and child that following
  // references without a stop would never leave.
  ClassObject child(6, "Child", 2, {{"Parent", {BinaryType::Class, PrimitiveType::None, "Sample", 2}, Reference{1}}});
  doc.objects.emplace_back(child);
  return doc;
}

TEST(NrbfCodecTest, DocumentRoundTripsThroughBytes) {
  const Document doc = SampleDocument();
  auto bytes = Encode(doc);
  ASSERT_TRUE(bytes) << bytes.error().ToString();
  auto back = Decode(bytes.value());
  ASSERT_TRUE(back) << back.error().ToString();
  EXPECT_EQ(back.value(), doc);
  // Comparing bytes catches what comparing values may miss: float equality takes -0.0f for 0.0f,
  // though their encodings differ in the sign bit.
  auto again = Encode(back.value());
  ASSERT_TRUE(again);
  EXPECT_EQ(again.value(), bytes.value());
}

TEST(NrbfCodecTest, LongStringsUseMultiByteLengthPrefixes) {
  // The prefix carries seven bits of length per byte, so these sit at the steps: 127 takes one
  // byte, 128 and 16383 two, 16384 three, 2097152 (2 to the 21st) four.
  for (std::size_t length : {0u, 127u, 128u, 16383u, 16384u, 2097152u}) {
    Document doc = SampleDocument();
    std::get<StringObject>(doc.objects[1]).value = std::string(length, 'q');
    auto bytes = Encode(doc);
    ASSERT_TRUE(bytes);
    auto back = Decode(bytes.value());
    ASSERT_TRUE(back) << length << ": " << back.error().ToString();
    EXPECT_EQ(std::get<StringObject>(*back->Find(3)).value.size(), length);
  }
}

// Forms the .NET writer uses that our encoder does not produce: objects
// written inline as member values, a library record right before the inline
// class that uses it, class metadata reused by ClassWithId, runs of nulls.
TEST(NrbfCodecTest, DecodesInlineObjectsClassWithIdAndNullRuns) {
  StreamBuilder s;
  s.header(1).library(2, "Lib");
  // class 1 "Outer" { string Title; Inner A; Inner B; object X; object Y; object Z; }
  s.u8(5).i32(1).str("Outer").i32(6).str("Title").str("A").str("B").str("X").str("Y").str("Z");
  // One type byte for each of the six members, in order. Only the two class-typed ones (4) have
  // extra type information, which is why the next line holds two name and library pairs and
  // nothing for the others.
  s.u8(1).u8(4).u8(4).u8(2).u8(2).u8(2);
  s.str("Inner").i32(3).str("Inner").i32(3);
  // The library of Outer itself, which closes the class header; member values follow in
  // declaration order.
  s.i32(2);
  s.u8(6).i32(10).str("hello");  // Title: inline string
  // A: library 3 first, then inline class 11 "Inner" { int V; }
  s.library(3, "OtherLib").u8(5).i32(11).str("Inner").i32(1).str("V").u8(0).u8(8).i32(3).i32(41);
  // New object id 12, then 11 as the object whose metadata is reused, then V directly: its Int32
  // type is known from that metadata.
  s.u8(1).i32(12).i32(11).i32(42);  // B: ClassWithId reusing Inner's metadata
  // One record fills two members, so the decoder must carry the remaining null over to Y before
  // reading the record for Z.
  s.u8(13).u8(2);                   // X, Y: ObjectNullMultiple256 of two
  s.u8(8).u8(6).i64(0x3FF0000000000000);  // Z: MemberPrimitiveTyped double 1.0
  s.end();

  auto doc = Decode(s.bytes);
  ASSERT_TRUE(doc) << doc.error().ToString();
  const ClassObject* root = doc->Root();
  ASSERT_NE(root, nullptr);
  // An inline object ends up in the document's object list like any other, and the member holds
  // only a reference to its id.
  EXPECT_EQ(*root->Find("Title"), Value(Reference{10}));
  EXPECT_EQ(std::get<StringObject>(*doc->Find(10)).value, "hello");
  const auto& a = std::get<ClassObject>(*doc->Find(std::get<Reference>(*root->Find("A")).id));
  const auto& b = std::get<ClassObject>(*doc->Find(std::get<Reference>(*root->Find("B")).id));
  EXPECT_EQ(*a.Find("V"), Value(std::int32_t{41}));
  EXPECT_EQ(b.name(), "Inner");
  EXPECT_EQ(b.libraryId(), 3);
  EXPECT_EQ(b.layout, a.layout);  // one shared member list, not a copy
  EXPECT_EQ(*b.Find("V"), Value(std::int32_t{42}));
  EXPECT_EQ(*root->Find("X"), Value(Null{}));
  EXPECT_EQ(*root->Find("Y"), Value(Null{}));
  // A boxed primitive has no object id, so it is stored as the member's value rather than behind a
  // reference.
  EXPECT_EQ(*root->Find("Z"), Value(1.0));
  EXPECT_EQ(doc->libraries.size(), 2u);
}

TEST(NrbfCodecTest, EncoderRejectsInconsistentDocuments) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture anything.
    void (*mutate)(Document&);
    const char* expected;
  };
  // Indexes follow the sample: values[0] is the Boolean B, values[11] the string reference Name,
  // objects[1] string 3 and objects[2] array 4. Some cases break two rules at once: renumbering
  // string 3 to 4 also leaves Name dangling, yet the duplicate must be the error reported.
  const Case cases[] = {
      {"value of the wrong type",
       [](Document& d) { std::get<ClassObject>(d.objects[0]).values[0] = std::int32_t{1}; }, "does not match"},
      {"dangling reference",
       [](Document& d) { std::get<ClassObject>(d.objects[0]).values[11] = Reference{99}; }, "missing object 99"},
      {"unknown library", [](Document& d) { d.libraries.clear(); }, "library id 2"},
      {"duplicate id", [](Document& d) { std::get<StringObject>(d.objects[1]).id = 4; }, "appears twice"},
      {"root is not a class", [](Document& d) { d.rootId = 3; }, "root id 3"},
      {"fewer values than members", [](Document& d) { std::get<ClassObject>(d.objects[0]).values.pop_back(); },
       "16 values for 17 members"},
      {"array item of the wrong type",
       [](Document& d) { std::get<PrimitiveArray>(d.objects[2]).items[1] = std::int32_t{0}; }, "array 4"},
      {"unsupported primitive",
       [](Document& d) {
         auto& c = std::get<ClassObject>(d.objects[0]);
         // The layout sits behind a shared pointer, so the case edits a copy and swaps it in. The
         // value of B stays a bool, but the message must still name the unsupported type.
         auto layout = std::make_shared<ClassLayout>(*c.layout);
         layout->members[0].type.primitive = PrimitiveType::Decimal;
         c.layout = layout;
       },
       "unsupported"},
  };
  for (const auto& c : cases) {
    Document doc = SampleDocument();
    c.mutate(doc);
    auto r = Encode(doc);
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().message.find(c.expected), std::string::npos) << c.name << ": " << r.error().message;
  }
}

TEST(NrbfCodecTest, ErrorTextNamesTheOffset) {
  Error e{17, "something is wrong"};
  EXPECT_EQ(e.ToString(), "offset 17: something is wrong");
}

}  // namespace
