/*
 * Decides which API errors sync reports as warnings rather than failures. A 403 is always one; a
 * 400 is one only when its lowercased body matches one of the access-denial patterns or, failing
 * those, one of the argument-missing patterns. Each pattern list is compiled into a function-local
 * static on first use, so concurrent first callers wait for one compilation and every later call
 * reuses the compiled expressions. The reason label chosen here ends up in the warning events and
 * in the skipped-resource message.
 */
#include "commands/sync/sync_access_warning.h"

#include <array>
#include <memory>
#include <vector>

#include <re2/re2.h>

#include "client/client.h"
#include "text/case.h"

namespace vl::commands::sync {
namespace {

// Tried before the argument-missing list, so a 400 body that matches both lists is labelled
// insufficient_access.
constexpr std::array<std::string_view, 9> accessDenialPatterns = {
    R"(\bforbidden\b)",
    R"(\bunauthorized\b)",
    R"(\bnot[\s_-]?authorized\b)",
    R"(\bpermission[\s_-]?denied\b)",
    R"(\baccess[\s_-]?denied\b)",
    R"(\binsufficient[\s_-]?(scope|permission|privilege))",
    R"(\binvalid[\s_-]?scope\b)",
    R"(\bmissing[\s_-]?scope\b)",
    R"(\brequires?\s+(elevated|admin|enterprise|business|workspace|enterprise[\s_-]?tier))",
};

constexpr std::array<std::string_view, 5> argumentMissingPatterns = {
    R"(\bargument(?:\s+is)?\s+missing\b)",
    R"(\bmissing\s+(?:a\s+|an\s+|the\s+)?(?:required\s+)?(?:argument|parameter|param|field|filter|identifier|id)\b)",
    R"(\brequired\s+(?:argument|parameter|param|filter|identifier|id)\b[^.\n]*\b(?:is\s+)?(?:missing|not\s+provided|not\s+supplied)\b)",
    R"(\b(?:argument|parameter|param|filter)\s+(?:is\s+)?required\b)",
    R"(\bno\s+(?:argument|parameter|param|filter|identifier|id)\b[^.\n]*\bprovided\b)",
};

using RegexList = std::vector<std::unique_ptr<const RE2>>;

// Compiled on first use, once, never at start-up (sync's workers then share them
// read-only); the patterns are fixed and valid.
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
  // The patterns are all lowercase and compiled without a case-insensitive option, so the text is
  // lowered first; "Permission Denied" becomes "permission denied" and then matches.
  std::string lower = text::toLowerUnicode(text);
  re2::StringPiece input(lower);
  for (const auto& re : regexes) {
    if (RE2::PartialMatch(input, *re)) return true;
  }
  return false;
}

}  // namespace

bool looksLikeAccessDenial(std::string_view text) { return anyMatches(accessDenialRegexes(), text); }

bool looksLikeArgumentMissing(std::string_view text) { return anyMatches(argumentMissingRegexes(), text); }

// An empty error, or one with no client::APIError, gives nullopt. A 403 becomes a warning whatever
// its body says. For a 400 with body "Missing required parameter", no access pattern matches, but
// "missing" plus "required" plus "parameter" does, so the result is {400, "argument_missing",
// body}.
std::optional<accessWarning> isSyncAccessWarning(const Error& err) {
  const auto* api = err ? err.as<client::APIError>() : nullptr;
  if (!api) return std::nullopt;
  if (api->StatusCode == 403) return accessWarning{403, "forbidden", api->Body};
  if (api->StatusCode != 400) return std::nullopt;
  if (looksLikeAccessDenial(api->Body)) return accessWarning{400, "insufficient_access", api->Body};
  if (looksLikeArgumentMissing(api->Body)) return accessWarning{400, "argument_missing", api->Body};
  return std::nullopt;
}

}  // namespace vl::commands::sync
