/*
 * Fetches a GET endpoint either one page at a time or all pages. paginatedGet drops empty and
 * default parameters. Without All it makes one request and warns when the answer signals more
 * pages. With All, fetchAllPages loops: each page is compacted, kept in mergedItems, and read for
 * its items and the next cursor. That cursor is a token at NextCursorPath, else a has-more flag
 * with a computed page or offset, else a full offset page. Progress and warnings go to the given
 * stream as JSON event lines or English.
 */
#include "cli/pagination.h"

#include <algorithm>
#include <array>
#include <deque>
#include <ostream>

#include <fmt/core.h>

#include "cli/errors.h"
#include "cli/root.h"
#include "cliutil/text.h"
#include "json/json.h"
#include "text/number.h"
#include "text/quote.h"

namespace vl::cli {
namespace {

// ---- Request parameters ----

// The caller's parameters without empty values, and without "0" and "false" except
// under the cursor parameter (a page flag of 0 is still a page).
client::Params requestParams(const client::Params& params, const std::string& cursorParam) {
  client::Params copy;
  for (const auto& [key, value] : params) {
    if (value.empty()) continue;
    // A "0" or "false" under any other key is dropped, so a default flag value is not sent; with
    // cursor "page", {limit:"0", page:"0"} sends only page=0.
    if ((value == "0" || value == "false") && key != cursorParam) continue;
    copy.emplace(key, value);
  }
  return copy;
}

std::string paramOr(const client::Params& params, const std::string& key, std::string_view fallback) {
  auto it = params.find(key);
  // An empty value counts as missing, so the fallback applies.
  return it == params.end() || it->second.empty() ? std::string(fallback) : it->second;
}

// ---- Cursor rules ----

// A non-empty JSON text as it is, or a positive integer's digits; nothing else.
std::optional<std::string> paginationCursorToken(std::string_view raw) {
  // `raw` is the member's JSON text, so a string cursor arrives quoted and is returned without its
  // quotes.
  auto value = json::parse(raw);
  if (!value) return std::nullopt;
  if (value->isString()) {
    if (value->asString().empty()) return std::nullopt;
    return std::string(value->asString());
  }
  if (!value->isNumber()) return std::nullopt;
  // Digits only, kept as they stand: a cursor beyond 64 bits must not lose its value.
  std::string_view digits = value->text();
  // A sign, fraction or exponent fails this, e.g. -3, 1.5 or 1e3; so does "0".
  bool integer = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!integer || digits == "0") return std::nullopt;
  return std::string(digits);
}

std::optional<int64_t> positiveLimit(const client::Params& params, const std::string& limitParam) {
  // A missing or empty limit parses "" and so yields no limit.
  auto limit = cliutil::parseInt64(paramOr(params, limitParam, ""));
  if (!limit || *limit <= 0) return std::nullopt;
  return limit;
}

std::optional<std::string> nextClientSidePaginationCursor(const client::Params& params, const paginationSpec& spec) {
  if (spec.CursorParam.empty()) return std::nullopt;
  int64_t next = 0;
  // Page paging: the current page plus one, taken as page 1 when none was sent; page=4 gives "5".
  // Overflow at the int64 maximum gives no cursor.
  if (spec.Kind == "page") {
    auto current = cliutil::parseInt64(paramOr(params, spec.CursorParam, "1"));
    if (!current || __builtin_add_overflow(*current, 1, &next)) return std::nullopt;
  } else if (spec.Kind == "offset") {
    // Offset paging: offset plus limit, offset 0 when none was sent; offset=40, limit=20 gives
    // "60". Without a positive limit there is no next offset.
    auto current = cliutil::parseInt64(paramOr(params, spec.CursorParam, "0"));
    auto limit = positiveLimit(params, spec.LimitParam);
    if (!current || !limit || __builtin_add_overflow(*current, *limit, &next)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return std::to_string(next);
}

// Offset paging continues after a full page.
std::optional<std::string> nextFullPageOffsetCursor(const client::Params& params, const paginationSpec& spec,
                                                    size_t itemCount) {
  // A short page is taken as the last: with limit 20, 20 items continue and 19 stop.
  if (spec.Kind != "offset" || itemCount == 0) return std::nullopt;
  auto limit = positiveLimit(params, spec.LimitParam);
  if (!limit || itemCount < static_cast<uint64_t>(*limit)) return std::nullopt;
  return nextClientSidePaginationCursor(params, spec);
}

// ---- Items of an object page ----

std::optional<std::vector<std::string_view>> arrayValue(std::string_view raw) {
  // A null member counts as an empty list, so "data": null stops the key search with no items.
  if (json::rawIsNull(raw)) return std::vector<std::string_view>{};
  if (!json::rawIsArray(raw)) return std::nullopt;
  return json::rawElements(raw);
}

std::vector<std::string_view> extractPaginatedItems(const json::rawObject& page) {
  static constexpr std::array<std::string_view, 6> kItemKeys = {"data",     "items",   "results",
                                                                "messages", "members", "values"};
  // The named keys are tried in order, and the first holding an array or null wins, even when
  // empty.
  for (std::string_view key : kItemKeys) {
    auto it = page.find(std::string(key));
    if (it == page.end()) continue;
    if (auto items = arrayValue(it->second)) return *items;
  }
  // Otherwise the page's only array member is used. With none, or with several, the page yields no
  // items.
  std::optional<std::vector<std::string_view>> only;
  int arrays = 0;
  for (const auto& [name, value] : page) {
    if (auto items = arrayValue(value)) {
      ++arrays;
      only = std::move(items);
    }
  }
  return arrays == 1 ? *only : std::vector<std::string_view>{};
}

// ---- Progress and warning lines ----

// Where the lines go, and whether as JSON event lines or as English.
struct eventSink {
  std::ostream& out;
  bool humanFriendly;
};

void emitLine(const eventSink& events, std::string_view jsonLine, std::string_view textLine) {
  events.out << (events.humanFriendly ? textLine : jsonLine);
  // Flushed so each progress line appears while later pages are still being fetched.
  events.out.flush();
}

void emitPageFetch(const eventSink& events, int page) {
  emitLine(events, fmt::format("{{\"event\":\"page_fetch\",\"page\":{}}}\n", page),
           fmt::format("fetching page {}...\n", page));
}

void emitComplete(const eventSink& events, size_t total, int pages) {
  emitLine(events, fmt::format("{{\"event\":\"complete\",\"total\":{},\"pages\":{}}}\n", total, pages),
           fmt::format("fetched {} items across {} pages\n", total, pages));
}

void emitMissingPaginationSignalWarning(const eventSink& events) {
  emitLine(events,
           "{\"event\":\"truncated\",\"reason\":\"pagination_signal_missing\",\"message\":\"--all requested but this "
           "endpoint does not declare a next cursor or has-more field; returning page 1 only\"}\n",
           "warning: --all requested, but this endpoint does not declare a next cursor or has-more field; returning "
           "page 1 only.\n");
}

void emitPaginatedGetMaxPagesWarning(const eventSink& events, int maxPages) {
  emitLine(events,
           fmt::format("{{\"event\":\"truncated\",\"reason\":\"max_pages_cap_hit\",\"message\":\"--all reached the "
                       "{}-page safety limit; returning fetched pages only\"}}\n",
                       maxPages),
           fmt::format("warning: --all reached the {}-page safety limit; returning fetched pages only.\n", maxPages));
}

void emitMissingPaginationCursorWarning(const eventSink& events, const std::string& nextCursorPath) {
  constexpr std::string_view kText =
      "warning: --all requested, but the response indicated more pages without a usable next cursor; returning fetched "
      "pages only.\n";
  // With no declared cursor path, the event leaves out next_cursor_path.
  if (nextCursorPath.empty()) {
    emitLine(events,
             "{\"event\":\"truncated\",\"reason\":\"pagination_cursor_missing\",\"message\":\"--all requested but the "
             "response indicated more pages without a usable next cursor; returning fetched pages only\"}\n",
             kText);
    return;
  }
  emitLine(events,
           fmt::format("{{\"event\":\"truncated\",\"reason\":\"pagination_cursor_missing\",\"next_cursor_path\":{},"
                       "\"message\":\"--all requested but the response indicated more pages without a usable next "
                       "cursor; returning fetched pages only\"}}\n",
                       text::quote(nextCursorPath)),
           kText);
}

bool hasCursorAt(const json::rawObject& page, const std::string& path) {
  if (path.empty()) return false;
  auto raw = rawAtPath(page, path);
  return raw && paginationCursorToken(*raw);
}

// The has-more flag when one is declared and the answer holds a JSON boolean there.
std::optional<bool> hasMoreAt(const json::rawObject& page, const std::string& path) {
  if (path.empty()) return std::nullopt;
  auto raw = rawAtPath(page, path);
  if (!raw) return std::nullopt;
  // Only the literal JSON booleans count; "true" as a string or 1 gives nullopt.
  std::string_view flag = json::trimJSONSpace(*raw);
  if (flag == "true") return true;
  if (flag == "false") return false;
  return std::nullopt;
}

// After a single page: tells the user when the answer says more pages exist.
void emitTruncationWarning(const eventSink& events, std::string_view body, const paginationSpec& spec) {
  // Neither signal is declared, so nothing can show that the answer is partial.
  if (spec.NextCursorPath.empty() && spec.HasMorePath.empty()) return;
  auto page = json::decodeRawObject(body);
  if (!page) return;
  bool cursor = hasCursorAt(*page, spec.NextCursorPath);
  bool more = hasMoreAt(*page, spec.HasMorePath).value_or(false);
  // A usable cursor, or a has-more flag under page or offset paging (where a next cursor can be
  // computed), means --all would fetch the rest, so the hint is given.
  if (cursor || (more && (spec.Kind == "page" || spec.Kind == "offset"))) {
    emitLine(events, "{\"event\":\"truncated\",\"hint\":\"pass --all to fetch every page\"}\n",
             "warning: results truncated; more pages available. Re-run with --all to fetch every page.\n");
  } else if (more) {
    emitLine(events, "{\"event\":\"truncated\"}\n", "warning: results truncated; more pages available.\n");
  }
}

// ---- The page loop ----

// Items of all pages as views of the compacted pages that hold them, joined once
// at the end into a result of exactly its size: the peak stays near twice the result.
class mergedItems {
 public:
  // A deque never moves its strings, so views of earlier pages stay valid.
  std::string_view keep(std::string page) { return pages_.emplace_back(std::move(page)); }
  // The views point into strings held by `keep`, which must be called for the page first.
  void add(std::string_view compactItem) {
    items_.push_back(compactItem);
    bytes_ += compactItem.size();
  }
  size_t count() const { return items_.size(); }
  std::string array() const {
    std::string out;
    // Item bytes, one comma per item and two brackets: items 1 and 22 reserve 3+2+2 = 7, one more
    // than written.
    out.reserve(bytes_ + items_.size() + 2);
    out += '[';
    for (size_t i = 0; i < items_.size(); ++i) {
      if (i > 0) out += ',';
      out += items_[i];
    }
    out += ']';
    return out;
  }

 private:
  std::deque<std::string> pages_;
  std::vector<std::string_view> items_;
  size_t bytes_ = 0;
};

// What one page adds and where the next one starts; nullopt ends the loop.
std::optional<std::string> readPage(std::string_view compactBody, const paginationSpec& spec,
                                    const client::Params& params, mergedItems& items, const eventSink& events) {
  // A top-level array or null carries no cursor, so only a full offset page continues.
  if (json::rawIsNull(compactBody) || json::rawIsArray(compactBody)) {
    std::vector<std::string_view> elements = json::rawElements(compactBody);
    for (std::string_view e : elements) items.add(e);
    return nextFullPageOffsetCursor(params, spec, elements.size());
  }
  // Any other scalar ends the loop after adding nothing.
  if (!json::rawIsObject(compactBody)) return std::nullopt;
  json::rawObject page = json::rawMembers(compactBody);
  std::vector<std::string_view> pageItems = extractPaginatedItems(page);
  for (std::string_view e : pageItems) items.add(e);
  // A cursor token at the declared path wins over any has-more flag.
  if (!spec.NextCursorPath.empty()) {
    if (auto raw = rawAtPath(page, spec.NextCursorPath)) {
      if (auto token = paginationCursorToken(*raw)) return token;
    }
  }
  if (auto more = hasMoreAt(page, spec.HasMorePath)) {
    // An explicit false ends paging even if other signals would continue it.
    if (!*more) return std::nullopt;
    auto next = nextClientSidePaginationCursor(params, spec);
    // More pages are flagged but no cursor can be computed (another kind, or no positive limit),
    // so the loop stops with a warning.
    if (!next) emitMissingPaginationCursorWarning(events, spec.NextCursorPath);
    return next;
  }
  // With no usable signal, only a full offset page continues.
  return nextFullPageOffsetCursor(params, spec, pageItems.size());
}

Result<std::string> fetchAllPages(const vl::Context& ctx, const headerGetter& getter, const paginationSpec& spec,
                                  client::Params params, const eventSink& events) {
  mergedItems items;
  int pages = 0;
  for (int page = 1;; ++page) {
    emitPageFetch(events, page);
    Result<std::string> body = getter(ctx, spec.Path, params, spec.Headers);
    // A failed request returns its error, and the items already fetched are dropped.
    if (!body) return body.error();
    // Counted before compacting, so a page that is not valid JSON still counts in the totals.
    pages = page;
    // Compacting validates the page and gives its items in their merged form.
    Result<std::string> compact = json::compactRaw(*body);
    // An invalid page ends the loop, and the items of earlier pages are still returned.
    if (!compact) break;
    *body = std::string();
    // The page is kept first so that the items readPage adds are views into the deque-held string.
    std::optional<std::string> next = readPage(items.keep(std::move(*compact)), spec, params, items, events);
    if (!next) break;
    // The cap is checked after the page's items are added, so the last allowed page still
    // contributes.
    if (page >= kPaginatedGetMaxPages) {
      emitPaginatedGetMaxPagesWarning(events, kPaginatedGetMaxPages);
      break;
    }
    // The next request sends the new cursor in place of the previous one.
    params[spec.CursorParam] = std::move(*next);
  }
  // The warning fires only when a single page was fetched and the endpoint declares no signal.
  if (pages == 1 && spec.NextCursorPath.empty() && spec.HasMorePath.empty()) {
    emitMissingPaginationSignalWarning(events);
  }
  emitComplete(events, items.count(), pages);
  return items.array();
}

bool keepsInPathSegment(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // Letters, digits and these marks are kept and everything else is percent-encoded, '/' included,
  // so a value cannot add path segments; "a/b c" becomes "a%2Fb%20c".
  return std::string_view("-_.~$&+:=@").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string escapePathSegment(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    if (keepsInPathSegment(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble then low nibble, in uppercase hex; a space (0x20) becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace

headerGetter headerGetterOf(client::Client& c) {
  // The client is captured by reference, so the getter must not outlive `c`.
  return [&c](const vl::Context& ctx, std::string_view path, const client::Params& params,
              const client::Headers& headers) { return c.GetWithHeaders(ctx, path, &params, headers); };
}

Result<std::string> replacePathParam(std::string_view path, std::string_view name, std::string_view value) {
  // Dots are not escaped, so these values would name the current or parent segment.
  if (value == "." || value == "..") {
    return usageErr(
        Error::make(fmt::format("invalid {} {}: a path argument cannot be \".\" or \"..\"", name, text::quote(value))));
  }
  // Every "{name}" is replaced: path "/users/{id}/posts" with id "a b" becomes
  // "/users/a%20b/posts".
  const std::string placeholder = fmt::format("{{{}}}", name);
  const std::string escaped = escapePathSegment(value);
  std::string out;
  size_t from = 0;
  // Searching resumes in `path` after the placeholder, so the inserted text is never searched.
  for (size_t at; (at = path.find(placeholder, from)) != std::string_view::npos; from = at + placeholder.size()) {
    out.append(path.substr(from, at - from)).append(escaped);
  }
  out.append(path.substr(from));
  return out;
}

std::string formatCLIParamValue(std::string_view value) { return std::string(value); }
std::string formatCLIParamValue(const char* value) { return std::string(value); }
std::string formatCLIParamValue(bool value) { return value ? "true" : "false"; }

// A double is written as a plain decimal rather than the general form.
std::string formatCLIParamValue(double value) { return text::formatPlainDecimal(value); }

Result<std::string> paginatedGet(const vl::Context& ctx, const headerGetter& getter, const paginationSpec& spec,
                                 const client::Params& params, std::ostream& out, bool humanFriendly) {
  const eventSink events{out, humanFriendly};
  client::Params sent = requestParams(params, spec.CursorParam);
  if (spec.All) return fetchAllPages(ctx, getter, spec, std::move(sent), events);
  // Single page: parameters are sent as filtered, with no cursor changes.
  Result<std::string> body = getter(ctx, spec.Path, sent, spec.Headers);
  if (!body) return body;
  emitTruncationWarning(events, *body, spec);
  return body;
}

std::optional<std::string_view> rawAtPath(const json::rawObject& object, std::string_view path) {
  // The whole path is tried first as one literal key, so a member named "meta.next" is found
  // before the path is split at its dots.
  if (auto whole = object.find(std::string(path)); whole != object.end()) return whole->second;
  const json::rawObject* current = &object;
  json::rawObject inner;
  for (size_t from = 0;;) {
    size_t dot = path.find('.', from);
    std::string segment(path.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from));
    auto it = current->find(segment);
    if (it == current->end()) return std::nullopt;
    if (dot == std::string_view::npos) return it->second;
    // Every segment before the last must name an object; otherwise the path misses.
    if (!json::rawIsObject(it->second)) return std::nullopt;
    // The values are views of the document, so replacing `inner` keeps them valid.
    inner = json::rawMembers(it->second);
    current = &inner;
    from = dot + 1;
  }
}

}  // namespace vl::cli
