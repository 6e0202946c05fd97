/*
 * Tests parsing and formatting of RFC 3339 times that keep their written offset, how zoned times
 * compare, and how plain time points format with and without fractional seconds.
 */
#include "text/timestamp.h"

#include <gtest/gtest.h>

namespace vl::text {
namespace {

using namespace std::chrono;

TEST(ZonedTime, KeepsTheOffsetItWasWrittenIn) {
  struct Case {
    std::string_view in;
    std::string_view out;   // formatRFC3339Zoned; empty: not a date-time
    std::int64_t unix = 0;  // the moment, seconds since the epoch
  };
  // The "-03:00" case is 10800 seconds, three hours, past the "Z" one; fractions are parsed but
  // not formatted, and "+00:00" is written back as "Z".
  const Case cases[] = {
      {"2024-02-29T10:20:30Z", "2024-02-29T10:20:30Z", 1709202030},
      {"2024-02-29T10:20:30.987654321-03:00", "2024-02-29T10:20:30-03:00", 1709212830},
      {"2024-02-29T10:20:30+00:00", "2024-02-29T10:20:30Z", 1709202030},
      {"2024-03-01T01:30:00+05:30", "2024-03-01T01:30:00+05:30", 1709236800},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z", -62135596800},
      {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z", 253402300799},
      {"2024-02-30T10:20:30Z", ""},
      {"2024-02-29 10:20:30Z", ""},
      {"2024-02-29T10:20:30", ""},
      {"2024-02-29T10:20:30+0300", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::optional<ZonedTime> t = parseRFC3339Zoned(c.in);
    // A case with an empty expected string must fail to parse; the rest must parse before they are
    // formatted.
    ASSERT_EQ(t.has_value(), !c.out.empty());
    if (!t) continue;
    EXPECT_EQ(formatRFC3339Zoned(*t), c.out);
    // The stored seconds are the UTC moment whatever the offset: 01:30 at +05:30 is 20:00 UTC the
    // day before.
    EXPECT_EQ(t->utcSeconds.time_since_epoch().count(), c.unix);
  }
}

TEST(ZonedTime, ZeroTimeAndInstantOrder) {
  EXPECT_TRUE(ZonedTime{}.isZero());
  EXPECT_EQ(formatRFC3339Zoned(ZonedTime{}), "0001-01-01T00:00:00Z");
  // The Unix epoch is not the zero time, which formats as year 0001.
  EXPECT_FALSE(parseRFC3339Zoned("1970-01-01T00:00:00Z")->isZero());
  // Nanosecond time points end in 1678: earlier years are only zoned times.
  EXPECT_FALSE(parseRFC3339("0001-01-01T00:00:00Z").has_value());
  // 10:00 at -03:00 is later than 12:00 in UTC, though its digits are smaller.
  ZonedTime west = *parseRFC3339Zoned("2024-01-01T10:00:00-03:00");
  ZonedTime utc = *parseRFC3339Zoned("2024-01-01T12:00:00Z");
  EXPECT_TRUE(utc.before(west));
  EXPECT_FALSE(west.before(utc));
  // The nanoseconds field decides between otherwise equal seconds.
  EXPECT_TRUE(utc.before(*parseRFC3339Zoned("2024-01-01T12:00:00.000000001Z")));
  ZonedTime now = ZonedTime::utc(sys_seconds(seconds(1709202030)) + milliseconds(250));
  EXPECT_EQ(now.nanos, 250'000'000);
  EXPECT_EQ(formatRFC3339Zoned(now), "2024-02-29T10:20:30Z");
}

TEST(Timestamp, FractionsKeepOnlyTheirSignificantDigits) {
  const sys_seconds base = sys_days{2024y / February / 29} + 10h + 20min + 30s;
  struct Case {
    nanoseconds offset;
    std::string text;
  };
  const Case cases[] = {
      {0ns, "2024-02-29T10:20:30Z"},
      {500ms, "2024-02-29T10:20:30.5Z"},
      {1ns, "2024-02-29T10:20:30.000000001Z"},
      {123456780ns, "2024-02-29T10:20:30.12345678Z"},
  };
  for (const Case& c : cases) {
    // base plus a nanosecond offset has nanosecond ticks, so it is cast to the clock's own
    // duration before formatting.
    const auto t = time_point_cast<system_clock::duration>(base + c.offset);
    // Trailing zeros of the fraction are dropped, so 123456780ns prints eight digits and 500ms
    // only one.
    EXPECT_EQ(formatRFC3339Nano(t), c.text);
    EXPECT_EQ(formatRFC3339(t), "2024-02-29T10:20:30Z");
  }
}

}  // namespace
}  // namespace vl::text
