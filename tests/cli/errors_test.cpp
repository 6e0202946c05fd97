/*
 * Tests the CLI error helpers: how exitCodeOf picks a process exit code from a chain of wrapped
 * errors, that a CLI error keeps its inner message and cause, which response bodies
 * detectPartialFailure turns into a report, and how truncate shortens text to a byte budget
 * without splitting a character.
 */
#include "cli/errors.h"

#include <gtest/gtest.h>

#include "text/utf8.h"

namespace vl::cli {
namespace {

// The outermost CLI error in the chain decides: partialFailureErr around an auth error gives 6,
// not 4, while a plain context around it still gives 4, because context adds no code of its own.
TEST(ExitCode, OutermostCliErrorDecides) {
  Error plain = Error::make("boom");
  Error auth = authErr(Error::make("denied"));
  struct Case {
    const char* name;
    Error err;
    int code;
  };
  const Case cases[] = {
      {"success", Error(), 0},
      {"plain error", plain, 1},
      {"usage", usageErr(plain), 2},
      {"auth", auth, 4},
      {"config", configErr(plain), 10},
      {"partial failure over auth", partialFailureErr(Error::context("saving", auth)), 6},
      {"auth under plain context", Error::context("loading", auth), 4},
      {"explicit code", newCliError(7, plain), 7},
  };
  for (const Case& c : cases) EXPECT_EQ(exitCodeOf(c.err), c.code) << c.name;
}

// usageErr adds code 2 but keeps the inner message as its own and leaves the inner error reachable
// through is and as.
TEST(ExitCode, CliErrorKeepsMessageAndChain) {
  Error inner = Error::make("the cause");
  Error err = usageErr(inner);
  EXPECT_EQ(err.message(), "the cause");
  EXPECT_TRUE(err.is(inner));
  ASSERT_NE(err.as<cliError>(), nullptr);
  EXPECT_EQ(err.as<cliError>()->code, 2);
}

// A report needs an object body whose partialFailureError is an object with a nonzero numeric code
// or a message holding non-whitespace text, where a no-break space counts as whitespace.
TEST(DetectPartialFailure, FindsOnlyRealFailures) {
  struct Case {
    const char* body;
    const char* report;  // nullptr: no report
  };
  // A fractional code truncates toward zero (2.9 gives 2, -2.9 gives -2), 1e30 clamps to the int64
  // maximum, a null details is dropped, details come back with sorted keys, and only non-empty
  // string resourceName values are kept.
  const Case cases[] = {
      {"", nullptr},
      {"not json", nullptr},
      {R"([{"partialFailureError":{"code":1}}])", nullptr},
      {R"({"ok":true})", nullptr},
      {R"({"partialFailureError":"text"})", nullptr},
      {R"({"partialFailureError":{"code":0,"message":"   "}})", nullptr},
      {R"({"partialFailureError":{"code":"3","message":7}})", nullptr},
      {R"({"partialFailureError":{"message":"\u00a0\t"}})", nullptr},
      {R"({"partialFailureError":{"code":2.9}})", R"({"field":"partialFailureError","code":2})"},
      {R"({"partialFailureError":{"code":-2.9,"details":null}})", R"({"field":"partialFailureError","code":-2})"},
      {R"({"partialFailureError":{"message":"2 failed","details":{"z":1,"a":[{"y":1,"b":2}]}}})",
       R"({"field":"partialFailureError","message":"2 failed","details":{"a":[{"b":2,"y":1}],"z":1}})"},
      {R"({"partialFailureError":{"code":3},"results":[{"resourceName":"a/1"},{"id":2},"x",{"resourceName":""},{"resourceName":5},{"resourceName":"a/3"}]})",
       R"({"field":"partialFailureError","code":3,"resource_names":["a/1","a/3"]})"},
      {R"({"partialFailureError":{"code":1e30}})", R"({"field":"partialFailureError","code":9223372036854775807})"},
  };
  for (const Case& c : cases) {
    std::optional<partialFailureReport> report = detectPartialFailure(c.body);
    if (!c.report) {
      EXPECT_FALSE(report.has_value()) << c.body;
      continue;
    }
    ASSERT_TRUE(report.has_value()) << c.body;
    // Written unindented and with sortKeys off, so each expected string also pins the report's own
    // field order, with field first.
    EXPECT_EQ(json::write(report->toJSON(), {.indent = false, .sortKeys = false}), c.report);
  }
}

// n counts bytes, and when a cut is needed the three-byte "..." fits inside n: "abcdef" with n 5
// keeps 2 bytes plus the marker, while n 3 leaves no room for it, so the bare prefix "abc" is
// returned.
TEST(Truncate, CountsBytesAndEndsWhereACharacterEnds) {
  struct Case {
    std::string in;
    size_t n;
    std::string out;
  };
  const std::string acute = "\xcc\x81";  // a combining accent
  // Cuts step back to where a whole character ends, a letter with its combining accent included; a
  // 4-byte emoji with n 6 leaves only 3 bytes, so just "..." remains, and with n 2 nothing
  // remains.
  const Case cases[] = {
      {"abcdef", 5, "ab..."},
      {"abcdef", 3, "abc"},
      {"abcdef", 10, "abcdef"},
      {"abcdef", 6, "abcdef"},
      {"abcdef", 0, ""},
      {"abcdef", 4, "a..."},
      {"\xc3\xa9\xc3\xa9\xc3\xa9", 5, "\xc3\xa9..."},
      {"", 0, ""},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 6, "\xc3\xa9..."},                // not half of the second é
      {"Jo\xc3\xa3o Concei\xc3\xa7\xc3\xa3o", 16, "Jo\xc3\xa3o Concei..."},  // João Conceição
      {"\xe7\x94\xb0\xe4\xb8\xad\xe5\xa4\xaa", 8, "\xe7\x94\xb0..."},        // 田中太
      {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 7, "\xf0\x9f\x98\x80..."},        // 😀😀
      {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 6, "..."},
      {"abA" + acute + "cdef", 7, "ab..."},  // Á keeps its accent or goes
      {"abA" + acute + "cdef", 8, "abA" + acute + "..."},
      {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 2, ""},
  };
  for (const Case& c : cases) {
    const std::string cut = truncate(c.in, c.n);
    EXPECT_EQ(cut, c.out) << c.in << " " << c.n;
    // Every result must stay valid UTF-8, so no cut may leave a partial multi-byte sequence.
    EXPECT_TRUE(text::isValidUTF8(cut)) << c.in << " " << c.n;
  }
}

}  // namespace
}  // namespace vl::cli
