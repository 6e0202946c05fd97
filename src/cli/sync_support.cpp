/*
 * Gives sync its error classification, event lines and user parameters. An API error becomes an
 * access warning either by its status or by matching its lowercased body against two lists of
 * regular expressions. Those lists are compiled lazily into function-local statics, which the
 * language initialises once even when the first calls are concurrent. EventJSON builds one JSON
 * object as a string; its closing brace is added only by str(). The flag parsers split key=value
 * and resource:key=value entries into ordered maps, and validateResourceNames checks the resource
 * names afterwards.
 */
#include "cli/sync_support.h"

#include <memory>

#include <fmt/format.h>
#include <re2/re2.h>

#include "client/client.h"
#include "json/json.h"
#include "text/case.h"
#include "text/quote.h"

namespace vl::cli {

const std::map<std::string, discriminatorDispatch>& discriminatorRegistry() {
  // An empty map built once; a lookup for any resource finds no entry.
  static const std::map<std::string, discriminatorDispatch> registry;
  return registry;
}

// ---- Access warnings ----

namespace {

using RegexList = std::vector<std::unique_ptr<const RE2>>;

// Compiled on first use, never at start-up; the patterns are fixed and valid.
template <size_t N>
RegexList compileAll(const std::array<std::string_view, N>& patterns) {
  RegexList out;
  out.reserve(N);
  for (std::string_view p : patterns) out.push_back(std::make_unique<const RE2>(re2::StringPiece(p.data(), p.size())));
  return out;
}

const RegexList& accessDenialRegexes() {
  static const RegexList list = compileAll(accessDenialPatterns);
  return list;
}

const RegexList& argumentMissingRegexes() {
  static const RegexList list = compileAll(argumentMissingPatterns);
  return list;
}

bool anyMatches(const RegexList& regexes, std::string_view text) {
  // The patterns are lowercase and carry no case-insensitive flag, so the text is lowered first;
  // "Forbidden" becomes "forbidden" and matches \bforbidden\b.
  std::string lower = text::toLowerUnicode(text);
  re2::StringPiece input(lower);
  for (const auto& re : regexes) {
    // PartialMatch finds a match anywhere in the text; the first pattern that matches ends the
    // search.
    if (RE2::PartialMatch(input, *re)) return true;
  }
  return false;
}

}  // namespace

bool looksLikeAccessDenial(std::string_view text) { return anyMatches(accessDenialRegexes(), text); }

bool looksLikeArgumentMissing(std::string_view text) { return anyMatches(argumentMissingRegexes(), text); }

std::optional<accessWarning> isSyncAccessWarning(const Error& err) {
  const auto* api = err ? err.as<client::APIError>() : nullptr;
  if (!api) return std::nullopt;
  // Any 403 is a warning whatever its body says. A 400 counts only when its body matches a list,
  // and the access-denial list is tried first, so a body matching both lists reports
  // insufficient_access.
  if (api->StatusCode == 403) return accessWarning{403, "forbidden", api->Body};
  if (api->StatusCode != 400) return std::nullopt;
  if (looksLikeAccessDenial(api->Body)) return accessWarning{400, "insufficient_access", api->Body};
  if (looksLikeArgumentMissing(api->Body)) return accessWarning{400, "argument_missing", api->Body};
  return std::nullopt;
}

// ---- Event lines ----

EventJSON::EventJSON(std::string_view event) : out_("{") { text("event", event); }

void EventJSON::key(std::string_view name) {
  // out_ holds only "{" until the first member is added, so a larger size means a member precedes
  // and a comma is needed. The constructor's "event" member makes every later key take one.
  if (out_.size() > 1) out_ += ',';
  out_ += json::quote(name);
  out_ += ':';
}

EventJSON& EventJSON::text(std::string_view name, std::string_view value) {
  key(name);
  out_ += json::quote(value);
  return *this;
}

EventJSON& EventJSON::textIfNotEmpty(std::string_view name, std::string_view value) {
  return value.empty() ? *this : text(name, value);
}

EventJSON& EventJSON::integer(std::string_view name, int64_t value) {
  key(name);
  out_ += std::to_string(value);
  return *this;
}

EventJSON& EventJSON::fixed1(std::string_view name, double value) {
  key(name);
  // fmt's {:.1f} rounds to one decimal: 3.14 gives 3.1 and 5 gives 5.0.
  out_ += fmt::format("{:.1f}", value);
  return *this;
}

std::string syncErrorJSON(std::string_view resource, std::string_view parent, const Error& err) {
  EventJSON line("sync_error");
  line.text("resource", resource).textIfNotEmpty("parent", parent);
  if (const auto* api = err.as<client::APIError>()) {
    // A zero status is left out here. Method, path and body appear only when non-empty, and
    // "error" is always the last member.
    if (api->StatusCode != 0) line.integer("status", api->StatusCode);
    line.textIfNotEmpty("method", api->Method).textIfNotEmpty("path", api->Path).textIfNotEmpty("body", api->Body);
  }
  return line.text("error", err.message()).str();
}

std::string syncWarningJSON(std::string_view resource, std::string_view parent, int status, std::string_view reason,
                            std::string_view message) {
  EventJSON line("sync_warning");
  line.text("resource", resource).textIfNotEmpty("parent", parent);
  // Unlike syncErrorJSON, the status is written unconditionally and reason and message are written
  // even when empty.
  return line.integer("status", status).text("reason", reason).text("message", message).str();
}

// ---- User parameters ----

Result<paramMap> parseSyncKVFlags(const std::vector<std::string>& values, std::string_view flagName) {
  paramMap out;
  for (const std::string& entry : values) {
    size_t eq = entry.find('=');
    // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c". An empty value ("a=")
    // is accepted, but a missing '=' or an empty key ("=b") fails the whole parse.
    if (eq == std::string::npos || eq == 0) {
      return Error::make(fmt::format("invalid {} {}: expected key=value", flagName, text::quote(entry)));
    }
    out[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return out;
}

Result<syncUserParams> parseSyncUserParams(const std::vector<std::string>& params,
                                           const std::vector<std::string>& resourceParams,
                                           const std::vector<std::string>& globalParams) {
  syncUserParams out;
  auto flat = parseSyncKVFlags(params, "--param");
  if (!flat) return flat.error();
  out.flatGlobal = std::move(*flat);
  auto global = parseSyncKVFlags(globalParams, "--global-param");
  if (!global) return global.error();
  out.trueGlobal = std::move(*global);
  for (const std::string& entry : resourceParams) {
    size_t colon = entry.find(':');
    // The '=' is searched only after the colon, so "r:k=a:b=c" gives resource "r", key "k" and
    // value "a:b=c". A missing colon leaves eq at npos and fails, as do an empty resource (":k=v")
    // and an empty key ("r:=v"); an empty value is accepted.
    size_t eq = colon == std::string::npos ? std::string::npos : entry.find('=', colon + 1);
    if (colon == 0 || eq == std::string::npos || eq == colon + 1) {
      return Error::make(fmt::format("invalid --resource-param {}: expected resource:key=value", text::quote(entry)));
    }
    out.perResource[entry.substr(0, colon)][entry.substr(colon + 1, eq - colon - 1)] = entry.substr(eq + 1);
  }
  return out;
}

Error syncUserParams::validateResourceNames(const std::vector<std::string>& known) const {
  std::vector<std::string> unknown;
  for (const auto& [resource, params] : perResource) {
    // A linear search through `known` for each distinct resource name.
    if (std::find(known.begin(), known.end(), resource) == known.end()) unknown.push_back(resource);
  }
  // An empty Error means every referenced resource is known.
  if (unknown.empty()) return Error();
  // perResource is ordered by name, so `unknown` is sorted already.
  return Error::make(fmt::format("--resource-param references unknown resource(s): {} (known: {})",
                                 fmt::join(unknown, ", "), fmt::join(known, ", ")));
}

}  // namespace vl::cli
