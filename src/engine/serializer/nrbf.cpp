// MS-NRBF codec. See platform/serializer.h for the document model.
#include "platform/serializer.h"

#include <bit>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace tr::nrbf {

namespace {

// Names serve error messages only. The list is wider than what the decoder accepts, so that a
// refused record can still be named; numbers outside it give nullptr.
const char* RecordName(std::uint8_t type) {
  switch (type) {
    case 0: return "SerializedStreamHeader";
    case 1: return "ClassWithId";
    case 2: return "SystemClassWithMembers";
    case 3: return "ClassWithMembers";
    case 4: return "SystemClassWithMembersAndTypes";
    case 5: return "ClassWithMembersAndTypes";
    case 6: return "BinaryObjectString";
    case 7: return "BinaryArray";
    case 8: return "MemberPrimitiveTyped";
    case 9: return "MemberReference";
    case 10: return "ObjectNull";
    case 11: return "MessageEnd";
    case 12: return "BinaryLibrary";
    case 13: return "ObjectNullMultiple256";
    case 14: return "ObjectNullMultiple";
    case 15: return "ArraySinglePrimitive";
    case 16: return "ArraySingleObject";
    case 17: return "ArraySingleString";
    case 21: return "MethodCall";
    case 22: return "MethodReturn";
    default: return nullptr;
  }
}

// Gives "BinaryArray (7)" for 7 and "unknown record type 19" for 19, which has no name above.
std::string DescribeRecord(std::uint8_t type) {
  const char* name = RecordName(type);
  if (name) return std::string(name) + " (" + std::to_string(type) + ")";
  return "unknown record type " + std::to_string(type);
}

// True for the primitive types whose values the codec reads and writes.
bool Supported(PrimitiveType t) { return PrimitiveSize(t) != 0; }

// Tells a code that is no primitive type at all from one that is valid but has no supported value;
// PrimitiveCode reports the two differently.
bool ValidPrimitiveCode(std::uint8_t code) { return code >= 1 && code <= 18 && code != 4; }

// Whether `v` holds the alternative that belongs to primitive type `t`.
bool Matches(PrimitiveType t, const Value& v) {
  // The alternative has to be the exact type: an int32 in an Int16 member does not match, even if
  // its value would fit.
  switch (t) {
    case PrimitiveType::Boolean: return std::holds_alternative<bool>(v);
    case PrimitiveType::Byte: return std::holds_alternative<std::uint8_t>(v);
    case PrimitiveType::SByte: return std::holds_alternative<std::int8_t>(v);
    case PrimitiveType::Int16: return std::holds_alternative<std::int16_t>(v);
    case PrimitiveType::UInt16: return std::holds_alternative<std::uint16_t>(v);
    case PrimitiveType::Int32: return std::holds_alternative<std::int32_t>(v);
    case PrimitiveType::UInt32: return std::holds_alternative<std::uint32_t>(v);
    case PrimitiveType::Int64: return std::holds_alternative<std::int64_t>(v);
    case PrimitiveType::UInt64: return std::holds_alternative<std::uint64_t>(v);
    case PrimitiveType::Single: return std::holds_alternative<float>(v);
    case PrimitiveType::Double: return std::holds_alternative<double>(v);
    default: return false;
  }
}

// The primitive type of a value holding a primitive alternative.
PrimitiveType TypeOf(const Value& v) {
  // Indexed by the variant's alternative, so the entries have to stay in the order in which Value
  // lists them. The two None entries stand for Null and Reference, which are not primitives.
  static constexpr PrimitiveType kTypes[] = {
      PrimitiveType::None,   PrimitiveType::None,  PrimitiveType::Boolean, PrimitiveType::Byte,
      PrimitiveType::SByte,  PrimitiveType::Int16, PrimitiveType::UInt16,  PrimitiveType::Int32,
      PrimitiveType::UInt32, PrimitiveType::Int64, PrimitiveType::UInt64,  PrimitiveType::Single,
      PrimitiveType::Double,
  };
  // Catches an alternative added or removed, but not two that swap places.
  static_assert(std::size(kTypes) == std::variant_size_v<Value>);
  return kTypes[v.index()];
}

// ---------------------------------------------------------------- decoding


struct PendingRef {
  std::size_t offset;     // where the reference was read
  std::int32_t target;    // referenced object id
  std::size_t objectIdx;  // index of the referring class in doc.objects
  // Index into the referring class's layout->members, where Resolve() finds the declared type.
  std::size_t memberIdx;
};

// Reads a stream front to back in one pass and builds the Document. The read methods return false
// after Fail() has stored the error, and callers pass the false straight up. Inline objects are
// lifted out into doc_.objects and replaced by references, so nested and referenced objects look
// alike afterwards. References may point forward, so they are collected in pending_ and checked by
// Resolve() at the end.
class Decoder {
 public:
  explicit Decoder(std::span<const std::uint8_t> bytes) : data_(bytes), budget_(DecodeBudget(bytes.size())) {}

  // The order matters: Resolve() needs every object in place, and the && stops at the first
  // failure, so err_ is the error nearest to its cause.
  Result<Document> Run() {
    if (!ReadHeader() || !ReadBody() || !Resolve()) return err_;
    return std::move(doc_);
  }

 private:
  // Cannot wrap around, because pos_ is moved only after a check that the bytes are there.
  std::size_t Remaining() const { return data_.size() - pos_; }

  // Returns false so that a caller can store the error and leave in one statement.
  bool Fail(std::size_t offset, std::string message) {
    err_ = Error{offset, std::move(message)};
    return false;
  }

  // Counts `bytes` of document memory against the stream's budget.
  bool Charge(std::size_t bytes, std::size_t at) {
    // Compared with what is left instead of adding first, so a huge request cannot overflow the
    // sum. spent_ therefore never exceeds budget_.
    if (bytes <= budget_ - spent_) {
      spent_ += bytes;
      return true;
    }
    return Fail(at, "the stream decodes to more than the " + std::to_string(budget_) + " bytes allowed for " +
                        std::to_string(data_.size()) + " bytes of input");
  }

  bool Need(std::size_t n, const char* what) {
    if (Remaining() >= n) return true;
    return Fail(pos_, std::string("stream ends inside ") + what + " (needs " + std::to_string(n) + " bytes, " +
                          std::to_string(Remaining()) + " remain)");
  }

  bool U8(std::uint8_t& out, const char* what) {
    if (!Need(1, what)) return false;
    out = data_[pos_++];
    return true;
  }

  bool I32(std::int32_t& out, const char* what) {
    if (!Need(4, what)) return false;
    // Put together byte by byte, lowest first, so the result does not depend on the host's byte
    // order: 01 02 00 00 gives 513.
    std::uint32_t u = std::uint32_t(data_[pos_]) | std::uint32_t(data_[pos_ + 1]) << 8 |
                      std::uint32_t(data_[pos_ + 2]) << 16 | std::uint32_t(data_[pos_ + 3]) << 24;
    pos_ += 4;
    out = static_cast<std::int32_t>(u);
    return true;
  }

  // Does not check the length itself: the caller must have called Need(n), and n must be at most 8
  // to fit the result.
  std::uint64_t RawLE(std::size_t n) {
    std::uint64_t u = 0;
    for (std::size_t i = 0; i < n; ++i) u |= std::uint64_t(data_[pos_ + i]) << (8 * i);
    pos_ += n;
    return u;
  }

  // LengthPrefixedString: 7-bit varint length (at most 5 bytes, at most
  // INT32_MAX), then that many UTF-8 bytes.
  bool String(std::string& out, const char* what) {
    // Errors point at the length prefix, not at the byte where reading stopped.
    const std::size_t start = pos_;
    std::uint64_t length = 0;
    for (int i = 0;; ++i) {
      std::uint8_t b;
      if (!U8(b, what)) return false;
      // Four bytes have supplied 28 bits, so the fifth may add three more, 31 in all. The mask
      // also covers its continuation bit, so a sixth byte is never read.
      if (i == 4 && (b & 0xF8) != 0) return Fail(start, std::string("malformed length prefix of ") + what);
      // Each byte adds seven bits, lowest group first: C8 01 gives 0x48 + (1 << 7) = 200.
      length |= std::uint64_t(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) break;
    }
    // Tested before anything is allocated, so a false length costs no memory.
    if (length > Remaining()) {
      return Fail(start, std::string(what) + " of " + std::to_string(length) + " bytes exceeds the " +
                             std::to_string(Remaining()) + " remaining bytes");
    }
    if (!Charge(static_cast<std::size_t>(length), start)) return false;
    out.assign(reinterpret_cast<const char*>(data_.data() + pos_), static_cast<std::size_t>(length));
    pos_ += static_cast<std::size_t>(length);
    return true;
  }

  // Reads the bare value without a type byte; the type comes from the class layout, the array
  // header or a code read just before.
  bool Primitive(PrimitiveType t, Value& out, const char* what) {
    const std::size_t size = PrimitiveSize(t);
    if (size == 0) return Fail(pos_, "unsupported primitive type " + std::to_string(int(t)) + " in " + what);
    if (!Need(size, what)) return false;
    const std::size_t at = pos_;
    // Read as unsigned first; the casts below then give the sign back by width: FF FF is 65535
    // here and -1 as an Int16.
    const std::uint64_t u = RawLE(size);
    switch (t) {
      case PrimitiveType::Boolean: out = u != 0; break;  // any non-zero byte is true, as .NET reads it
      case PrimitiveType::Byte: out = static_cast<std::uint8_t>(u); break;
      case PrimitiveType::SByte: out = static_cast<std::int8_t>(u); break;
      case PrimitiveType::Int16: out = static_cast<std::int16_t>(u); break;
      case PrimitiveType::UInt16: out = static_cast<std::uint16_t>(u); break;
      case PrimitiveType::Int32: out = static_cast<std::int32_t>(u); break;
      case PrimitiveType::UInt32: out = static_cast<std::uint32_t>(u); break;
      case PrimitiveType::Int64: out = static_cast<std::int64_t>(u); break;
      case PrimitiveType::UInt64: out = u; break;
      case PrimitiveType::Single: out = std::bit_cast<float>(static_cast<std::uint32_t>(u)); break;
      case PrimitiveType::Double: out = std::bit_cast<double>(u); break;
      default: return Fail(at, "unsupported primitive type");
    }
    return true;
  }

  // The byte is checked before it is kept as a PrimitiveType. Passing fixedSizeOnly also refuses
  // types whose PrimitiveSize is 0, which Primitive could not read.
  bool PrimitiveCode(PrimitiveType& out, const char* what, bool fixedSizeOnly) {
    const std::size_t at = pos_;
    std::uint8_t code;
    if (!U8(code, what)) return false;
    if (!ValidPrimitiveCode(code)) return Fail(at, "invalid primitive type " + std::to_string(code) + " in " + what);
    out = static_cast<PrimitiveType>(code);
    if (fixedSizeOnly && !Supported(out)) {
      return Fail(at, "unsupported primitive type " + std::to_string(code) + " in " + what);
    }
    return true;
  }

  // The id is taken as soon as it is read, before the object's contents, so an object nested
  // inside cannot reuse the id of the one around it. Negative ids are accepted.
  bool NewId(std::int32_t id, std::size_t at) {
    if (id == 0) return Fail(at, "object id 0 is not allowed");
    if (!ids_.insert(id).second) return Fail(at, "object id " + std::to_string(id) + " appears twice");
    return true;
  }

  // The header is a type byte and four 32-bit numbers, which gives the fixed offsets used in the
  // errors: root id at 1, major version at 9.
  bool ReadHeader() {
    std::uint8_t type;
    if (!U8(type, "the stream header")) return false;
    if (type != 0) {
      return Fail(0, "expected the SerializedStreamHeader record, found " + DescribeRecord(type));
    }
    std::int32_t major, minor;
    if (!I32(doc_.rootId, "the stream header") || !I32(doc_.headerId, "the stream header") ||
        !I32(major, "the stream header") || !I32(minor, "the stream header")) {
      return false;
    }
    if (major != 1 || minor != 0) {
      return Fail(9, "unsupported format version " + std::to_string(major) + "." + std::to_string(minor));
    }
    if (doc_.rootId == 0) return Fail(1, "root id 0 is not allowed");
    return true;
  }

  // Reads top-level records until MessageEnd. Running out of bytes before that is an error, so a
  // cut-off stream is not taken for a complete one.
  bool ReadBody() {
    for (;;) {
      const std::size_t at = pos_;
      std::uint8_t type;
      if (!U8(type, "the record stream (no MessageEnd record)")) return false;
      switch (static_cast<RecordType>(type)) {
        case RecordType::MessageEnd:
          // Bytes after the end record are counted for the caller and do not make decoding fail.
          doc_.trailingBytes = Remaining();
          return true;
        case RecordType::BinaryLibrary:
          if (!ReadLibrary()) return false;
          break;
        case RecordType::ClassWithMembersAndTypes:
        case RecordType::ClassWithId:
        case RecordType::ArraySinglePrimitive:
        case RecordType::BinaryObjectString: {
          std::int32_t id;
          // The id matters to ReadMembers, which turns it into a reference; at the top level
          // nothing refers to the record here.
          if (!ReadObject(type, at, 0, id)) return false;
          break;
        }
        default:
          return Fail(at, DescribeRecord(type) + " is not supported at the top level of the stream");
      }
    }
  }

  // Called between top-level records and also from ReadMembers, since a library record may stand
  // right before the inline object that uses it.
  bool ReadLibrary() {
    const std::size_t at = pos_;
    Library lib;
    if (!I32(lib.id, "a BinaryLibrary record") || !String(lib.name, "the library name")) return false;
    if (lib.id == 0) return Fail(at, "library id 0 is not allowed");
    if (!libraryIds_.insert(lib.id).second) return Fail(at, "library id " + std::to_string(lib.id) + " appears twice");
    doc_.libraries.push_back(std::move(lib));
    return true;
  }

  // Only sees libraries read so far. For a class's own library that enforces the order; for member
  // types Resolve() calls it after the whole stream has been read.
  bool KnownLibrary(std::int32_t id, std::size_t at) {
    if (libraryIds_.count(id)) return true;
    return Fail(at, "library id " + std::to_string(id) + " has no BinaryLibrary record before it");
  }

  // Reads the body of an object record whose type byte (at `at`) was read.
  bool ReadObject(std::uint8_t type, std::size_t at, int depth, std::int32_t& id) {
    // ReadObject, ReadClass and ReadMembers call each other for inline objects, so this limit is
    // what bounds the use of the stack.
    if (depth > kMaxNesting) return Fail(at, "inline records nest deeper than " + std::to_string(kMaxNesting));
    switch (static_cast<RecordType>(type)) {
      case RecordType::ClassWithMembersAndTypes: return ReadClass(depth, id);
      case RecordType::ClassWithId: return ReadClassWithId(depth, id);
      case RecordType::ArraySinglePrimitive: return ReadPrimitiveArray(id);
      case RecordType::BinaryObjectString: {
        const std::size_t idAt = pos_;
        StringObject s;
        if (!I32(s.id, "a BinaryObjectString record") || !NewId(s.id, idAt) || !String(s.value, "a string object")) {
          return false;
        }
        id = s.id;
        Add(std::move(s));
        return true;
      }
      default: return Fail(at, DescribeRecord(type) + " is not an object record");
    }
  }

  void Add(Object object) {
    const std::int32_t id = std::visit([](const auto& o) { return o.id; }, object);
    // Taken before the push, when the size is the new object's index. Indices are stored because
    // pointers would not survive the vector growing.
    index_[id] = doc_.objects.size();
    doc_.objects.push_back(std::move(object));
  }

  // Follows the record's layout: id, name, member count, then all names, all type bytes, all extra
  // type details, the library id and last the values. The three loops cannot be merged, as each
  // list is complete before the next begins.
  bool ReadClass(int depth, std::int32_t& id) {
    const std::size_t idAt = pos_;
    auto layout = std::make_shared<ClassLayout>();
    ClassObject cls;
    std::int32_t count;
    if (!I32(cls.id, "a class record") || !NewId(cls.id, idAt) || !String(layout->name, "the class name")) return false;
    const std::size_t countAt = pos_;
    if (!I32(count, "the member count")) return false;
    // Every member needs at least a name length byte and a type byte.
    if (count < 0 || std::size_t(count) > Remaining() / 2) {
      return Fail(countAt, "member count " + std::to_string(count) + " is impossible with " +
                               std::to_string(Remaining()) + " bytes remaining");
    }
    // Paid for before the resize, because a member takes far more memory here than the two bytes
    // it may take in the stream.
    if (!Charge(std::size_t(count) * sizeof(MemberInfo), countAt)) return false;
    layout->members.resize(std::size_t(count));
    for (auto& m : layout->members) {
      if (!String(m.name, "a member name")) return false;
    }
    for (auto& m : layout->members) {
      const std::size_t at = pos_;
      std::uint8_t code;
      if (!U8(code, "the member types")) return false;
      if (code > 7) return Fail(at, "invalid member binary type " + std::to_string(code));
      m.type.binaryType = static_cast<BinaryType>(code);
    }
    for (auto& m : layout->members) {
      MemberType& t = m.type;
      // The details depend on the type byte read earlier: a primitive code, a class name, or a
      // class name with a library id. The remaining types have none.
      switch (t.binaryType) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray:
          if (!PrimitiveCode(t.primitive, "a member type", true)) return false;
          break;
        case BinaryType::SystemClass:
          if (!String(t.className, "a member class name")) return false;
          break;
        case BinaryType::Class: {
          if (!String(t.className, "a member class name")) return false;
          // Its library record may come later, right before an inline
          // object of that class; Resolve() checks it exists.
          memberLibraries_.push_back({pos_, 0});
          if (!I32(t.libraryId, "a member class library id")) return false;
          memberLibraries_.back().second = t.libraryId;
          break;
        }
        default: break;
      }
    }
    const std::size_t libAt = pos_;
    // Unlike the libraries of member types, the class's own library must already have been read at
    // this point.
    if (!I32(layout->libraryId, "the class library id") || !KnownLibrary(layout->libraryId, libAt)) return false;
    // Registered before the values are read, so that an inline member can already reuse it: a list
    // node with id 1 may hold its next node as a ClassWithId that names 1.
    layouts_[cls.id] = layout;
    cls.layout = std::move(layout);
    return ReadMembers(std::move(cls), depth, id);
  }

  bool ReadClassWithId(int depth, std::int32_t& id) {
    const std::size_t idAt = pos_;
    ClassObject cls;
    std::int32_t metadataId;
    if (!I32(cls.id, "a ClassWithId record") || !NewId(cls.id, idAt)) return false;
    const std::size_t metaAt = pos_;
    if (!I32(metadataId, "a ClassWithId record")) return false;
    // Layouts are filed under the id of the object that spelled them out. An object read here does
    // not add one, so metadataId has to name such a first object and not another ClassWithId.
    auto it = layouts_.find(metadataId);
    if (it == layouts_.end()) {
      return Fail(metaAt, "ClassWithId refers to class metadata " + std::to_string(metadataId) + " that was not defined");
    }
    cls.layout = it->second;  // shared, not copied
    return ReadMembers(std::move(cls), depth, id);
  }

  // Reads one value per member, in layout order, and adds the object only when it is complete.
  // Inline objects are added while that goes on, so in doc_.objects they come before the object
  // that holds them.
  bool ReadMembers(ClassObject cls, int depth, std::int32_t& id) {
    const ClassLayout& layout = *cls.layout;
    // A ClassWithId record costs a few bytes of input whatever the size of
    // its class, so its value list is what the budget has to bound.
    if (!Charge(sizeof(ClassObject) + layout.members.size() * sizeof(Value), pos_)) return false;
    cls.values.resize(layout.members.size());
    std::vector<PendingRef> refs;
    std::size_t nullRun = 0;
    for (std::size_t i = 0; i < cls.values.size(); ++i) {
      const MemberInfo& m = layout.members[i];
      Value& value = cls.values[i];
      // A multiple-null record covers several members with one record, so the members it covers
      // read nothing from the stream.
      if (nullRun > 0) {
        value = Null{};
        --nullRun;
        continue;
      }
      // Members declared primitive have no record type byte in front of their value; the other
      // members start with one.
      if (m.type.binaryType == BinaryType::Primitive) {
        if (!Primitive(m.type.primitive, value, "a member value")) return false;
        continue;
      }
      // Goes round again only after a library record. In the other cases the break leaves the
      // switch, and the break after the switch leaves this loop.
      for (;;) {
        const std::size_t at = pos_;
        std::uint8_t type;
        if (!U8(type, "a member value record")) return false;
        switch (static_cast<RecordType>(type)) {
          case RecordType::BinaryLibrary:
            if (!ReadLibrary()) return false;
            continue;  // the object record that uses it follows
          case RecordType::MemberReference: {
            std::int32_t target;
            if (!I32(target, "a MemberReference record")) return false;
            value = Reference{target};
            // The 0 is filled in below: the object's own index is not known yet, since inline
            // objects may still be added before it.
            refs.push_back({at, target, 0, i});
            break;
          }
          case RecordType::ObjectNull: value = Null{}; break;
          case RecordType::ObjectNullMultiple256:
          case RecordType::ObjectNullMultiple: {
            std::int32_t n;
            if (type == std::uint8_t(RecordType::ObjectNullMultiple256)) {
              std::uint8_t b;
              if (!U8(b, "an ObjectNullMultiple256 record")) return false;
              n = b;
            } else if (!I32(n, "an ObjectNullMultiple record")) {
              return false;
            }
            // The count includes the current member. With five members and i = 3 at most 2 fits;
            // then this member becomes null and nullRun is 1 for the last.
            if (n < 1 || std::size_t(n) > cls.values.size() - i) {
              return Fail(at, "null count " + std::to_string(n) + " does not fit the " +
                                  std::to_string(cls.values.size() - i) + " remaining members");
            }
            value = Null{};
            nullRun = std::size_t(n) - 1;
            break;
          }
          case RecordType::MemberPrimitiveTyped: {
            // Only a member declared as Object carries its value's type in the stream; for another
            // type the record contradicts the layout.
            if (m.type.binaryType != BinaryType::Object) {
              return Fail(at, "a typed primitive value for member \"" + m.name + "\", which is not of type Object");
            }
            PrimitiveType p;
            if (!PrimitiveCode(p, "a MemberPrimitiveTyped record", true) ||
                !Primitive(p, value, "a MemberPrimitiveTyped record")) {
              return false;
            }
            break;
          }
          case RecordType::ClassWithMembersAndTypes:
          case RecordType::ClassWithId:
          case RecordType::ArraySinglePrimitive:
          case RecordType::BinaryObjectString: {
            std::int32_t inner;
            if (!ReadObject(type, at, depth + 1, inner)) return false;
            // The inline object already stands in doc_.objects, so the member keeps its id only.
            value = Reference{inner};
            // Inline objects are queued too, so Resolve() checks their kind against the declared
            // type just as it does for a plain reference.
            refs.push_back({at, inner, 0, i});
            break;
          }
          default:
            return Fail(at, DescribeRecord(type) + " is not supported as the value of member \"" + m.name + "\"");
        }
        break;
      }
    }
    id = cls.id;
    // Read after the loop, when the inline objects are in and the next free index is the one Add()
    // will give this object.
    const std::size_t objectIdx = doc_.objects.size();
    for (auto& r : refs) {
      r.objectIdx = objectIdx;
      pending_.push_back(r);
    }
    Add(std::move(cls));
    return true;
  }

  bool ReadPrimitiveArray(std::int32_t& id) {
    const std::size_t idAt = pos_;
    PrimitiveArray arr;
    std::int32_t length;
    if (!I32(arr.id, "an ArraySinglePrimitive record") || !NewId(arr.id, idAt)) return false;
    const std::size_t lengthAt = pos_;
    if (!I32(length, "the array length")) return false;
    if (length < 0) return Fail(lengthAt, "negative array length " + std::to_string(length));
    if (!PrimitiveCode(arr.type, "the array element type", true)) return false;
    // Worked out in 64 bits: the largest length times 8 bytes is about 17 billion and would
    // overflow 32 bits.
    const std::uint64_t bytes = std::uint64_t(length) * PrimitiveSize(arr.type);
    if (bytes > Remaining()) {
      return Fail(lengthAt, "array length " + std::to_string(length) + " needs " + std::to_string(bytes) +
                                " bytes but only " + std::to_string(Remaining()) + " remain");
    }
    // Every element becomes a full Value whatever its size in the stream, so an array of single
    // bytes grows several times over; the charge counts the memory, not the input.
    if (!Charge(std::size_t(length) * sizeof(Value), lengthAt)) return false;
    arr.items.resize(std::size_t(length));
    for (auto& item : arr.items) {
      if (!Primitive(arr.type, item, "an array element")) return false;
    }
    id = arr.id;
    Add(std::move(arr));
    return true;
  }

  // Every reference must name an object of the stream whose kind fits the
  // member's declared type, and the root must be a class.
  bool Resolve() {
    for (const auto& r : pending_) {
      auto it = index_.find(r.target);
      if (it == index_.end()) {
        return Fail(r.offset, "reference to object id " + std::to_string(r.target) + ", which the stream does not contain");
      }
      const Object& target = doc_.objects[it->second];
      // Only ReadMembers queues references, so the referring object is certain to be a ClassObject
      // and std::get cannot throw.
      const MemberInfo& m = std::get<ClassObject>(doc_.objects[r.objectIdx]).layout->members[r.memberIdx];
      bool fits = true;
      switch (m.type.binaryType) {
        case BinaryType::String: fits = std::holds_alternative<StringObject>(target); break;
        case BinaryType::PrimitiveArray:
          // The element type has to match as well: an Int32 array does not fit a member declared
          // as a Byte array.
          fits = std::holds_alternative<PrimitiveArray>(target) && std::get<PrimitiveArray>(target).type == m.type.primitive;
          break;
        case BinaryType::Class:
        case BinaryType::SystemClass: fits = std::holds_alternative<ClassObject>(target); break;
        // A member declared as Object takes a reference to any kind of object.
        case BinaryType::Object: break;
        // The remaining declared types accept no reference, so a member of such a type can only be
        // null.
        default: fits = false; break;
      }
      if (!fits) {
        return Fail(r.offset, "member \"" + m.name + "\" refers to object " + std::to_string(r.target) +
                                  ", whose kind does not match the member's type");
      }
    }
    for (const auto& [offset, lib] : memberLibraries_) {
      if (!KnownLibrary(lib, offset)) return false;
    }
    auto root = index_.find(doc_.rootId);
    // Checked last, because the header names the root before any object has been read. Offset 1 is
    // where the root id stands.
    if (root == index_.end() || !std::holds_alternative<ClassObject>(doc_.objects[root->second])) {
      return Fail(1, "root id " + std::to_string(doc_.rootId) + " does not name a class object of the stream");
    }
    return true;
  }

  // A view of the caller's bytes, which must stay alive while decoding. Strings are copied out, so
  // the finished document does not need them.
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  Error err_;
  Document doc_;
  // Ids seen so far, including those of objects still being read; index_ gets an id only when its
  // object is complete.
  std::unordered_set<std::int32_t> ids_;
  std::unordered_set<std::int32_t> libraryIds_;
  std::unordered_map<std::int32_t, std::size_t> index_;
  // Class id to layout, shared with the objects themselves, so many objects of one class hold a
  // single copy.
  std::unordered_map<std::int32_t, std::shared_ptr<const ClassLayout>> layouts_;
  std::vector<PendingRef> pending_;
  std::size_t budget_;
  std::size_t spent_ = 0;
  std::vector<std::pair<std::size_t, std::int32_t>> memberLibraries_;  // (offset, library id)
};

// ---------------------------------------------------------------- encoding

class Encoder {
 public:
  // Keeps a reference to the document, which must outlive the encoder. One encoder serves one
  // Run(): that moves out_ away and leaves ids_ filled, so a second call would report the first id
  // as a duplicate.
  explicit Encoder(const Document& doc) : doc_(doc) {}

  // Writes the objects one after another at the top level, in document order, and links them by
  // reference records; nothing is nested. The helpers return an empty string on success and the
  // problem otherwise.
  Result<std::vector<std::uint8_t>> Run() {
    for (const auto& o : doc_.objects) {
      const std::int32_t id = std::visit([](const auto& x) { return x.id; }, o);
      if (id == 0) return Error{0, "object id 0 is not allowed"};
      // Every id is gathered before the first byte is written, so WriteClass can accept references
      // to objects that come later.
      if (!ids_.insert(id).second) return Error{0, "object id " + std::to_string(id) + " appears twice"};
    }
    const ClassObject* root = doc_.Root();
    if (!root) return Error{0, "root id " + std::to_string(doc_.rootId) + " does not name a class object"};
    out_.reserve(256);
    // The header: record type 0, the two ids, then version 1.0, the one version ReadHeader
    // accepts.
    U8(0);
    I32(doc_.rootId);
    I32(doc_.headerId);
    I32(1);
    I32(0);
    for (const auto& o : doc_.objects) {
      std::string problem;
      if (const auto* c = std::get_if<ClassObject>(&o)) {
        problem = WriteClass(*c);
      } else if (const auto* a = std::get_if<PrimitiveArray>(&o)) {
        problem = WriteArray(*a);
      } else {
        const auto& s = std::get<StringObject>(o);
        U8(std::uint8_t(RecordType::BinaryObjectString));
        I32(s.id);
        problem = String(s.value);
      }
      // The bytes written so far are dropped, so the caller gets either a whole stream or an
      // error.
      if (!problem.empty()) return Error{0, problem};
    }
    U8(std::uint8_t(RecordType::MessageEnd));
    return std::move(out_);
  }

 private:
  void U8(std::uint8_t v) { out_.push_back(v); }
  void I32(std::int32_t v) { LE(static_cast<std::uint32_t>(v), 4); }
  void LE(std::uint64_t u, std::size_t n) {
    // Lowest byte first, the reverse of the decoder's RawLE.
    for (std::size_t i = 0; i < n; ++i) out_.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  }

  std::string String(const std::string& s) {
    if (s.size() > 0x7FFFFFFF) return "string longer than 2^31-1 bytes";
    std::uint32_t n = static_cast<std::uint32_t>(s.size());
    // Seven bits per byte, lowest first, with the high bit set while more follow: 200 becomes C8
    // 01. The loop runs at least once, so an empty string still gets its length byte 00.
    do {
      std::uint8_t b = n & 0x7F;
      n >>= 7;
      if (n) b |= 0x80;
      U8(b);
    } while (n);
    out_.insert(out_.end(), s.begin(), s.end());
    return {};
  }

  std::string Primitive(PrimitiveType t, const Value& v) {
    if (!Supported(t)) return "unsupported primitive type " + std::to_string(int(t));
    // Checked first, so the visit below never meets a Null or a Reference, for which it would
    // write nothing.
    if (!Matches(t, v)) return "value does not match primitive type " + std::to_string(int(t));
    std::visit(
        [&](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, bool>) {
            U8(x ? 1 : 0);
          } else if constexpr (std::is_same_v<X, float>) {
            LE(std::bit_cast<std::uint32_t>(x), 4);
          } else if constexpr (std::is_same_v<X, double>) {
            LE(std::bit_cast<std::uint64_t>(x), 8);
          } else if constexpr (std::is_integral_v<X>) {
            // Goes through the unsigned type of the same width, and exactly sizeof(X) bytes are
            // written: an int16 of -2 is 0xFFFE and becomes FE FF.
            LE(static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<X>>(x)), sizeof(X));
          }
        },
        v);
    return {};
  }

  // Writes a library record the first time the id is needed and does nothing after that, since the
  // decoder refuses a library id that appears twice. Libraries no class uses are not written.
  std::string Library(std::int32_t id) {
    if (written_.count(id)) return {};
    const nrbf::Library* lib = doc_.FindLibrary(id);
    if (!lib) return "library id " + std::to_string(id) + " is not in the document";
    if (id == 0) return "library id 0 is not allowed";
    U8(std::uint8_t(RecordType::BinaryLibrary));
    I32(id);
    written_.insert(id);
    return String(lib->name);
  }

  // Writes the layout in full for every object, even where several share one, so encoding a
  // decoded stream need not give back the same bytes.
  std::string WriteClass(const ClassObject& c) {
    if (!c.layout) return "class object " + std::to_string(c.id) + " has no layout";
    const ClassLayout& layout = *c.layout;
    // The values carry no names and are matched to members by position, so the two lists must be
    // equally long.
    if (c.values.size() != layout.members.size()) {
      return "class object " + std::to_string(c.id) + " has " + std::to_string(c.values.size()) + " values for " +
             std::to_string(layout.members.size()) + " members";
    }
    // Library records have to be out before the class record starts: they cannot stand in the
    // middle of its layout, and ReadClass wants the class's own library to come first.
    std::string p = Library(layout.libraryId);
    for (const auto& m : layout.members) {
      // Once p holds a problem the remaining members are passed over, so the first one is
      // reported.
      if (p.empty() && m.type.binaryType == BinaryType::Class) p = Library(m.type.libraryId);
    }
    if (!p.empty()) return p;
    U8(std::uint8_t(RecordType::ClassWithMembersAndTypes));
    I32(c.id);
    if (auto e = String(layout.name); !e.empty()) return e;
    I32(static_cast<std::int32_t>(layout.members.size()));
    for (const auto& m : layout.members) {
      if (auto e = String(m.name); !e.empty()) return e;
    }
    // Names, type bytes and details go out as three complete lists, in the order in which
    // ReadClass reads them.
    for (const auto& m : layout.members) U8(std::uint8_t(m.type.binaryType));
    for (const auto& m : layout.members) {
      switch (m.type.binaryType) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray:
          if (!Supported(m.type.primitive)) return "member \"" + m.name + "\" has an unsupported primitive type";
          U8(std::uint8_t(m.type.primitive));
          break;
        case BinaryType::SystemClass:
          if (auto e = String(m.type.className); !e.empty()) return e;
          break;
        case BinaryType::Class:
          if (auto e = String(m.type.className); !e.empty()) return e;
          I32(m.type.libraryId);
          break;
        default: break;
      }
    }
    I32(layout.libraryId);
    for (std::size_t i = 0; i < layout.members.size(); ++i) {
      const MemberInfo& m = layout.members[i];
      const Value& value = c.values[i];
      // Tested first because a primitive member is written without a record type byte. A Null or
      // Reference in such a member is refused by Primitive().
      if (m.type.binaryType == BinaryType::Primitive) {
        if (auto e = Primitive(m.type.primitive, value); !e.empty()) return "member \"" + m.name + "\": " + e;
      } else if (std::holds_alternative<Null>(value)) {
        U8(std::uint8_t(RecordType::ObjectNull));
      } else if (const auto* r = std::get_if<Reference>(&value)) {
        // ids_ holds every object of the document, so this finds only references that lead nowhere
        // and not ones that point forward.
        if (!ids_.count(r->id)) return "member \"" + m.name + "\" refers to missing object " + std::to_string(r->id);
        U8(std::uint8_t(RecordType::MemberReference));
        I32(r->id);
      } else if (m.type.binaryType == BinaryType::Object) {
        U8(std::uint8_t(RecordType::MemberPrimitiveTyped));
        // Null and Reference were handled above, so TypeOf() gives a real primitive type here. It
        // is written ahead of the value because the declared type, Object, does not tell it.
        const PrimitiveType t = TypeOf(value);
        U8(std::uint8_t(t));
        if (auto e = Primitive(t, value); !e.empty()) return e;
      } else {
        // For example an int32 stored in a member declared as String, which has to hold a
        // reference or null.
        return "member \"" + m.name + "\" holds a primitive value but is not a primitive member";
      }
    }
    return {};
  }

  // The element type is written once for the whole array, so each item has to match it exactly;
  // the first that does not ends the encoding.
  std::string WriteArray(const PrimitiveArray& a) {
    if (!Supported(a.type)) return "array " + std::to_string(a.id) + " has an unsupported element type";
    if (a.items.size() > 0x7FFFFFFF) return "array longer than 2^31-1 items";
    U8(std::uint8_t(RecordType::ArraySinglePrimitive));
    I32(a.id);
    I32(static_cast<std::int32_t>(a.items.size()));
    U8(std::uint8_t(a.type));
    for (const auto& item : a.items) {
      if (auto e = Primitive(a.type, item); !e.empty()) return "array " + std::to_string(a.id) + ": " + e;
    }
    return {};
  }

  const Document& doc_;
  std::vector<std::uint8_t> out_;
  // Ids of all the objects in the document, filled before writing begins.
  std::unordered_set<std::int32_t> ids_;
  // Ids of the libraries already written to out_.
  std::unordered_set<std::int32_t> written_;
};

}  // namespace

// Bytes a value takes in the stream. 0 marks a type the codec does not support, and Supported() is
// built on that, so giving another type a size here also calls for a case in the decoder's
// Primitive, in Matches and in TypeOf.
std::size_t PrimitiveSize(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Boolean:
    case PrimitiveType::Byte:
    case PrimitiveType::SByte: return 1;
    case PrimitiveType::Int16:
    case PrimitiveType::UInt16: return 2;
    case PrimitiveType::Int32:
    case PrimitiveType::UInt32:
    case PrimitiveType::Single: return 4;
    case PrimitiveType::Int64:
    case PrimitiveType::UInt64:
    case PrimitiveType::Double: return 8;
    default: return 0;
  }
}

// Splits each member into its name and type, which go into a new layout, and its value, which goes
// into values at the same index. Objects built this way do not share a layout, even if they are of
// the same class.
ClassObject::ClassObject(std::int32_t objectId, std::string className, std::int32_t library, std::vector<Member> members)
    : id(objectId) {
  auto l = std::make_shared<ClassLayout>();
  l->name = std::move(className);
  l->libraryId = library;
  l->members.reserve(members.size());
  values.reserve(members.size());
  for (auto& m : members) {
    l->members.push_back({std::move(m.name), std::move(m.type)});
    values.push_back(m.value);
  }
  layout = std::move(l);
}

namespace {
// name() returns a reference, so the name of an object without a layout needs a string that
// outlives the call.
const std::string kNoName;
}  // namespace

const std::string& ClassObject::name() const { return layout ? layout->name : kNoName; }

// 0 stands for no layout; the codec refuses it as the id of a real library.
std::int32_t ClassObject::libraryId() const { return layout ? layout->libraryId : 0; }

// Returns the first member of that name, or nullptr. The second bound guards against values being
// shorter than the layout, as both can be changed from outside. The pointer is good until values
// changes.
const Value* ClassObject::Find(std::string_view memberName) const {
  if (!layout) return nullptr;
  for (std::size_t i = 0; i < layout->members.size() && i < values.size(); ++i) {
    if (layout->members[i].name == memberName) return &values[i];
  }
  return nullptr;
}

// Looks at the layout alone, so it can give a type even for a member whose value is missing.
const MemberType* ClassObject::TypeOf(std::string_view memberName) const {
  if (!layout) return nullptr;
  for (const auto& m : layout->members) {
    if (m.name == memberName) return &m.type;
  }
  return nullptr;
}

bool ClassObject::operator==(const ClassObject& other) const {
  if (id != other.id || values != other.values) return false;
  // Objects decoded from one class record share the layout, so the pointers settle most
  // comparisons without going through the members. Two objects without a layout also count as
  // equal here.
  if (layout == other.layout) return true;
  return layout && other.layout && *layout == *other.layout;
}

// Searches from the front on each call and gives the first object with that id, so looking up many
// ids in a large document is better done with a map.
const Object* Document::Find(std::int32_t id) const {
  for (const auto& o : objects) {
    if (std::visit([](const auto& x) { return x.id; }, o) == id) return &o;
  }
  return nullptr;
}

const Library* Document::FindLibrary(std::int32_t id) const {
  for (const auto& l : libraries) {
    if (l.id == id) return &l;
  }
  return nullptr;
}

// nullptr covers both cases, a root id that no object has and one that names a string or an array;
// the encoder reports them with one message.
const ClassObject* Document::Root() const {
  const Object* o = Find(rootId);
  return o ? std::get_if<ClassObject>(o) : nullptr;
}

// Errors from the encoder carry offset 0, since they concern the document and not a place in a
// stream.
std::string Error::ToString() const { return "offset " + std::to_string(offset) + ": " + message; }

// The bytes are needed only during the call; the decoder goes away with it and the result owns its
// data.
Result<Document> Decode(std::span<const std::uint8_t> bytes) { return Decoder(bytes).Run(); }

Result<std::vector<std::uint8_t>> Encode(const Document& document) { return Encoder(document).Run(); }

}  // namespace tr::nrbf
