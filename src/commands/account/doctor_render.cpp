// The doctor report as text, and the --fail-on gate over its wording.
#include <array>
#include <ostream>

#include "cli/table.h"
#include "commands/account/doctor.h"
#include "text/quote.h"

namespace vl::commands::account {
namespace {

// Pairs a report key with the label printed for it.
struct labelledKey {
  std::string_view key;
  std::string_view label;
};

// Status lines print in this order whatever the report's member order, and absent keys are
// skipped. Each line gets an indicator.
constexpr std::array<labelledKey, 8> kStatusLines = {{
    {"config", "Config"},
    {"auth", "Auth"},
    {"env_vars", "Env Vars"},
    {"verify_mode", "Verify Mode"},
    {"paths_warning", "Paths"},
    {"credentials_location_warning", "Credentials Storage"},
    {"api", "API"},
    {"credentials", "Credentials"},
}};

// Detail keys print under their raw names, with no indicator.
constexpr std::array<std::string_view, 5> kDetailKeys = {"config_path", "base_url", "auth_source",
                                                         "credentials_location", "version"};

// Path kinds print in this order. Any other object member of `paths` is not shown.
constexpr std::array<std::string_view, 4> kPathKinds = {"config", "data", "state", "cache"};

// A scalar as it reads in the text: strings bare, numbers in their JSON form.
std::string valueText(const json::Value& v) {
  // Service answers reach the report through error texts: their controls are shown escaped.
  if (v.isString()) return cli::displayText(v.text());
  // Numbers print as their JSON text. Booleans, null, arrays and objects are serialized with
  // json::write.
  if (v.isNumber()) return std::string(v.text());
  return json::write(v);
}

// Everything other than OK and FAIL, meaning INFO and WARN, is painted yellow.
std::string painted(std::string_view indicator, const cli::rootFlags& flags) {
  if (indicator == "OK") return cli::green(flags, indicator);
  if (indicator == "FAIL") return cli::red(flags, indicator);
  return cli::yellow(flags, indicator);
}

// A plain case-sensitive substring test; true on the first word found.
bool containsAny(std::string_view value, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (value.find(w) != std::string_view::npos) return true;
  }
  return false;
}

// "fresh", an empty status and any unrecognised status all map to OK.
std::string_view cacheIndicator(std::string_view status) {
  if (status == "error") return "FAIL";
  if (status == "stale") return "WARN";
  if (status == "unknown") return "INFO";
  return "OK";
}

// Writes "<indent><key>: <value>\n" for each of `keys` present in `section`.
void writePresent(std::ostream& out, const json::Value& section, std::initializer_list<std::string_view> keys,
                  std::string_view indent) {
  for (std::string_view key : keys) {
    if (const json::Value* v = section.find(key)) out << indent << key << ": " << valueText(*v) << '\n';
  }
}

// Returns null when the key is missing, is not an array or is empty, so the caller prints no
// heading for it.
const json::Array* nonEmptyList(const json::Value& section, std::string_view key) {
  const json::Value* v = section.find(key);
  return v && v->isArray() && !v->items().empty() ? &v->items() : nullptr;
}

// A missing member reads as "".
std::string memberText(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m ? valueText(*m) : "";
}

}  // namespace

// The order of the checks decides the result. Prefixes win over substrings, so "WARN: token
// missing" is WARN, not FAIL. "scope-limited" is tested before "error" and "not verified" before
// "not ", so "not verified" gives INFO. The exact "not required" gives OK, while "not configured"
// has already matched FAIL before the generic "not " test. "ok (inferred)" gives WARN.
std::string_view doctorIndicator(std::string_view v) {
  if (v.starts_with("WARN")) return "WARN";
  if (v.starts_with("INFO")) return "INFO";
  if (v.starts_with("ERROR")) return "FAIL";
  if (v.starts_with("optional")) return "INFO";
  if (containsAny(v, {"scope-limited"})) return "WARN";
  if (containsAny(v, {"not verified"})) return "INFO";
  if (containsAny(v, {"error", "not configured", "unreachable", "invalid", "missing"})) return "FAIL";
  if (v == "not required") return "OK";
  if (containsAny(v, {"not ", "skipped", "inferred"})) return "WARN";
  return "OK";
}

void renderDoctorReport(std::ostream& out, const json::Value& report, const cli::rootFlags& flags) {
  for (const labelledKey& line : kStatusLines) {
    const json::Value* v = report.find(line.key);
    if (!v) continue;
    const std::string value = valueText(*v);
    // The indicator is chosen from the escaped display text, the same text that is printed.
    out << fmt::format("  {} {}: {}\n", painted(doctorIndicator(value), flags), line.label, value);
  }
  for (std::string_view key : kDetailKeys) {
    if (const json::Value* v = report.find(key)) out << fmt::format("  {}: {}\n", key, valueText(*v));
  }
  if (const json::Value* hint = report.find("auth_hint")) out << fmt::format("  hint: {}\n", valueText(*hint));
  // The cache and paths sections render only when they are objects; anything else under those keys
  // is ignored.
  if (const json::Value* cache = report.find("cache"); cache && cache->isObject()) {
    renderCacheReport(out, *cache, flags);
  }
  if (const json::Value* paths = report.find("paths"); paths && paths->isObject()) renderPathsReport(out, *paths);
}

void renderCacheReport(std::ostream& out, const json::Value& cache, const cli::rootFlags& flags) {
  const std::string status = memberText(cache, "status");
  // A missing status prints as an empty value with an OK indicator.
  out << fmt::format("  {} Cache: {}\n", painted(cacheIndicator(status), flags), status);
  writePresent(out, cache, {"db_path", "schema_version", "db_bytes", "stale_after", "oldest_age"}, "    ");
  if (const json::Array* resources = nonEmptyList(cache, "resources")) {
    out << "    resources:\n";
    for (const json::Value& r : *resources) {
      // Each resource prints as "- <type>: <rows> rows, <staleness>", where staleness is a rounded
      // age or "never".
      out << fmt::format("      - {}: {} rows, {}\n", memberText(r, "type"), memberText(r, "rows"),
                         memberText(r, "staleness"));
    }
  }
  // The hint prints after the resource list.
  writePresent(out, cache, {"hint"}, "    ");
}

void renderPathsReport(std::ostream& out, const json::Value& paths) {
  out << "  Paths:\n";
  for (std::string_view kind : kPathKinds) {
    const json::Value* entry = paths.find(kind);
    if (!entry || !entry->isObject()) continue;
    out << fmt::format("    {}: {} ({})\n", kind, memberText(*entry, "dir"), memberText(*entry, "source"));
  }
  if (const json::Array* overrides = nonEmptyList(paths, "skipped_relative_overrides")) {
    out << "    skipped_relative_overrides:\n";
    for (const json::Value& o : *overrides) {
      // The value is quoted so that spaces or an empty value stay visible.
      out << fmt::format("      {}={}\n", memberText(o, "name"), text::quote(memberText(o, "value")));
    }
  }
  if (const json::Array* notes = nonEmptyList(paths, "notes")) {
    out << "    notes:\n";
    for (const json::Value& note : *notes) out << fmt::format("      {}\n", valueText(note));
  }
}

// Only top-level members are examined. Strings are matched by lowercase words or a "WARN" prefix,
// and objects by their `status` member; lists are not looked at. The three gates nest partly:
// "warn" trips on errors or warnings, "stale" on errors or staleness, and "error" on errors alone.
// For example, a report whose cache status is "stale" and has no error words passes "warn" but
// trips "stale". An unknown gate name fails whatever the report holds, and an empty one passes
// before any scan.
Error doctorExitForFailOn(std::string_view failOn, const json::Value& report) {
  if (failOn.empty()) return Error();
  bool errorMark = false, warnMark = false, staleMark = false;
  for (const json::Member& m : report.members()) {
    if (m.second.isString()) {
      std::string_view v = m.second.asString();
      // This word list is narrower than the one doctorIndicator uses: "not configured" alone does
      // not trip it.
      errorMark = errorMark || containsAny(v, {"error", "unreachable", "invalid", "missing"});
      warnMark = warnMark || v.starts_with("WARN");
    } else if (m.second.isObject()) {
      const std::string status = memberText(m.second, "status");
      errorMark = errorMark || status == "error";
      warnMark = warnMark || status == "warn";
      staleMark = staleMark || status == "stale";
    }
  }
  if (failOn == "warn") return errorMark || warnMark ? Error::make("doctor: --fail-on=warn triggered") : Error();
  if (failOn == "error") return errorMark ? Error::make("doctor: --fail-on=error triggered") : Error();
  if (failOn == "stale") return errorMark || staleMark ? Error::make("doctor: --fail-on=stale triggered") : Error();
  return Error::make(
      fmt::format("doctor: unknown --fail-on value {} (valid: stale, warn, error)", text::quote(failOn)));
}

}  // namespace vl::commands::account
