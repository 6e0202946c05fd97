/*
 * Decides whether a credential is still documentation sample text, and builds the error that
 * refuses it. authHeaderLooksLikePlaceholderCredential takes a whole Authorization value: it
 * decodes Basic credentials and tests the decoded text again, then tests each whitespace-separated
 * word, then the whole value. looksLikeCredentialPlaceholder is the test for one credential text.
 */
#include "client/placeholder.h"

#include <fmt/core.h>

#include "client/encoding.h"
#include "config/config.h"
#include "text/case.h"
#include "text/trim.h"

namespace vl::client {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimQuotes(std::string_view s) {
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return s;
}

// Every text that looksLikeCredentialPlaceholder accepts contains one of these, so a value holding
// none is refused before the word scan.
bool holdsPlaceholderMarker(std::string_view v) {
  for (std::string_view marker : {"<", "YOUR_TOKEN_HERE", "your-token", "your-key"}) {
    if (v.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

bool basicCredentialsArePlaceholder(std::string_view value) {
  const size_t space = value.find(' ');
  // The scheme matches without regard to case; a value with no space, or one whose decode fails,
  // is not counted as Basic credentials.
  if (space == std::string_view::npos || !text::equalFoldASCII(value.substr(0, space), "Basic")) return false;
  const auto decoded = base64Decode(text::trimASCIISpace(value.substr(space + 1)));
  return decoded && authHeaderLooksLikePlaceholderCredential(*decoded);
}

bool wordIsPlaceholder(std::string_view word) {
  word = trimQuotes(word);
  // Keeps only what follows the last '=', so token=<your-token> is tested as <your-token>.
  if (const size_t eq = word.rfind('='); eq != std::string_view::npos) word = word.substr(eq + 1);
  // A user:password pair, split at the first colon, matches if either side is a placeholder.
  if (const size_t colon = word.find(':'); colon != std::string_view::npos) {
    if (looksLikeCredentialPlaceholder(word.substr(0, colon)) ||
        looksLikeCredentialPlaceholder(word.substr(colon + 1))) {
      return true;
    }
  }
  return looksLikeCredentialPlaceholder(word);
}

}  // namespace

const Error& ErrAuthPlaceholderCredential() {
  static const Error e = Error::make("auth placeholder credential");
  return e;
}

Error authPlaceholderCredentialErrorWithSetup(const config::Config* cfg, std::string_view setup) {
  // A null config or an empty path falls back to the words "config file".
  const std::string where = cfg && !cfg->Path.empty() ? cfg->Path : "config file";
  const Error& sentinel = ErrAuthPlaceholderCredential();
  return Error::wrap(fmt::format("{} configured in {}; set a real token with: {}", sentinel.message(), where, setup),
                     sentinel);
}

bool authHeaderLooksLikePlaceholderCredential(std::string_view value) {
  const std::string_view v = text::trimASCIISpace(value);
  if (basicCredentialsArePlaceholder(v)) return true;
  if (!holdsPlaceholderMarker(v)) return false;
  // The inner loops skip a run of whitespace, then take one word up to the next whitespace or the
  // end.
  for (size_t i = 0; i < v.size();) {
    while (i < v.size() && isSpace(v[i])) ++i;
    size_t end = i;
    while (end < v.size() && !isSpace(v[end])) ++end;
    if (end > i && wordIsPlaceholder(v.substr(i, end - i))) return true;
    i = end;
  }
  return looksLikeCredentialPlaceholder(v);
}

bool looksLikeCredentialPlaceholder(std::string_view value) {
  const std::string_view v = trimQuotes(text::trimASCIISpace(value));
  for (std::string_view known :
       {"<your-key>", "<your-token>", "YOUR_TOKEN_HERE", "your-token-here", "<paste-your-key>"}) {
    if (v == known) return true;
  }
  // Otherwise only <NAME> forms count: <API_KEY> passes, while <> and <api_key> do not.
  if (v.size() < 3 || v.front() != '<' || v.back() != '>') return false;
  for (char c : v.substr(1, v.size() - 2)) {
    if (!((c >= 'A' && c <= 'Z') || c == '_')) return false;
  }
  return true;
}

}  // namespace vl::client
