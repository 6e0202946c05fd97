/*
 * Checks formatDuration and parseDuration against tables of expected texts and of errors in the
 * "time:" message form, across the whole signed 64-bit nanosecond range, and that formatting then
 * parsing gives back the same value.
 */
#include "text/duration.h"

#include <gtest/gtest.h>

#include <limits>

namespace vl::text {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(FormatDuration, MatchesTheUsualForms) {
  struct Case {
    Duration in;
    std::string_view want;
  };
  const Case cases[] = {
      {Duration(0), "0s"},
      {nanoseconds(1), "1ns"},
      {nanoseconds(1500), "1.5\u00b5s"},
      {microseconds(1100), "1.1ms"},
      {milliseconds(300), "300ms"},
      {milliseconds(1500), "1.5s"},
      {seconds(45), "45s"},
      {seconds(90), "1m30s"},
      {minutes(30), "30m0s"},
      {minutes(65), "1h5m0s"},
      {hours(2) + minutes(13), "2h13m0s"},
      {seconds(60), "1m0s"},
      {-milliseconds(1500), "-1.5s"},
      {nanoseconds(1'000'000'001), "1.000000001s"},
      {Duration(std::numeric_limits<std::int64_t>::max()), "2562047h47m16.854775807s"},
      {Duration(std::numeric_limits<std::int64_t>::min()), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatDuration(c.in), c.want) << c.want;
}

TEST(ParseDuration, AcceptsSignsFractionsAndUnits) {
  struct Case {
    std::string_view in;
    Duration want;
  };
  // In "1.0000000001s" the tenth fractional digit lies below a nanosecond and is dropped, giving
  // exactly one second; the negative limit is accepted although its magnitude is one past the
  // largest positive value.
  const Case cases[] = {
      {"0", Duration(0)},
      {"-0", Duration(0)},
      {"+0", Duration(0)},
      {"0s", Duration(0)},
      {"30s", seconds(30)},
      {"1h30m", minutes(90)},
      {"1.5s", milliseconds(1500)},
      {".5s", milliseconds(500)},
      {"1.s", seconds(1)},
      {"-1.5h", -minutes(90)},
      {"+2m", minutes(2)},
      {"100ns", nanoseconds(100)},
      {"7us", microseconds(7)},
      {"7\u00b5s", microseconds(7)},
      {"7\u03bcs", microseconds(7)},
      {"250ms", milliseconds(250)},
      {"2h45m30.5s", hours(2) + minutes(45) + milliseconds(30500)},
      {"1.0000000001s", seconds(1)},
      {"9223372036854775807ns", Duration(std::numeric_limits<std::int64_t>::max())},
      {"-9223372036854775808ns", Duration(std::numeric_limits<std::int64_t>::min())},
  };
  for (const Case& c : cases) {
    Result<Duration> got = parseDuration(c.in);
    ASSERT_TRUE(got.ok()) << c.in << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.in;
  }
}

TEST(ParseDuration, RejectsWithTheTimeMessages) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  // A sign is taken only at the start, so in "1h-2m" the unit is read as "h-"; units are
  // case-sensitive, so "1S" fails. "3000000h" is 1.08e19 ns, past the 64-bit limit near 9.22e18,
  // and fails like the other overflows.
  const Case cases[] = {
      {"", R"(time: invalid duration "")"},
      {"-", R"(time: invalid duration "-")"},
      {"x", R"(time: invalid duration "x")"},
      {".s", R"(time: invalid duration ".s")"},
      {"1h.m", R"(time: invalid duration "1h.m")"},
      {"1h-2m", R"(time: unknown unit "h-" in duration "1h-2m")"},
      {"1", R"(time: missing unit in duration "1")"},
      {"1h30", R"(time: missing unit in duration "1h30")"},
      {"10x", R"(time: unknown unit "x" in duration "10x")"},
      {"1 h", R"(time: unknown unit " h" in duration "1 h")"},
      {"1S", R"(time: unknown unit "S" in duration "1S")"},
      {"9223372036854775808ns", R"(time: invalid duration "9223372036854775808ns")"},
      {"3000000h", R"(time: invalid duration "3000000h")"},
      {"99999999999999999999s", R"(time: invalid duration "99999999999999999999s")"},
  };
  for (const Case& c : cases) {
    Result<Duration> got = parseDuration(c.in);
    ASSERT_FALSE(got.ok()) << c.in;
    EXPECT_EQ(got.error().message(), c.want);
  }
}

// The negative and mixed samples pass only if the formatted text keeps every nanosecond.
TEST(Duration, FormatThenParseRoundTrips) {
  const Duration samples[] = {Duration(0), nanoseconds(999), milliseconds(1234), minutes(61) + nanoseconds(5),
                              -hours(100)};
  for (Duration d : samples) {
    Result<Duration> back = parseDuration(formatDuration(d));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, d);
  }
}

}  // namespace
}  // namespace vl::text
