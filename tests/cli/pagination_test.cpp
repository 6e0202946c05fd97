/*
 * Exercises paginatedGet, which fetches list pages through a header getter, merges their items
 * into one compact JSON array, and writes page, truncation and completion events either as JSON
 * lines or as English text. It also covers the helpers rawAtPath, replacePathParam and
 * formatCLIParamValue. ScriptedGetter stands in for the HTTP layer: it replays scripted answers
 * and records the parameters of each request. PaginationTest sends every call through that getter,
 * along with a shared events stream and a humanFriendly switch. Tests reset script and events
 * between cases, because recorded calls and written events otherwise pile up.
 */
#include "cli/pagination.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "cli/errors.h"
#include "cli/root.h"

namespace vl::cli {
namespace {

// A getter that answers from a script (the last answer repeats) and logs each call's parameters.
struct ScriptedGetter {
  // Answers are picked by call count, so this must hold at least one entry before the getter is
  // first called; calls beyond the script keep receiving the last answer.
  std::vector<Result<std::string>> answers;
  std::vector<client::Params> calls;

  headerGetter getter() {
    // The captured this stays valid when a test writes script = {}, since that assigns into the
    // same fixture member rather than replacing it.
    return [this](const vl::Context&, std::string_view, const client::Params& params,
                  const client::Headers&) -> Result<std::string> {
      calls.push_back(params);
      // The call is recorded first, so calls.size() is the 1-based request number; with two
      // answers, requests 1, 2 and 3 use indexes 0, 1 and min(3,2)-1 = 1.
      return answers[std::min(calls.size(), answers.size()) - 1];
    };
  }
};

// No NextCursorPath or HasMorePath is declared, so with All set there is no signal to continue,
// and paging stops after page 1 with pagination_signal_missing.
paginationSpec generatedListSpec(bool all) {
  return paginationSpec{
      .Path = "/v2/agent/a1/intentions", .All = all, .CursorParam = "page", .Kind = "page", .LimitParam = "pageSize"};
}

class PaginationTest : public ::testing::Test {
 protected:
  Result<std::string> get(const paginationSpec& spec, const client::Params& params = {}) {
    return paginatedGet(vl::Context(), script.getter(), spec, params, events, humanFriendly);
  }

  bool humanFriendly = false;
  ScriptedGetter script;
  std::ostringstream events;
};

// With All set the body is the items array rather than the page, and the complete event's total of
// 2 counts the items fetched.
TEST_F(PaginationTest, GeneratedListWithAllFetchesOnePageAndSaysSo) {
  script.answers = {std::string(R"({"data":[{"id":1},{"id":2}],"total":2,"page":1})")};
  auto body = get(generatedListSpec(true), {{"page", ""}, {"pageSize", "0"}});
  ASSERT_TRUE(body.ok()) << body.error().message();
  EXPECT_EQ(*body, R"([{"id":1},{"id":2}])");
  EXPECT_EQ(script.calls.size(), 1u);
  EXPECT_EQ(events.str(),
            "{\"event\":\"page_fetch\",\"page\":1}\n"
            "{\"event\":\"truncated\",\"reason\":\"pagination_signal_missing\",\"message\":\"--all requested but "
            "this endpoint does not declare a next cursor or has-more field; returning page 1 only\"}\n"
            "{\"event\":\"complete\",\"total\":2,\"pages\":1}\n");
}

// Without All the page text comes back unchanged, whitespace included, and nothing is written to
// the events stream.
TEST_F(PaginationTest, SinglePageIsReturnedAsReceivedWithoutLines) {
  const std::string page = "{ \"data\": [ {\"id\": 1} ], \"total\": 1 }";
  script.answers = {page};
  auto body = get(generatedListSpec(false));
  ASSERT_TRUE(body.ok());
  EXPECT_EQ(*body, page);
  EXPECT_EQ(events.str(), "");
}

TEST_F(PaginationTest, HumanFriendlyLinesAreEnglish) {
  humanFriendly = true;
  script.answers = {std::string("[1,2,3]")};
  ASSERT_TRUE(get(generatedListSpec(true)).ok());
  EXPECT_EQ(events.str(),
            "fetching page 1...\n"
            "warning: --all requested, but this endpoint does not declare a next cursor or has-more field; "
            "returning page 1 only.\n"
            "fetched 3 items across 1 pages\n");
}

// The cursor parameter page keeps its value 0, while the zero limit, the empty string and false
// are left out; the caller's map still holds all five entries.
TEST_F(PaginationTest, ParametersLeaveOutEmptyZeroAndFalseExceptTheCursor) {
  script.answers = {std::string("[]")};
  const client::Params params = {{"page", "0"}, {"pageSize", "0"}, {"q", ""}, {"active", "false"}, {"x", "y"}};
  ASSERT_TRUE(get(generatedListSpec(false), params).ok());
  EXPECT_EQ(script.calls.at(0), (client::Params{{"page", "0"}, {"x", "y"}}));
  EXPECT_EQ(params.size(), 5u);

  script.calls.clear();
  // An empty cursor value is dropped like other empty values, which leaves the request with no
  // parameters.
  ASSERT_TRUE(get(generatedListSpec(false), {{"page", ""}, {"pageSize", "0"}}).ok());
  EXPECT_TRUE(script.calls.at(0).empty());
}

// Builds a JSON array of n objects numbered from 0; arrayOf(2) is [{"n":0},{"n":1}].
std::string arrayOf(int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i ? "," : "") + std::string("{\"n\":") + std::to_string(i) + "}";
  return out + "]";
}

// A page as long as the limit counts as full: 50 items with limit 50 lead to a second request at
// offset 50, whose 49 items are short and end the loop, giving total 99 over 2 pages with no
// has-more or cursor path.
TEST_F(PaginationTest, OffsetPagingContinuesAfterFullPagesOnly) {
  paginationSpec spec{.Path = "/x", .All = true, .CursorParam = "offset", .Kind = "offset", .LimitParam = "limit"};
  script.answers = {arrayOf(50), std::string(R"({"items":)" + arrayOf(49) + "}")};
  auto body = get(spec, {{"limit", "50"}});
  ASSERT_TRUE(body.ok());
  ASSERT_EQ(script.calls.size(), 2u);
  EXPECT_EQ(script.calls[1].at("offset"), "50");
  EXPECT_NE(events.str().find("\"total\":99,\"pages\":2"), std::string::npos);
  EXPECT_EQ(events.str().find("pagination_signal_missing"), std::string::npos);

  // With limit 0 the limit parameter is dropped, there is no page size to compare with, and one
  // request is made even though 50 items came back.
  script = {};
  script.answers = {arrayOf(50)};
  ASSERT_TRUE(get(spec, {{"limit", "0"}}).ok());
  EXPECT_EQ(script.calls.size(), 1u);
}

// The first request carries no page parameter; has_more true then asks for page 2, has_more false
// on that page stops, and the items of both pages are merged in order.
TEST_F(PaginationTest, HasMoreAdvancesThePageFromOne) {
  paginationSpec spec = generatedListSpec(true);
  spec.HasMorePath = "meta.has_more";
  script.answers = {std::string(R"({"data":[{"id":1}],"meta":{"has_more":true}})"),
                    std::string(R"({"data":[{"id":2}],"meta":{"has_more":false}})")};
  auto body = get(spec);
  ASSERT_TRUE(body.ok());
  ASSERT_EQ(script.calls.size(), 2u);
  EXPECT_EQ(script.calls[0].count("page"), 0u);
  EXPECT_EQ(script.calls[1].at("page"), "2");
  EXPECT_EQ(*body, R"([{"id":1},{"id":2}])");
}

// Of these tokens, a non-empty string and positive integers continue, and a string is sent without
// its quotes; 0, the empty string, a fraction, a negative number and a boolean end after one
// request. The 30-digit integer is forwarded as its own text.
TEST_F(PaginationTest, NextCursorTokens) {
  struct Case {
    std::string cursor;
    bool continues;
    std::string sent;
  };
  const Case cases[] = {
      {"0", false, ""},    {"\"\"", false, ""},
      {"1.5", false, ""},  {"-3", false, ""},
      {"true", false, ""}, {"\"abc\"", true, "abc"},
      {"7", true, "7"},    {"123456789012345678901234567890", true, "123456789012345678901234567890"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    script = {};
    paginationSpec spec{.Path = "/x", .All = true, .CursorParam = "cursor", .Kind = "cursor", .LimitParam = "n"};
    spec.NextCursorPath = "next";
    // The second answer has no next field, so a continuing case stops at exactly two requests.
    script.answers = {std::string(R"({"data":[1],"next":)" + c.cursor + "}"), std::string(R"({"data":[2]})")};
    ASSERT_TRUE(get(spec).ok());
    ASSERT_EQ(script.calls.size(), c.continues ? 2u : 1u);
    if (c.continues) {
      EXPECT_EQ(script.calls[1].at("cursor"), c.sent);
    }
  }
}

// The has-more value must be a JSON boolean, so the string "true" does not continue.
TEST_F(PaginationTest, HasMoreAsTextDoesNotCount) {
  paginationSpec spec = generatedListSpec(true);
  spec.HasMorePath = "has_more";
  script.answers = {std::string(R"({"data":[{"id":1}],"has_more":"true"})")};
  ASSERT_TRUE(get(spec).ok());
  EXPECT_EQ(script.calls.size(), 1u);
}

// has-more true together with an empty next cursor stops with pagination_cursor_missing, and the
// event names next_cursor_path when one is set.
TEST_F(PaginationTest, MoreWithoutUsableCursorWarns) {
  paginationSpec spec{.Path = "/x", .All = true, .CursorParam = "after", .Kind = "cursor", .LimitParam = "n"};
  spec.NextCursorPath = "next";
  spec.HasMorePath = "more";
  script.answers = {std::string(R"({"data":[1],"next":"","more":true})")};
  ASSERT_TRUE(get(spec).ok());
  EXPECT_NE(events.str().find("{\"event\":\"truncated\",\"reason\":\"pagination_cursor_missing\",\"next_cursor_path\":"
                              "\"next\",\"message\":\"--all requested but the response indicated more pages without "
                              "a usable next cursor; returning fetched pages only\"}\n"),
            std::string::npos)
      << events.str();

  // Only events is cleared here; the script repeats its single answer, and with NextCursorPath
  // cleared the event leaves out next_cursor_path.
  events.str("");
  spec.NextCursorPath.clear();
  ASSERT_TRUE(get(spec).ok());
  EXPECT_NE(events.str().find("{\"event\":\"truncated\",\"reason\":\"pagination_cursor_missing\",\"message\":"),
            std::string::npos);
}

// Shows how items are found in an object page: a data key decides even when it is null, and items
// wins over results. A single array field under any other name is used. Two such fields, none at
// all, or a null page give [].
TEST_F(PaginationTest, ItemsOfObjectPages) {
  struct Case {
    std::string page;
    std::string items;
  };
  const Case cases[] = {
      {R"({"data":null,"items":[{"id":1}]})", "[]"},
      {R"({"results":[{"id":1}],"items":[{"id":2}]})", R"([{"id":2}])"},
      {R"({"agents":[{"id":3}],"total":1})", R"([{"id":3}])"},
      {R"({"agents":[{"id":3}],"teams":[{"id":4}]})", "[]"},
      {R"({"total":0})", "[]"},
      {"null", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    script = {};
    script.answers = {c.page};
    auto body = get(generatedListSpec(true));
    ASSERT_TRUE(body.ok());
    EXPECT_EQ(*body, c.items);
  }
}

TEST_F(PaginationTest, MergedItemsKeepNumberTextsAndEscapesCompacted) {
  script.answers = {
      std::string("[ {\"id\": 123456789012345678901234567890, \"t\": \"caf\\u00e9 <b>\", \"x\": 1.50} ]")};
  auto body = get(generatedListSpec(true));
  ASSERT_TRUE(body.ok());
  EXPECT_EQ(*body, R"([{"id":123456789012345678901234567890,"t":"caf\u00e9 \u003cb\u003e","x":1.50}])");
}

// The repeating answer always offers a cursor, so only the 100-page cap ends the loop, with
// max_pages_cap_hit followed by complete at total 100 and pages 100.
TEST_F(PaginationTest, StopsAtOneHundredPages) {
  paginationSpec spec{.Path = "/x", .All = true, .CursorParam = "cursor", .Kind = "cursor", .LimitParam = "n"};
  spec.NextCursorPath = "next_cursor";
  script.answers = {std::string(R"({"data":[{"id":1}],"next_cursor":"more"})")};
  auto body = get(spec);
  ASSERT_TRUE(body.ok());
  EXPECT_EQ(script.calls.size(), 100u);
  EXPECT_NE(events.str().find("{\"event\":\"truncated\",\"reason\":\"max_pages_cap_hit\",\"message\":\"--all reached "
                              "the 100-page safety limit; returning fetched pages only\"}\n"
                              "{\"event\":\"complete\",\"total\":100,\"pages\":100}\n"),
            std::string::npos);
}

// The second request fails, and the call returns that same error instead of the items gathered so
// far; the page 2 fetch event is still written, but no complete event follows.
TEST_F(PaginationTest, FailedPageEndsTheCallWithItsError) {
  paginationSpec spec = generatedListSpec(true);
  spec.HasMorePath = "more";
  Error failure = Error::make("GET /x returned HTTP 500: boom");
  script.answers = {std::string(R"({"data":[{"id":1}],"more":true})"), failure};
  auto body = get(spec);
  ASSERT_FALSE(body.ok());
  EXPECT_TRUE(body.error().is(failure));
  EXPECT_EQ(events.str().find("complete"), std::string::npos);
  EXPECT_NE(events.str().find("\"page\":2"), std::string::npos);
}

// A second page that is a JSON string or not JSON at all ends the loop without error and returns
// the first page's items.
TEST_F(PaginationTest, PageThatIsNeitherArrayNorObjectEndsTheLoop) {
  paginationSpec spec = generatedListSpec(true);
  spec.HasMorePath = "more";
  for (std::string last : {"\"text\"", "not json"}) {
    script = {};
    script.answers = {std::string(R"({"data":[{"id":1}],"more":true})"), last};
    auto body = get(spec);
    ASSERT_TRUE(body.ok());
    EXPECT_EQ(*body, R"([{"id":1}])");
    EXPECT_EQ(script.calls.size(), 2u);
  }
}

// Without All a single page is fetched. A hint is added when a next cursor is present, or when
// more is true for page and offset kinds. A cursor kind with only a has-more path gets a bare
// truncated event. more false, or an array page, writes nothing.
TEST_F(PaginationTest, TruncationWarningAfterASinglePage) {
  struct Case {
    std::string kind, nextPath, morePath, page, line;
  };
  const std::string hint = "{\"event\":\"truncated\",\"hint\":\"pass --all to fetch every page\"}\n";
  const Case cases[] = {
      {"cursor", "next", "", R"({"next":"abc"})", hint},
      {"page", "", "more", R"({"more":true})", hint},
      {"offset", "", "more", R"({"more":true})", hint},
      {"cursor", "", "more", R"({"more":true})", "{\"event\":\"truncated\"}\n"},
      {"page", "next", "more", R"({"next":"","more":false})", ""},
      {"page", "next", "", R"([1,2])", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    events.str("");
    script = {};
    script.answers = {c.page};
    paginationSpec spec{.Path = "/x", .CursorParam = "p", .Kind = c.kind, .LimitParam = "n"};
    spec.NextCursorPath = c.nextPath;
    spec.HasMorePath = c.morePath;
    ASSERT_TRUE(get(spec).ok());
    EXPECT_EQ(events.str(), c.line);
  }
}

// A key matching the whole path is tried first, so a.b finds the literal key holding 3. Otherwise
// the path is walked one dotted part at a time through objects. Results are raw compact JSON text,
// and walking into a string or a missing key yields nothing.
TEST(RawAtPathTest, WholeNameThenDottedWalk) {
  auto object = json::decodeRawObject(R"({"a":{"c":1},"b":2,"a.b":3,"n":{"m":{"k":"v"}},"s":"x"})");
  ASSERT_TRUE(object);
  EXPECT_EQ(rawAtPath(*object, "a.b"), "3");
  EXPECT_EQ(rawAtPath(*object, "n.m.k"), "\"v\"");
  EXPECT_EQ(rawAtPath(*object, "n.m"), R"({"k":"v"})");
  EXPECT_FALSE(rawAtPath(*object, "a.c.d"));
  EXPECT_FALSE(rawAtPath(*object, "s.x"));
  EXPECT_FALSE(rawAtPath(*object, "missing"));

  // Without the literal key, a.b walks into a, which has no b, and yields nothing.
  auto noLiteral = json::decodeRawObject(R"({"a":{"c":1},"b":2})");
  EXPECT_FALSE(rawAtPath(*noLiteral, "a.b"));
}

// Both {agentId} placeholders get the value escaped as one segment: /, space, ?, #, % and the
// bytes of a non-ASCII character become uppercase percent escapes, while letters, digits and
// -_.~$&+:=@ stay. Other placeholders are untouched.
TEST(ReplacePathParamTest, EscapesOneSegment) {
  struct Case {
    std::string value, path;
  };
  const Case cases[] = {
      {"abc-1", "/v2/agent/abc-1/settings/abc-1"},
      {"a/b", "/v2/agent/a%2Fb/settings/a%2Fb"},
      {"a b?c#d%", "/v2/agent/a%20b%3Fc%23d%25/settings/a%20b%3Fc%23d%25"},
      {"A_z.~$&+:=@", "/v2/agent/A_z.~$&+:=@/settings/A_z.~$&+:=@"},
      {"\xc3\xa9", "/v2/agent/%C3%A9/settings/%C3%A9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replacePathParam("/v2/agent/{agentId}/settings/{agentId}", "agentId", c.value).value(), c.path);
  }
  EXPECT_EQ(replacePathParam("/v2/{a}/{b}", "a", "x").value(), "/v2/x/{b}");
}

// The values . and .. are refused with the usage exit code and the parameter's name, while ...,
// .a, a.., abc and the empty string are accepted.
TEST(ReplacePathParamTest, RefusesDotSegmentsAsUsageErrors) {
  for (std::string bad : {".", ".."}) {
    Result<std::string> path = replacePathParam("/v2/agent/{agentId}", "agentId", bad);
    ASSERT_FALSE(path);
    EXPECT_EQ(exitCodeOf(path.error()), exitUsage);
    EXPECT_EQ(path.error().message(),
              fmt::format(R"(invalid agentId "{}": a path argument cannot be "." or "..")", bad));
  }
  for (std::string ok : {"...", ".a", "a..", "abc", ""}) EXPECT_TRUE(replacePathParam("/{x}", "x", ok)) << ok;
}

// Doubles are written in plain decimal with no exponent, and 3.0 drops its fraction to 3;
// integers, booleans and strings are written as their text.
TEST(FormatCLIParamValueTest, QueryTexts) {
  EXPECT_EQ(formatCLIParamValue(1e21), "1000000000000000000000");
  EXPECT_EQ(formatCLIParamValue(0.1), "0.1");
  EXPECT_EQ(formatCLIParamValue(-2.25), "-2.25");
  EXPECT_EQ(formatCLIParamValue(3.0), "3");
  EXPECT_EQ(formatCLIParamValue(1e-7), "0.0000001");
  EXPECT_EQ(formatCLIParamValue(int64_t{-42}), "-42");
  EXPECT_EQ(formatCLIParamValue(7), "7");
  EXPECT_EQ(formatCLIParamValue(true), "true");
  EXPECT_EQ(formatCLIParamValue(false), "false");
  EXPECT_EQ(formatCLIParamValue("x y"), "x y");
  EXPECT_EQ(formatCLIParamValue(std::string("z")), "z");
}

}  // namespace
}  // namespace vl::cli
