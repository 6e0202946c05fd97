// Reading a document: into a tree (parse), or only to check it (validate).
#include <iterator>
#include <vector>

#include "json/json.h"
#include "json/scanner.h"
#include "json/walker.h"

namespace vl::json {

// Parsing builds the tree in the walk that validates the text. The children of
// the open containers wait on two stacks; a container is built at its exact size
// when it closes, by moving them in, so nothing is reallocated and nothing recurses.
class Parser {
 public:
  static constexpr unsigned kStops = kReadStops;
  static constexpr bool kDecodes = true;

  Value take() { return std::move(root_); }

  // Where the walk reads a string; string() or key() then takes it.
  DecodedText& decoded() { return decoded_; }
  void string() { slot().setText(Type::String, decoded_.text()); }
  void key() { members_.emplace_back(decoded_.text(), Value()); }

  // A literal or a number.
  void scalar(const char* from, const char* to) {
    Value& v = slot();
    switch (*from) {
      case 't':
      case 'f': v.setBool(*from == 't'); return;
      case 'n': return;
      default: v.setText(Type::Number, std::string_view(from, static_cast<size_t>(to - from)));
    }
  }

  void open(char c, size_t) {
    bool isObject = c == '{';
    open_.push_back({isObject ? members_.size() : items_.size(), isObject});
  }
  void close(char c, size_t) {
    size_t first = open_.back().first;
    open_.pop_back();
    // The children leave the stacks before the slot is found: an array's slot is on them.
    if (c == '}') {
      Object members = takeFrom(members_, first);
      return slot().setObject(std::move(members));
    }
    Array items = takeFrom(items_, first);
    slot().setArray(std::move(items));
  }
  void empty(char open, char) {
    if (open == '{') return slot().setObject({});
    slot().setArray({});
  }
  void comma(size_t) {}
  void colon() {}

 private:
  struct Open {
    size_t first;  // its first child on the stack
    bool isObject;
  };

  // Where the next complete value goes: in an object, the member whose name was
  // just read.
  Value& slot() {
    if (open_.empty()) return root_;
    if (open_.back().isObject) return members_.back().second;
    return items_.emplace_back();
  }

  template <class T>
  static std::vector<T> takeFrom(std::vector<T>& stack, size_t first) {
    auto from = stack.begin() + static_cast<ptrdiff_t>(first);
    std::vector<T> taken(std::make_move_iterator(from), std::make_move_iterator(stack.end()));
    stack.erase(from, stack.end());
    return taken;
  }

  DecodedText decoded_;
  Value root_;
  std::vector<Value> items_;     // the items of the open arrays, innermost last
  std::vector<Member> members_;  // the members of the open objects, innermost last
  std::vector<Open> open_;
};

namespace {

Result<Value> parseDocument(std::string_view text, bool wholeDocument) {
  Parser parser;
  if (Error err = Walker<Parser>(text, parser).run(wholeDocument)) return err;
  return parser.take();
}

}  // namespace

Result<Value> parse(std::string_view text) { return parseDocument(text, true); }

Result<Value> parseFirst(std::string_view text) { return parseDocument(text, false); }

Error validate(std::string_view text) {
  NoOutput none;
  return Walker<NoOutput>(text, none).run(true);
}

bool valid(std::string_view text) { return !validate(text); }

}  // namespace vl::json
