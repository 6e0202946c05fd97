#include "client/masking.h"

#include <algorithm>

#include "client/encoding.h"

namespace vl::client {
namespace {

std::string_view trimSpace(std::string_view s) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

void addRule(std::vector<credentialMask>& rules, const std::string& needle, const std::string& replacement) {
  if (needle.empty()) return;
  for (const auto& r : rules) {
    if (r.needle == needle) return;
  }
  rules.push_back({needle, replacement});
}

void addSecret(std::vector<credentialMask>& rules, std::string_view raw) {
  const std::string text(trimSpace(raw));
  if (text.empty()) return;
  const std::string replacement = maskedTail(text);
  addRule(rules, text, replacement);
  for (const std::string& escaped : {queryEscape(text), pathEscape(text)}) {
    if (escaped != text) addRule(rules, escaped, replacement);
  }
}

}  // namespace

std::string maskedTail(std::string_view value) {
  if (value.size() <= 4) return "****";
  return "****" + std::string(value.substr(value.size() - 4));
}

std::vector<credentialMask> credentialMasks(const std::vector<std::string>& values) {
  std::vector<credentialMask> rules;
  for (const std::string& value : values) {
    const std::string_view v = trimSpace(value);
    addSecret(rules, v);
    if (const size_t space = v.find(' '); space != std::string_view::npos) addSecret(rules, v.substr(space + 1));
  }
  std::stable_sort(rules.begin(), rules.end(),
                   [](const credentialMask& a, const credentialMask& b) { return a.needle.size() > b.needle.size(); });
  return rules;
}

std::string applyCredentialMasks(std::string text, const std::vector<credentialMask>& masks) {
  if (text.empty()) return text;
  for (const auto& m : masks) {
    std::string out;
    size_t from = 0;
    for (size_t at; (at = text.find(m.needle, from)) != std::string::npos; from = at + m.needle.size()) {
      out.append(text, from, at - from);
      out += m.replacement;
    }
    if (from == 0) continue;
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  return text;
}

Error maskErrorWith(const Error& err, const std::vector<credentialMask>& masks) {
  if (!err) return err;
  std::string masked = applyCredentialMasks(err.message(), masks);
  if (masked == err.message()) return err;
  return Error::make(std::move(masked));
}

}  // namespace vl::client
