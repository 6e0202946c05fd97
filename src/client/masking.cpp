/*
 * Builds and applies credential masking rules. credentialMasks turns each credential value into
 * rules for its trimmed form and its query- and path-escaped forms, plus the part after the first
 * space when there is one; all of these map to the same masked tail. Rules are sorted longest
 * needle first, so a longer secret is replaced before any shorter needle inside it.
 * applyCredentialMasks rewrites text rule by rule, and maskErrorWith uses it to rebuild an error
 * only when the message changes.
 */
#include "client/masking.h"

#include <algorithm>
#include <memory>

#include "client/encoding.h"
#include "client/transport.h"
#include "text/trim.h"

namespace vl::client {
namespace {

// Empty needles and duplicates are skipped, so a repeated needle keeps the replacement it was
// first given.
void addRule(std::vector<credentialMask>& rules, const std::string& needle, const std::string& replacement) {
  if (needle.empty()) return;
  for (const auto& r : rules) {
    if (r.needle == needle) return;
  }
  rules.push_back({needle, replacement});
}

void addSecret(std::vector<credentialMask>& rules, std::string_view raw) {
  const std::string secret(text::trimASCIISpace(raw));
  if (secret.empty()) return;
  // The escaped forms share this replacement, so the mask shows the same last four bytes wherever
  // the secret appears.
  const std::string replacement = maskedTail(secret);
  addRule(rules, secret, replacement);
  for (const std::string& escaped : {queryEscape(secret), pathEscape(secret)}) {
    if (escaped != secret) addRule(rules, escaped, replacement);
  }
}

}  // namespace

std::string maskedTail(std::string_view value) {
  // e.g. "abcd" -> "****", "abcdefgh" -> "****efgh".
  if (value.size() <= 4) return "****";
  return "****" + std::string(value.substr(value.size() - 4));
}

std::vector<credentialMask> credentialMasks(const std::vector<std::string>& values) {
  std::vector<credentialMask> rules;
  for (const std::string& value : values) {
    const std::string_view v = text::trimASCIISpace(value);
    addSecret(rules, v);
    // For "Bearer tok123", both the whole value and "tok123" become rules.
    if (const size_t space = v.find(' '); space != std::string_view::npos) addSecret(rules, v.substr(space + 1));
  }
  // The sort is stable, so needles of equal length keep their insertion order.
  std::stable_sort(rules.begin(), rules.end(),
                   [](const credentialMask& a, const credentialMask& b) { return a.needle.size() > b.needle.size(); });
  return rules;
}

std::string applyCredentialMasks(std::string text, const std::vector<credentialMask>& masks) {
  if (text.empty()) return text;
  for (const auto& m : masks) {
    std::string out;
    size_t from = 0;
    // The search resumes after each replaced match, so this rule never rescans its own
    // replacement; later rules do see it.
    for (size_t at; (at = text.find(m.needle, from)) != std::string::npos; from = at + m.needle.size()) {
      out.append(text, from, at - from);
      out += m.replacement;
    }
    // `from` stays 0 only when there was no match, so the text is left untouched.
    if (from == 0) continue;
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  return text;
}

Error maskErrorWith(const Error& err, const std::vector<credentialMask>& masks) {
  if (!err) return err;
  std::string masked = applyCredentialMasks(err.message(), masks);
  // When the message is unchanged, the original error is returned with its chain.
  if (masked == err.message()) return err;
  // The chain goes, as its texts may hold the secret; how a transport failed stays,
  // so a masked network failure still lets a read fall back to the mirror.
  if (const auto* transport = err.as<TransportError>()) {
    return Error::withDetail(std::move(masked), std::make_shared<TransportError>(*transport));
  }
  return Error::make(std::move(masked));
}

}  // namespace vl::client
