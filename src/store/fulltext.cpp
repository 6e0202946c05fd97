#include "store/fulltext.h"

#include <algorithm>
#include <unordered_set>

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

bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }

bool isASCIIWordByte(char c) { return c == '_' || isASCIIDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An ASCII letter, digit or underscore settles it without the pattern; a text of
// ASCII alone holds no other word character.
bool hasWord(std::string_view text) {
  bool onlyASCII = true;
  for (char c : text) {
    if (isASCIIWordByte(c)) return true;
    onlyASCII = onlyASCII && static_cast<unsigned char>(c) < 0x80;
  }
  return !onlyASCII && RE2::PartialMatch(text, wordPattern());
}

// Every text the date pattern admits starts with four digits and a hyphen.
bool isDate(std::string_view text) {
  if (text.size() < 10 || text[4] != '-') return false;
  if (!std::all_of(text.begin(), text.begin() + 4, isASCIIDigit)) return false;
  return RE2::FullMatch(text, datePattern());
}

bool startsWithFold(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text::equalFoldASCII(text.substr(0, prefix.size()), prefix);
}

bool endsWithFold(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text::equalFoldASCII(text.substr(text.size() - suffix.size()), suffix);
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool isCurrencyLikeCode(std::string_view text) {
  if (text.size() != 3) return false;
  for (char c : text)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

// Objects this small look for a repeated name among their members instead of
// hashing every name.
constexpr size_t kScannedObjectSize = 32;

// Whether a member after `member` in `members` has the same name.
bool repeatedLater(const json::Object& members, const json::Member* member) {
  return std::any_of(member + 1, members.data() + members.size(),
                     [&](const json::Member& m) { return m.first == member->first; });
}

// Appends the searchable strings of `value`, each after a blank once `out` holds one.
void collectSearchableStrings(const json::Value& value, std::string_view key, std::string& out) {
  switch (value.type()) {
    case json::Type::Object: {
      // A repeated key keeps its last value: walk backwards and skip keys seen.
      const auto& members = value.members();
      std::unordered_set<std::string_view> seen;
      for (auto it = members.rbegin(); it != members.rend(); ++it) {
        const json::Member& member = *it;
        bool repeated =
            members.size() <= kScannedObjectSize ? repeatedLater(members, &member) : !seen.insert(member.first).second;
        if (!repeated) collectSearchableStrings(member.second, member.first, out);
      }
      break;
    }
    case json::Type::Array:
      for (const auto& item : value.items()) collectSearchableStrings(item, key, out);
      break;
    case json::Type::String:
      if (shouldIndexSearchString(key, value.asString())) {
        if (!out.empty()) out += ' ';
        out += text::trimSpace(value.asString());
      }
      break;
    default: break;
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
  if (text.size() != 36) return false;
  static const RE2 re("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
  return RE2::FullMatch(text, re);
}

bool isIdentifierKey(std::string_view key) {
  if (key.empty()) return false;
  return text::equalFoldASCII(key, "id") || text::equalFoldASCII(key, "uuid") || endsWithFold(key, "_id") ||
         endsWithFold(key, "-id") || endsWith(key, "Id") || endsWith(key, "ID");
}

bool shouldIndexSearchString(std::string_view key, std::string_view text) {
  text = text::trimSpace(text);
  if (text.size() < 2) return false;
  if (isIdentifierKey(key)) return false;
  if (IsUUID(text)) return false;
  if (isDate(text)) return false;
  if (startsWithFold(text, "http://") || startsWithFold(text, "https://")) return false;
  if (isCurrencyLikeCode(text)) return false;
  return hasWord(text);
}

std::string searchableResourceContent(std::string_view raw) {
  auto value = decodeFirstValue(raw);
  return value ? searchableResourceContent(*value) : "";
}

std::string searchableResourceContent(const json::Value& value) {
  std::string content;
  collectSearchableStrings(value, "", content);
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
