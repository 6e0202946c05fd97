// The tree of a decoded document: its values, how they are copied, compared and
// freed, and the forms numbers take.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "json/bytes.h"
#include "json/json.h"
#include "text/number.h"

namespace vl::json {

std::string_view typeName(Type type) {
  static constexpr std::string_view kNames[] = {"null", "bool", "number", "string", "array", "object"};
  return kNames[static_cast<size_t>(type)];
}

namespace detail {

void TextSlot::setLongText(std::string_view text) {
  auto* block = static_cast<char*>(std::malloc(sizeof(size_t) + text.size()));
  if (!block) throw std::bad_alloc();
  const size_t length = text.size();
  std::memcpy(block, &length, sizeof length);
  std::memcpy(block + sizeof length, text.data(), length);
  std::memcpy(bytes_, &block, sizeof block);
  tag_ = static_cast<unsigned char>(ownerBits() | kOnHeap);
}

}  // namespace detail

static_assert(sizeof(Value) == 16 && sizeof(Member) == 32);
static_assert(static_cast<unsigned>(Type::Null) == 0, "a zeroed slot is null");

// Copying, comparing and freeing take the containers of a tree from a work list
// instead of recursing into them, so a tree at the depth limit cannot overflow
// the stack.
struct Tree {
  static void moveNestedTo(std::vector<Value>& nested, Value& v) {
    auto take = [&](Value& child) {
      if (child.isArray() || child.isObject()) nested.push_back(std::move(child));
    };
    if (v.isArray()) {
      for (Value& item : v.arrayList()) take(item);
    } else if (v.isObject()) {
      for (Member& m : v.objectList()) take(m.second);
    }
  }

  // Takes pairs of values from a work list, the first pair (a, b) and then those
  // `step` adds for their children, until `step` refuses one.
  template <class A, class B, class Step>
  static bool eachPair(A& a, B& b, Step step) {
    std::vector<std::pair<A*, B*>> pending{{&a, &b}};
    while (!pending.empty()) {
      auto [next, other] = pending.back();
      pending.pop_back();
      if (!step(*next, *other, pending)) return false;
    }
    return true;
  }

  using Copies = std::vector<std::pair<Value*, const Value*>>;

  // `to` is null. On failure it is left null again and the error goes on.
  static void copy(Value& to, const Value& from) {
    try {
      eachPair(to, from, copyOne);
    } catch (...) {
      to.destroy();
      throw;
    }
  }

  // A container gets the places of all its children at once (nulls, filled in from
  // the work list), so they stay where the work list points.
  static bool copyOne(Value& to, const Value& from, Copies& pending) {
    switch (from.type()) {
      case Type::Null: break;
      case Type::Bool: to.setBool(from.asBool()); break;
      case Type::Number:
      case Type::String: to.setText(from.type(), from.slot_.text()); break;
      case Type::Array: {
        const Array& items = from.arrayList();
        to.setArray(Array(items.size()));
        for (size_t i = 0; i < items.size(); ++i) pending.emplace_back(&to.arrayList()[i], &items[i]);
        break;
      }
      case Type::Object: {
        to.setObject({});
        to.objectList().reserve(from.objectList().size());
        for (const Member& m : from.objectList())
          pending.emplace_back(&to.objectList().emplace_back(m.first, Value()).second, &m.second);
        break;
      }
    }
    return true;
  }

  // Containers compare their sizes (objects their names too) here and their
  // children from the work list.
  static bool equalOne(const Value& a, const Value& b, std::vector<std::pair<const Value*, const Value*>>& pending) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
      case Type::Null: return true;
      case Type::Bool: return a.asBool() == b.asBool();
      case Type::Number:
      case Type::String: return a.slot_.text() == b.slot_.text();
      case Type::Array: {
        const Array &items = a.arrayList(), &others = b.arrayList();
        if (items.size() != others.size()) return false;
        for (size_t i = 0; i < items.size(); ++i) pending.emplace_back(&items[i], &others[i]);
        return true;
      }
      case Type::Object: {
        const Object &members = a.objectList(), &others = b.objectList();
        if (members.size() != others.size()) return false;
        for (size_t i = 0; i < members.size(); ++i) {
          if (members[i].first.view() != others[i].first.view()) return false;
          pending.emplace_back(&members[i].second, &others[i].second);
        }
        return true;
      }
    }
    return false;
  }
};

Value::Value(const Value& other) { Tree::copy(*this, other); }

// The containers nested in this value are freed from a work list, each once its
// own nested ones are on it. (A work list that cannot grow ends the program, as
// running out of memory anywhere else would.)
void Value::destroy() noexcept {
  std::vector<Value> nested;
  Tree::moveNestedTo(nested, *this);
  release();
  while (!nested.empty()) {
    Value next = std::move(nested.back());
    nested.pop_back();
    Tree::moveNestedTo(nested, next);
    next.release();
  }
}

void Value::release() noexcept {
  switch (type()) {
    case Type::Array: delete &arrayList(); break;
    case Type::Object: delete &objectList(); break;
    default: slot_.freeText(); break;
  }
  slot_ = {};
}

void Value::setText(Type type, std::string_view text) {
  slot_.setOwnerBits(static_cast<unsigned>(type));
  slot_.setText(text);
}

Value Value::boolean(bool b) {
  Value v;
  v.setBool(b);
  return v;
}

Value Value::numberText(std::string_view text) {
  // A number as the JSON grammar has it, and nothing around it: a valid document
  // that starts with a digit or minus sign and ends with a digit is one.
  const bool isNumber = !text.empty() && (text[0] == '-' || isDigit(text[0])) && isDigit(text.back()) && valid(text);
  Value v;
  if (isNumber) v.setText(Type::Number, text);
  return v;
}

// NaN and the infinities are written "null", which numberText refuses.
Value Value::number(double d) { return numberText(formatNumber(d)); }

Value Value::string(std::string_view s) {
  Value v;
  v.setText(Type::String, s);
  return v;
}

Value Value::array(Array items) {
  Value v;
  v.setArray(std::move(items));
  return v;
}

Value Value::object(Object members) {
  Value v;
  v.setObject(std::move(members));
  return v;
}

bool Value::asBool() const { return isBool() && payload<bool>(); }

const Array& Value::items() const {
  static const Array empty;
  return isArray() ? arrayList() : empty;
}

const Object& Value::members() const {
  static const Object empty;
  return isObject() ? objectList() : empty;
}

double Value::asDouble() const {
  if (!isNumber()) return std::nan("");
  std::string_view t = text();
  double d = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  // Out of range: strtod gives the infinity or the zero the magnitude calls for.
  if (ec == std::errc::result_out_of_range) return std::strtod(std::string(t).c_str(), nullptr);
  return ec == std::errc() ? d : std::nan("");
}

std::optional<int64_t> Value::asInt64() const {
  if (!isNumber()) return std::nullopt;
  std::string_view t = text();
  int64_t n = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return n;
}

const Value* Value::find(std::string_view key) const {
  const Object& m = members();
  for (auto it = m.rbegin(); it != m.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

Value* Value::find(std::string_view key) { return const_cast<Value*>(static_cast<const Value*>(this)->find(key)); }

Array& Value::mutableItems() {
  if (!isArray()) *this = array();
  return arrayList();
}

Object& Value::mutableMembers() {
  if (!isObject()) *this = object();
  return objectList();
}

Value& Value::set(Key key, Value value) {
  Object& m = mutableMembers();
  auto same = [&](const Member& member) { return member.first == key; };
  auto it = std::find_if(m.begin(), m.end(), same);
  if (it == m.end()) return m.emplace_back(std::move(key), std::move(value)).second;
  it->second = std::move(value);
  size_t at = static_cast<size_t>(it - m.begin());
  m.erase(std::remove_if(m.begin() + static_cast<ptrdiff_t>(at) + 1, m.end(), same), m.end());
  return m[at].second;
}

bool Value::erase(std::string_view key) {
  if (!isObject()) return false;
  return std::erase_if(objectList(), [&](const Member& m) { return m.first == key; }) > 0;
}

void Value::push(Value v) { mutableItems().push_back(std::move(v)); }

bool Value::operator==(const Value& other) const { return Tree::eachPair(*this, other, Tree::equalOne); }

std::string formatNumber(double d) {
  if (!std::isfinite(d)) return "null";
  double magnitude = std::fabs(d);
  if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) return text::formatPlainDecimal(d);
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string s(buf, ptr);
  // A one-digit negative exponent loses its leading zero: 1e-07 is written 1e-7.
  size_t n = s.size();
  if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
  return s;
}

}  // namespace vl::json
