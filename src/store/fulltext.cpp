#include "store/fulltext.h"

#include <unordered_set>
#include <vector>

#include <re2/re2.h>

#include "store/fields.h"
#include "text/case.h"
#include "text/trim.h"

namespace vl::store {

namespace {

const RE2& wordPattern() {
  static const RE2 re(R"(([\pL\pN_]+))");
  return re;
}

// The bracket holds the range "+" to "Z" on purpose: times with offsets and zone
// letters after the date all count as dates.
const RE2& datePattern() {
  static const RE2 re(R"(^\d{4}-\d{2}-\d{2}(?:[T ][0-9:.+-Zz]+)?$)");
  return re;
}

bool hasWord(std::string_view text) { return RE2::PartialMatch(text, wordPattern()); }

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool isCurrencyLikeCode(std::string_view text) {
  if (text.size() != 3) return false;
  for (char c : text)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

void collectSearchableStrings(const json::Value& value, std::string_view key, std::vector<std::string>& out) {
  switch (value.type()) {
    case json::Type::Object: {
      // A repeated key keeps its last value: walk backwards and skip keys seen.
      std::unordered_set<std::string_view> seen;
      const auto& members = value.members();
      for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (!seen.insert(it->first).second) continue;
        collectSearchableStrings(it->second, it->first, out);
      }
      break;
    }
    case json::Type::Array:
      for (const auto& item : value.items()) collectSearchableStrings(item, key, out);
      break;
    case json::Type::String:
      if (shouldIndexSearchString(key, value.asString())) out.emplace_back(text::trimSpace(value.asString()));
      break;
    default:
      break;
  }
}

}  // namespace

int64_t ftsRowID(std::string_view resourceType, std::string_view storageID) {
  uint64_t hash = 14695981039346656037ULL;
  auto feed = [&](unsigned char byte) {
    hash ^= byte;
    hash *= 1099511628211ULL;
  };
  for (char c : resourceType) feed(static_cast<unsigned char>(c));
  feed(0);
  for (char c : storageID) feed(static_cast<unsigned char>(c));
  return static_cast<int64_t>(hash & ~(1ULL << 63));
}

bool IsUUID(std::string_view text) {
  static const RE2 re("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
  return RE2::FullMatch(text, re);
}

bool isIdentifierKey(std::string_view key) {
  if (key.empty()) return false;
  std::string lower = text::asciiLower(key);
  return lower == "id" || lower == "uuid" || endsWith(lower, "_id") || endsWith(lower, "-id") ||
         endsWith(key, "Id") || endsWith(key, "ID");
}

bool shouldIndexSearchString(std::string_view key, std::string_view text) {
  text = text::trimSpace(text);
  if (text.size() < 2) return false;
  if (isIdentifierKey(key)) return false;
  if (IsUUID(text)) return false;
  if (RE2::FullMatch(text, datePattern())) return false;
  std::string lower = text::asciiLower(text.substr(0, 8));
  if (lower.starts_with("http://") || lower.starts_with("https://")) return false;
  if (isCurrencyLikeCode(text)) return false;
  return hasWord(text);
}

std::string searchableResourceContent(std::string_view raw) {
  auto value = decodeFirstValue(raw);
  return value ? searchableResourceContent(*value) : "";
}

std::string searchableResourceContent(const json::Value& value) {
  std::vector<std::string> strings;
  collectSearchableStrings(value, "", strings);
  std::string content;
  for (const auto& s : strings) {
    if (!content.empty()) content += ' ';
    content += s;
  }
  return content;
}

std::string ftsMatchQuery(std::string_view text) {
  std::string query;
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece word;
  while (RE2::FindAndConsume(&input, wordPattern(), &word)) {
    if (!query.empty()) query += ' ';
    query += '"';
    query.append(word.data(), word.size());
    query += '"';
  }
  return query;
}

}  // namespace vl::store
