// The page shapes of the service: where the items are, the next cursor, whether
// more pages follow, and which answers are empty pages or the dry-run object.
#include <gtest/gtest.h>

#include "commands/sync/sync_pages.h"

namespace vl::commands::sync {
namespace {

struct PageCase {
  std::string body;
  std::string items;  // the items' raw texts joined by " | "
  std::string cursor;
  bool hasMore;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.body; }

class ExtractPageItems : public ::testing::TestWithParam<PageCase> {};

TEST_P(ExtractPageItems, FindsItemsCursorAndMore) {
  const PageCase& c = GetParam();
  pageItems page = extractPageItems(c.body, "page");
  std::string items;
  for (std::string_view item : page.items) items += (items.empty() ? "" : " | ") + std::string(item);
  EXPECT_EQ(items, c.items);
  EXPECT_EQ(page.nextCursor, c.cursor);
  EXPECT_EQ(page.hasMore, c.hasMore);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ExtractPageItems,
    ::testing::Values(
        // Bare arrays: every element, scalars included; no paging.
        PageCase{"[]", "", "", false}, PageCase{R"([{"id":1}, {"id":2}])", R"({"id":1} | {"id":2})", "", false},
        PageCase{"[1,2]", "1 | 2", "", false}, PageCase{"null", "", "", false},
        // Not JSON, or JSON that is no container.
        PageCase{"<html>", "", "", false}, PageCase{R"("text")", "", "", false}, PageCase{"", "", "", false},
        // Known item keys need an array of objects; empty and scalar lists are passed over.
        PageCase{R"({"data":[]})", "", "", false},
        PageCase{R"({"data":[1,2],"items":[{"id":"a"}]})", R"({"id":"a"})", "", false},
        PageCase{R"({"Results":[{"n":1.50}],"has_more":true})", R"({"n":1.50})", "", true},
        // Wrappers: the inner cursor wins, else the outer one; more from either.
        PageCase{R"({"data":{"items":[{"id":"x"}],"next_cursor":"c2"}})", R"({"id":"x"})", "c2", true},
        PageCase{R"({"result":{"rows":[{"id":"x"}]},"meta":{"endCursor":"e9"}})", R"({"id":"x"})", "e9", true},
        PageCase{R"({"data":{"list":[{"id":"x"}]},"hasMore":true})", R"({"id":"x"})", "", true},
        PageCase{R"({"_embedded":{"users":[{"id":"u"}]},"_links":{"next":{"href":"/u?cursor=k"}}})", R"({"id":"u"})",
                 "k", true},
        // One sibling holding objects besides errors and warnings; two give nothing.
        PageCase{R"({"rows":[{"id":1}],"errors":[{"e":1}]})", R"({"id":1})", "", false},
        PageCase{R"({"a":[{"id":1}],"b":[{"id":2}]})", "", "", false},
        // Cursors: links, cursor keys (numbers are no cursor), containers, next URLs.
        PageCase{R"({"results":[{"id":1}],"links":{"next":{"href":"https://h/x?page=3&q=1"}}})", R"({"id":1})", "3",
                 true},
        PageCase{R"({"items":[{"id":1}],"links":{"next":"https://h/x"},"_links":{"next":"/x?after=z"}})", R"({"id":1})",
                 "z", true},
        PageCase{R"({"items":[{"id":1}],"next_cursor":7,"cursor":"t"})", R"({"id":1})", "t", true},
        PageCase{R"({"items":[{"id":1}],"paging":{"next_page_token":"p"},"pagination":{"cursor":""}})", R"({"id":1})",
                 "p", true},
        PageCase{R"({"items":[{"id":1}],"next":"/items?after=xyz"})", R"({"id":1})", "xyz", true},
        PageCase{R"({"items":[{"id":1}],"next":"page2"})", R"({"id":1})", "", false},
        PageCase{R"({"items":[{"id":1}],"next":"/items?x=1","next_url":"/items?page=9"})", R"({"id":1})", "", false},
        PageCase{R"({"items":[{"id":1}],"next_url":"HTTP://h/items?page[cursor]=q%20r"})", R"({"id":1})", "q r", true},
        // Has-more: the first key that reads as a boolean decides; a cursor forces it.
        PageCase{R"({"items":[{"id":1}],"has_more":null,"hasMore":true})", R"({"id":1})", "", false},
        PageCase{R"({"items":[{"id":1}],"has_more":"yes","has_next":true})", R"({"id":1})", "", true},
        PageCase{R"({"items":[{"id":1}],"has_more":false,"next_cursor":"n"})", R"({"id":1})", "n", true}));

TEST(CursorFromNextURL, TriesTheCallersParameterThenTheUsualOnes) {
  struct Case {
    std::string url, param, cursor;
  } cases[] = {
      {"https://h/x?page=2&cursor=c", "page", "2"},
      {"https://h/x?page=&cursor=c", "page", "c"},
      {"https://h/x?offset=5&after=a", "offset", "5"},
      {"/x?page%5Bcursor%5D=pc&after=a", "", "pc"},
      {"/x?a=1#page=3", "page", ""},
      {"/x?page=%zz&after=ok", "page", "ok"},
      {"/x?page=1;2&after=ok", "page", "ok"},
      {"/x\n?page=2", "page", ""},
      {"/x", "page", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cursorFromNextURL(c.url, c.param), c.cursor) << c.url;
}

TEST(IsEmptyPageResponse, TellsEmptyPagesFromSingleObjects) {
  struct Case {
    std::string body;
    bool empty;
  } cases[] = {
      {"[]", true},
      {"[1]", false},
      {"null", false},
      {"", false},
      {"nonsense", false},
      {R"({"data":[]})", true},
      {R"({"data":[1],"items":[]})", true},
      {R"({"data":[{"id":1}]})", false},
      {R"({"data":null,"success":false})", true},
      {R"({"data":null,"success":true})", false},
      {R"({"result":null,"status":"FAILED"})", true},
      {R"({"widgets":null,"total":0})", true},
      {R"({"widgets":null,"total":0,"name":"x"})", false},
      {R"({"widgets":null,"total":"0"})", false},
      {R"({"data":null,"total":0,"page":1})", true},
      {R"({"tags":[],"page":1})", true},
      {R"({"tags":[],"more":[]})", false},
      {R"({"data":{"items":[],"page":2}})", true},
      {R"({"id":"w1","name":"W"})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isEmptyPageResponse(c.body), c.empty) << c.body;
}

TEST(PageMarkers, DryRunObjectAndExplicitHasMore) {
  EXPECT_TRUE(isDryRunResponse(R"({"dry_run": true})"));
  EXPECT_FALSE(isDryRunResponse(R"({"dry_run": true, "x": 1})"));
  EXPECT_FALSE(isDryRunResponse(R"({"dry_run": false})"));
  EXPECT_FALSE(isDryRunResponse("[]"));

  struct Case {
    std::string body;
    bool more, found;
  } cases[] = {
      {R"({"has_more":false})", false, true},        {R"({"hasNext":null})", false, true},
      {R"({"data":{"has_more":true}})", true, true}, {R"({"next_page":2,"Data":{"hasMore":false}})", false, true},
      {R"([{"has_more":true}])", false, false},      {R"({"items":[]})", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pageExplicitHasMore(c.body), std::make_pair(c.more, c.found)) << c.body;
  }
}

}  // namespace
}  // namespace vl::commands::sync
