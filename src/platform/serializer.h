// Object serialiser for the MS-NRBF binary format (the format .NET's
// BinaryFormatter writes). The document model covers what a serialised
// [Serializable] class with primitive, primitive-array and object members
// needs: libraries, classes with members and types, primitive arrays, strings,
// references and nulls.
//
// Decoding never trusts the input: every record type, length and count is
// checked against the bytes that remain before it is used, and a failure comes
// back as an Error that names the byte offset where the problem was found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/result.h"

namespace tr::nrbf {

enum class RecordType : std::uint8_t {
  SerializedStreamHeader = 0,
  ClassWithId = 1,
  SystemClassWithMembers = 2,
  ClassWithMembers = 3,
  SystemClassWithMembersAndTypes = 4,
  ClassWithMembersAndTypes = 5,
  BinaryObjectString = 6,
  BinaryArray = 7,
  MemberPrimitiveTyped = 8,
  MemberReference = 9,
  ObjectNull = 10,
  MessageEnd = 11,
  BinaryLibrary = 12,
  ObjectNullMultiple256 = 13,
  ObjectNullMultiple = 14,
  ArraySinglePrimitive = 15,
  ArraySingleObject = 16,
  ArraySingleString = 17,
};

enum class BinaryType : std::uint8_t {
  Primitive = 0,
  String = 1,
  Object = 2,
  SystemClass = 3,
  Class = 4,
  ObjectArray = 5,
  StringArray = 6,
  PrimitiveArray = 7,
};

enum class PrimitiveType : std::uint8_t {
  None = 0,
  Boolean = 1,
  Byte = 2,
  Char = 3,
  Decimal = 5,
  Double = 6,
  Int16 = 7,
  Int32 = 8,
  Int64 = 9,
  SByte = 10,
  Single = 11,
  TimeSpan = 12,
  DateTime = 13,
  UInt16 = 14,
  UInt32 = 15,
  UInt64 = 16,
  Null = 17,
  String = 18,
};

// A null object (ObjectNull record, or one slot of an ObjectNullMultiple).
struct Null {
  bool operator==(const Null&) const = default;
};

// A reference to another object of the document by its object id. Objects
// that the stream writes inline as a member value are stored in the document
// like any other object, and the member holds a Reference to them.
struct Reference {
  std::int32_t id = 0;
  bool operator==(const Reference&) const = default;
};

// A member or array element value. The primitive alternatives are the
// fixed-size primitive types the codec supports (Char, Decimal, TimeSpan and
// DateTime are rejected with an error).
using Value = std::variant<Null, Reference, bool, std::uint8_t, std::int8_t, std::int16_t, std::uint16_t,
                           std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, float, double>;

// The declared type of a member (the MemberTypeInfo of its class record).
struct MemberType {
  BinaryType binaryType = BinaryType::Primitive;
  // For Primitive and PrimitiveArray members.
  PrimitiveType primitive = PrimitiveType::None;
  // For SystemClass and Class members.
  std::string className;
  // For Class members.
  std::int32_t libraryId = 0;

  static MemberType Primitive(PrimitiveType p) { return {BinaryType::Primitive, p, {}, 0}; }
  static MemberType PrimitiveArray(PrimitiveType p) { return {BinaryType::PrimitiveArray, p, {}, 0}; }
  static MemberType String() { return {BinaryType::String, PrimitiveType::None, {}, 0}; }
  bool operator==(const MemberType&) const = default;
};

// A member's name and declared type, as its class record lists them.
struct MemberInfo {
  std::string name;
  MemberType type;
  bool operator==(const MemberInfo&) const = default;
};

// A class's name, library and member list. Every object of the class shares
// one layout (a ClassWithId record reuses the layout of an earlier class
// record instead of copying it).
struct ClassLayout {
  std::string name;
  std::int32_t libraryId = 0;
  std::vector<MemberInfo> members;
  bool operator==(const ClassLayout&) const = default;
};

// A member with its value, for building a class object.
struct Member {
  std::string name;
  MemberType type;
  Value value;
};

struct ClassObject {
  std::int32_t id = 0;
  std::shared_ptr<const ClassLayout> layout;
  // One value per member of the layout, in the same order.
  std::vector<Value> values;

  ClassObject() = default;
  ClassObject(std::int32_t id, std::string name, std::int32_t libraryId, std::vector<Member> members);

  const std::string& name() const;
  std::int32_t libraryId() const;
  // The value of the member with this name, or nullptr.
  const Value* Find(std::string_view memberName) const;
  // The declared type of the member with this name, or nullptr.
  const MemberType* TypeOf(std::string_view memberName) const;
  // Same id, equal layouts (by content) and equal values.
  bool operator==(const ClassObject& other) const;
};

struct PrimitiveArray {
  std::int32_t id = 0;
  PrimitiveType type = PrimitiveType::Boolean;
  // Every item holds the alternative that matches `type`.
  std::vector<Value> items;
  bool operator==(const PrimitiveArray&) const = default;
};

struct StringObject {
  std::int32_t id = 0;
  std::string value;
  bool operator==(const StringObject&) const = default;
};

using Object = std::variant<ClassObject, PrimitiveArray, StringObject>;

struct Library {
  std::int32_t id = 0;
  std::string name;
  bool operator==(const Library&) const = default;
};

// One serialised object graph: the stream header's ids, the libraries and the
// objects in stream order.
struct Document {
  std::int32_t rootId = 1;
  std::int32_t headerId = -1;
  std::vector<Library> libraries;
  std::vector<Object> objects;
  // Bytes after the MessageEnd record, which decoding ignores as .NET does.
  std::size_t trailingBytes = 0;

  const Object* Find(std::int32_t id) const;
  const Library* FindLibrary(std::int32_t id) const;
  // The root object if it is a class, else nullptr.
  const ClassObject* Root() const;
  bool operator==(const Document&) const = default;
};

struct Error {
  // Byte offset in the input where the problem was found (0 for encoding).
  std::size_t offset = 0;
  std::string message;

  // "offset 17: <message>"
  std::string ToString() const;
};

// A value or an Error.
template <class T>
using Result = ::tr::Result<T, Error>;

// Inline records may nest (a class member written as an inline class whose
// member is written inline again...). Deeper nesting is an error.
inline constexpr int kMaxNesting = 32;

// What a decode may allocate for the objects it builds (member value lists,
// array items, strings), in bytes: a fixed allowance plus a multiple of the
// input size. Repeated records that reuse one class layout, or runs of nulls,
// could otherwise make a small stream decode into a huge document; a stream
// over the budget is an error.
inline constexpr std::size_t kDecodeBudgetBase = 64 * 1024;
inline constexpr std::size_t kDecodeBudgetPerByte = 32;
inline std::size_t DecodeBudget(std::size_t inputSize) { return kDecodeBudgetBase + kDecodeBudgetPerByte * inputSize; }

// Decodes one stream: header, records, message end. Bytes after the message
// end are ignored, as .NET ignores them (Document::trailingBytes counts them),
// and a boolean byte other than 0 reads as true, as in .NET. References must
// resolve to objects of the stream and the root id must name a class.
Result<Document> Decode(std::span<const std::uint8_t> bytes);

// Encodes the document: header, then each object in order (each library
// record right before the first class that uses it), then the message end.
// Fails when the document is inconsistent (a value that does not match its
// member type, an unknown library id, a dangling reference).
Result<std::vector<std::uint8_t>> Encode(const Document& document);

// Size in bytes of one value of a fixed-size primitive type, 0 if unsupported.
std::size_t PrimitiveSize(PrimitiveType type);

}  // namespace tr::nrbf
