// Every path that writes JSON, held to the same bytes: the tree writer, the
// stream writer, the raw passes, the sorted raw indenting, the raw shaping
// helpers, and --compact and --select in each of their modes. Given any text, the
// paths must agree: the same bytes for a valid document, the same error (and no
// output) for any other. The fuzz target and the tests run the same check.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/compact_list.h"
#include "cli/output.h"
#include "json/json.h"
#include "json/raw.h"

namespace vl::testing {

class JsonPaths {
 public:
  explicit JsonPaths(std::string_view text) : text_(text), parsed_(json::parse(text)) { run(); }

  // What two paths disagreed on first; empty when they all agree.
  const std::string& disagreement() const { return disagreement_; }

 private:
  // The bytes a path wrote, or its error.
  struct Written {
    bool ok;
    std::string text;
    bool operator==(const Written&) const = default;
  };

  static Written of(const Result<std::string>& result) {
    return result ? Written{true, *result} : Written{false, result.error().message()};
  }

  // json::indentRawTo, which must hand nothing on for text that is not valid.
  Written indentedTo(std::string_view prefix) {
    std::string out;
    Error err = json::indentRawTo(text_, prefix, [&out](std::string_view piece) { out.append(piece); });
    if (!err) return {true, out};
    expect(out.empty(), "indentRawTo wrote before its error");
    return {false, err.message()};
  }

  Written sortedIndented() {
    std::string out;
    Error err = json::indentSortedRawTo(text_, [&out](std::string_view piece) { out.append(piece); });
    if (!err) return {true, out};
    expect(out.empty(), "indentSortedRawTo wrote before its error");
    return {false, err.message()};
  }

  void expect(bool agree, std::string_view what) {
    if (!agree && disagreement_.empty()) disagreement_ = std::string(what);
  }
  void same(const Written& a, const Written& b, std::string_view what) {
    if (a == b) return;
    std::ostringstream why;
    why << what << ": " << (a.ok ? "" : "error ") << a.text.substr(0, 200) << " against " << (b.ok ? "" : "error ")
        << b.text.substr(0, 200);
    expect(false, why.str());
  }
  void same(std::string_view a, std::string_view b, std::string_view what) {
    same(Written{true, std::string(a)}, Written{true, std::string(b)}, what);
  }

  Written parsedOr(const std::string& text) const {
    return parsed_ ? Written{true, text} : Written{false, parsed_.error().message()};
  }

  void run() {
    expect(json::valid(text_) == parsed_.ok(), "valid() against parse()");
    rawPasses();
    rawScannersEnd();
    if (!parsed_) return invalidShaping();
    const json::Value& value = *parsed_;
    treeAndRaw(value);
    streamWriter(value);
    rawHelpers(value);
    compactShaping(value);
    selectShaping(value);
  }

  // The raw passes against each other and the tree writer.
  void rawPasses() {
    const std::string written = parsed_ ? json::write(*parsed_, {.indent = true}) : std::string();
    same(sortedIndented(), parsedOr(written), "indentSortedRawTo against write(parse())");
    const Written compact = of(json::compactRaw(text_));
    same(compact, parsedOr(compact.text), "compactRaw against parse()");
    for (std::string_view prefix : {"", "  "}) {
      const Written indented = prefix.empty() ? of(json::indentRaw(text_)) : of(json::indentRaw(text_, prefix));
      same(indented, parsedOr(indented.text), "indentRaw against parse()");
      same(indentedTo(prefix), indented, "indentRawTo against indentRaw");
    }
  }

  // The tree writer's line starts and tokens against the raw passes'.
  void treeAndRaw(const json::Value& value) {
    const std::string compact = *json::compactRaw(text_), indented = *json::indentRaw(text_);
    same(*json::compactRaw(indented), compact, "compactRaw of indentRaw");
    same(*json::indentRaw(compact), indented, "indentRaw of compactRaw");
    for (bool sortKeys : {false, true}) {
      const std::string flat = json::write(value, {.indent = false, .sortKeys = sortKeys});
      same(json::write(value, {.indent = true, .sortKeys = sortKeys}), *json::indentRaw(flat),
           "write indented against indentRaw of write");
      same(*json::compactRaw(flat), flat, "compactRaw of write");
    }
    same(json::write(*json::parse(compact)), json::write(value), "write of compactRaw");
  }

  // The same tree through the stream writer, where it can write it (no numbers nor nulls).
  static bool replay(json::StreamWriter& w, const json::Value& v) {
    switch (v.type()) {
      case json::Type::String: w.string(v.asString()); return true;
      case json::Type::Bool: w.boolean(v.asBool()); return true;
      case json::Type::Array:
        w.beginArray();
        for (const json::Value& item : v.items()) {
          if (!replay(w, item)) return false;
        }
        w.endArray();
        return true;
      case json::Type::Object:
        w.beginObject();
        for (const json::Member& m : v.members()) {
          w.key(m.first);
          if (!replay(w, m.second)) return false;
        }
        w.endObject();
        return true;
      default: return false;
    }
  }
  void streamWriter(const json::Value& value) {
    for (bool indent : {false, true}) {
      std::string out;
      json::StreamWriter w(out, indent);
      if (!replay(w, value)) return;
      same(out, json::write(value, {.indent = indent, .sortKeys = false}), "StreamWriter against write");
    }
  }

  // The raw helpers the shaping stands on, against the tree.
  void rawHelpers(const json::Value& value) {
    const std::string_view trimmed = json::trimJSONSpace(text_);
    std::string compact, written;
    json::appendCompact(compact, trimmed);
    json::appendAsWritten(written, trimmed);
    same(compact, *json::compactRaw(text_), "json::appendCompact against compactRaw");
    same(written, json::write(value), "json::appendAsWritten against write");
    if (value.isArray()) {
      const std::vector<std::string_view> elements = json::rawElements(text_);
      expect(elements.size() == value.items().size(), "json::rawElements counts the items");
      for (size_t i = 0; i < elements.size() && i < value.items().size(); ++i) {
        expect(json::parse(elements[i]).ok() && *json::parse(elements[i]) == value.items()[i],
               "json::rawElements item");
      }
    }
    if (value.isObject()) {
      std::vector<json::rawMemberView> members;
      json::rawMemberViews(text_, members);
      expect(members.size() == value.members().size(), "json::rawMemberViews counts the members");
      for (size_t i = 0; i < members.size() && i < value.members().size(); ++i) {
        const json::Member& m = value.members()[i];
        expect(json::decodeRawName(members[i].nameLiteral) == m.first.view(), "json::rawMemberViews name");
        expect(json::parse(members[i].value).ok() && *json::parse(members[i].value) == m.second,
               "json::rawMemberViews value");
      }
    }
  }

  // The raw scanners end on any text, with views of it that are not empty.
  void within(std::string_view view, std::string_view what) {
    expect(!view.empty() && view.data() >= text_.data() && view.data() + view.size() <= text_.data() + text_.size(),
           what);
  }
  void rawScannersEnd() {
    for (size_t start = 0; start < text_.size() && start < 64; ++start) {
      const std::string_view rest = text_.substr(start);
      const size_t valueEnd = json::skipJSONValue(rest, 0);
      expect(valueEnd > 0 && valueEnd <= rest.size(), "json::skipJSONValue within the text");
      if (json::rawIsArray(rest)) {
        for (std::string_view element : json::rawElements(rest)) within(element, "json::rawElements within the text");
      }
      std::vector<json::rawMemberView> views;
      expect(json::rawMemberViews(rest, views) <= rest.size(), "json::rawMemberViews within the text");
      for (const json::rawMemberView& m : views) {
        within(m.nameLiteral, "json::rawMemberViews name within the text");
        within(m.value, "json::rawMemberViews value within the text");
      }
      cli::readCompactList(rest);  // whatever it finds, it ends
    }
  }

  // Text that is not JSON passes through --compact and --select as it came.
  void invalidShaping() {
    same(cli::compactFields(text_), text_, "--compact of invalid text");
    for (std::string_view selection : kSelections)
      same(cli::filterFields(text_, selection), text_, "--select of invalid text");
  }

  // --compact writes what the tree writer writes for its result, compact and in
  // the indented envelope, and keeps only members of the rows as they were.
  void compactShaping(const json::Value& value) {
    const std::string shaped = cli::compactFields(text_);
    // A scalar, or a list that is not one of rows, passes as it came.
    if (shaped == text_ && !value.isObject()) return;
    const Result<json::Value> reread = json::parse(shaped);
    expect(reread.ok(), "--compact gives JSON");
    if (!reread) return;
    same(shaped, json::write(*reread), "--compact against write");
    if (value.isArray() && reread->isArray() && reread->items().size() == value.items().size()) {
      for (size_t i = 0; i < value.items().size(); ++i) {
        for (const json::Member& m : reread->items()[i].members()) {
          // As written: a kept object's members come sorted, the last of equal names kept.
          const json::Value* was = value.items()[i].find(m.first);
          expect(was && json::write(*was) == json::write(m.second), "--compact keeps a row's member as it was");
        }
      }
    }
    const cli::DataProvenance provenance{.Source = "live"};
    std::ostringstream envelope, viaCompact;
    expect(!cli::printCompactWithProvenance(envelope, text_, provenance), "--compact envelope");
    expect(!cli::printWithProvenance(viaCompact, shaped, provenance), "envelope of --compact");
    same(envelope.str(), viaCompact.str(), "--compact envelope against the envelope of its result");
  }

  // --select writes compact JSON as compactRaw writes it.
  void selectShaping(const json::Value& value) {
    for (std::string_view selection : kSelections) {
      const std::string selected = cli::filterFields(text_, selection);
      if (!value.isArray() && !value.isObject() && !value.isNull()) {
        same(selected, text_, "--select of a scalar");
        continue;
      }
      const Result<std::string> compact = json::compactRaw(selected);
      expect(compact.ok(), "--select gives JSON");
      if (compact) same(selected, *compact, "--select against compactRaw");
    }
  }

  static constexpr std::string_view kSelections[] = {"id", "name,id", "a.b,tags", "ID,Created-At"};

  std::string_view text_;
  Result<json::Value> parsed_;
  std::string disagreement_;
};

}  // namespace vl::testing
