/*
 * Formats and parses nanosecond durations in the hours, minutes and seconds form. formatDuration
 * writes its digits lowest first into a ReverseBuffer, choosing ns, µs or ms below a second, and
 * otherwise seconds with up to nine fraction digits followed by minutes and hours. parseDuration
 * reads number and unit pairs and sums their nanoseconds in an unsigned total capped at 2^63, so
 * that the most negative value can still be returned.
 */
#include "text/duration.h"

#include <cstdint>
#include <string>

#include "text/quote.h"

namespace vl::text {
namespace {

// 2^63 is the magnitude of the most negative int64: a negative result may reach it, a positive one
// must stay below it.
constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;

// Fills a buffer from its end, as the digits of a duration come out lowest first.
class ReverseBuffer {
 public:
  void put(char c) { buf_[--pos_] = c; }
  void put(std::string_view text) {
    for (auto it = text.rbegin(); it != text.rend(); ++it) put(*it);
  }
  void putInt(std::uint64_t v) {
    do {
      put(static_cast<char>('0' + v % 10));
      v /= 10;
    } while (v > 0);
  }
  // Puts the fraction of v / 10^prec (without trailing zeros, without the point
  // when it is zero); returns v / 10^prec.
  std::uint64_t putFraction(std::uint64_t v, int prec) {
    // The lowest digits come first, so trailing zeros are skipped until a non-zero digit shows;
    // for v = 1500000000 and prec 9 this puts "5" and "." and returns 1.
    bool print = false;
    for (int i = 0; i < prec; ++i) {
      auto digit = static_cast<char>('0' + v % 10);
      print = print || digit != '0';
      if (print) put(digit);
      v /= 10;
    }
    if (print) put('.');
    return v;
  }
  std::string str() const { return std::string(buf_ + pos_, sizeof buf_ - pos_); }

 private:
  char buf_[32];  // "-2562047h47m16.854775808s" is the longest
  std::size_t pos_ = sizeof buf_;
};

Error invalid(std::string_view orig) { return Error::make("time: invalid duration " + quote(orig)); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Leading decimal digits; false on overflow past 2^63.
bool leadingInt(std::string_view& s, std::uint64_t& x) {
  x = 0;
  std::size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    // Checking before the multiplication keeps x from wrapping around in uint64; 2^63 itself is
    // still allowed for a negative duration.
    if (x > kLimit / 10) return false;
    x = x * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (x > kLimit) return false;
  }
  s.remove_prefix(i);
  return true;
}

// Leading fraction digits as x / scale; digits past the precision are dropped.
void leadingFraction(std::string_view& s, std::uint64_t& x, double& scale) {
  x = 0;
  scale = 1;
  bool overflow = false;
  std::size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    // Digits past the representable precision are consumed but ignored; scale grows only with kept
    // digits, so the value stays x / scale.
    if (overflow) continue;
    if (x > (kLimit - 1) / 10) {
      overflow = true;
      continue;
    }
    std::uint64_t y = x * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (y > kLimit) {
      overflow = true;
      continue;
    }
    x = y;
    scale *= 10;
  }
  s.remove_prefix(i);
}

std::uint64_t unitNanos(std::string_view unit) {
  if (unit == "ns") return 1;
  // The micro sign U+00B5 and the Greek mu U+03BC are both accepted.
  if (unit == "us" || unit == "\u00b5s" || unit == "\u03bcs") return 1000;
  if (unit == "ms") return 1000 * 1000;
  if (unit == "s") return 1000 * 1000 * 1000;
  if (unit == "m") return 60ULL * 1000 * 1000 * 1000;
  if (unit == "h") return 3600ULL * 1000 * 1000 * 1000;
  // Zero marks an unknown unit; the caller turns it into the unknown-unit error.
  return 0;
}

}  // namespace

std::string formatDuration(Duration d) {
  auto count = d.count();
  bool negative = count < 0;
  // Unsigned negation keeps the most negative value representable.
  std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  if (u == 0) return "0s";
  ReverseBuffer out;
  // For example, u = 1500000 is at least a million, so it gets "ms" with prec 6: putFraction puts
  // "5" and "." and returns 1, giving "1.5ms".
  if (u < 1000ULL * 1000 * 1000) {
    int prec = 0;
    if (u < 1000) {
      out.put("ns");
    } else if (u < 1000 * 1000) {
      out.put("\u00b5s");
      prec = 3;
    } else {
      out.put("ms");
      prec = 6;
    }
    out.putInt(out.putFraction(u, prec));
  } else {
    // For example, 3723 seconds: the fraction step returns 3723, 3723 % 60 puts 3s, then 62 % 60
    // puts 2m and 1h remains, giving "1h2m3s"; inner zero units are still written, as in "1h0m0s".
    out.put('s');
    u = out.putFraction(u, 9);
    out.putInt(u % 60);
    u /= 60;
    if (u > 0) {
      out.put('m');
      out.putInt(u % 60);
      u /= 60;
      if (u > 0) {
        out.put('h');
        out.putInt(u);
      }
    }
  }
  if (negative) out.put('-');
  return out.str();
}

Result<Duration> parseDuration(std::string_view s) {
  const std::string_view orig = s;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Only a bare "0" may leave out its unit; "0" followed by more text goes through the loop and
  // needs units.
  if (s == "0") return Duration(0);
  if (s.empty()) return invalid(orig);
  std::uint64_t total = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || isDigit(s[0]))) return invalid(orig);
    std::size_t before = s.size();
    std::uint64_t whole = 0;
    if (!leadingInt(s, whole)) return invalid(orig);
    // Either part alone is enough, so ".5s" and "5.s" both parse, but a lone "." does not.
    bool hasWhole = before != s.size();
    std::uint64_t fraction = 0;
    double scale = 1;
    bool hasFraction = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      before = s.size();
      leadingFraction(s, fraction, scale);
      hasFraction = before != s.size();
    }
    if (!hasWhole && !hasFraction) return invalid(orig);
    std::size_t unitLength = 0;
    while (unitLength < s.size() && s[unitLength] != '.' && !isDigit(s[unitLength])) ++unitLength;
    if (unitLength == 0) return Error::make("time: missing unit in duration " + quote(orig));
    std::string_view unitText = s.substr(0, unitLength);
    s.remove_prefix(unitLength);
    std::uint64_t unit = unitNanos(unitText);
    if (unit == 0) {
      return Error::make("time: unknown unit " + quote(unitText) + " in duration " + quote(orig));
    }
    if (whole > kLimit / unit) return invalid(orig);
    whole *= unit;
    if (fraction > 0) {
      // The fraction is scaled in floating point: for "1.5s", fraction 5 and scale 10 add 5 * (1e9
      // / 10) = 500000000 nanoseconds.
      whole += static_cast<std::uint64_t>(static_cast<double>(fraction) * (static_cast<double>(unit) / scale));
      if (whole > kLimit) return invalid(orig);
    }
    if (whole > kLimit - total) return invalid(orig);
    total += whole;
  }
  // A negative total may be exactly 2^63; unsigned negation then gives the bit pattern of the
  // int64 minimum.
  if (negative) return Duration(static_cast<std::int64_t>(0 - total));
  if (total > kLimit - 1) return invalid(orig);
  return Duration(static_cast<std::int64_t>(total));
}

}  // namespace vl::text
