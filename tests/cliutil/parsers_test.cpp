/*
 * Table tests for the parsing and text helpers: splitting comma lists, loose durations with days
 * and weeks, OData and ISO dates, spotting and redacting credentials in error bodies, and the
 * verify-mode switches. Each row pairs an input with its expected result, and SCOPED_TRACE or the
 * streamed input names a failing row. The tests share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cliutil/csv.h"
#include "cliutil/odata_date.h"
#include "cliutil/parse_duration.h"
#include "cliutil/text.h"
#include "cliutil/verify_env.h"
#include "support/fake_env.h"

namespace vl::cliutil {
namespace {

using namespace std::chrono_literals;

TEST(SplitCSVTest, Pieces) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"a, ,b,,", {"a", "b"}},
      {"", {}},
      {" , ,", {}},
      {" x y ,z", {"x y", "z"}},
      {"a,a,\"b,c\"", {"a", "a", "\"b", "c\""}},  // no quoting; duplicates kept
      {"\u00A0a\u3000,b", {"a", "b"}},
  };
  // Pieces are trimmed of Unicode blanks as well, such as the no-break and ideographic spaces,
  // empty pieces are dropped, and quote characters get no special treatment.
  for (const Case& c : cases) EXPECT_EQ(SplitCSV(c.text), c.want) << c.text;
}

TEST(ParseDurationLooseTest, DaysWeeksAndTheStandardSyntax) {
  struct Case {
    std::string text;
    std::optional<std::chrono::nanoseconds> want;  // nullopt: an error
  };
  // Whole days and weeks become hours, so 7d is 168h and 2w is 336h; other text follows the
  // standard duration syntax, where a bare 0 is allowed but a bare 5 lacks a unit and fractional
  // days are rejected.
  const Case cases[] = {
      {"7d", 168h},
      {"2w", 336h},
      {"-1d", -24h},
      {"+3d", 72h},
      {" 7d\t", 168h},
      {"0d", 0h},
      {"90m", 90min},
      {"36h", 36h},
      {"1h30m", 90min},
      {"0", 0s},
      {"1.5d", std::nullopt},
      {"d", std::nullopt},
      {"w", std::nullopt},
      {"5", std::nullopt},
      {"", std::nullopt},
      {"7 d", std::nullopt},
      {"106751d", 106751 * 24h},
      {"106752d", std::nullopt},  // past the range of a duration
      {"9223372036854775807w", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<text::Duration> got = ParseDurationLoose(c.text);
    if (!c.want) {
      EXPECT_FALSE(got.ok());
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(*got, *c.want);
  }
  Result<text::Duration> bad = ParseDurationLoose(" 1.5d ");
  ASSERT_FALSE(bad.ok());
  // The message quotes the input trimmed of its surrounding blanks.
  EXPECT_EQ(bad.error().message(), "time: unknown unit \"d\" in duration \"1.5d\"");
  // 106751 days is 9,223,286,400 seconds, which fits a signed 64-bit nanosecond count of at most
  // about 9.2234e18; 106752 days is 9,223,372,800 seconds and does not, so it is rejected rather
  // than wrapped.
  Result<text::Duration> huge = ParseDurationLoose("106752d");
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error().message(), "time: invalid duration \"106752d\"");
}

TEST(ParseODataDateTest, Forms) {
  using std::chrono::sys_days;
  using text::TimePoint;
  const TimePoint epoch{};
  const TimePoint nov2023 = TimePoint(1700000000000ms);
  struct Case {
    std::string text;
    std::optional<TimePoint> want;
  };
  // In /Date(...)/ the millisecond count is the instant, and a +hhmm or -hhmm suffix is accepted
  // without moving it; the ISO form applies its offset, so 10:20:30+02:00 is 08:20:30 UTC and
  // 00:00-01:30 is 01:30 UTC, with fraction digits past the ninth dropped.
  const Case cases[] = {
      {"/Date(0)/", epoch},
      {"/Date(1700000000000)/", nov2023},
      {"/Date(1700000000000+0530)/", nov2023},
      {"/Date(1700000000000-0800)/", nov2023},
      {"/Date(-86400000)/", epoch - 24h},
      {"/Date(99999999999999999999)/", std::nullopt},  // beyond 64 bits
      {"/Date(9223372036854775807)/", std::nullopt},   // beyond the nanosecond range
      {"/Date(12)/x", std::nullopt},
      {" /Date(12)/", std::nullopt},
      {"/Date(12+05)/", std::nullopt},
      {"2024-02-29T10:20:30Z", TimePoint(sys_days(std::chrono::year(2024) / 2 / 29)) + 10h + 20min + 30s},
      {"2024-02-29T10:20:30.25+02:00",
       TimePoint(sys_days(std::chrono::year(2024) / 2 / 29)) + 8h + 20min + 30s + 250ms},
      {"2024-01-01T00:00:00.1234567891-01:30",
       TimePoint(sys_days(std::chrono::year(2024) / 1 / 1)) + 90min + 123456789ns},
      {"2023-02-29T10:20:30Z", std::nullopt},
      {"2024-02-29 10:20:30Z", std::nullopt},
      {"2024-02-29T10:20:30", std::nullopt},
      {"2024-02-29T24:00:00Z", std::nullopt},
      {"2024-02-29T10:20:30.Z", std::nullopt},
      {"2024-02-29T10:20:30+0200", std::nullopt},
      {"9999-01-01T00:00:00Z", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  // Rejected forms include text before or after, short or colon-less offsets, no offset, a space
  // for T, hour 24, an empty fraction, 29 February of a common year, and a year as late as 9999.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseODataDate(c.text), c.want);
  }
}

TEST(LooksLikeAuthErrorTest, Words) {
  struct Case {
    std::string body;
    bool want;
  };
  const Case cases[] = {
      {"Invalid API Key", true},        {"missing required api_key", true},
      {"Authentication failed", true},  {"{\"error\":\"token expired\"}", true},
      {"Unauthorized", true},           {"FORBIDDEN", true},
      {"bad credentials", true},        {"missing the required field named key", true},      // within 20 characters
      {"missing field apikey", true},   {"missing a field whose long name: apikey", false},  // beyond 20 characters
      {"missing field\napikey", false},                                                      // "." stops at a line end
      {"check your keyboard", false},   {"monkey business", false},
      {"tokens_left", false},           {"", false},
  };
  // Matching ignores case, while words that merely contain key or token, like keyboard, monkey and
  // tokens_left, do not count.
  for (const Case& c : cases) EXPECT_EQ(LooksLikeAuthError(c.body), c.want) << c.body;
}

TEST(SanitizeErrorBodyTest, RedactsAndCuts) {
  struct Case {
    std::string body;
    std::string want;
  };
  const Case cases[] = {
      {"Authorization: Bearer abc.def-1_2 sent", "Authorization: [REDACTED] sent"},
      {"bearer\t\tXYZ", "[REDACTED]"},
      {"apikey=abc&x=1", "api[REDACTED]&x=1"},
      {"TOKEN=s3cr3t;", "[REDACTED];"},
      {"key is sk-ABCDEFGH12 and sk-short", "key is [REDACTED] and sk-short"},
      {"sk_live_abc123 done", "[REDACTED] done"},
      {"nothing here", "nothing here"},
  };
  // Bearer and TOKEN= lose their label along with the value, apikey= is matched from key on so api
  // remains, and an sk- value is redacted only when long enough, as sk-short shows.
  for (const Case& c : cases) EXPECT_EQ(SanitizeErrorBody(c.body), c.want) << c.body;

  const std::string long300(300, 'x');
  // Bodies longer than 200 bytes are cut to 200 and marked with ...; a body of exactly 200 bytes
  // is unchanged.
  EXPECT_EQ(SanitizeErrorBody(long300), std::string(200, 'x') + "...");
  EXPECT_EQ(SanitizeErrorBody(std::string(200, 'x')), std::string(200, 'x'));
  // An é across byte 200 is left out whole.
  EXPECT_EQ(SanitizeErrorBody(std::string(199, 'x') + "\xc3\xa9"), std::string(199, 'x') + "...");
  // The cut comes first: a token straddling byte 200 is redacted as far as it remains.
  const std::string straddling = std::string(190, ' ') + "token=abcdefghijklmnop";
  // 190 blanks plus the 22-byte token make 212 bytes; the cut keeps token=abcd, and the appended
  // ... is redacted with it, so no marker is left.
  EXPECT_EQ(SanitizeErrorBody(straddling), std::string(190, ' ') + "[REDACTED]");
}

TEST(VerifyEnvTest, ExactlyOne) {
  test::FakeEnv env;
  EXPECT_FALSE(IsVerifyEnv(env.env()));
  EXPECT_FALSE(IsVerifyLiveHTTPEnv(env.env()));
  // Only the exact value 1 turns a switch on; leading blanks, leading zeros, true and empty all
  // leave it off.
  for (const char* value : {"true", " 1", "01", ""}) {
    env.vars["IRONLEAF_VERIFY"] = value;
    env.vars["IRONLEAF_VERIFY_LIVE_HTTP"] = value;
    EXPECT_FALSE(IsVerifyEnv(env.env())) << value;
    EXPECT_FALSE(IsVerifyLiveHTTPEnv(env.env())) << value;
  }
  env.vars["IRONLEAF_VERIFY"] = "1";
  EXPECT_TRUE(IsVerifyEnv(env.env()));
  EXPECT_FALSE(IsVerifyLiveHTTPEnv(env.env()));
  env.vars["IRONLEAF_VERIFY_LIVE_HTTP"] = "1";
  EXPECT_TRUE(IsVerifyLiveHTTPEnv(env.env()));
}

}  // namespace
}  // namespace vl::cliutil
