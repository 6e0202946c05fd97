/*
 * Checks three text forms of a double (general, plain decimal, and whole-or-general) and the
 * status parseFloat gives for accepted, out-of-range and malformed text.
 */
#include "text/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vl::text {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// General switches to an exponent at a million and below 0.0001 but keeps the shortest round-trip
// digits, so 1234567 keeps all seven. Plain never uses an exponent. Whole writes every digit only
// of an integral value that fits a signed 64-bit integer: -2^63 fits, +2^63 and 1e20 do not and
// fall back to general, as does any fraction; negative zero comes out as "0".
TEST(NumberText, GeneralPlainAndWholeForms) {
  struct Case {
    double in;
    std::string general, plain, whole;
  };
  const Case cases[] = {
      {2500, "2500", "2500", "2500"},
      {0.5, "0.5", "0.5", "0.5"},
      {0.0001, "0.0001", "0.0001", "0.0001"},
      {0.00001, "1e-05", "0.00001", "1e-05"},
      {999999, "999999", "999999", "999999"},
      {1e6, "1e+06", "1000000", "1000000"},
      {1.5e6, "1.5e+06", "1500000", "1500000"},
      {1234567, "1.234567e+06", "1234567", "1234567"},
      {-12, "-12", "-12", "-12"},
      {-0.0, "-0", "-0", "0"},
      {1e20, "1e+20", "100000000000000000000", "1e+20"},
      {1e100, "1e+100", "1" + std::string(100, '0'), "1e+100"},
      // The fewest significant digits, not the exact binary value.
      {1e23, "1e+23", "100000000000000000000000", "1e+23"},
      {1e-7, "1e-07", "0.0000001", "1e-07"},
      // 2^63 is one past the 64-bit range: it must not be converted to an integer.
      {9223372036854775808.0, "9.223372036854776e+18", "9223372036854776000", "9.223372036854776e+18"},
      {-9223372036854775808.0, "-9.223372036854776e+18", "-9223372036854776000", "-9223372036854775808"},
      {kInf, "+Inf", "+Inf", "+Inf"},
      {-kInf, "-Inf", "-Inf", "-Inf"},
      {std::nan(""), "NaN", "NaN", "NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.general);
    EXPECT_EQ(formatGeneral(c.in), c.general);
    EXPECT_EQ(formatPlainDecimal(c.in), c.plain);
    EXPECT_EQ(formatWholeOrGeneral(c.in), c.whole);
  }
}

TEST(NumberText, ParseFloatAcceptsWhatTheServiceWritesAndNothingAround) {
  struct Case {
    std::string_view in;
    ParsedFloat::Status status;
    double value = 0;
  };
  // An underflow to zero is still ok while an overflow reports range; space on either side, a
  // comma, or "nan(1)" is a syntax error.
  const Case cases[] = {
      {"12.5", ParsedFloat::ok, 12.5},       {"-3", ParsedFloat::ok, -3},
      {"+1e3", ParsedFloat::ok, 1000},       {".5", ParsedFloat::ok, 0.5},
      {"0x1p-2", ParsedFloat::ok, 0.25},     {"INF", ParsedFloat::ok, kInf},
      {"-Infinity", ParsedFloat::ok, -kInf}, {"1e-400", ParsedFloat::ok, 0},
      {"1e400", ParsedFloat::range},         {"", ParsedFloat::syntax},
      {" 1", ParsedFloat::syntax},           {"1 ", ParsedFloat::syntax},
      {"1,5", ParsedFloat::syntax},          {"nan(1)", ParsedFloat::syntax},
      {"twelve", ParsedFloat::syntax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    ParsedFloat got = parseFloat(c.in);
    EXPECT_EQ(got.status, c.status);
    if (c.status == ParsedFloat::ok) {
      EXPECT_EQ(got.value, c.value);
    }
  }
  // NaN never equals itself, so it is checked with isnan outside the table.
  EXPECT_TRUE(std::isnan(parseFloat("nan").value));
}

}  // namespace
}  // namespace vl::text
