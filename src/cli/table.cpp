/*
 * Renders JSON results for people. It decides whether a stream is a terminal and whether colour is
 * allowed. It turns each JSON value into a short cell text with controls escaped; an array of
 * objects becomes a newline-led list of summaries. It ranks an object's members into columns by
 * name tier. Rows print as an aligned table through a TabWriter, or as cards when the first row
 * has too many members or too many nested ones. The first row alone picks the layout and the
 * fields; later rows are looked up by those names, and a missing member shows as an empty text.
 */
#include "cli/table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iostream>
#include <ostream>

#include <fmt/format.h>

#include "cli/errors.h"
#include "cli/root.h"
#include "cli/streams.h"
#include "json/raw.h"
#include "text/case.h"
#include "text/quote.h"
#include "text/tabwriter.h"
#include "text/width.h"

namespace vl::cli {

// ---- Terminals ----

bool isTerminalFd(int fd) {
  struct stat st {};
  // A failed fstat counts as a terminal. Otherwise any character device counts, /dev/null
  // included, while pipes and regular files do not.
  if (::fstat(fd, &st) != 0) return true;
  return S_ISCHR(st.st_mode);
}

bool isTerminal(const std::ostream& out) {
  // A stream over a FileDescriptorBuf is judged by its own descriptor. The process streams and the
  // standard iostreams map to descriptors 1 and 2. Any other stream, such as a string stream, is
  // never a terminal.
  if (auto* file = dynamic_cast<const FileDescriptorBuf*>(out.rdbuf())) return isTerminalFd(file->fd());
  if (&out == &processStdout() || &out == &std::cout) return isTerminalFd(STDOUT_FILENO);
  if (&out == &processStderr() || &out == &std::cerr || &out == &std::clog) {
    return isTerminalFd(STDERR_FILENO);
  }
  return false;
}

// ---- Colour ----

namespace {

constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kYellow = "\x1b[33m";
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kReset = "\x1b[0m";

std::string paint(std::string_view sequence, std::string_view text) {
  std::string out;
  out.reserve(sequence.size() + text.size() + kReset.size());
  out.append(sequence).append(text).append(kReset);
  return out;
}

std::string paintIfEnabled(const rootFlags& flags, std::string_view sequence, std::string_view text) {
  return colorEnabled(flags) ? paint(sequence, text) : std::string(text);
}

}  // namespace

bool colorAllowed(const ColorInputs& in) {
  // The checks run in order: the flag, non-human output, a non-empty NO_COLOR (an empty one does
  // not disable colour), then TERM=dumb. Only when all of them pass does the stdout terminal check
  // decide.
  if (in.noColor || !in.humanFriendly) return false;
  if (in.noColorEnv && !in.noColorEnv->empty()) return false;
  if (in.term && *in.term == "dumb") return false;
  return in.stdoutIsTerminal;
}

bool colorEnabled(const rootFlags& flags) {
  return colorAllowed({.noColor = flags.noColor,
                       .humanFriendly = flags.humanFriendly,
                       .noColorEnv = flags.env.get("NO_COLOR"),
                       .term = flags.env.get("TERM"),
                       .stdoutIsTerminal = isTerminalFd(STDOUT_FILENO)});
}

std::string green(const rootFlags& flags, std::string_view text) { return paintIfEnabled(flags, kGreen, text); }
std::string red(const rootFlags& flags, std::string_view text) { return paintIfEnabled(flags, kRed, text); }
std::string yellow(const rootFlags& flags, std::string_view text) { return paintIfEnabled(flags, kYellow, text); }

// ---- Cell texts ----

namespace {

constexpr size_t kCellMax = 60;
constexpr size_t kSummaryMax = 80;

bool isScalar(const json::Value& v) { return !v.isArray() && !v.isObject(); }

// Only the positions of a date-time layout are checked: at least 19 characters, '-' at indexes 4
// and 7, and 'T' at 10. formatStringCell then keeps the first ten characters.
bool looksLikeTimestamp(std::string_view s) { return s.size() >= 19 && s[4] == '-' && s[7] == '-' && s[10] == 'T'; }

// A number text with no point or exponent is an integer as written, even beyond the 64-bit range.
bool isPlainInteger(std::string_view text) { return text.find_first_of(".eE") == std::string_view::npos; }

std::string fixedDecimals(double d, int decimals) {
  // Fixed notation of the largest double needs 309 integer digits, so 400 bytes hold it with a
  // sign and up to two decimals.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, decimals);
  return std::string(buf, res.ptr);
}

// Whole numbers as integers, others with two decimals; a whole number beyond the
// 64-bit range keeps its digits.
std::string formatNumberCell(const json::Value& v) {
  if (auto i = v.asInt64()) return std::to_string(*i);
  // When asInt64 gives nothing, a text such as a 25-digit integer is shown exactly as received
  // instead of through a lossy double.
  if (isPlainInteger(v.text())) return std::string(v.text());
  double d = v.asDouble();
  if (!std::isfinite(d)) return std::string(v.text());
  // Traces: "2.5" gives 2.50; "1e3" is whole and gives 1000; "1e20" is past the 9.2e18 limit and
  // is printed in fixed notation without a cast. The limit sits just under the int64 maximum, so
  // the cast never overflows.
  if (d != std::trunc(d)) return fixedDecimals(d, 2);
  if (std::fabs(d) < 9.2e18) return std::to_string(static_cast<int64_t>(d));
  return fixedDecimals(d, 0);
}

// Every text a table or card shows comes from the service: its controls are
// escaped (escapeControls), so it can neither drive the terminal nor break a row.
std::string compactJSON(const json::Value& v) { return text::escapeControls(json::write(v)); }

std::string findField(const json::Value& object, std::initializer_list<std::string_view> names) {
  // Names are tried in the order given, each against every member without regard to case, so an
  // earlier name wins over member order: with members "Title" and "name", the value of "name" is
  // used.
  for (std::string_view wanted : names) {
    for (const auto& [name, value] : object.members()) {
      if (text::equalFold(name, wanted)) return formatCellValue(&value);
    }
  }
  return "";
}

std::string formatSingleObject(const json::Value& object) {
  std::string text = findField(object, {"name", "title", "label", "description"});
  // Identifier-like members are used only when no descriptive member gives a non-empty text.
  if (text.empty()) text = findField(object, {"id", "key", "code"});
  return text;
}

std::string summaryLabel(const json::Value& object) {
  std::string label = findField(object, {"name", "title", "label", "description"});
  if (!label.empty()) return label;
  // When the object has no label of its own, the first listed nested object that yields a name,
  // title or label supplies one.
  for (std::string_view key : {"Side1", "side1", "Item", "item", "Product", "product"}) {
    const json::Value* inner = object.find(key);
    if (!inner || !inner->isObject()) continue;
    label = findField(*inner, {"name", "title", "label"});
    if (!label.empty()) return label;
  }
  return "";
}

std::string formatObjectSummary(const json::Value& object) {
  std::vector<std::string> parts;
  std::string qty = findField(object, {"qty", "count", "quantity"});
  // Worked example: {"qty":2,"name":"Tea","price":3.5} gives "    2x Tea ($3.50)". A zero quantity
  // or price is dropped, and an object with none of these members falls back to its compact JSON
  // cut to kSummaryMax.
  if (!qty.empty() && qty != "0") parts.push_back(qty + "x");
  std::string label = summaryLabel(object);
  if (!label.empty()) parts.push_back(std::move(label));
  std::string category = findField(object, {"sizename", "size_name"});
  if (category.empty()) category = findField(object, {"catname", "cat_name", "category"});
  if (!category.empty()) {
    parts.push_back("—");
    parts.push_back(std::move(category));
  }
  std::string price = findField(object, {"extprice", "price", "amount", "total"});
  if (!price.empty() && price != "0") parts.push_back("($" + price + ")");
  if (parts.empty()) return truncate(compactJSON(object), kSummaryMax);
  return "    " + fmt::format("{}", fmt::join(parts, " "));
}

std::string formatObjectArray(const json::Array& items) {
  std::string out;
  for (const json::Value& item : items) {
    // Non-object items are skipped. Each summary starts with a newline, so the whole cell starts
    // with '\n', and appendCard relies on that to put the list under its label.
    if (!item.isObject()) continue;
    out += '\n';
    out += formatObjectSummary(item);
  }
  return out;
}

std::string formatArrayCell(const json::Array& items) {
  if (items.empty()) return "";
  // Only the first item decides the form: an array that starts with an object lists only its
  // object items.
  if (items.front().isObject()) return formatObjectArray(items);
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    // Strings appear unquoted and other scalars as compact JSON, so ["a","b",3] gives "a, b, 3"
    // before truncation to kCellMax.
    out += items[i].isString() ? text::escapeControls(items[i].asString()) : compactJSON(items[i]);
  }
  return truncate(out, kCellMax);
}

std::string formatStringCell(std::string_view s) {
  // A timestamp-shaped text keeps only its date part.
  if (looksLikeTimestamp(s)) return text::escapeControls(s.substr(0, 10));
  return displayText(s, kCellMax);
}

}  // namespace

std::string formatCellValue(const json::Value* value) {
  if (!value) return "";
  switch (value->type()) {
    case json::Type::Null: return "";
    case json::Type::Bool: return value->asBool() ? "true" : "false";
    case json::Type::Number: return formatNumberCell(*value);
    case json::Type::String: return formatStringCell(value->asString());
    case json::Type::Array: return formatArrayCell(value->items());
    case json::Type::Object: return formatSingleObject(*value);
  }
  return "";
}

std::string displayText(std::string_view s, size_t width) { return truncate(text::escapeControls(s), width); }

// ---- Column ranking ----

namespace {

struct TieredName {
  std::string_view name;
  int tier;
};

// Lower tiers come first. This table matches the whole lowercased name; for example, "createdAt"
// lowers to "createdat" and gets tier 1.
constexpr std::array<TieredName, 27> kTierTable = {{
    {"id", 0},         {"name", 0},    {"title", 0},       {"slug", 0},      {"key", 0},    {"date", 1},
    {"created", 1},    {"updated", 1}, {"createdat", 1},   {"updatedat", 1}, {"status", 2}, {"state", 2},
    {"statuscode", 2}, {"summary", 3}, {"description", 3}, {"price", 3},     {"amount", 3}, {"total", 3},
    {"cost", 3},       {"points", 3},  {"score", 3},       {"type", 4},      {"kind", 4},   {"category", 4},
    {"email", 4},      {"phone", 4},   {"url", 4},
}};

// This table matches only the last word of a name and adds one tier when the name has several
// words: "order_id" gets 1 and "total_price" gets 4.
constexpr std::array<TieredName, 20> kLastWordTable = {{
    {"id", 0},     {"name", 0},  {"title", 0},  {"date", 1},  {"time", 1},     {"status", 2},  {"state", 2},
    {"code", 2},   {"price", 3}, {"amount", 3}, {"total", 3}, {"cost", 3},     {"summary", 3}, {"description", 3},
    {"points", 3}, {"score", 3}, {"type", 4},   {"kind", 4},  {"category", 4}, {"method", 4},
}};

constexpr int kDefaultTier = 5;
// Booleans that fall in the default tier are moved here, after every other member.
constexpr int kFlagTier = 6;

template <size_t N>
std::optional<int> tierOf(const std::array<TieredName, N>& table, std::string_view name) {
  for (const auto& entry : table) {
    if (entry.name == name) return entry.tier;
  }
  return std::nullopt;
}

// Splits on '_' and '-' and skips empty pieces, so "a__b-" gives two words with "b" last. An empty
// name, or one made only of separators, gives zero words.
std::string_view lastWord(std::string_view name, size_t& words) {
  std::string_view last;
  words = 0;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '_' && name[i] != '-') continue;
    if (i > start) {
      last = name.substr(start, i - start);
      ++words;
    }
    start = i + 1;
  }
  return last;
}

int nameTier(std::string_view name) {
  std::string lower = text::toLowerUnicode(name);
  if (auto tier = tierOf(kTierTable, lower)) return *tier;
  size_t words = 0;
  std::string_view last = lastWord(lower, words);
  if (words == 0) return kDefaultTier;
  if (auto tier = tierOf(kLastWordTable, last)) return *tier + (words > 1 ? 1 : 0);
  return kDefaultTier;
}

struct scored {
  std::string name;
  int tier;
  size_t order;
};

// The members of an object once per name, in the order first seen, each with the
// value a decoder keeps (the last one).
std::vector<std::pair<std::string_view, const json::Value*>> distinctMembers(const json::Value& object) {
  std::vector<std::pair<std::string_view, const json::Value*>> out;
  const auto& members = object.members();
  out.reserve(members.size());
  for (const json::Member& member : members) {
    std::string_view name = member.first;
    // A linear scan of the names kept so far, so the cost grows with the square of the member
    // count.
    bool seen = std::any_of(out.begin(), out.end(), [&](const auto& m) { return m.first == name; });
    if (!seen) out.emplace_back(name, object.find(name));
  }
  return out;
}

}  // namespace

std::vector<std::string> prioritizeFields(const json::Value& object, bool skipEmpty) {
  std::vector<scored> candidates;
  for (const auto& [name, value] : distinctMembers(object)) {
    // Cards (skipEmpty) drop members whose cell text is empty but keep nested ones. Tables drop
    // arrays and objects but keep empty scalars.
    if (skipEmpty ? formatCellValue(value).empty() : !isScalar(*value)) continue;
    int tier = nameTier(name);
    // A flag whose name matches no table, such as "is_active", is ranked below all other members.
    if (value->isBool() && tier >= kDefaultTier) tier = kFlagTier;
    candidates.push_back({std::string(name), tier, candidates.size()});
  }
  // stable_sort keeps first-seen member order within each tier.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const scored& a, const scored& b) { return a.tier < b.tier; });
  std::vector<std::string> names;
  names.reserve(candidates.size());
  for (auto& c : candidates) names.push_back(std::move(c.name));
  return names;
}

// ---- Tables and cards ----

namespace {

constexpr size_t kMaxTableMembers = 8;
constexpr size_t kMaxTableNested = 2;
constexpr size_t kMaxColumns = 6;

// The table layout every human table of the program shares.
constexpr int kTabMinWidth = 2;
constexpr int kTabWidth = 4;
constexpr int kTabPadding = 2;

bool suitsTable(const json::Value& first) {
  auto members = distinctMembers(first);
  size_t scalars = static_cast<size_t>(
      std::count_if(members.begin(), members.end(), [](const auto& m) { return isScalar(*m.second); }));
  // The object suits a table when it has at most 8 distinct members and at most 2 of them are
  // nested: 6 scalars of 8 fit, while 3 nested of 5 give 2+2 < 5 and fall back to cards.
  return members.size() <= kMaxTableMembers && scalars + kMaxTableNested >= members.size();
}

std::string headerText(std::string_view name, bool color) {
  // The name is uppercased and then escaped; bold is applied only when colour is on.
  std::string upper = text::escapeControls(text::toUpperUnicode(name));
  return color ? paint(kBold, upper) : upper;
}

// Texts a card leaves out: they tell nothing.
bool isBlankCardText(std::string_view text) {
  return text.empty() || text == "false" || text == "0" || text == "[]" || text == "null";
}

void appendCard(std::string& out, const json::Value& row, const std::vector<std::string>& fields, size_t labelWidth,
                bool color) {
  // fields is non-empty here because printCards returns early otherwise. The first field titles
  // the card, the second follows after a dash when non-empty, and the rest become labelled lines.
  out += headerText(fields[0], color);
  out += ' ';
  out += formatCellValue(row.find(fields[0]));
  if (fields.size() >= 2) {
    std::string second = formatCellValue(row.find(fields[1]));
    if (!second.empty()) out.append(" — ").append(second);
  }
  out += '\n';
  for (size_t i = 2; i < fields.size(); ++i) {
    std::string text = formatCellValue(row.find(fields[i]));
    // Empty, false, zero, empty-array and null texts are skipped, which also keeps the
    // text.front() below from reading an empty string.
    if (isBlankCardText(text)) continue;
    out += "  ";
    // An object-array summary starts with a newline; its lines follow the bare label instead of a
    // padded column.
    if (text.front() == '\n') {
      out.append(text::escapeControls(fields[i])).append(":").append(text);
    } else {
      // Labels are padded to labelWidth, the display width of the longest escaped field name.
      out.append(text::padRight(text::escapeControls(fields[i]) + ":", labelWidth));
      out.append("  ").append(text);
    }
    out += '\n';
  }
}

}  // namespace

bool wantsHumanTable(const std::ostream& out, const rootFlags& flags) {
  // Any machine-oriented or reduced output flag, or a field selection, rules out the human layout;
  // otherwise only a terminal gets it.
  if (flags.asJSON || flags.csv || flags.compact || flags.quiet || flags.plain) return false;
  if (!flags.selectFields.empty()) return false;
  return isTerminal(out);
}

namespace {

// A table's rows, decoded already or decoded one at a time as they are visited.
class TableRows {
 public:
  explicit TableRows(const std::vector<json::Value>& decoded) : decoded_(&decoded) {}
  explicit TableRows(const json::TableRows& raw) : raw_(&raw) {}

  // Each constructor sets exactly one of the two pointers, so one branch always has a target.
  bool empty() const { return decoded_ ? decoded_->empty() : raw_->size() == 0; }
  // first() returns a value, so raw rows decode their first row again on each call.
  json::Value first() const { return decoded_ ? decoded_->front() : raw_->first(); }

  template <class Visit>
  void each(Visit visit) const {
    // Raw rows are decoded one at a time during the visit, which keeps only one decoded row alive.
    if (!decoded_) return raw_->each(visit);
    for (const json::Value& row : *decoded_) visit(row);
  }

 private:
  const std::vector<json::Value>* decoded_ = nullptr;
  const json::TableRows* raw_ = nullptr;
};

Error printCards(std::ostream& out, const TableRows& rows, bool color) {
  if (rows.empty()) return Error();
  std::vector<std::string> fields = prioritizeFields(rows.first(), true);
  // A first row that renders to nothing gives no card title to show.
  if (fields.empty()) return Error();
  size_t labelWidth = 0;
  for (const auto& f : fields) labelWidth = std::max(labelWidth, text::displayWidth(text::escapeControls(f)));

  std::string text;
  bool first = true;
  // Each card ends with '\n' and each later card is preceded by one more, which leaves a blank
  // line between cards.
  rows.each([&](const json::Value& row) {
    if (!first) text += '\n';
    first = false;
    appendCard(text, row, fields, labelWidth, color);
  });
  // The cards are written in a single insertion; outputError then flushes and reports a failed
  // stream.
  out << text;
  return outputError(out);
}

Error printTable(std::ostream& out, const TableRows& rows, bool color) {
  if (rows.empty()) return Error();
  // Kept as a copy because first() may decode the row and return it by value.
  const json::Value first = rows.first();
  if (!suitsTable(first)) return printCards(out, rows, color);
  std::vector<std::string> columns = prioritizeFields(first, false);
  // Columns beyond the six best ranked are dropped.
  if (columns.size() > kMaxColumns) columns.resize(kMaxColumns);

  // Cells are tab-separated and the TabWriter aligns them into columns padded with spaces.
  text::TabWriter tw(out, kTabMinWidth, kTabWidth, kTabPadding, ' ');
  std::string line;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (c > 0) line += '\t';
    line += headerText(columns[c], color);
  }
  line += '\n';
  tw.write(line);
  rows.each([&](const json::Value& row) {
    line.clear();
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c > 0) line += '\t';
      line += formatCellValue(row.find(columns[c]));
    }
    line += '\n';
    tw.write(line);
  });
  // The flush writes out whatever the TabWriter still holds before the stream's state is checked.
  tw.flush();
  return outputError(out);
}

}  // namespace

// Already decoded rows and raw rows both go through the same table path, which falls back to cards
// on its own.
Error printAutoTable(std::ostream& out, const std::vector<json::Value>& rows, bool color) {
  return printTable(out, TableRows(rows), color);
}

Error printAutoTable(std::ostream& out, const json::TableRows& rawRows, bool color) {
  return printTable(out, TableRows(rawRows), color);
}

// Forces the card layout without the table suitability check.
Error printAutoCards(std::ostream& out, const std::vector<json::Value>& rows, bool color) {
  return printCards(out, TableRows(rows), color);
}

}  // namespace vl::cli
