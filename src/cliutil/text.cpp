/*
 * Parses plain integers, tests an error body for words about keys or authentication, and shortens
 * and redacts a body before it is shown.
 */
#include "cliutil/text.h"

#include <re2/re2.h>

#include <charconv>

#include "text/case.h"
#include "text/width.h"

namespace vl::cliutil {
namespace {

constexpr std::size_t kSanitizeLimit = 200;

}  // namespace

std::optional<std::int64_t> parseInt64(std::string_view s) {
  // std::from_chars refuses a leading '+', so it is stripped here, and "+-5" is refused rather
  // than read as negative.
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-')) return std::nullopt;
  }
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

bool LooksLikeAuthError(std::string_view body) {
  // \b is an ASCII word boundary and "." stops at a line end, as the patterns intend.
  static const RE2 authWords(R"(\bkey\b|\btoken\b|\bunauthorized\b|\bapi_key\b|missing.{0,20}key|required.{0,20}key|)"
                             R"(\bforbidden\b|\bauthenticat|\bcredential)");
  // The body is lowered first, so the lower-case patterns match any case.
  return RE2::PartialMatch(text::asciiLower(body), authWords);
}

std::string SanitizeErrorBody(std::string_view body) {
  static const RE2 secrets(
      R"((?i)sk-[a-z0-9]{8,}|sk_live_[a-z0-9]+|bearer\s+[a-z0-9._\-]+|(?:key|token)=[a-z0-9._\-]+)");
  std::string out(text::cutAtCharacter(body, kSanitizeLimit));
  // The ellipsis depends on the byte length of the whole body, and redaction runs on the shortened
  // text.
  if (body.size() > kSanitizeLimit) out += "...";
  RE2::GlobalReplace(&out, secrets, "[REDACTED]");
  return out;
}

}  // namespace vl::cliutil
