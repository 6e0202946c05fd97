/*
 * Reads one page of an API response without knowing its shape, working on raw member texts rather
 * than full decoding. extractPageItems tries, in order: a bare array, known item keys, an object
 * under a wrapper key, _embedded, and finally the single member that holds objects. The cursor
 * comes from links, then known cursor keys, then known containers, then a top-level next URL.
 * isEmptyPageResponse and pageExplicitHasMore walk the same shapes on their own, so a caller can
 * tell a page is empty or finished even when no items were extracted.
 */
#include "commands/sync/sync_pages.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <span>

#include "client/encoding.h"
#include "commands/sync/sync_tables.h"
#include "json/json.h"

namespace vl::commands::sync {

namespace {

// Every table is tried in its order; names are matched exactly.
constexpr std::string_view syncItemKeys[] = {"data", "results", "items", "records", "nodes", "entries", "features",
                                             "Data", "Results", "Items", "Records", "Nodes", "Entries", "Features"};
// "data" is both an item key and a wrapper: as an array of objects it is the item list, and as an
// object it is searched inside.
constexpr std::string_view syncWrapperKeys[] = {"data", "Data", "result", "Result"};
// Names are tried in this order, so a body holding both "next_cursor" and "cursor" yields the
// value of next_cursor.
constexpr std::string_view syncCursorKeys[] = {"next_cursor", "nextCursor",      "next_token",    "nextToken",
                                               "cursor",      "next_page_token", "nextPageToken", "page_token",
                                               "after",       "end_cursor",      "endCursor"};
constexpr std::string_view syncCursorContainers[] = {"response_metadata", "additional_data", "pagination", "meta",
                                                     "paging"};
constexpr std::string_view syncHasMoreKeys[] = {"has_more", "hasMore", "has_next", "hasNext", "next_page"};
constexpr std::string_view syncLinkHolders[] = {"links", "_links"};
constexpr std::string_view syncNextURLKeys[] = {"next", "next_url"};
constexpr std::string_view syncURLCursorParams[] = {"page[cursor]", "cursor", "after"};
// Count members that, when zero, let a single null list mark a page as empty.
constexpr std::string_view syncZeroCountKeys[] = {"count",      "total",      "Count",      "Total",
                                                  "TotalCount", "totalCount", "total_count"};

// The returned pointer points into `object` and is valid only while that map lives.
const std::string_view* member(const json::rawObject& object, std::string_view key) {
  auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &it->second;
}

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The members of a value that is an object; nullopt for anything else (null included).
std::optional<json::rawObject> asObject(std::string_view raw) {
  if (!json::rawIsObject(raw)) return std::nullopt;
  return json::rawMembers(raw);
}

// true, false, or null (false); nullopt for any other value.
std::optional<bool> readsAsBool(std::string_view raw) {
  // Null reads as false, so "has_more": null counts as a found answer of no more pages rather than
  // being skipped.
  raw = json::trimJSONSpace(raw);
  if (raw == "true") return true;
  if (raw == "false" || raw == "null") return false;
  return std::nullopt;
}

// A string's contents, or "" for null; nullopt for any other value.
std::optional<std::string> readsAsString(std::string_view raw) {
  raw = json::trimJSONSpace(raw);
  // Null reads as empty text, which every caller here treats like an absent value.
  if (raw == "null") return std::string();
  if (raw.empty() || raw.front() != '"') return std::nullopt;
  // The JSON parser decodes any escapes in the string, so callers see the plain text.
  auto decoded = json::parse(raw);
  if (!decoded) return std::nullopt;
  return std::string(decoded->asString());
}

bool isNullValue(std::string_view raw) { return json::trimJSONSpace(raw) == "null"; }

// The elements of a non-empty array whose first element is an object.
std::optional<std::vector<std::string_view>> objectArray(std::string_view raw) {
  if (!json::rawIsArray(raw)) return std::nullopt;
  auto elements = json::rawElements(raw);
  // Only the first element is checked, so an array of objects followed by scalars still counts as
  // items.
  if (elements.empty() || !json::rawIsObject(elements.front())) return std::nullopt;
  return elements;
}

std::optional<std::vector<std::string_view>> extractItemsByKnownKeys(const json::rawObject& object) {
  // The first key whose array starts with an object wins. An empty array, or one of scalars, under
  // "data" lets the search move on to "results" and the later keys.
  for (std::string_view key : syncItemKeys) {
    const std::string_view* value = member(object, key);
    if (auto items = value ? objectArray(*value) : std::nullopt) return items;
  }
  return std::nullopt;
}

// The one member (errors and warnings aside) that holds objects, when exactly one does.
std::optional<std::vector<std::string_view>> extractSingleObjectArraySibling(const json::rawObject& object) {
  std::optional<std::vector<std::string_view>> found;
  for (const auto& [key, value] : object) {
    if (syncArraySiblingExclusions.contains(key)) continue;
    auto items = objectArray(value);
    if (!items) continue;
    // A second member holding objects makes the result nullopt. For example,
    // {"users":[{}],"groups":[{}]} yields no items rather than a guess.
    if (found) return std::nullopt;
    found = std::move(items);
  }
  return found;
}

std::optional<std::vector<std::string_view>> extractItemsFromEnvelope(const json::rawObject& object) {
  if (auto items = extractItemsByKnownKeys(object)) return items;
  return extractSingleObjectArraySibling(object);
}

std::string findCursorInMap(const json::rawObject& object) {
  for (std::string_view key : syncCursorKeys) {
    const std::string_view* value = member(object, key);
    if (!value) continue;
    // An empty or null value does not end the search; the next cursor name is tried.
    if (auto text = readsAsString(*value); text && !text->empty()) return *text;
  }
  return "";
}

// The URL of links.next (a text, or an object's href).
std::string paginationLinkURL(const json::rawObject& links) {
  const std::string_view* next = member(links, "next");
  if (!next) return "";
  // Null reads as "", so "next": null ends here with no URL and is never tried as an object with
  // href.
  if (auto url = readsAsString(*next)) return *url;
  if (auto object = asObject(*next)) {
    if (const std::string_view* href = member(*object, "href")) {
      if (auto url = readsAsString(*href)) return *url;
    }
  }
  return "";
}

std::string nextCursorFromLinks(const json::rawObject& object, std::string_view cursorParam) {
  for (std::string_view holder : syncLinkHolders) {
    const std::string_view* value = member(object, holder);
    auto links = value ? asObject(*value) : std::nullopt;
    if (!links) continue;
    std::string url = paginationLinkURL(*links);
    if (url.empty()) continue;
    // A next URL with no recognised cursor parameter lets the following holder, "_links", be
    // tried.
    if (std::string cursor = cursorFromNextURL(url, cursorParam); !cursor.empty()) return cursor;
  }
  return "";
}

bool isFollowableNextURL(std::string_view url) {
  // Setting bit 0x20 lowercases ASCII letters, so "HTTP" and "https" both match. A relative path,
  // or any text containing a query, also counts as followable; bare text like "abc" does not.
  bool http = url.size() >= 4 && (url[0] | 0x20) == 'h' && (url[1] | 0x20) == 't' && (url[2] | 0x20) == 't' &&
              (url[3] | 0x20) == 'p';
  return http || url.starts_with('/') || url.find('?') != std::string_view::npos;
}

std::string nextCursorFromTopLevelURL(const json::rawObject& object, std::string_view cursorParam) {
  for (std::string_view key : syncNextURLKeys) {
    const std::string_view* value = member(object, key);
    auto url = value ? readsAsString(*value) : std::nullopt;
    // This returns from the first followable URL even when it holds no cursor parameter, so
    // "next_url" is never consulted after a followable "next".
    if (url && !url->empty() && isFollowableNextURL(*url)) return cursorFromNextURL(*url, cursorParam);
  }
  return "";
}

// (value, found): the first has-more member that reads as a boolean.
std::pair<bool, bool> envelopeExplicitHasMore(const json::rawObject& object) {
  for (std::string_view key : syncHasMoreKeys) {
    const std::string_view* value = member(object, key);
    if (!value) continue;
    if (auto flag = readsAsBool(*value)) return {*flag, true};
  }
  return {false, false};
}

bool isZeroCountField(std::string_view key, std::string_view raw) {
  if (!contains(syncZeroCountKeys, key)) return false;
  raw = json::trimJSONSpace(raw);
  // Only values that begin like a number are parsed. "0", "0.0" and "-0" count as zero; the string
  // "\"0\"" does not.
  if (raw.empty() || !(raw.front() == '-' || (raw.front() >= '0' && raw.front() <= '9'))) return false;
  double number = 0;
  auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), number);
  // The whole text must parse, so "0abc" is not a zero count.
  return ec == std::errc() && end == raw.data() + raw.size() && number == 0;
}

// One list member that is null and a count of zero, beside metadata only.
bool hasExactlyOneNullArrayWithZeroCount(const json::rawObject& object) {
  int nullLists = 0;
  bool zeroCount = false;
  for (const auto& [key, value] : object) {
    if (isZeroCountField(key, value)) {
      zeroCount = true;
    } else if (isNullValue(value)) {
      // A null under an item key counts as a list even if that key is also listed as metadata. Any
      // other non-null member outside the metadata keys rules out this empty shape.
      if (contains(syncItemKeys, key) || !syncEnvelopeMetaKeys.contains(key)) ++nullLists;
    } else if (!syncEnvelopeMetaKeys.contains(key)) {
      return false;
    }
  }
  return nullLists == 1 && zeroCount;
}

bool hasExactlyOneEmptyArray(const json::rawObject& object) {
  int empty = 0;
  for (const auto& [key, value] : object) {
    // Empty arrays are counted under any name, metadata included. Exactly one is needed, so
    // {"a":[],"b":[]} is not taken as empty.
    if (json::rawIsArray(value) && json::rawElements(value).empty()) ++empty;
  }
  return empty == 1;
}

bool isEmptyPageEnvelope(const json::rawObject& object) {
  for (std::string_view key : syncItemKeys) {
    const std::string_view* value = member(object, key);
    if (!value || !json::rawIsArray(*value)) continue;
    auto elements = json::rawElements(*value);
    // The first item key holding an array decides: an empty array means an empty page, an array of
    // objects means not empty, and an array of scalars is skipped.
    if (!elements.empty() && !json::rawIsObject(elements.front())) continue;
    return elements.empty();
  }
  return hasExactlyOneNullArrayWithZeroCount(object) || hasExactlyOneEmptyArray(object);
}

bool envelopeReportsFailure(const json::rawObject& object) {
  // "success" is checked before "status", so {"success":true,"status":"error"} reports no failure.
  for (std::string_view key : {"success", "Success"}) {
    const std::string_view* value = member(object, key);
    if (!value) continue;
    if (auto flag = readsAsBool(*value)) return !*flag;
  }
  for (std::string_view key : {"status", "Status"}) {
    const std::string_view* value = member(object, key);
    if (!value) continue;
    if (auto status = readsAsString(*value)) {
      std::string lower;
      // ASCII-only lowercasing by adding 32, so "FAILED" and "Error" match.
      for (char c : *status) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      return lower == "fail" || lower == "error" || lower == "failed";
    }
  }
  return false;
}

pageItems withPagination(std::vector<std::string_view> items, const json::rawObject& object,
                         std::string_view cursorParam) {
  auto [cursor, hasMore] = extractPaginationFromEnvelope(object, cursorParam);
  return {std::move(items), std::move(cursor), hasMore};
}

bool hasControlByte(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The first value of `name` in a URL query; pairs that do not decode are skipped.
std::string firstQueryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Empty pairs and pairs containing ';' are skipped. A pair whose key fails to unescape is
    // skipped, and a matching key whose value fails to unescape lets later pairs be tried. For
    // example, "cursor=%zz&cursor=abc" gives "abc".
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    size_t eq = pair.find('=');
    auto key = client::queryUnescape(pair.substr(0, eq));
    if (!key || *key != name) continue;
    auto value = client::queryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (value) return *value;
  }
  return "";
}

}  // namespace

std::string cursorFromNextURL(std::string_view url, std::string_view cursorParam) {
  // URLs with control bytes, or that start with ':', give no cursor. The fragment is cut before
  // the query is located, so "?after=x#top" yields "x".
  if (hasControlByte(url) || url.starts_with(':')) return "";
  url = url.substr(0, url.find('#'));
  size_t question = url.find('?');
  if (question == std::string_view::npos) return "";
  std::string_view query = url.substr(question + 1);
  std::vector<std::string_view> names;
  // The caller's parameter is tried first, then the defaults without repeating it. For example,
  // cursorParam "page" on "?cursor=a&page=2" yields "2".
  if (!cursorParam.empty()) names.push_back(cursorParam);
  for (std::string_view name : syncURLCursorParams) {
    if (name != cursorParam) names.push_back(name);
  }
  for (std::string_view name : names) {
    if (std::string cursor = firstQueryValue(query, name); !cursor.empty()) return cursor;
  }
  return "";
}

std::pair<std::string, bool> extractPaginationFromEnvelope(const json::rawObject& object,
                                                           std::string_view cursorParam) {
  std::string cursor = nextCursorFromLinks(object, cursorParam);
  if (cursor.empty()) cursor = findCursorInMap(object);
  // Containers are searched only when the top level gave nothing, so {"meta":{"next_cursor":"c"}}
  // yields "c".
  for (std::string_view container : syncCursorContainers) {
    if (!cursor.empty()) break;
    const std::string_view* value = member(object, container);
    if (auto inner = value ? asObject(*value) : std::nullopt) cursor = findCursorInMap(*inner);
  }
  if (cursor.empty()) cursor = nextCursorFromTopLevelURL(object, cursorParam);
  // Any cursor means more pages. Without one, an explicit flag decides, so "has_more": true with
  // no cursor still reports more.
  bool hasMore = !cursor.empty() || envelopeExplicitHasMore(object).first;
  return {std::move(cursor), hasMore};
}

pageItems extractPageItems(std::string_view body, std::string_view cursorParam) {
  // Invalid, null and scalar bodies give an empty pageItems: no items, no cursor and no more
  // pages.
  if (!json::valid(body)) return {};
  if (json::rawIsNull(body)) return {};
  // A bare array is taken whole, whatever its element types, and carries no pagination.
  if (json::rawIsArray(body)) return {json::rawElements(body), "", false};
  if (!json::rawIsObject(body)) return {};
  const json::rawObject object = json::rawMembers(body);
  if (auto items = extractItemsByKnownKeys(object)) return withPagination(std::move(*items), object, cursorParam);
  for (std::string_view key : syncWrapperKeys) {
    const std::string_view* value = member(object, key);
    auto inner = value ? asObject(*value) : std::nullopt;
    if (!inner) continue;
    auto items = extractItemsFromEnvelope(*inner);
    if (!items) continue;
    // The inner envelope's cursor is preferred, and more pages follow if either level says so. For
    // example, {"data":{"items":[{}]},"next_cursor":"c"} uses "c".
    auto [innerCursor, innerMore] = extractPaginationFromEnvelope(*inner, cursorParam);
    auto [outerCursor, outerMore] = extractPaginationFromEnvelope(object, cursorParam);
    return {std::move(*items), innerCursor.empty() ? outerCursor : innerCursor, innerMore || outerMore};
  }
  if (const std::string_view* embedded = member(object, "_embedded")) {
    if (auto inner = asObject(*embedded)) {
      // The items come from inside _embedded, but pagination is read from the outer object, where
      // its links sit.
      if (auto items = extractItemsFromEnvelope(*inner)) return withPagination(std::move(*items), object, cursorParam);
    }
  }
  // Last resort: the one object-holding member of the whole body.
  if (auto items = extractSingleObjectArraySibling(object))
    return withPagination(std::move(*items), object, cursorParam);
  return {};
}

std::pair<bool, bool> pageExplicitHasMore(std::string_view body) {
  auto object = json::decodeRawObject(body);
  if (!object) return {false, false};
  // A top-level flag that reads as a boolean wins. Wrappers are consulted only when the top level
  // has none.
  if (auto found = envelopeExplicitHasMore(*object); found.second) return found;
  for (std::string_view key : syncWrapperKeys) {
    const std::string_view* value = member(*object, key);
    auto inner = value ? asObject(*value) : std::nullopt;
    if (!inner) continue;
    if (auto found = envelopeExplicitHasMore(*inner); found.second) return found;
  }
  return {false, false};
}

bool isDryRunResponse(std::string_view body) {
  auto object = json::decodeRawObject(body);
  // Only a body with exactly one member, dry_run set to the literal true, counts.
  // {"dry_run":true,"x":1} does not.
  if (!object || object->size() != 1) return false;
  const std::string_view* flag = member(*object, "dry_run");
  return flag && json::trimJSONSpace(*flag) == "true";
}

bool isEmptyPageResponse(std::string_view body) {
  if (!json::valid(body)) return false;
  // An empty array is an empty page; a non-empty array never is, whatever its elements.
  if (json::rawIsArray(body)) return json::rawElements(body).empty();
  if (!json::rawIsObject(body)) return false;
  const json::rawObject object = json::rawMembers(body);
  if (isEmptyPageEnvelope(object)) return true;
  for (std::string_view key : syncWrapperKeys) {
    const std::string_view* value = member(object, key);
    if (!value) continue;
    // A null wrapper marks an empty page only when the envelope also reports failure, as in
    // {"success":false,"data":null}.
    if (isNullValue(*value)) {
      if (envelopeReportsFailure(object)) return true;
    } else if (auto inner = asObject(*value); inner && isEmptyPageEnvelope(*inner)) {
      return true;
    }
  }
  return false;
}

}  // namespace vl::commands::sync
