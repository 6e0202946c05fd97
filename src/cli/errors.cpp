/*
 * Builds errors that carry a process exit code as a cliError detail and maps a run's outcome back
 * to that code. It also pulls a partial failure out of a successful response body and cuts text to
 * a byte budget. newCliError keeps the wrapped error's message and chain, so exitCodeOf can find
 * the cliError through Error::as. detectPartialFailure parses the body once, and its report's
 * toJSON writes the details through sortedCopy so their members come out in a decoded value's
 * order.
 */
#include "cli/errors.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "cliutil/text.h"
#include "cmdline/usage_error.h"
#include "text/trim.h"
#include "text/width.h"

namespace vl::cli {
namespace {

// Whole part of a JSON number; values beyond 64 bits saturate instead of overflowing.
int64_t integerPart(const json::Value& number) {
  // An integer that fits 64 bits exactly is returned as is, so large identifiers lose no digits;
  // only other numbers go through the double.
  if (std::optional<int64_t> exact = number.asInt64()) return *exact;
  double d = std::trunc(number.asDouble());
  // NaN has no whole part and reads as 0, which detectPartialFailure takes as no code.
  if (std::isnan(d)) return 0;
  // 2^63 is exactly representable as a double while INT64_MAX is not, so d >= 2^63 catches every
  // double too big to cast; -2^63 itself casts exactly, hence the strict < below.
  constexpr double limit = 9223372036854775808.0;  // 2^63
  if (d >= limit) return std::numeric_limits<int64_t>::max();
  if (d < -limit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// A copy with the members of every object sorted by name, as a decoded value is written.
json::Value sortedCopy(const json::Value& v) {
  if (v.isArray()) {
    json::Array items;
    for (const json::Value& item : v.items()) items.push_back(sortedCopy(item));
    return json::Value::array(std::move(items));
  }
  if (!v.isObject()) return v;
  json::Object members;
  for (const json::Member& m : v.members()) members.emplace_back(m.first, sortedCopy(m.second));
  // Stable, so members that share a name keep their relative order.
  std::stable_sort(members.begin(), members.end(),
                   [](const json::Member& a, const json::Member& b) { return a.first < b.first; });
  return json::Value::object(std::move(members));
}

}  // namespace

Error newCliError(int code, Error err) {
  // The message is copied out first because err is moved into the chain in the same call, and
  // argument evaluation order is unspecified.
  std::string message = err.message();
  return Error::withDetail(std::move(message), std::make_shared<cliError>(code), std::move(err));
}

Error usageErr(Error err) { return newCliError(exitUsage, std::move(err)); }
Error authErr(Error err) { return newCliError(exitAuth, std::move(err)); }
Error configErr(Error err) { return newCliError(exitConfig, std::move(err)); }
Error partialFailureErr(Error err) { return newCliError(exitPartialFailure, std::move(err)); }

Error requiredFlagErr(std::string_view name) {
  return cmdline::usageError(fmt::format("required flag \"{}\" not set", name));
}

int exitCodeOf(const Error& err) {
  if (err.ok()) return 0;
  // Any error without a cliError exits with the generic 1.
  if (const cliError* ce = err.as<cliError>()) return ce->code;
  return 1;
}

json::Value partialFailureReport::toJSON() const {
  json::Value out = json::Value::object();
  out.set("field", json::Value::string("partialFailureError"));
  if (!message.empty()) out.set("message", json::Value::string(message));
  // A code of 0 counts as absent, matching the check in detectPartialFailure.
  if (code != 0) out.set("code", json::Value::number(code));
  if (details && !details->isNull()) out.set("details", sortedCopy(*details));
  if (!resourceNames.empty()) {
    json::Value names = json::Value::array();
    for (const std::string& name : resourceNames) names.push(json::Value::string(name));
    out.set("resource_names", std::move(names));
  }
  return out;
}

std::optional<partialFailureReport> detectPartialFailure(std::string_view body) {
  if (body.empty()) return std::nullopt;
  Result<json::Value> parsed = json::parse(body);
  if (!parsed || !parsed->isObject()) return std::nullopt;
  const json::Value* failure = parsed->find("partialFailureError");
  if (!failure || !failure->isObject()) return std::nullopt;

  partialFailureReport report;
  if (const json::Value* m = failure->find("message"); m && m->isString()) report.message = m->asString();
  if (const json::Value* c = failure->find("code"); c && c->isNumber()) report.code = integerPart(*c);
  // A failure such as {"code":0,"message":"  "} is not reported, since a blank message counts as
  // none; the check runs before details and results are read.
  if (report.code == 0 && text::trimSpace(report.message).empty()) return std::nullopt;
  if (const json::Value* d = failure->find("details")) report.details = *d;
  if (const json::Value* results = parsed->find("results"); results && results->isArray()) {
    for (const json::Value& item : results->items()) {
      // Non-object items, and those whose resourceName is missing, not a string or empty, are
      // skipped.
      const json::Value* name = item.isObject() ? item.find("resourceName") : nullptr;
      if (name && name->isString() && !name->asString().empty()) {
        report.resourceNames.emplace_back(name->asString());
      }
    }
  }
  return report;
}

std::string truncate(std::string_view s, size_t n) {
  // For "abcdefgh" and n = 5, at most two bytes are kept and "..." added, giving "ab..."; with n =
  // 3 there is no room for the mark, so the text is only cut.
  if (n >= s.size()) return std::string(s);
  if (n > 3) return std::string(text::cutAtCharacter(s, n - 3)) + "...";
  return std::string(text::cutAtCharacter(s, n));
}

}  // namespace vl::cli
