// Typed command-line flags: long names, a few with a one-letter shorthand, each
// bound to a variable or owning its value.
//
// A flag remembers whether the command line set it (`changed`) apart from its
// value, so values applied from elsewhere (a saved profile) go through the
// flag's own parser with setFromText() without counting as given.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "text/duration.h"

namespace vl::cmdline {

enum class FlagType { Bool, String, Int, Float64, Duration, StringSlice, StringArray };

// The parser's type names: "bool", "string", "int", "float64", "duration",
// "stringSlice", "stringArray".
std::string_view flagTypeName(FlagType type);

class Flag {
 public:
  using Target = std::variant<bool*, std::string*, std::int64_t*, double*, text::Duration*, std::vector<std::string>*>;

  using Value = std::variant<bool, std::string, std::int64_t, double, text::Duration, std::vector<std::string>>;

  // Sets the target to `def`, which must hold the target's type; a null
  // target makes the flag own its value.
  Flag(std::string name, FlagType type, Target target, Value def, std::string usage);
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

  std::string_view name() const { return name_; }
  std::string_view usage() const { return usage_; }
  FlagType type() const { return type_; }
  std::string_view typeName() const { return flagTypeName(type_); }
  bool isBool() const { return type_ == FlagType::Bool; }

  // The value the flag had when defined, as text ("false", "0", "30s", "[]", "").
  const std::string& defaultText() const { return defaultText_; }
  // The current value as text, in the same form as defaultText().
  std::string valueText() const;

  // Parses `text` into the value without marking the flag changed. Slices:
  // the first set replaces the default, later ones append (stringSlice splits
  // at commas). Errors are the parser's ("strconv.ParseBool: parsing ...").
  Error setFromText(std::string_view text);
  // As given on the command line: setFromText() and, on success, changed.
  Error set(std::string_view text);

  bool changed() const { return changed_; }
  void setChanged(bool changed) { changed_ = changed; }

  // The one-letter form ("-i value", "-ivalue", "-i=value"), or '\0' when none.
  char shorthand() const { return shorthand_; }
  Flag& setShorthand(char letter) {
    shorthand_ = letter;
    return *this;
  }

  bool hidden() const { return hidden_; }
  Flag& setHidden(bool hidden = true) {
    hidden_ = hidden;
    return *this;
  }
  // The values completion offers: those set here, else the list of a usage text
  // that ends in " (one of: a, b)"; empty when neither gives any.
  std::vector<std::string> choices() const;
  Flag& setChoices(std::vector<std::string> values) {
    choices_ = std::move(values);
    return *this;
  }

  // Completion offers file names for the value: for all of it, or for what
  // follows `prefix` in a value that starts with it ("file:" in "file:out.json").
  const std::optional<std::string>& fileValuePrefix() const { return fileValuePrefix_; }
  Flag& completeFiles(std::string prefix = "") {
    fileValuePrefix_ = std::move(prefix);
    return *this;
  }

  // Checked by the runner after the pre-run, against changed() only.
  bool required() const { return required_; }
  Flag& markRequired(bool required = true) {
    required_ = required;
    return *this;
  }

  // Typed reads of the current value; each requires the matching type.
  bool boolValue() const { return *std::get<bool*>(target_); }
  const std::string& stringValue() const { return *std::get<std::string*>(target_); }
  std::int64_t intValue() const { return *std::get<std::int64_t*>(target_); }
  double floatValue() const { return *std::get<double*>(target_); }
  text::Duration durationValue() const { return *std::get<text::Duration*>(target_); }
  const std::vector<std::string>& listValue() const { return *std::get<std::vector<std::string>*>(target_); }

 private:
  std::string name_;
  FlagType type_;
  Target target_;
  Value owned_;
  std::string usage_;
  std::string defaultText_;
  bool changed_ = false;
  bool listTouched_ = false;  // slices: the default was replaced already
  char shorthand_ = '\0';
  bool hidden_ = false;
  bool required_ = false;
  std::vector<std::string> choices_;
  std::optional<std::string> fileValuePrefix_;
};

// The flags defined on one command (its local or its persistent set).
// Definitions set the bound variable to the default. A variable pointer may be
// null, in which case the flag owns its value (read it with the typed reads).
class FlagSet {
 public:
  Flag& boolVar(bool* target, std::string name, bool def, std::string usage);
  Flag& stringVar(std::string* target, std::string name, std::string def, std::string usage);
  Flag& intVar(std::int64_t* target, std::string name, std::int64_t def, std::string usage);
  Flag& float64Var(double* target, std::string name, double def, std::string usage);
  Flag& durationVar(text::Duration* target, std::string name, text::Duration def, std::string usage);
  Flag& stringSliceVar(std::vector<std::string>* target, std::string name, std::vector<std::string> def,
                       std::string usage);
  Flag& stringArrayVar(std::vector<std::string>* target, std::string name, std::vector<std::string> def,
                       std::string usage);

  // nullptr when no flag of that name (or shorthand letter) is defined here.
  Flag* lookup(std::string_view name) const;
  Flag* lookupShorthand(char letter) const;
  // In definition order.
  const std::vector<std::unique_ptr<Flag>>& all() const { return flags_; }
  bool empty() const { return flags_.empty(); }

 private:
  Flag& add(std::unique_ptr<Flag> flag);

  std::vector<std::unique_ptr<Flag>> flags_;
};

// std::string forms shared by the flag types and the help output.
// 1 t T TRUE true True / 0 f F FALSE false False.
Result<bool> parseBoolText(std::string_view s);

}  // namespace vl::cmdline
