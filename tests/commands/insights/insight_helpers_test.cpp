// The readers of loosely typed answers, the time and amount readers, flattening,
// rounding, the dry-run notice and the workspace lookup.
#include "commands/insights/insight_helpers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <sstream>

#include "cli/errors.h"
#include "cli/output.h"
#include "support/fake_env.h"
#include "support/fake_server.h"

namespace vl::commands::insights {
namespace {

// Dereferences the parse result unchecked, so it is given only valid JSON.
json::Value parsed(std::string_view text) { return *json::parse(text); }

// The items as compact JSON, one text per item.
std::vector<std::string> written(const std::vector<json::Value>& items) {
  // Writes each item as compact JSON so the cases can compare lists as strings.
  std::vector<std::string> out;
  for (const json::Value& item : items) out.push_back(json::write(item));
  return out;
}

// A top-level array counts only when every element is an object or null, with null turning into an
// empty object. An object is searched member by member: data comes before results and items, and a
// null list ends the search. A non-list, or a list holding a non-object, is passed over, and list
// is not one of the names searched.
TEST(DecodeItems, FindsTheListInItsUsualPlaces) {
  struct Case {
    std::string_view body;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"", {}},
      {"null", {}},
      {"not json", {}},
      {"[]", {}},
      {R"([{"x":1},null,{"y":2}])", {R"({"x":1})", "{}", R"({"y":2})"}},
      {R"([{"data":[{"a":1}]}])", {R"({"data":[{"a":1}]})"}},
      {"[1,2]", {}},
      {R"([{"a":1},2])", {}},
      {R"({"items":[{"a":1}]})", {R"({"a":1})"}},
      {R"({"results":[{"a":1}],"data":[{"b":2}]})", {R"({"b":2})"}},
      // A null list ends the search; any other non-list is passed over.
      {R"({"data":null,"items":[{}]})", {}},
      {R"({"data":{},"items":[{}]})", {"{}"}},
      {R"({"data":"x","content":[1],"chats":[{"c":1}]})", {R"({"c":1})"}},
      {R"({"data":[{"a":1},"b"],"messages":[{"m":1}]})", {R"({"m":1})"}},
      {R"({"list":[{"a":1}]})", {}},
      {"42", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(written(decodeItems(c.body)), c.want) << c.body;
}

TEST(Fields, TextTruthAndNestedReads) {
  // The duplicate dup shows that the last of two equal keys wins.
  const json::Value o =
      parsed(R"({"three":3.0,"half":2.5,"big":1e20,"million":1e6,"neg":-0.0,"huge":9223372036854775808,
      "nul":null,"t":true,"f":false,"s":"true","n":1,"arr":[1,"a",null],"obj":{"b":[],"a":{"z":1}},
      "inner":{"name":"Ana","n":2},"dup":1,"dup":"last"})");
  struct Case {
    std::string_view key;
    std::string_view text;
    bool truth = false;
  };
  // strField writes numbers in their shortest form: 1e20 as 1e+20 but 1e6 as 1000000, and -0 as 0.
  // Null and missing give empty text, and arrays and objects take the bracketed form with map keys
  // sorted. boolField is true only for JSON true, not for the string true or 1.
  const Case cases[] = {
      {"three", "3"},
      {"half", "2.5"},
      {"big", "1e+20"},
      {"million", "1000000"},
      {"neg", "0"},
      {"huge", "9.223372036854776e+18"},
      {"nul", ""},
      {"missing", ""},
      {"t", "true", true},
      {"f", "false"},
      {"s", "true"},
      {"n", "1"},
      {"arr", "[1 a <nil>]"},
      {"obj", "map[a:map[z:1] b:[]]"},
      {"dup", "last"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(strField(o, c.key), c.text);
    EXPECT_EQ(boolField(o, c.key), c.truth);
  }
  // nestedString reads a member of an inner object; an inner value that is not an object gives
  // empty text.
  EXPECT_EQ(nestedString(o, "inner", "name"), "Ana");
  EXPECT_EQ(nestedString(o, "inner", "n"), "2");
  EXPECT_EQ(nestedString(o, "inner", "none"), "");
  EXPECT_EQ(nestedString(o, "s", "name"), "");
  // A top-level value that is not an object gives empty text too.
  EXPECT_EQ(strField(parsed("[1]"), "x"), "");
}

TEST(Fields, ObjectIDAndFirstNonEmpty) {
  struct Case {
    std::string_view object;
    std::string_view id;
  };
  // objectID takes a non-empty string id, else a string _id. Numbers and null do not count, and a
  // blank id is returned untrimmed.
  const Case cases[] = {
      {R"({"id":"a","_id":"b"})", "a"}, {R"({"id":"","_id":"b"})", "b"},
      {R"({"id":7,"_id":"b"})", "b"},   {R"({"id":7})", ""},
      {R"({"_id":null})", ""},          {R"({"id":" "})", " "},
  };
  for (const Case& c : cases) EXPECT_EQ(objectID(parsed(c.object)), c.id) << c.object;
  // firstNonEmpty skips entries that are blank once trimmed but returns the winner untrimmed; with
  // none left, it returns empty.
  EXPECT_EQ(firstNonEmpty({"", "  \t", " x ", "y"}), " x ");
  EXPECT_EQ(firstNonEmpty({"", " "}), "");
  EXPECT_EQ(firstNonEmpty({}), "");
}

// genericText differs from strField for large numbers: 1e6 becomes 1e+06 and 1500000 becomes
// 1.5e+06, while 2500 and 0.0001 stay plain and 0.00001 turns to 1e-05. Null is <nil>, and map
// keys come sorted.
TEST(GenericText, NumbersInTheGeneralFormAndMapsSorted) {
  struct Case {
    std::string_view value;
    std::string_view text;
  };
  const Case cases[] = {
      {"1e6", "1e+06"},
      {"1500000", "1.5e+06"},
      {"2500", "2500"},
      {"0.0001", "0.0001"},
      {"0.00001", "1e-05"},
      {"-0.5", "-0.5"},
      {"null", "<nil>"},
      {"false", "false"},
      {R"("a b")", "a b"},
      {"[]", "[]"},
      {"[[1,2],{}]", "[[1 2] map[]]"},
      {R"({"b":1,"a":"x","c":null})", "map[a:x b:1 c:<nil>]"},
  };
  for (const Case& c : cases) EXPECT_EQ(cli::genericText(parsed(c.value)), c.text) << c.value;
}

// Numbers up to 1e12 are read as seconds and larger ones as milliseconds, with the fraction of a
// millisecond dropped. 0, negatives and out-of-range values give the zero time, which counts as
// found. Strings may hold such a number, padded or signed, an RFC 3339 time whose offset is kept
// and fraction dropped on output, or a /Date(ms)/ form. Dates without a time, words, blanks and
// non-scalar values are not found.
TEST(ParseAPITime, ReadsEveryShapeTheServiceSends) {
  struct Case {
    std::string_view value;  // JSON; empty: the member is missing
    std::string_view want;   // formatRFC3339Zoned; empty: not found
  };
  const Case cases[] = {
      {"1700000000", "2023-11-14T22:13:20Z"},
      {"1700000000000", "2023-11-14T22:13:20Z"},
      {"1700000000999.9", "2023-11-14T22:13:20Z"},
      {"1000000000000", "33658-09-27T01:46:40Z"},  // the last value read as seconds
      {"1000000000001", "2001-09-09T01:46:40Z"},
      {"0", "0001-01-01T00:00:00Z"},
      {"-5", "0001-01-01T00:00:00Z"},
      {"1e300", "0001-01-01T00:00:00Z"},
      {R"("1700000000")", "2023-11-14T22:13:20Z"},
      {R"(" +1700000000000 ")", "2023-11-14T22:13:20Z"},
      {R"("2024-05-06T07:08:09.123-03:00")", "2024-05-06T07:08:09-03:00"},
      {R"(" 2024-05-06T07:08:09+00:00 ")", "2024-05-06T07:08:09Z"},
      {R"("/Date(1700000000000)/")", "2023-11-14T22:13:20Z"},
      {R"("/Date(1700000000000-0300)/")", "2023-11-14T22:13:20Z"},
      {R"("")", ""},
      {R"("  ")", ""},
      {R"("yesterday")", ""},
      {R"("2024-05-06")", ""},
      {"true", ""},
      {"null", ""},
      {"[1]", ""},
      {R"({"t":1})", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::optional<json::Value> v;
    if (!c.value.empty()) v = parsed(c.value);
    // A null pointer stands for a missing member.
    std::optional<text::ZonedTime> t = parseAPITime(v ? &*v : nullptr);
    ASSERT_EQ(t.has_value(), !c.want.empty());
    if (t) {
      EXPECT_EQ(text::formatRFC3339Zoned(*t), c.want);
    }
  }
  // epochMillis(0) is the zero time rather than the epoch, and the last three digits of a
  // millisecond count become the nanoseconds.
  EXPECT_TRUE(epochMillis(0).isZero());
  EXPECT_EQ(epochMillis(1'700'000'000'123).nanos, 123'000'000);
}

// The cutoff is now minus the window. d and w count days and weeks, other units follow the
// duration syntax, a negative window moves forward, and a blank one gives the zero time. now
// carries half a second, which the formatted cutoff drops.
TEST(SinceCutoff, WindowsOfDaysWeeksAndDurations) {
  const text::ZonedTime now = *text::parseRFC3339Zoned("2025-03-31T12:00:00.5Z");
  struct Case {
    std::string_view window;
    std::string_view want;  // formatRFC3339Zoned, or the error message
    bool fails = false;
  };
  const Case cases[] = {
      {"7d", "2025-03-24T12:00:00Z"},
      {" 2w ", "2025-03-17T12:00:00Z"},
      {"90m", "2025-03-31T10:30:00Z"},
      {"1h30m", "2025-03-31T10:30:00Z"},
      {"-1d", "2025-04-01T12:00:00Z"},
      {"", "0001-01-01T00:00:00Z"},
      {" \t", "0001-01-01T00:00:00Z"},
      {"7 days", R"(invalid --since "7 days": time: unknown unit " days" in duration "7 days")", true},
      {"1.5d", R"(invalid --since "1.5d": time: unknown unit "d" in duration "1.5d")", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    Result<text::ZonedTime> got = sinceCutoff(now, c.window);
    ASSERT_EQ(got.ok(), !c.fails);
    EXPECT_EQ(got ? text::formatRFC3339Zoned(*got) : got.error().message(), c.want);
  }
  // 750ms back from 12:00:00.5 gives 11:59:59.75. The nanoseconds hold the 0.75 s, and the format
  // shows whole seconds.
  EXPECT_EQ(sinceCutoff(now, "750ms")->nanos, 750'000'000);
  EXPECT_EQ(text::formatRFC3339Zoned(*sinceCutoff(now, "750ms")), "2025-03-31T11:59:59Z");
}

// The result is to minus from in seconds, negative when to is earlier, and exact to the quarter
// second.
TEST(SecondsBetween, ExactOverAnySpan) {
  struct Case {
    std::string_view from;
    std::string_view to;
    double want;
  };
  const Case cases[] = {
      {"2025-05-15T09:00:00.250Z", "2025-05-15T12:00:00Z", 10799.75},
      {"2025-05-15T06:00:00-03:00", "2025-05-15T12:00:00Z", 10800},
      {"2025-05-15T12:00:00.75Z", "2025-05-15T12:00:00.25Z", -0.5},
      // Further apart than a 64-bit count of nanoseconds reaches.
      {"0001-01-01T00:00:00Z", "2025-05-15T12:00:00Z", 63882907200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(secondsBetween(*text::parseRFC3339Zoned(c.from), *text::parseRFC3339Zoned(c.to)), c.want) << c.from;
  }
}

// A bare body may be a number, padded or not, or null for 0. In an object the members are tried in
// turn, total before value. One that is not a finite number, or is a padded string, passes to the
// next, and a hex string such as 0x1p3 reads as 8. Overflow, NaN and infinities give none when no
// later member holds an amount. Balance, a JSON string, an array and an empty body also give none.
TEST(ExtractCredits, AmountsInTheirSeveralShapes) {
  struct Case {
    std::string_view body;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"12.5", 12.5},
      {" 12.5 ", 12.5},
      {"null", 0.0},
      {R"({"credits":"12.5"})", 12.5},
      {R"({"credits":true,"total":12.5})", 12.5},
      {R"({"credits":"lots","creditsSpent":"0x1p3"})", 8.0},
      {R"({"value":3,"total":4})", 4.0},
      {R"({"credits":" 12.5"})", std::nullopt},
      {R"({"credits":"1e400"})", std::nullopt},
      {R"({"credits":"NaN"})", std::nullopt},
      {R"({"credits":"-inf","total":"Infinity"})", std::nullopt},
      {R"({"credits":"nan","value":2})", 2.0},
      {"1e400", std::nullopt},
      {"-1e400", std::nullopt},
      {R"({"balance":12.5})", std::nullopt},
      {R"("12.5")", std::nullopt},
      {"[12.5]", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(extractCredits(c.body), c.want) << c.body;
}

// Nested objects join their keys with dots, so x.y then z gives x.y.z. An array becomes its length
// under .len, null becomes <nil>, and an empty object leaves nothing. The last of duplicate keys
// wins, a scalar body sits under the empty key, and text that is not JSON gives an empty map.
TEST(Flatten, DottedKeysGenericTextsAndArrayLengths) {
  struct Case {
    std::string_view body;
    flatMap want;
  };
  const Case cases[] = {
      {R"({"a":{"b":[1,2],"c":null},"d":1e6})", {{"a.b.len", "2"}, {"a.c", "<nil>"}, {"d", "1e+06"}}},
      {R"({"x.y":{"z":"t"},"e":{},"s":"","f":false})", {{"f", "false"}, {"s", ""}, {"x.y.z", "t"}}},
      {R"({"k":1,"k":{"in":2}})", {{"k.in", "2"}}},
      {"[1,2,3]", {{".len", "3"}}},
      {R"("text")", {{"", "text"}}},
      {"{}", {}},
      {"{", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(flattenAny(c.body), c.want) << c.body;
}

TEST(Round2, HalvesAwayFromZeroInBothDirections) {
  struct Case {
    double in, want;
  };
  const Case cases[] = {
      {999.995, 1000},
      {999.994, 999.99},
      {-999.995, -1000},
      {1.005, 1.0},  // 1.005 is 1.00499... in binary
      {0.125, 0.13},
      {-0.125, -0.13},
      {33.333333, 33.33},
      {-5.994, -5.99},
      {-5.995, -6.0},
      {0.004, 0},
      {-0.004, 0},
      {0, 0},
      {1e15, 1e15},
      // Too large to scale by 100 without overflowing: whole numbers already, kept as they are.
      {1e308, 1e308},
      {-1e308, -1e308},
      {DBL_MAX, DBL_MAX},
      {-DBL_MAX, -DBL_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(round2(c.in), c.want) << c.in;
  // The sign of a zero result is checked on its own, since EXPECT_EQ treats -0 and 0 as equal.
  EXPECT_FALSE(std::signbit(round2(-0.004)));
  EXPECT_FALSE(std::signbit(round2(-0.0)));
}

TEST(PrintDryRun, JSONObjectWithSortedKeysOrAPlainLine) {
  struct Case {
    std::function<void(cli::rootFlags&)> set;
    std::string want;
  };
  const json::Object extra{{"to", json::Value::string("b")}, {"from", json::Value::string("a&b")}};
  const Case cases[] = {
      {[](cli::rootFlags&) {},
       "{\n  \"dryRun\": true,\n  \"from\": \"a\\u0026b\",\n  \"message\": \"would go\",\n  \"to\": \"b\"\n}\n"},
      {[](cli::rootFlags& f) { f.plain = true; }, "would go\n"},
      {[](cli::rootFlags& f) { f.csv = true; }, "would go\n"},
      {[](cli::rootFlags& f) { f.asJSON = true, f.quiet = true; }, ""},
      {[](cli::rootFlags& f) { f.asJSON = true, f.selectFields = "to"; }, "{\n  \"to\": \"b\"\n}\n"},
  };
  for (const Case& c : cases) {
    cli::rootFlags flags;
    c.set(flags);
    cmdline::Command cmd("probe");
    std::ostringstream out;
    cmd.setOut(&out);
    ASSERT_FALSE(printDryRun(cmd, flags, "would go", extra));
    EXPECT_EQ(out.str(), c.want);
  }
  // An entry of the same name replaces the notice's own.
  cli::rootFlags flags;
  cmdline::Command cmd("probe");
  std::ostringstream out;
  cmd.setOut(&out);
  ASSERT_FALSE(printDryRun(cmd, flags, "m", {{"dryRun", json::Value::string("x")}}));
  EXPECT_EQ(out.str(), "{\n  \"dryRun\": \"x\",\n  \"message\": \"m\"\n}\n");
}

// Builds a client from a config aimed at the fake server, so the workspace helpers' requests reach
// it and can be counted.
class FirstWorkspace : public ::testing::Test {
 protected:
  FirstWorkspace() {
    auto cfg = std::make_shared<config::Config>();
    cfg->BaseURL = server.url();
    cfg->VelmoraApiToken = "test-token-4821";
    cfg->Environment = env.env();
    client = client::New(cfg, std::chrono::seconds(5), 0);
    client->setCacheDir("");
  }

  // Wraps a status and a body as one fake response.
  testsupport::FakeResponse answer(int status, std::string body) {
    testsupport::FakeResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }

  test::FakeEnv env;
  testsupport::FakeServer server;
  std::unique_ptr<client::Client> client;
};

// Only the first listed workspace is looked at. An empty id falls back to _id, and a numeric id
// fails even when a later workspace has a good one. An empty list, or an object without one, gives
// the no-workspaces error.
TEST_F(FirstWorkspace, OnlyTheFirstWorkspaceCounts) {
  struct Case {
    std::string body;
    std::string want;  // the id, or the error message
  };
  const Case cases[] = {
      {R"({"data":[{"id":"w1"},{"id":"w2"}]})", "w1"},
      {R"([{"id":"","_id":"w9"}])", "w9"},
      {R"([{"id":5},{"id":"w2"}])", "first workspace has no id field"},
      {R"({"data":[]})", "no workspaces found on this account"},
      {"{}", "no workspaces found on this account"},
  };
  for (const Case& c : cases) {
    server.on("GET", "/v2/workspaces", answer(200, c.body));
    Result<std::string> id = firstWorkspaceID(vl::Context(), *client, "");
    EXPECT_EQ(id ? *id : id.error().message(), c.want) << c.body;
  }
}

// An explicit id is trimmed and used without asking the service, and ids are percent-escaped into
// the path. A blank-padded .. is refused with exit code 2, all before any request.
TEST_F(FirstWorkspace, ExplicitIDsAskNothingAndServiceIDsAreEscaped) {
  Result<std::string> id = firstWorkspaceID(vl::Context(), *client, "  w 1\t");
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(*id, "w 1");
  Result<std::string> path = workspacePath(vl::Context(), *client, " ws/1#? ", "/agents");
  EXPECT_EQ(path ? *path : path.error().message(), "/v2/workspace/ws%2F1%23%3F/agents");
  Result<std::string> dots = workspacePath(vl::Context(), *client, " .. ", "/agents");
  ASSERT_FALSE(dots);
  EXPECT_EQ(cli::exitCodeOf(dots.error()), 2);
  EXPECT_EQ(server.requests().size(), 0u);

  // Ids from the service are escaped the same way, and a .. from the service is refused with a
  // message naming it.
  server.on("GET", "/v2/workspaces", answer(200, R"([{"id":"a/b?c"}])"));
  path = workspacePath(vl::Context(), *client, "", "/agents");
  EXPECT_EQ(path ? *path : path.error().message(), "/v2/workspace/a%2Fb%3Fc/agents");
  EXPECT_EQ(agentPathOf("x y", "/settings").value(), "/v2/agent/x%20y/settings");
  server.on("GET", "/v2/workspaces", answer(200, R"([{"id":".."}])"));
  path = workspacePath(vl::Context(), *client, "", "/agents");
  EXPECT_EQ(path ? *path : path.error().message(), R"(invalid id "..": a path argument cannot be "." or "..")");

  // A failed lookup reports the method, path, status and body as sent.
  server.on("GET", "/v2/workspaces", answer(401, R"({"error":"bad token"})"));
  id = firstWorkspaceID(vl::Context(), *client, "");
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().message(), R"(GET /v2/workspaces returned HTTP 401: {"error":"bad token"})");
}

}  // namespace
}  // namespace vl::commands::insights
