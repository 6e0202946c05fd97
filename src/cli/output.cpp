#include "cli/output.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <vector>

#include <fmt/core.h>

#include "cli/compact_list.h"
#include "cli/root.h"
#include "cli/streams.h"
#include "cli/table.h"
#include "cmdline/command.h"
#include "json/raw.h"
#include "text/number.h"
#include "text/quote.h"
#include "text/timestamp.h"
#include "text/utf8.h"

namespace vl::cli {
namespace {

// Valid JSON compacted with the program's escaping.
std::string compactValid(std::string_view raw) {
  std::string out;
  json::appendCompact(out, raw);
  return out;
}

// ---- CSV ----

bool isIntegerLiteral(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A number as a CSV cell: plain decimal; an integer keeps all its digits, so
// identifiers beyond 2^53 come out as they were sent, and a number beyond the
// double range keeps its text.
std::string csvNumber(const json::Value& v) {
  if (isIntegerLiteral(v.text()) || !std::isfinite(v.asDouble())) return std::string(v.text());
  return text::formatPlainDecimal(v.asDouble());
}

// How the plain text of a value writes its numbers: in the general form of a
// double, or so for CSV that integers keep all their digits as in a cell of their own.
enum class Integers { general, exact };

// A number inside a plain text; one beyond the double range keeps its text.
std::string plainNumber(const json::Value& v, Integers integers) {
  if (!std::isfinite(v.asDouble())) return std::string(v.text());
  if (integers == Integers::exact && isIntegerLiteral(v.text())) return std::string(v.text());
  return text::formatGeneral(v.asDouble());
}

// The plain text of a value (lists in brackets, objects as sorted "map[k:v ...]").
void appendPlain(std::string& out, const json::Value& v, Integers integers) {
  switch (v.type()) {
    case json::Type::Null: out += "<nil>"; return;
    case json::Type::Bool: out += v.asBool() ? "true" : "false"; return;
    case json::Type::Number: out += plainNumber(v, integers); return;
    case json::Type::String: out += v.asString(); return;
    case json::Type::Array: {
      out += '[';
      for (size_t i = 0; i < v.items().size(); ++i) {
        if (i > 0) out += ' ';
        appendPlain(out, v.items()[i], integers);
      }
      out += ']';
      return;
    }
    case json::Type::Object: {
      std::map<std::string_view, const json::Value*> sorted;
      for (const auto& m : v.members()) sorted[m.first] = &m.second;
      out += "map[";
      bool first = true;
      for (const auto& [name, value] : sorted) {
        if (!first) out += ' ';
        first = false;
        out.append(name).append(":");
        appendPlain(out, *value, integers);
      }
      out += ']';
      return;
    }
  }
}

// Where CSV goes: to a terminal a person reads it, and its cells show their controls
// escaped as a table's do; to a pipe or a file its consumers get the data as it is.
enum class CSVReader { program, person };

// At a terminal the controls are escaped before the quoting decision: a line break
// shown as "\n" needs no quotes, and the record stays one line.
void appendCSVCell(std::string& line, const json::Value* v, CSVReader reader) {
  if (!v || v->isNull()) return;
  size_t start = line.size();
  if (v->isNumber()) {
    line += csvNumber(*v);
  } else {
    appendPlain(line, *v, Integers::exact);
  }
  if (reader == CSVReader::person) {
    const std::string shown = text::escapeControls(std::string_view(line).substr(start));
    line.replace(start, std::string::npos, shown);
  }
  // A carriage return ends a record for most readers, as a line feed does.
  if (line.find_first_of(",\"\n\r", start) == std::string::npos) return;
  std::string cell = line.substr(start);
  line.resize(start);
  line += '"';
  for (char c : cell) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

void writeBodyLine(std::ostream& out, std::string_view body) {
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
  out.put('\n');
}

// Pieces of text written straight onto `out`, as a raw pass produces them: a
// large answer is never held a second time as its indented text.
json::TextSink onto(std::ostream& out) {
  return [&out](std::string_view piece) { out.write(piece.data(), static_cast<std::streamsize>(piece.size())); };
}

Error writeIndented(std::ostream& out, std::string_view body, std::string_view prefix = {}) {
  return json::indentRawTo(body, prefix, onto(out));
}

// JSON leaves DEL, the C1 controls (U+0080 to U+009F), the bidirectional controls
// and the line separators as they are; shown at a terminal they are written as \u
// escapes too: the same JSON, nothing a terminal acts on or reorders. ASCII below
// DEL is left alone: in valid JSON no control stands raw there, and the line
// breaks are the indentation's. The pieces end between characters, so no
// character is split.
json::TextSink ontoTerminal(std::ostream& out) {
  return [&out](std::string_view piece) {
    size_t plain = 0;
    for (size_t i = 0; i < piece.size();) {
      if (static_cast<unsigned char>(piece[i]) < 0x7F) {
        ++i;
        continue;
      }
      const text::Rune rune = text::decodeRune(piece.substr(i));
      if (rune.valid && text::isTerminalControl(rune.value)) {
        out.write(piece.data() + plain, static_cast<std::streamsize>(i - plain));
        out << fmt::format("\\u{:04x}", static_cast<std::uint32_t>(rune.value));
        plain = i + rune.size;
      }
      i += rune.size;
    }
    out.write(piece.data() + plain, static_cast<std::streamsize>(piece.size() - plain));
  };
}

}  // namespace

void printJSONLineAtTerminal(std::ostream& out, std::string_view json) {
  ontoTerminal(out)(json);
  out.put('\n');
}

void printText(std::ostream& out, std::string_view text) {
  if (!isTerminal(out)) return writeBodyLine(out, text);
  writeBodyLine(out, text::escapeControls(text, text::LineBreaks::kept));
}

namespace {

// ---- Provenance ----

std::string syncAge(const DataProvenance& p, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  if (!p.SyncedAt) return "unknown";
  auto elapsed = now - *p.SyncedAt;
  if (elapsed < minutes(1)) return "just now";
  if (elapsed < hours(1)) return fmt::format("{} minutes ago", duration_cast<minutes>(elapsed).count());
  if (elapsed < hours(24)) return fmt::format("{} hours ago", duration_cast<hours>(elapsed).count());
  return fmt::format("{} days ago", duration_cast<hours>(elapsed).count() / 24);
}

constexpr std::array<std::string_view, 6> kListWrapperKeys = {"results", "data",    "items",
                                                              "nodes",   "entries", "records"};

}  // namespace

// ---- Public entry points ----

std::string filterFields(std::string_view body, std::string_view selection) {
  return json::selectFields(body, selection);
}

std::string compactFields(std::string_view body) { return json::compactFields(body, compactRules()); }

// The rows are decoded one at a time, twice (for the columns, then for the
// cells), so that a long list is never held decoded whole.
void printCSV(std::ostream& out, std::string_view body) {
  std::optional<json::TableRows> rows = json::TableRows::of(json::decodeRawArray(body));
  if (!rows) {
    printText(out, body);
    return;
  }
  const CSVReader reader = isTerminal(out) ? CSVReader::person : CSVReader::program;
  std::set<std::string> names;
  rows->each([&](const json::Value& row) {
    for (const auto& m : row.members()) names.emplace(m.first);
  });
  std::vector<std::string_view> columns(names.begin(), names.end());
  std::string line;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (c > 0) line += ',';
    // The header is not quoted: as it is, or at a terminal with its controls escaped.
    line += reader == CSVReader::person ? text::escapeControls(columns[c]) : std::string(columns[c]);
  }
  line += '\n';
  out << line;
  rows->each([&](const json::Value& row) {
    line.clear();
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c > 0) line += ',';
      appendCSVCell(line, row.find(columns[c]), reader);
    }
    line += '\n';
    out << line;
  });
}

Error printOutput(std::ostream& out, std::string_view body, bool asJSON, std::ostream& notes, bool color) {
  if (asJSON || !isTerminal(out)) {
    if (Error err = writeIndented(out, body)) return err;
    out.put('\n');
    return Error();
  }
  if (std::optional<json::TableRows> rows = json::TableRows::of(json::decodeRawArray(body))) {
    if (Error err = printAutoTable(out, *rows, color)) return err;
    if (rows->size() > 24) {
      notes << fmt::format("\nShowing {} results. To narrow: add --limit, --json --select, or filter flags.\n",
                           rows->size());
    }
    return Error();
  }
  if (json::rawIsObject(body)) {
    // Written as the decoded object would be (members sorted, duplicates dropped).
    Error invalid = json::indentSortedRawTo(body, ontoTerminal(out));
    if (!invalid) {
      out.put('\n');
      return Error();
    }
    ignoreError(invalid, "a body that is not JSON is shown as text");
  }
  printText(out, body);
  return Error();
}

Error printOutput(std::ostream& out, std::string_view body, bool asJSON) {
  return printOutput(out, body, asJSON, processStderr());
}

Error printOutputWithFlags(std::ostream& out, std::string_view body, const rootFlags& flags, std::ostream& notes) {
  std::string shaped;
  if (!flags.selectFields.empty()) {
    shaped = filterFields(body, flags.selectFields);
    body = shaped;
  } else if (flags.compact) {
    shaped = compactFields(body);
    body = shaped;
  }
  if (flags.quiet) return Error();
  if (flags.csv) {
    printCSV(out, body);
    return Error();
  }
  return printOutput(out, body, flags.asJSON, notes, colorEnabled(flags));
}

Error printJSONFiltered(std::ostream& out, const json::Value& value, const rootFlags& flags, std::ostream& notes) {
  return printOutputWithFlags(out, json::write(value, {.indent = false, .sortKeys = false}), flags, notes);
}

bool jsonMode(const std::ostream& out, const rootFlags& flags) {
  return flags.asJSON || (!isTerminal(out) && !flags.csv && !flags.quiet && !flags.plain);
}

std::string genericText(const json::Value& v) {
  std::string out;
  appendPlain(out, v, Integers::general);
  return out;
}

Error printOutputWithFlags(std::ostream& out, std::string_view body, const rootFlags& flags) {
  return printOutputWithFlags(out, body, flags, processStderr());
}

Error printJSONFiltered(std::ostream& out, const json::Value& value, const rootFlags& flags) {
  return printJSONFiltered(out, value, flags, processStderr());
}

std::string_view unwrapSingleKeyArray(std::string_view body) {
  std::string_view value = json::trimJSONSpace(body);
  if (value.empty() || value[0] != '{' || !json::valid(value)) return body;
  std::vector<json::rawMemberView> members;
  json::rawMemberViews(value, members);
  if (members.empty()) return body;
  const std::string name = json::decodeRawName(members.front().nameLiteral);
  auto named = [&](const json::rawMemberView& m) { return json::decodeRawName(m.nameLiteral) == name; };
  bool single = std::all_of(members.begin(), members.end(), named);
  bool listKey = std::find(kListWrapperKeys.begin(), kListWrapperKeys.end(), name) != kListWrapperKeys.end();
  if (!single || !listKey || members.back().value[0] != '[') return body;
  return members.back().value;
}

namespace {

std::string provenanceMeta(const DataProvenance& provenance) {
  std::string meta = "{";
  auto add = [&](std::string_view name, std::string_view value) {
    if (meta.size() > 1) meta += ',';
    meta.append(json::quote(name)).append(":").append(json::quote(value));
  };
  if (!provenance.Reason.empty()) add("reason", provenance.Reason);
  if (!provenance.ResourceType.empty()) add("resource_type", provenance.ResourceType);
  add("source", provenance.Source);
  if (provenance.SyncedAt) add("synced_at", text::formatRFC3339(*provenance.SyncedAt));
  meta += '}';
  return meta;
}

}  // namespace

std::string wrapWithProvenance(std::string_view body, const DataProvenance& provenance) {
  std::string results = json::valid(body) ? compactValid(unwrapSingleKeyArray(body)) : json::quote(body);
  return fmt::format("{{\"meta\":{},\"results\":{}}}", provenanceMeta(provenance), results);
}

namespace {

// The read envelope, indented, its results written by `writeResults`.
template <class WriteResults>
Error printEnvelope(std::ostream& out, const DataProvenance& provenance, WriteResults&& writeResults) {
  Result<std::string> meta = json::indentRaw(provenanceMeta(provenance), "  ");
  if (!meta) return meta.error();
  out << "{\n  \"meta\": " << *meta << ",\n  \"results\": ";
  writeResults();
  out << "\n}\n";
  return Error();
}

}  // namespace

Error printWithProvenance(std::ostream& out, std::string_view body, const DataProvenance& provenance) {
  return printEnvelope(out, provenance, [&] {
    // The indenting pass checks the body before it writes anything, so a body that
    // is not JSON is found there and goes in as a string instead.
    if (writeIndented(out, unwrapSingleKeyArray(body), "  ")) out << json::quote(body);
  });
}

Error printCompactWithProvenance(std::ostream& out, std::string_view body, const DataProvenance& provenance) {
  std::optional<CompactList> list = readCompactList(body);
  if (!list) return printWithProvenance(out, compactFields(body), provenance);
  return printEnvelope(out, provenance, [&] { list->writeIndented("  ", onto(out)); });
}

void printProvenance(std::ostream& out, std::ostream& err, int count, const DataProvenance& provenance,
                     std::chrono::system_clock::time_point now) {
  if (!isTerminal(out)) return;
  if (provenance.Source == "live") {
    err << fmt::format("{} results (live)\n", count);
    return;
  }
  std::string prefix;
  if (provenance.Reason == "api_unreachable") {
    prefix = provenance.FailedProxy.empty() ? "API unreachable. "
                                            : fmt::format("Proxy {} unreachable. ", provenance.FailedProxy);
  }
  err << fmt::format("{}{} results (cached, synced {})\n", prefix, count, syncAge(provenance, now));
}

void printProvenance(const cmdline::Command& cmd, int count, const DataProvenance& provenance) {
  printProvenance(cmd.out(), cmd.err(), count, provenance, std::chrono::system_clock::now());
}

}  // namespace vl::cli
