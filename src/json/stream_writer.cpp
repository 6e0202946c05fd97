/*
 * Writes JSON one token at a time into a string, placing commas, line starts and indents itself.
 * counts_ holds, for each open container, how many entries it has so far, and afterKey_ makes the
 * next value follow its key's colon. Calls must nest as the JSON does, each begin matched by its
 * end.
 */
#include "json/json.h"
#include "json/tokens.h"

namespace vl::json {

void StreamWriter::newline(size_t depth) { lines_.appendTo(out_, depth); }

void StreamWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // A top-level value gets no comma and no line start.
  if (counts_.empty()) return;
  // A comma goes before every entry but the first; the entry then starts a line at the depth of
  // the open containers.
  if (counts_.back()++ > 0) out_ += ',';
  newline(counts_.size());
}

StreamWriter& StreamWriter::open(char bracket) {
  beforeValue();
  out_ += bracket;
  counts_.push_back(0);
  return *this;
}

StreamWriter& StreamWriter::close(char bracket) {
  // An empty container closes right after its bracket, as {} or []; any other closes on its own
  // line at its parent's depth.
  const bool empty = counts_.back() == 0;
  counts_.pop_back();
  if (!empty) newline(counts_.size());
  out_ += bracket;
  return *this;
}

StreamWriter& StreamWriter::beginObject() { return open('{'); }
StreamWriter& StreamWriter::endObject() { return close('}'); }
StreamWriter& StreamWriter::beginArray() { return open('['); }
StreamWriter& StreamWriter::endArray() { return close(']'); }

StreamWriter& StreamWriter::key(std::string_view name) {
  beforeValue();
  appendQuoted(out_, name);
  out_ += lines_.colon();
  afterKey_ = true;
  return *this;
}

StreamWriter& StreamWriter::string(std::string_view s) {
  beforeValue();
  appendQuoted(out_, s);
  return *this;
}

StreamWriter& StreamWriter::boolean(bool b) { return value(literal(b)); }

StreamWriter& StreamWriter::value(std::string_view text) {
  beforeValue();
  out_ += text;
  return *this;
}

}  // namespace vl::json
