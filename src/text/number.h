// Number texts that people read: the general form (1e+06, 0.5, 2500), plain
// decimals without an exponent, and the whole-number form of integral values.
#pragma once

#include <string>
#include <string_view>

namespace vl::text {

// The shortest digits that read back as `d`, in plain notation when the decimal
// exponent is between -4 and 5 and in exponent notation otherwise, with a sign and
// at least two exponent digits (1e+06, 1.5e-05); "NaN", "+Inf", "-Inf".
std::string formatGeneral(double d);

// The shortest digits that read back as `d`, never with an exponent (1e+21 gives
// 1000000000000000000000, 1e-7 gives 0.0000001).
std::string formatPlainDecimal(double d);

// A floating-point text as the program's flags and the service's amounts take it:
// an optional sign, decimal or exponent notation, hexadecimal floating point, inf,
// infinity and nan in any letter case; no surrounding blanks. A magnitude beyond
// the double range is a range failure; one below it reads as zero or a subnormal.
struct ParsedFloat {
  enum Status { ok, syntax, range };
  double value = 0;
  Status status = syntax;
};
ParsedFloat parseFloat(std::string_view s);

// An integral `d` within the 64-bit range as its integer ("3", "-12", "0" for -0),
// anything else (fractions, larger magnitudes, NaN) in the general form.
std::string formatWholeOrGeneral(double d);

}  // namespace vl::text
