// Writing a decoded tree.
#include <algorithm>
#include <iterator>
#include <vector>

#include "json/json.h"
#include "json/tokens.h"

namespace vl::json {
namespace {

class Writer {
 public:
  Writer(std::string& out, WriteOptions options) : out_(out), options_(options), lines_(options.indent) {}

  void write(const Value& v) {
    switch (v.type()) {
      case Type::Null: out_ += "null"; return;
      case Type::Bool: out_ += literal(v.asBool()); return;
      case Type::Number: out_ += v.text(); return;
      case Type::String: appendQuoted(out_, v.asString()); return;
      case Type::Array: writeArray(v.items()); return;
      case Type::Object: writeObject(v.members()); return;
    }
  }

 private:
  void writeArray(const Array& items) {
    if (items.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    ++depth_;
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out_ += ',';
      newline();
      write(items[i]);
    }
    --depth_;
    newline();
    out_ += ']';
  }

  void writeObject(const Object& members) {
    if (members.empty()) {
      out_ += "{}";
      return;
    }
    // The members to write go on the shared scratch stack, above those of the
    // objects being written further out.
    size_t first = scratch_.size();
    for (const Member& m : members) scratch_.push_back(&m);
    if (options_.sortKeys) sortAndDropDuplicates(first);
    out_ += '{';
    ++depth_;
    for (size_t i = first; i < scratch_.size(); ++i) {
      if (i > first) out_ += ',';
      newline();
      const Member& m = *scratch_[i];
      appendQuoted(out_, m.first);
      out_ += lines_.colon();
      write(m.second);
    }
    --depth_;
    newline();
    out_ += '}';
    scratch_.resize(first);
  }

  // A decoded object has one member per name, the last one read.
  void sortAndDropDuplicates(size_t first) {
    auto begin = scratch_.begin() + static_cast<ptrdiff_t>(first);
    std::stable_sort(begin, scratch_.end(), [](const Member* a, const Member* b) { return a->first < b->first; });
    auto last = std::unique(std::make_reverse_iterator(scratch_.end()), std::make_reverse_iterator(begin),
                            [](const Member* a, const Member* b) { return a->first == b->first; });
    scratch_.erase(begin, last.base());
  }

  void newline() { lines_.appendTo(out_, depth_); }

  std::string& out_;
  WriteOptions options_;
  LineStart lines_;
  size_t depth_ = 0;
  std::vector<const Member*> scratch_;
};

}  // namespace

std::string write(const Value& value, WriteOptions options) {
  std::string out;
  Writer(out, options).write(value);
  return out;
}

}  // namespace vl::json
