/*
 * Implements typed flags and the sets that hold them. Each Flag writes through a pointer in
 * target_, and a null pointer is redirected to its own owned_ value. Text is parsed by a per-type
 * parser whose errors read like "strconv.ParseInt: parsing \"x\": invalid syntax", and
 * defaultText_ is captured once, at construction. FlagSet owns its flags through unique_ptr in
 * definition order and finds them by linear scan. set() is setFromText() plus marking changed on
 * success.
 */
#include "cmdline/flags.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "text/number.h"
#include "text/quote.h"
#include "text/split.h"

namespace vl::cmdline {
namespace {

Error syntaxError(std::string_view function, std::string_view text) {
  return Error::make(fmt::format("strconv.{}: parsing {}: invalid syntax", function, text::quote(text)));
}

Error rangeError(std::string_view function, std::string_view text) {
  return Error::make(fmt::format("strconv.{}: parsing {}: value out of range", function, text::quote(text)));
}

// Letters map to 10..35 and anything else maps to 99, so the caller's single d >= base test
// rejects both bad characters and digits too large for the base.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// A signed 64-bit integer with the base taken from its prefix (0x, 0o, 0b, 0).
Result<std::int64_t> parseInt(std::string_view s) {
  // Error messages quote this full input, including any sign and base prefix.
  const std::string_view orig = s;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // Needs two characters, so "0" alone stays decimal. The |0x20 folds ASCII case so "0X1F" and
  // "0B101" are accepted.
  if (s.size() > 1 && s[0] == '0') {
    char p = static_cast<char>(s[1] | 0x20);
    // A leading 0 followed by anything other than x, o or b means octal, and only the '0' is
    // dropped: "017" gives 15, while "09" fails at the digit check. "0x" strips both characters
    // and reaches the empty check below as a syntax error.
    base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 8;
    s.remove_prefix(base == 8 && p != 'o' ? 1 : 2);
  }
  if (s.empty()) return syntaxError("ParseInt", orig);
  // Negative input may reach magnitude 2^63 so that INT64_MIN parses, while positive input stops
  // at 2^63-1.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t v = 0;
  bool overflow = false;
  for (char c : s) {
    int d = digitValue(c);
    if (d >= base) return syntaxError("ParseInt", orig);
    // Equivalent to v*base+d > limit without overflowing the uint64. Once overflow is set,
    // scanning continues, so a later invalid character still reports a syntax error rather than a
    // range error.
    if (v > (limit - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) overflow = true;
    if (!overflow) v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  if (overflow) return rangeError("ParseInt", orig);
  // Unsigned negation wraps, so v = 2^63 from "-9223372036854775808" comes out as INT64_MIN.
  return negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
}

Result<double> parseFloat(std::string_view s) {
  const text::ParsedFloat parsed = text::parseFloat(s);
  if (parsed.status == text::ParsedFloat::syntax) return syntaxError("ParseFloat", s);
  if (parsed.status == text::ParsedFloat::range) return rangeError("ParseFloat", s);
  return parsed.value;
}

// Empty text yields no items, so an empty slice value clears the default without adding an empty
// string.
std::vector<std::string> splitAtCommas(std::string_view s) {
  if (s.empty()) return {};
  const std::vector<std::string_view> parts = text::split(s, ',');
  return {parts.begin(), parts.end()};
}

// Joins as "[a,b]". An empty list gives "[]", which help treats as a zero default.
std::string listText(const std::vector<std::string>& items) {
  return "[" + fmt::format("{}", fmt::join(items, ",")) + "]";
}

}  // namespace

std::string_view flagTypeName(FlagType type) {
  switch (type) {
    case FlagType::Bool: return "bool";
    case FlagType::String: return "string";
    case FlagType::Int: return "int";
    case FlagType::Float64: return "float64";
    case FlagType::Duration: return "duration";
    case FlagType::StringSlice: return "stringSlice";
    case FlagType::StringArray: return "stringArray";
  }
  return "";
}

// Only these exact spellings are accepted; "yes" or "tRUE" get a syntax error.
Result<bool> parseBoolText(std::string_view s) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f) return false;
  }
  return syntaxError("ParseBool", s);
}

std::vector<std::string> Flag::choices() const {
  if (!choices_.empty()) return choices_;
  constexpr std::string_view kListStart = " (one of: ";
  const std::string_view usage = usage_;
  // Uses the last " (one of: " in the usage, and only when the usage ends with ')'.
  const size_t start = usage.rfind(kListStart);
  if (start == std::string_view::npos || !usage.ends_with(')')) return {};
  std::string_view list = usage.substr(start + kListStart.size());
  list.remove_suffix(1);
  std::vector<std::string> values;
  // Splits on ", " exactly and skips empty pieces. "Format (one of: json, yaml)" gives {"json",
  // "yaml"}, while "json,yaml" stays one value. When no separator remains, comma becomes the list
  // size and from jumps past the end, ending the loop.
  for (size_t from = 0; from <= list.size();) {
    const size_t comma = std::min(list.find(", ", from), list.size());
    if (comma > from) values.emplace_back(list.substr(from, comma - from));
    from = comma + 2;
  }
  return values;
}

Flag::Flag(std::string name, FlagType type, Target target, Value def, std::string usage)
    : name_(std::move(name)), type_(type), target_(target), owned_(std::move(def)), usage_(std::move(usage)) {
  // The pointer is taken by reference so a null target can be repointed into owned_. That address
  // stays valid because Flag cannot be copied and FlagSet keeps each one behind a unique_ptr.
  // std::get throws if def holds a different type than the target.
  std::visit(
      [this](auto*& pointer) {
        using T = std::remove_pointer_t<std::remove_reference_t<decltype(pointer)>>;
        if (pointer == nullptr) {
          pointer = &std::get<T>(owned_);
        } else {
          *pointer = std::get<T>(owned_);
        }
      },
      target_);
  // Computed after the target holds def, so it reflects the default in valueText() form.
  defaultText_ = valueText();
}

std::string Flag::valueText() const {
  switch (type_) {
    case FlagType::Bool: return boolValue() ? "true" : "false";
    case FlagType::String: return stringValue();
    case FlagType::Int: return std::to_string(intValue());
    case FlagType::Float64: return text::formatGeneral(floatValue());
    case FlagType::Duration: return text::formatDuration(durationValue());
    case FlagType::StringSlice:
    case FlagType::StringArray: return listText(listValue());
  }
  return "";
}

// On a parse error the target is left untouched.
Error Flag::setFromText(std::string_view s) {
  switch (type_) {
    case FlagType::Bool: {
      Result<bool> v = parseBoolText(s);
      if (!v) return v.error();
      *std::get<bool*>(target_) = *v;
      return Error();
    }
    case FlagType::String: *std::get<std::string*>(target_) = std::string(s); return Error();
    case FlagType::Int: {
      Result<std::int64_t> v = parseInt(s);
      if (!v) return v.error();
      *std::get<std::int64_t*>(target_) = *v;
      return Error();
    }
    case FlagType::Float64: {
      Result<double> v = parseFloat(s);
      if (!v) return v.error();
      *std::get<double*>(target_) = *v;
      return Error();
    }
    case FlagType::Duration: {
      Result<text::Duration> v = text::parseDuration(s);
      if (!v) return v.error();
      *std::get<text::Duration*>(target_) = *v;
      return Error();
    }
    case FlagType::StringSlice:
    case FlagType::StringArray: {
      // A stringSlice splits at commas, while a stringArray keeps the whole text, commas included,
      // as one item.
      std::vector<std::string> items =
          type_ == FlagType::StringSlice ? splitAtCommas(s) : std::vector<std::string>{std::string(s)};
      auto& list = *std::get<std::vector<std::string>*>(target_);
      // The first set, whether from the command line or through setFromText alone, replaces the
      // default; later ones append. With default ["a"], setting "b,c" then "d" gives
      // ["b","c","d"].
      if (!listTouched_) list.clear();
      list.insert(list.end(), items.begin(), items.end());
      listTouched_ = true;
      return Error();
    }
  }
  return Error();
}

Error Flag::set(std::string_view s) {
  Error err = setFromText(s);
  if (!err) changed_ = true;
  return err;
}

// unique_ptr keeps each Flag at a fixed address while flags_ grows, so the returned references and
// pointers stay valid.
Flag& FlagSet::add(std::unique_ptr<Flag> flag) {
  flags_.push_back(std::move(flag));
  return *flags_.back();
}

Flag& FlagSet::boolVar(bool* target, std::string name, bool def, std::string usage) {
  return add(std::make_unique<Flag>(std::move(name), FlagType::Bool, target, def, std::move(usage)));
}

Flag& FlagSet::stringVar(std::string* target, std::string name, std::string def, std::string usage) {
  return add(std::make_unique<Flag>(std::move(name), FlagType::String, target, std::move(def), std::move(usage)));
}

Flag& FlagSet::intVar(std::int64_t* target, std::string name, std::int64_t def, std::string usage) {
  return add(std::make_unique<Flag>(std::move(name), FlagType::Int, target, def, std::move(usage)));
}

Flag& FlagSet::float64Var(double* target, std::string name, double def, std::string usage) {
  return add(std::make_unique<Flag>(std::move(name), FlagType::Float64, target, def, std::move(usage)));
}

Flag& FlagSet::durationVar(text::Duration* target, std::string name, text::Duration def, std::string usage) {
  return add(std::make_unique<Flag>(std::move(name), FlagType::Duration, target, def, std::move(usage)));
}

Flag& FlagSet::stringSliceVar(std::vector<std::string>* target, std::string name, std::vector<std::string> def,
                              std::string usage) {
  return add(std::make_unique<Flag>(std::move(name), FlagType::StringSlice, target, std::move(def), std::move(usage)));
}

Flag& FlagSet::stringArrayVar(std::vector<std::string>* target, std::string name, std::vector<std::string> def,
                              std::string usage) {
  return add(std::make_unique<Flag>(std::move(name), FlagType::StringArray, target, std::move(def), std::move(usage)));
}

// Linear scan; if names repeat, the earliest defined flag wins.
Flag* FlagSet::lookup(std::string_view name) const {
  for (const auto& flag : flags_) {
    if (flag->name() == name) return flag.get();
  }
  return nullptr;
}

Flag* FlagSet::lookupShorthand(char letter) const {
  for (const auto& flag : flags_) {
    if (flag->shorthand() == letter) return flag.get();
  }
  return nullptr;
}

}  // namespace vl::cmdline
