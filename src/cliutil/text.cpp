#include "cliutil/text.h"

#include <re2/re2.h>

#include <array>
#include <charconv>

namespace vl::cliutil {
namespace {

constexpr std::size_t kSanitizeLimit = 200;

bool isASCIISpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The UTF-8 encodings of the Unicode white space outside ASCII.
constexpr std::array<std::string_view, 19> kUnicodeSpaces = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

// The length of the white space that starts (atEnd: ends) `s`, 0 when none.
std::size_t spaceLength(std::string_view s, bool atEnd) {
  if (s.empty()) return 0;
  if (isASCIISpace(atEnd ? s.back() : s.front())) return 1;
  const auto matches = [&](std::string_view space) { return atEnd ? s.ends_with(space) : s.starts_with(space); };
  for (std::string_view space : kUnicodeSpaces) {
    if (matches(space)) return space.size();
  }
  return 0;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  while (std::size_t n = spaceLength(s, false)) s.remove_prefix(n);
  while (std::size_t n = spaceLength(s, true)) s.remove_suffix(n);
  return s;
}

std::optional<std::int64_t> parseInt64(std::string_view s) {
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
  static const RE2 authWords(
      R"(\bkey\b|\btoken\b|\bunauthorized\b|\bapi_key\b|missing.{0,20}key|required.{0,20}key|)"
      R"(\bforbidden\b|\bauthenticat|\bcredential)");
  return RE2::PartialMatch(asciiLower(body), authWords);
}

std::string SanitizeErrorBody(std::string_view body) {
  static const RE2 secrets(
      R"((?i)sk-[a-z0-9]{8,}|sk_live_[a-z0-9]+|bearer\s+[a-z0-9._\-]+|(?:key|token)=[a-z0-9._\-]+)");
  std::string out(body.substr(0, kSanitizeLimit));
  if (body.size() > kSanitizeLimit) out += "...";
  RE2::GlobalReplace(&out, secrets, "[REDACTED]");
  return out;
}

}  // namespace vl::cliutil
