/*
 * Reads and writes the small TOML files through toml++. TomlDocument hides the parsed table behind
 * Impl and answers top-level lookups with nullopt for an absent key and an error naming only key
 * and line for a wrong type. TomlWriter appends `key = value` lines to one string in call order,
 * records an invalid-UTF-8 error instead of stopping, and returns either the text or that error
 * from finish.
 */
#include "cliutil/toml_file.h"

#include <fmt/core.h>

#include <toml++/toml.h>

#include "text/utf8.h"

namespace vl::cliutil {

struct TomlDocument::Impl {
  toml::table table;
};

namespace {

// Where a value sits in the file; the message never quotes the file's text.
Error typeError(const toml::node& node, std::string_view what) {
  const toml::source_position& at = node.source().begin;
  return Error::make(fmt::format("line {}: {}", at.line, what));
}

DateTime toDateTime(const toml::date_time& dt) {
  using namespace std::chrono;
  const year_month_day ymd{year(dt.date.year), month(dt.date.month), day(dt.date.day)};
  sys_seconds at = sys_days(ymd);
  at += hours(dt.time.hour) + minutes(dt.time.minute) + seconds(dt.time.second);
  // Example: 10:00 at +02:00 has an offset of 120 minutes and becomes 08:00 UTC.
  if (dt.offset) at -= minutes(dt.offset->minutes);  // a local date-time is read as UTC
  return DateTime{at, dt.time.nanosecond};
}

bool isBareKey(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool needsBasicString(std::string_view s) {
  for (char c : s) {
    // A single-quoted literal string has no escapes, so a single quote or any control character,
    // line breaks included, forces the double-quoted form.
    if (c == '\'' || isControl(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

std::string basicString(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (isControl(static_cast<unsigned char>(c))) {
          out += fmt::format("\\u{:04X}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string tomlString(std::string_view s) {
  if (needsBasicString(s)) return basicString(s);
  return fmt::format("'{}'", s);
}

// A dot, a space or an empty key is not bare and gets quoted, so "a.b" stays one key instead of a
// nested one.
std::string tomlKey(std::string_view key) { return isBareKey(key) ? std::string(key) : tomlString(key); }

}  // namespace

std::string formatDateTime(const std::optional<DateTime>& moment) {
  using namespace std::chrono;
  if (!moment) return "0001-01-01T00:00:00Z";
  // Flooring to days keeps times before 1970 correct, where division toward zero would land on the
  // wrong day.
  const sys_days day = floor<days>(moment->seconds);
  const year_month_day ymd(day);
  const hh_mm_ss clock(moment->seconds - day);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  if (moment->nanos != 0) {
    std::string fraction = fmt::format("{:09}", moment->nanos);
    // Trailing zeros are dropped: 500000000 ns prints as ".5", 120 ns as ".00000012".
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += "." + fraction;
  }
  return out + "Z";
}

// Defined here, where Impl is complete, since unique_ptr<Impl> needs the full type to delete it.
TomlDocument::TomlDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TomlDocument::TomlDocument(TomlDocument&&) noexcept = default;
TomlDocument& TomlDocument::operator=(TomlDocument&&) noexcept = default;
TomlDocument::~TomlDocument() = default;

Result<TomlDocument> TomlDocument::parse(std::string_view text) {
  try {
    auto impl = std::make_unique<Impl>();
    // toml::parse throws on bad input, so both catch clauses below turn failures into error
    // results.
    impl->table = toml::parse(text);
    return TomlDocument(std::move(impl));
  } catch (const toml::parse_error& err) {
    // The reader's description can quote the offending text: keep only the position.
    const toml::source_position& at = err.source().begin;
    return Error::make(fmt::format("invalid TOML at line {}, column {}", at.line, at.column));
  } catch (const std::exception&) {
    return Error::make("invalid TOML");
  }
}

Result<std::optional<std::string>> TomlDocument::string(std::string_view key) const {
  // Looks the key up in the top-level table only; a key of another type is an error, not nullopt.
  const toml::node* node = impl_->table.get(key);
  if (!node) return std::optional<std::string>();
  if (const auto* s = node->as_string()) return std::optional<std::string>(s->get());
  return typeError(*node, fmt::format("{} must be a string", key));
}

Result<std::optional<DateTime>> TomlDocument::dateTime(std::string_view key) const {
  const toml::node* node = impl_->table.get(key);
  if (!node) return std::optional<DateTime>();
  if (const auto* dt = node->as_date_time()) return std::optional<DateTime>(toDateTime(dt->get()));
  return typeError(*node, fmt::format("{} must be a date-time", key));
}

Result<std::optional<std::map<std::string, std::string>>> TomlDocument::stringTable(std::string_view key) const {
  using Table = std::map<std::string, std::string>;
  const toml::node* node = impl_->table.get(key);
  if (!node) return std::optional<Table>();
  const toml::table* table = node->as_table();
  if (!table) return typeError(*node, fmt::format("{} must be a table", key));
  Table out;
  for (const auto& [name, value] : *table) {
    const auto* s = value.as_string();
    // One non-string value fails the whole table, and the error names the table key, not the
    // entry.
    if (!s) return typeError(value, fmt::format("{} values must be strings", key));
    out.emplace(std::string(name.str()), s->get());
  }
  return std::optional<Table>(std::move(out));
}

void TomlWriter::string(std::string_view key, std::string_view value) {
  // The line is still appended; only the last recorded error reaches finish.
  if (!text::isValidUTF8(value)) error_ = Error::make(fmt::format("{}: invalid UTF-8", key));
  out_ += fmt::format("{} = {}\n", key, tomlString(value));
}

void TomlWriter::dateTime(std::string_view key, const std::optional<DateTime>& moment) {
  out_ += fmt::format("{} = {}\n", key, formatDateTime(moment));
}

void TomlWriter::table(std::string_view name, const std::map<std::string, std::string>& entries) {
  out_ += fmt::format("\n[{}]\n", tomlKey(name));
  for (const auto& [key, value] : entries) {
    if (!text::isValidUTF8(key) || !text::isValidUTF8(value)) {
      // The error names the table, not the offending entry.
      error_ = Error::make(fmt::format("{}: invalid UTF-8", name));
    }
    out_ += fmt::format("{} = {}\n", tomlKey(key), tomlString(value));
  }
}

// Takes the writer as an rvalue, so the text is moved out and the writer is spent.
Result<std::string> TomlWriter::finish() && {
  if (error_) return error_;
  return std::move(out_);
}

}  // namespace vl::cliutil
