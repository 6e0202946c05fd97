#include "json/raw.h"

#include <algorithm>

#include "json/bytes.h"
#include "json/json.h"
#include "json/raw_scan.h"
#include "text/utf8.h"

namespace vl::json {
namespace {

char firstChar(std::string_view s) {
  size_t i = skipJSONSpace(s, 0);
  return i < s.size() ? s[i] : '\0';
}

// The decoded value of a view the scanners gave (null, should it not be JSON).
Value decodeRaw(std::string_view valid) {
  Result<Value> value = parse(valid);
  return value ? std::move(*value) : Value();
}

}  // namespace

std::string decodeRawName(std::string_view literal) {
  std::string_view inner = literal.substr(1, literal.size() - 2);
  if (skipPlain<kQuoteOrBackslash | kNonAscii>(inner, 0) == inner.size()) return std::string(inner);
  auto decoded = parse(literal);
  return decoded ? std::string(decoded->asString()) : std::string(inner);
}

std::string_view trimJSONSpace(std::string_view s) {
  size_t b = skipJSONSpace(s, 0);
  size_t e = s.size();
  while (e > b && isJSONSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool rawIsArray(std::string_view valid) { return firstChar(valid) == '['; }
bool rawIsObject(std::string_view valid) { return firstChar(valid) == '{'; }
bool rawIsNull(std::string_view valid) { return firstChar(valid) == 'n'; }

std::vector<std::string_view> rawElements(std::string_view validArray) {
  std::vector<std::string_view> out;
  if (!rawIsArray(validArray)) return out;
  forEachEntry(validArray, 0, [&](std::string_view, size_t i) {
    size_t end = skipJSONValue(validArray, i);
    out.push_back(validArray.substr(i, end - i));
    return end;
  });
  return out;
}

size_t rawMemberViews(std::string_view validObject, std::vector<rawMemberView>& members) {
  members.clear();
  if (!rawIsObject(validObject)) return 0;
  return listMembers(validObject, 0, members, [validObject](size_t i) { return skipJSONValue(validObject, i); });
}

rawObject rawMembers(std::string_view validObject) {
  std::vector<rawMemberView> members;
  rawMemberViews(validObject, members);
  rawObject out;
  for (const auto& [nameLiteral, value] : members) out[decodeRawName(nameLiteral)] = value;
  return out;
}

std::optional<std::vector<std::string_view>> decodeRawArray(std::string_view text) {
  // Told by its first byte before it is validated, as an object at a terminal is.
  if (!(rawIsNull(text) || rawIsArray(text)) || !valid(text)) return std::nullopt;
  if (rawIsNull(text)) return std::vector<std::string_view>{};
  return rawElements(text);
}

std::optional<TableRows> TableRows::of(std::optional<std::vector<std::string_view>> elements) {
  auto isRow = [](std::string_view e) { return rawIsObject(e) || rawIsNull(e); };
  if (!elements || elements->empty() || !std::all_of(elements->begin(), elements->end(), isRow)) return std::nullopt;
  TableRows table;
  table.rows_ = std::move(*elements);
  return table;
}

Value TableRows::first() const { return decodeRaw(rows_.front()); }

void TableRows::each(const std::function<void(const Value& row)>& visit) const {
  for (std::string_view row : rows_) visit(decodeRaw(row));
}

std::optional<rawObject> decodeRawObject(std::string_view text) {
  if (!valid(text) || !rawIsObject(text)) return std::nullopt;
  return rawMembers(text);
}

namespace {

// Text that compacting leaves as it stands: no byte that a written string escapes
// or that may be part of a character written otherwise, and no blank between
// tokens (nor any in a container's strings, to be sure).
bool compactAsItStands(std::string_view valid) {
  if (skipPlain<kControl | kHtml | kNonAscii>(valid, 0) != valid.size()) return false;
  return valid[0] == '"' || valid.find(' ') == std::string_view::npos;
}

}  // namespace

void appendCompact(std::string& out, std::string_view valid) {
  if (compactAsItStands(valid)) {
    out += valid;
    return;
  }
  // Well-formed text without escapes gets only the program's own escapes.
  if (valid[0] == '"') {
    std::string_view inner = valid.substr(1, valid.size() - 2);
    if (inner.find('\\') == std::string_view::npos && text::isValidUTF8(inner)) {
      out += quote(inner);
      return;
    }
  }
  auto compact = compactRaw(valid);
  out += compact ? std::string_view(*compact) : valid;
}

void appendAsWritten(std::string& out, std::string_view valid) {
  // Without objects (whose members get sorted) and escapes (which get decoded),
  // compacting writes what decoding and writing would.
  const bool sortsOrDecodes =
      valid.find('\\') != std::string_view::npos || (valid[0] != '"' && valid.find('{') != std::string_view::npos);
  if (!sortsOrDecodes) {
    appendCompact(out, valid);
    return;
  }
  out += write(decodeRaw(valid));
}

}  // namespace vl::json
