// What a person at a terminal sees: arrays of objects as aligned tables of a few
// well-chosen columns or as cards, one short text per JSON value, and colour
// when it was asked for and the terminal can show it.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/output.h"
#include "json/json.h"
#include "json/raw.h"

namespace vl::cli {

// ---- Terminals ----

// Implemented by stream buffers that write to an operating-system file, so that
// isTerminal can look at the file behind a stream.
class FileDescriptorBuf {
 public:
  virtual ~FileDescriptorBuf() = default;
  virtual int fd() const = 0;
};

// True for an operating-system file that is a character device or whose status
// cannot be read (the process's standard streams and streams over FileDescriptorBuf);
// false for pipes, regular files and every in-memory writer.
bool isTerminal(const std::ostream& out);
bool isTerminalFd(int fd);

// ---- Colour ----

struct ColorInputs {
  bool noColor = false;                     // --no-color
  bool humanFriendly = false;               // --human-friendly
  std::optional<std::string> noColorEnv{};  // NO_COLOR
  std::optional<std::string> term{};        // TERM
  bool stdoutIsTerminal = false;
};

// Colour only with --human-friendly, without --no-color, NO_COLOR empty or unset,
// TERM other than "dumb", and standard output a terminal.
bool colorAllowed(const ColorInputs& in);
// The rule for this run: its switches, the environment and standard output.
bool colorEnabled(const rootFlags& flags);

std::string green(const rootFlags& flags, std::string_view text);
std::string red(const rootFlags& flags, std::string_view text);
std::string yellow(const rootFlags& flags, std::string_view text);

// ---- Tables and cards ----

// False under --json, --csv, --compact, --quiet, --plain or --select; else whether
// `out` is a terminal.
bool wantsHumanTable(const std::ostream& out, const rootFlags& flags);

// A table of at most six columns when the first row has at most 8 members and at
// most 2 that are not scalars; else cards. Null rows count as empty objects.
Error printAutoTable(std::ostream& out, const std::vector<json::Value>& rows, bool color = false);
// The same for rows of a body, each decoded only while it is printed.
Error printAutoTable(std::ostream& out, const json::TableRows& rawRows, bool color = false);
Error printAutoCards(std::ostream& out, const std::vector<json::Value>& rows, bool color);

// The member names of `object` ranked for display; `skipEmpty` leaves out members
// whose cell text is empty, otherwise objects and arrays are left out.
std::vector<std::string> prioritizeFields(const json::Value& object, bool skipEmpty);

// One short text for a value (nullptr for an absent member).
std::string formatCellValue(const json::Value* value);

// Service text in the tables and lines a command lays out itself, as the tables
// above show it: controls escaped (tab and line feed too, so that a row cannot
// break), then cut to `width` bytes by truncate, where a character ends.
std::string displayText(std::string_view s, size_t width = std::string_view::npos);

}  // namespace vl::cli
