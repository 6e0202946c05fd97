// Output selection and JSON shaping: --select, --compact, --quiet, --csv and
// --json applied to a response body, the read envelope with its provenance, and
// the provenance note shown at a terminal.
//
// Bodies stay bytes. Numbers read from a body keep their exact text wherever they
// are written again, so identifiers beyond 2^53 never lose digits.
#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/json.h"

namespace vl::cmdline {
class Command;
}

namespace vl::cli {

struct rootFlags;

// Whether a command prints JSON: --json, or an output that is not a terminal
// without --csv, --quiet or --plain.
bool jsonMode(const std::ostream& out, const rootFlags& flags);

// A decoded value as text: a string as it is, "true", "false", "<nil>" for null, a
// number in the general form (1e+06, 2500), "[a b]" and "map[k:v ...]" by sorted key.
std::string genericText(const json::Value& v);

// Where a read's data came from.
struct DataProvenance {
  std::string Source{};  // "live" or "local"; empty alongside an error
  std::optional<std::chrono::system_clock::time_point> SyncedAt{};
  std::string Reason{};  // "user_requested", "api_unreachable", "strategy_local" or empty
  std::string ResourceType{};
  // An "api_unreachable" answer's: host:port of the proxy that failed, if it was the proxy.
  std::string FailedProxy{};
};

// Indented JSON when `asJSON` is set or `out` is not a terminal (an invalid body is
// an error then); at a terminal a table for an array of objects (with a note on
// `notes` above 24 rows), an object as sorted indented JSON, anything else as text.
Error printOutput(std::ostream& out, std::string_view body, bool asJSON, std::ostream& notes, bool color = false);
// As above with the notes on the process's standard error.
Error printOutput(std::ostream& out, std::string_view body, bool asJSON);

// --select (else --compact), then --quiet (nothing), --csv, or printOutput with --json
// (a table painted when colorEnabled); its notes go to `notes`, else to standard error.
Error printOutputWithFlags(std::ostream& out, std::string_view body, const rootFlags& flags, std::ostream& notes);
Error printOutputWithFlags(std::ostream& out, std::string_view body, const rootFlags& flags);

// Writes `value` as compact JSON (members in the order they were added) and prints it
// through printOutputWithFlags.
Error printJSONFiltered(std::ostream& out, const json::Value& value, const rootFlags& flags, std::ostream& notes);
Error printJSONFiltered(std::ostream& out, const json::Value& value, const rootFlags& flags);

// --select: comma-separated, dotted paths matched without regard to case, a camelCase
// member also by its hyphenated form. A body that is not an array or object passes unchanged.
std::string filterFields(std::string_view body, std::string_view selection);

// --compact: the key members of a list of objects, or a single object without its long texts.
std::string compactFields(std::string_view body);

// Text that is not JSON and a line end; at a terminal its control characters are
// escaped (line breaks and tabs kept), so an answer cannot drive the terminal.
void printText(std::ostream& out, std::string_view text);

// JSON text shown at a terminal as it stands and a line end, except that DEL, the
// C1 controls, the bidirectional controls and the line separators, which JSON
// leaves raw, are written as \u escapes: the same JSON, nothing a terminal acts on.
void printJSONLineAtTerminal(std::ostream& out, std::string_view json);

// An array of objects as CSV; anything else as its text and a newline. At a terminal
// the cells and the header show their controls escaped, as a table's do (and the
// text as printText shows it); to a pipe or a file the bytes are the data's.
void printCSV(std::ostream& out, std::string_view body);

// {"meta":{...},"results":...}: the body embedded as it stands (a lone list member
// unwrapped), or as a JSON string when it is not JSON.
std::string wrapWithProvenance(std::string_view body, const DataProvenance& provenance);
// The same indented onto `out` as printOutput writes it, without a copy of the body.
Error printWithProvenance(std::ostream& out, std::string_view body, const DataProvenance& provenance);
// printWithProvenance of compactFields(body); a list is shaped and indented in one
// pass onto `out`, never held whole as its result.
Error printCompactWithProvenance(std::ostream& out, std::string_view body, const DataProvenance& provenance);

// The array of an object whose only member is results/data/items/nodes/entries/records,
// as it stands in the body; otherwise the body.
std::string_view unwrapSingleKeyArray(std::string_view body);

// "N results (live)" or "N results (cached, synced <age>)" on `err`, only when `out`
// is a terminal.
void printProvenance(std::ostream& out, std::ostream& err, int count, const DataProvenance& provenance,
                     std::chrono::system_clock::time_point now);
void printProvenance(const cmdline::Command& cmd, int count, const DataProvenance& provenance);

}  // namespace vl::cli
