/*
 * Turns doubles into readable text and reads text back as doubles. shortestDigits takes the
 * shortest round-trip digits from std::to_chars in scientific form and splits them into a sign, a
 * digit string and an exponent; plain places the decimal point from these, and formatGeneral
 * switches to exponent notation outside exponents -4 to 5. parseFloat checks the input itself and
 * then relies on strtod, accepting only a full read.
 */
#include "text/number.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <fmt/core.h>

namespace vl::text {
namespace {

// The shortest decimal digits of a finite `d` and the exponent of its first digit
// (d = D.DDD x 10^exponent), trailing zeros dropped.
struct ShortestDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

ShortestDigits shortestDigits(double d) {
  char buf[64];
  // Scientific form without a precision gives the shortest digits that read back as d; a failed
  // conversion leaves text empty, which ends as digits "0" and exponent 0.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view text(buf, ec == std::errc() ? static_cast<size_t>(end - buf) : 0);
  ShortestDigits out;
  if (!text.empty() && text[0] == '-') {
    out.negative = true;
    text.remove_prefix(1);
  }
  size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') out.digits += c;
  }
  if (e != std::string_view::npos) out.exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  if (out.digits.empty()) out.digits = "0";
  return out;
}

std::string plain(const ShortestDigits& s) {
  std::string out = s.negative ? "-" : "";
  // With digits "125": exponent 1 gives point 2 and "12.5"; exponent -3 gives point -2 and
  // "0.00125"; exponent 4 gives point 5 and "12500".
  int point = s.exponent + 1;  // digits before the decimal point
  int n = static_cast<int>(s.digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += s.digits;
  } else if (point >= n) {
    out += s.digits;
    out.append(static_cast<size_t>(point - n), '0');
  } else {
    out += s.digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += s.digits.substr(static_cast<size_t>(point));
  }
  return out;
}

std::string nonFinite(double d) {
  if (std::isnan(d)) return "NaN";
  return d > 0 ? "+Inf" : "-Inf";
}

}  // namespace

std::string formatGeneral(double d) {
  if (!std::isfinite(d)) return nonFinite(d);
  if (d == 0) return std::signbit(d) ? "-0" : "0";
  ShortestDigits s = shortestDigits(d);
  if (s.exponent >= -4 && s.exponent < 6) return plain(s);
  std::string out = s.negative ? "-" : "";
  out += s.digits[0];
  if (s.digits.size() > 1) out.append(".").append(s.digits, 1);
  // At least two exponent digits: exponent 6 becomes "e+06", exponent -5 becomes "e-05".
  out += fmt::format("e{}{:02}", s.exponent < 0 ? '-' : '+', std::abs(s.exponent));
  return out;
}

std::string formatPlainDecimal(double d) {
  if (!std::isfinite(d)) return nonFinite(d);
  if (d == 0) return std::signbit(d) ? "-0" : "0";
  return plain(shortestDigits(d));
}

ParsedFloat parseFloat(std::string_view s) {
  const std::string text(s);
  // strtod would skip leading blanks and accept "nan(...)"; neither is a number here.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || text.find('(') != std::string::npos) {
    return {};
  }
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Any text left after the number, as in "1.5x", keeps the default syntax status.
  if (end != text.c_str() + text.size()) return {};
  // Only overflow counts as a range failure: an underflow may also set ERANGE but leaves a finite
  // value, which is returned as ok.
  if (errno == ERANGE && std::isinf(v)) return {.value = v, .status = ParsedFloat::range};
  return {.value = v, .status = ParsedFloat::ok};
}

std::string formatWholeOrGeneral(double d) {
  // Only values inside [-2^63, 2^63) may be converted: anything else is undefined.
  constexpr double kLimit = 9223372036854775808.0;
  if (d >= -kLimit && d < kLimit) {
    const auto whole = static_cast<std::int64_t>(d);
    // Truncation that changes the value means d is not integral: 3.5 becomes 3 and falls through
    // to the general form, while -0.0 becomes 0 and prints "0".
    if (static_cast<double>(whole) == d) return std::to_string(whole);
  }
  return formatGeneral(d);
}

}  // namespace vl::text
