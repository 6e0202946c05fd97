// The program's JSON layer.
//
// Value keeps every number as the exact text it was read with and every object's
// members in the order they came, so a body can be read, changed and written
// again without losing digits. Writing follows the program's conventions:
// "<", ">", "&", U+2028 and U+2029 inside strings are escaped as \u003c, \u003e,
// \u0026, \u2028, \u2029; decoded objects are written with sorted keys; raw bodies
// can be compacted or re-indented without being decoded, keeping member order.
#pragma once

#include <algorithm>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace vl::json {

enum class Type { Null, Bool, Number, String, Array, Object };

// "null", "bool", "number", "string", "array" or "object".
std::string_view typeName(Type type);

namespace detail {

// Sixteen bytes that hold a text of any length: up to 15 bytes in place, a longer
// one in a heap block of its own (its length, then its bytes). The last byte says
// which; its low three bits are left to the owner, and an owner that holds no text
// may keep a pointer or a boolean in the first eight bytes instead.
class TextSlot {
 public:
  static constexpr size_t kInline = 15;

  std::string_view text() const noexcept {
    if (!(tag_ & kOnHeap)) return {reinterpret_cast<const char*>(bytes_), size_t{tag_} >> kLengthShift};
    const char* block = heapBlock();
    size_t length;
    std::memcpy(&length, block, sizeof length);
    return {block + sizeof length, length};
  }
  // The slot must hold no text.
  void setText(std::string_view text) {
    if (text.size() > kInline) return setLongText(text);
    if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
    tag_ = static_cast<unsigned char>(ownerBits() | text.size() << kLengthShift);
  }
  // Back to holding no text; the owner's bits stay.
  void freeText() noexcept {
    if (tag_ & kOnHeap) std::free(heapBlock());
    tag_ = static_cast<unsigned char>(ownerBits());
  }
  bool onHeap() const noexcept { return tag_ & kOnHeap; }

  unsigned ownerBits() const noexcept { return tag_ & kOwnerBits; }
  void setOwnerBits(unsigned bits) noexcept { tag_ = static_cast<unsigned char>((tag_ & ~kOwnerBits) | bits); }
  void* payload() noexcept { return bytes_; }
  const void* payload() const noexcept { return bytes_; }

 private:
  static constexpr unsigned kOwnerBits = 0x07, kOnHeap = 0x08, kLengthShift = 4;

  void setLongText(std::string_view text);
  char* heapBlock() const noexcept {
    char* block;
    std::memcpy(&block, bytes_, sizeof block);
    return block;
  }

  alignas(8) unsigned char bytes_[kInline];
  unsigned char tag_ = 0;
};

template <class S>
concept StringLike = std::convertible_to<const S&, std::string_view>;

}  // namespace detail

// An object member's name. It reads as a std::string_view and converts to a
// std::string; short names are kept in place.
class Key {
 public:
  Key() = default;
  template <detail::StringLike S>
  requires(!std::same_as<S, Key>) Key(const S& name) { slot_.setText(std::string_view(name)); }
  Key(const Key& other) : Key(other.view()) {}
  Key(Key&& other) noexcept : slot_(std::exchange(other.slot_, {})) {}
  // Copied or moved into `other` first, which makes assigning a key to itself safe.
  Key& operator=(Key other) noexcept {
    std::swap(slot_, other.slot_);
    return *this;
  }
  ~Key() { slot_.freeText(); }

  std::string_view view() const noexcept { return slot_.text(); }
  operator std::string_view() const noexcept { return view(); }
  // Explicit: an implicit one would let `const std::string& s = member.first;` bind to a temporary.
  explicit operator std::string() const { return std::string(view()); }
  bool empty() const { return view().empty(); }
  size_t size() const { return view().size(); }

  template <detail::StringLike S>
  friend bool operator==(const Key& key, const S& other) {
    return key.view() == std::string_view(other);
  }
  template <detail::StringLike S>
  friend std::strong_ordering operator<=>(const Key& key, const S& other) {
    return key.view() <=> std::string_view(other);
  }

 private:
  detail::TextSlot slot_;
};

class Value;
using Member = std::pair<Key, Value>;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

class Value {
 public:
  Value() = default;  // null
  Value(const Value& other);
  // Whatever a value holds (a text's heap block, a list) is behind one pointer or
  // in place, so moving copies the slot.
  Value(Value&& other) noexcept : slot_(std::exchange(other.slot_, {})) {}
  // Copied or moved into `other` first: what is assigned may live inside this
  // value (v = std::move(v.items()[0])), and what this value held goes with `other`.
  Value& operator=(Value other) noexcept {
    std::swap(slot_, other.slot_);
    return *this;
  }
  ~Value() {
    if (isArray() || isObject() || slot_.onHeap()) destroy();
  }

  static Value null() { return Value(); }
  static Value boolean(bool b);
  // A number from its JSON text, kept exactly. Text that is not a valid JSON
  // number gives null, so that whatever is written stays valid JSON.
  static Value numberText(std::string_view text);
  // An integer of any type (int64_t, size_t, int...); a boolean is not a number.
  template <std::integral T>
  static Value number(T n) {
    return numberText(std::to_string(n));
  }
  static Value number(bool) = delete;
  // A computed number, written in its shortest round-trip form (integers without a
  // fraction, exponent form only for very large or very small magnitudes). NaN and
  // the infinities have no JSON form and give null.
  static Value number(double d);
  static Value string(std::string_view s);
  static Value array(Array items = {});
  static Value object(Object members = {});

  Type type() const { return static_cast<Type>(slot_.ownerBits()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isNumber() const { return type() == Type::Number; }
  bool isString() const { return type() == Type::String; }
  bool isArray() const { return type() == Type::Array; }
  bool isObject() const { return type() == Type::Object; }

  // Accessors of another type than the value's give false, "" or an empty list.
  bool asBool() const;
  // The number's exact text, or the string's contents.
  std::string_view text() const { return isString() || isNumber() ? slot_.text() : std::string_view(); }
  std::string_view asString() const { return text(); }
  // The number as a double (NaN when not a number).
  double asDouble() const;
  // The number as an integer when its text is an integer that fits.
  std::optional<int64_t> asInt64() const;

  // Empty on a value that is not an array (members: not an object).
  const Array& items() const;
  const Object& members() const;
  // The list to change in place; a value of another type first becomes an empty
  // array (object), as push and set make it.
  Array& mutableItems();
  Object& mutableMembers();

  // Object lookup: the last member of that name (as a decoder keeps the last
  // duplicate), or nullptr when absent or not an object.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Replaces the member of that name (dropping any later duplicate), or appends it.
  // A value that is not an object becomes an empty object first.
  Value& set(Key key, Value value);
  // Removes every member of that name; false when there was none.
  bool erase(std::string_view key);
  // Appends to an array; a value that is not an array becomes an empty array first.
  void push(Value v);

  // Same type and contents; numbers compare by text, objects member by member in order.
  bool operator==(const Value& other) const;

 private:
  friend class Parser;
  friend struct Tree;

  // Sixteen bytes: the type in the slot's owner bits, and a number's text, a
  // string, a boolean or a pointer to a list in its payload. The size of the tree
  // is what parsing speed hinges on.
  template <class T>
  T payload() const noexcept {
    T held;
    std::memcpy(&held, slot_.payload(), sizeof held);
    return held;
  }
  Array& arrayList() noexcept { return *payload<Array*>(); }
  const Array& arrayList() const noexcept { return *payload<Array*>(); }
  Object& objectList() noexcept { return *payload<Object*>(); }
  const Object& objectList() const noexcept { return *payload<Object*>(); }

  // Make this null value one of the given type, holding that.
  void setText(Type type, std::string_view text);
  void setBool(bool b) noexcept { setPayload(Type::Bool, b); }
  void setArray(Array&& items) { setPayload(Type::Array, new Array(std::move(items))); }
  void setObject(Object&& members) { setPayload(Type::Object, new Object(std::move(members))); }
  template <class T>
  void setPayload(Type type, T held) noexcept {
    std::memcpy(slot_.payload(), &held, sizeof held);
    slot_.setOwnerBits(static_cast<unsigned>(type));
  }
  void destroy() noexcept;
  // Frees this value's own payload, leaving null; its children must already be flat.
  void release() noexcept;

  detail::TextSlot slot_;
};

// Nesting deeper than this many arrays or objects is rejected, in parsing and in
// the raw passes: deep enough for any real document, shallow enough that nothing
// recursive overflows.
constexpr size_t kMaxDepth = 10000;

// Strict RFC 8259 parsing of a whole document (surrounding white space allowed).
// Invalid UTF-8 inside strings is replaced by U+FFFD, as a lenient decoder would.
Result<Value> parse(std::string_view text);
// The first value only: whatever follows it is not examined (a stream decoder's view).
Result<Value> parseFirst(std::string_view text);
bool valid(std::string_view text);
// The parser's error for text that is not one valid document; none otherwise.
Error validate(std::string_view text);

struct WriteOptions {
  bool indent = false;   // two blanks per level, no final newline
  bool sortKeys = true;  // members sorted by name (bytes); of duplicates only the last is kept
};
// Invalid UTF-8 in strings is written as \ufffd.
std::string write(const Value& value, WriteOptions options = {});

// How every writer of JSON text writes a token, a line end and an indent: the
// writer of a decoded tree, the stream writer, the raw passes, the sorted raw
// indenting and the shaping of --compact and --select all write through these,
// so that a change to the program's output is made here, once.

// The escape of a character that written strings never hold as it is, given its
// `length` bytes: the quote, the backslash, a control character, "<", ">" or "&"
// (escaped for embedding in HTML), or U+2028 or U+2029 (they end a line in JavaScript).
void appendEscape(std::string& out, const unsigned char* p, size_t length);
// A JSON string literal for `s` with those escapes, appended or returned; invalid
// UTF-8 is written as \ufffd.
void appendQuoted(std::string& out, std::string_view s);
std::string quote(std::string_view s);

inline std::string_view literal(bool b) { return b ? "true" : "false"; }
// What stands between a member's name and its value.
inline std::string_view colon(bool indent) { return indent ? ": " : ":"; }

// Decoded objects are written in name order with, of equal names, only the last
// member, as a decoder keeps it. Sorts [begin, end) so by `name` and gives where
// the members to write begin.
template <class It, class Name>
It sortKeepingLast(It begin, It end, Name name) {
  std::stable_sort(begin, end, [&](const auto& a, const auto& b) { return name(a) < name(b); });
  auto kept = std::unique(std::make_reverse_iterator(end), std::make_reverse_iterator(begin),
                          [&](const auto& a, const auto& b) { return name(a) == name(b); });
  return kept.base();
}

// The start of a line: nothing for compact text; when indenting, a line end, the
// prefix of every line but the first, and two blanks per level.
class LineStart {
 public:
  explicit LineStart(bool indent, std::string_view prefix = {})
      : indent_(indent), text_("\n" + std::string(prefix)), prefixEnd_(text_.size()) {}

  bool indents() const { return indent_; }
  std::string_view colon() const { return json::colon(indent_); }

  // The start of a line at `depth`, as one view (its blanks grow to the deepest line so far).
  std::string_view at(size_t depth) {
    if (!indent_) return {};
    const size_t length = prefixEnd_ + 2 * depth;
    if (length > text_.size()) text_.resize(std::max(length, 2 * text_.size() - prefixEnd_), ' ');
    return {text_.data(), length};
  }
  void appendTo(std::string& out, size_t depth) {
    if (indent_) out += at(depth);
  }

 private:
  bool indent_;
  std::string text_;  // the line end, the prefix, blanks
  size_t prefixEnd_;
};

// Writes one document as it is produced, without building a Value first: members
// in the order given, the program's escaping, and the layout of write() (compact,
// or two blanks per level with no final newline).
class StreamWriter {
 public:
  StreamWriter(std::string& out, bool indent) : out_(out), lines_(indent) {}

  StreamWriter& beginObject() { return open('{'); }
  StreamWriter& endObject() { return close('}'); }
  StreamWriter& beginArray() { return open('['); }
  StreamWriter& endArray() { return close(']'); }
  // Inside an object: the name of the member whose value comes next.
  StreamWriter& key(std::string_view name);
  StreamWriter& string(std::string_view s);
  StreamWriter& boolean(bool b) { return value(literal(b)); }
  // JSON text written as it stands where a value goes: a number's exact text or a
  // literal; or the start of a value whose text the caller appends.
  StreamWriter& value(std::string_view text);
  StreamWriter& member(std::string_view name, std::string_view s) { return key(name).string(s); }

 private:
  void beforeValue();
  StreamWriter& open(char bracket);
  StreamWriter& close(char bracket);

  std::string& out_;
  LineStart lines_;
  std::vector<size_t> counts_;  // values written so far in each open container
  bool afterKey_ = false;
};

// Raw bodies, never decoded: member order, duplicates, number texts, escapes and other
// bytes stay as they are, except that "<", ">", "&", U+2028 and U+2029 inside strings
// get escaped. Input that is not one valid document gives the parser's error.
Result<std::string> compactRaw(std::string_view raw);
// Two-blank indentation, no final newline, and `prefix` at the start of every line
// but the first (a body shown inside a listing that is itself indented).
Result<std::string> indentRaw(std::string_view raw, std::string_view prefix = {});
// The same handed to `sink` in pieces (each ending between two characters);
// `sink` gets nothing when `raw` is not one valid document.
using TextSink = std::function<void(std::string_view)>;
Error indentRawTo(std::string_view raw, std::string_view prefix, const TextSink& sink);
// What write() gives for the decoded document with indentation and sorted keys,
// handed to `sink` in pieces (each ending between two characters) without
// decoding the document first; `sink` gets nothing when `raw` is not one valid
// document.
Error indentSortedRawTo(std::string_view raw, const TextSink& sink);

// The shortest text that reads back as `d` (the form numbers the program computes take):
// plain decimals for 1e-6 <= |d| < 1e21, else exponent form ("1e+21", "1e-7").
// NaN and the infinities give "null".
std::string formatNumber(double d);

}  // namespace vl::json
