// The small part of TOML that the configuration and credentials files use:
// reading top-level strings, one date-time and a table of strings, and writing
// them back in the program's fixed layout.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vl::cliutil {

// A moment to the nanosecond over the whole range of a TOML date-time (years 0
// to 9999), which a nanosecond time_point cannot hold.
struct DateTime {
  std::chrono::sys_seconds seconds{};
  std::uint32_t nanos = 0;  // 0 to 999999999
  bool operator==(const DateTime&) const = default;
};

// RFC 3339 in UTC, the fraction only when there is one, without trailing zeros;
// an unset moment is 0001-01-01T00:00:00Z.
std::string formatDateTime(const std::optional<DateTime>& moment);

// A parsed TOML document. Lookups of a key with the wrong type fail with an
// error that names the key but never quotes the file's text, since these files
// hold secrets.
class TomlDocument {
 public:
  // Syntax errors name only the line and column.
  static Result<TomlDocument> parse(std::string_view text);

  TomlDocument(TomlDocument&&) noexcept;
  TomlDocument& operator=(TomlDocument&&) noexcept;
  ~TomlDocument();

  // nullopt when the key is absent.
  Result<std::optional<std::string>> string(std::string_view key) const;
  Result<std::optional<DateTime>> dateTime(std::string_view key) const;
  Result<std::optional<std::map<std::string, std::string>>> stringTable(std::string_view key) const;

 private:
  struct Impl;
  explicit TomlDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Builds a document as `key = value` lines in call order, then tables.
class TomlWriter {
 public:
  // Single quotes unless the value holds a single quote, a line break or a
  // control character; then double quotes with escapes. Invalid UTF-8 cannot be
  // written as TOML and fails finish().
  void string(std::string_view key, std::string_view value);
  void dateTime(std::string_view key, const std::optional<DateTime>& moment);
  // After a blank line, "[name]" and the entries in key order.
  void table(std::string_view name, const std::map<std::string, std::string>& entries);

  Result<std::string> finish() &&;

 private:
  std::string out_;
  Error error_;
};

}  // namespace vl::cliutil
