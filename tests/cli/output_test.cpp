/*
 * Tests the command line's output layer: --select and --compact reshaping through filterFields and
 * compactFields, CSV writing, the choice of format in printOutputWithFlags, the provenance
 * envelope and the provenance note. Cases compare whole texts, so member order, escapes and
 * trailing newlines all count. printWith and printToBuffer gather the error, the written text and
 * the notes into one Printed value. TerminalTest cases write through an FdStream on the fixture's
 * pseudo-terminal, so the code sees a terminal; the same calls on an ostringstream show what a
 * pipe receives.
 */
#include "cli/output.h"
#include "cli/root.h"

#include <gtest/gtest.h>

#include <sstream>

#include <fmt/core.h>

#include "terminal_fixture.h"

namespace vl::cli {
namespace {

using namespace std::chrono_literals;

// ---- --select ----

TEST(FilterFields, SelectsPathsWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* body;
    // Blank entries are skipped, so " , " selects nothing and the body comes back byte for byte,
    // its spacing included.
    const char* selection;
    const char* want;
  };
  // Traced from the cases: a name matches a member in any case, and "created-at" matches createdAt
  // while "created_at" does not. With no match at the top of an object that has an array member,
  // that array's objects are filtered and the other members stay, written sorted, so the data
  // member comes before total; with no array member the result is {}. A top-level match ends the
  // search, so "total,id" keeps only total.
  const Case cases[] = {
      {"members of each element, sorted", R"([{"name":"a","id":1,"x":2},{"x":3,"id":2,"name":"b"}])", "id, name",
       R"([{"id":1,"name":"a"},{"id":2,"name":"b"}])"},
      {"case does not matter", R"({"id":1,"x":2})", "Id", R"({"id":1})"},
      {"hyphenated path matches camelCase", R"({"createdAt":"t","x":1})", "created-at", R"({"createdAt":"t"})"},
      {"underscore path does not match camelCase", R"({"createdAt":"t","x":1})", "created_at", "{}"},
      {"descends into array members", R"({"total":2,"data":[{"id":1,"n":"a"},{"id":2,"n":"b"}]})", "id",
       R"({"data":[{"id":1},{"id":2}],"total":2})"},
      {"a match at the top stops the descent", R"({"total":2,"data":[{"id":1}]})", "total,id", R"({"total":2})"},
      {"no match and no array member", R"({"a":1,"b":{"id":1}})", "id", "{}"},
      {"dotted path keeps a nested member", R"({"settings":{"model":"m","temp":1},"id":1})", "settings.model",
       R"({"settings":{"model":"m"}})"},
      {"whole member wins over a dotted path", R"({"settings":{"z":1,"a":2}})", "settings.model,settings",
       R"({"settings":{"z":1,"a":2}})"},
      {"kept values stay exactly as they stood", R"({"id":12345678901234567890123,"v":1.50})", "id,v",
       R"({"id":12345678901234567890123,"v":1.50})"},
      {"html characters are escaped", R"({"name":"<b>&"})", "name", R"({"name":"\u003cb\u003e\u0026"})"},
      {"null becomes an empty array", "null", "id", "[]"},
      {"scalar unchanged", " 42 ", "id", " 42 "},
      {"not JSON unchanged", "oops {", "id", "oops {"},
      {"empty selection leaves the body", R"({"a" : 1})", " , ", R"({"a" : 1})"},
      {"duplicate members keep the last", R"({"id":1,"id":2})", "id", R"({"id":2})"},
      {"rows with names in another case", R"([{"ID":1,"x":1},{"id":2},{"Id":3,"iD":4}])", "id",
       R"([{"ID":1},{"id":2},{"Id":3,"iD":4}])"},
      {"escaped member names are decoded", R"({"\u0069d":1,"x":2})", "id", R"({"id":1})"},
      {"duplicates keep the last, below a dotted path too", R"({"s":{"a":1},"x":0,"s":{"b":2,"a":3}})", "s.a",
       R"({"s":{"a":3}})"},
      {"rows of different shapes in one list", R"([{"id":1,"t":[{"id":9}]},{"x":[{"id":2},{"y":3}],"z":0},{"id":3}])",
       "id", R"([{"id":1},{"x":[{"id":2},{}],"z":0},{"id":3}])"},
  };
  for (const Case& c : cases) EXPECT_EQ(filterFields(c.body, c.selection), c.want) << c.name;
}

// ---- --compact ----

TEST(CompactFields, KeepsFrequentAndKeyMembersOfLists) {
  struct Case {
    const char* name;
    const char* body;
    const char* want;
  };
  // From the cases: in 5 rows a member found in 4 stays and one found in 3 goes; in 3 rows one
  // found in 2 stays. Long-text members go from list rows even when every row has them, yet a
  // single object keeps body. A row that would be left empty is written whole.
  const Case cases[] = {
      {"5 rows: 4 occurrences kept, 3 dropped",
       R"([{"id":1,"a":1,"b":1},{"id":2,"a":1,"b":1},{"id":3,"a":1,"b":1},{"id":4,"a":1},{"id":5}])",
       R"([{"a":1,"id":1},{"a":1,"id":2},{"a":1,"id":3},{"a":1,"id":4},{"id":5}])"},
      {"3 rows: 2 occurrences kept", R"([{"a":1,"b":1},{"a":2},{"b":3,"a":3}])",
       R"([{"a":1,"b":1},{"a":2},{"a":3,"b":3}])"},
      {"1 row keeps all but long texts", R"([{"z":1,"body":"x","html":"<p>"}])", R"([{"z":1}])"},
      {"long texts dropped even when everywhere", R"([{"id":1,"description":"d"},{"id":2,"description":"d"}])",
       R"([{"id":1},{"id":2}])"},
      {"a row left empty is written whole", R"([{"description":"d","b":1},{"x":1},{"y":1}])",
       R"([{"b":1,"description":"d"},{"x":1},{"y":1}])"},
      {"numbers keep their text, nested objects are sorted", R"([{"id":9007199254740993,"meta":{"z":1,"a":1e2}}])",
       R"([{"id":9007199254740993,"meta":{"a":1e2,"z":1}}])"},
      {"null rows stay null", R"([{"id":1},null])", R"([{"id":1},null])"},
      {"strings are written decoded, with the html escapes", R"([{"a":"\u00e9\/x","b":"<&>","c":[ "\u0041" , 1 ]}])",
       "[{\"a\":\"\xC3\xA9/x\",\"b\":\"\\u003c\\u0026\\u003e\",\"c\":[\"A\",1]}]"},
      {"duplicate and escaped names: sorted, the last kept", R"([{"\u0062":1,"a":2,"b":3}])", R"([{"a":2,"b":3}])"},
      {"single object loses only its long texts",
       R"({"description":"d","comments":[],"attachments":[],"body":"b","id":1})", R"({"body":"b","id":1})"},
      {"null becomes an empty array", "null", "[]"},
      {"empty list", "[]", "[]"},
      {"list with a scalar unchanged", R"([{"a":1},2])", R"([{"a":1},2])"},
      {"scalar unchanged", "7", "7"},
      {"not JSON unchanged", "{oops", "{oops"},
  };
  for (const Case& c : cases) EXPECT_EQ(compactFields(c.body), c.want) << c.name;
}

// ---- CSV ----

TEST(PrintCSV, UnionOfColumnsWithQuotedCells) {
  std::ostringstream out;
  // Columns are the sorted union of member names; a missing member or null gives an empty cell.
  // Nested values use a map[...] and [...] form with sorted keys, <nil> for null and forms such as
  // 1e+06, while top-level numbers are plain decimal, so 2.50 gives 2.5.
  printCSV(out, R"([
    {"name":"a,b","id":1,"note":"say \"hi\""},
    {"id":2.50,"extra":{"z":null,"a":[1,"x",true,1e6,1.5e-5,123456]},"name":null,"note":"two\nlines"},
    {"id":12345678901234567890,"big":1e6,"flag":false,"note":"carriage\rreturn"}
  ])");
  EXPECT_EQ(out.str(),
            "big,extra,flag,id,name,note\n"
            ",,,1,\"a,b\",\"say \"\"hi\"\"\"\n"
            ",map[a:[1 x true 1e+06 1.5e-05 123456] z:<nil>],,2.5,,\"two\nlines\"\n"
            "1000000,,false,12345678901234567890,,\"carriage\rreturn\"\n");
}

TEST(PrintCSV, NumbersInPlainDecimal) {
  // Top-level cells are plain decimal without trailing zeros: 1.5e-7 gives 0.00000015, 1e21 all 22
  // digits, and -0.0 keeps its sign as -0.
  struct Case {
    const char* number;
    const char* cell;
  } cases[] = {
      {"1e6", "1000000"},
      {"0.5", "0.5"},
      {"-3", "-3"},
      {"2.50", "2.5"},
      {"1.5e-7", "0.00000015"},
      {"1e21", "1000000000000000000000"},
      {"-0.0", "-0"},
      {"98765432109876543210", "98765432109876543210"},
      // Beyond the double range: the text as received, inside a list too.
      {"1e400", "1e400"},
      {"[-1e400]", "[-1e400]"},
      // Integers inside a list or an object keep every digit too.
      {"[98765432109876543210,-7]", "[98765432109876543210 -7]"},
      {R"({"big":12345678901234567890})", "map[big:12345678901234567890]"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    // Each number becomes the member n of a one-row list, so the expected output is the header n
    // and one cell.
    printCSV(out, std::string("[{\"n\":") + c.number + "}]");
    EXPECT_EQ(out.str(), std::string("n\n") + c.cell + "\n") << c.number;
  }
}

// None of these is a list of objects, so no table is formed and each body is written as it came
// plus a newline.
TEST(PrintCSV, OtherBodiesAsText) {
  for (const char* body : {R"({"id":1})", "[]", "[1,2]", "plain text", "null"}) {
    std::ostringstream out;
    printCSV(out, body);
    EXPECT_EQ(out.str(), std::string(body) + "\n") << body;
  }
}

// A person reads CSV at a terminal: controls escaped before the quoting, so each
// record stays one line; a program reading a pipe gets the bytes of the data.
TEST_F(TerminalTest, CSVAtATerminalShowsControlsEscapedInWholeRecords) {
  const std::string body = R"([{"name":"x\u001b[2J\u202egnp.exe","note":"two\nlines, \"q\"\r","k\u001b]0;t\u0007":1}])";
  FdStream terminal(pty_.terminalFd());
  printCSV(terminal, body);
  EXPECT_EQ(terminal.text(), "k\\x1b]0;t\\a,name,note\n1,x\\x1b[2J\\u202egnp.exe,\"two\\nlines, \"\"q\"\"\\r\"\n");
  std::ostringstream pipe;
  printCSV(pipe, body);
  EXPECT_EQ(pipe.str(), "k\x1b]0;t\a,name,note\n1,x\x1b[2J\u202egnp.exe,\"two\nlines, \"\"q\"\"\r\"\n");

  FdStream text(pty_.terminalFd());
  // Text that is not JSON also gets its controls and U+2028 escaped at a terminal, but its real
  // newline still ends a line.
  printCSV(text, "gone\x1b]0;t\a\u2028\nnext");
  EXPECT_EQ(text.text(), "gone\\x1b]0;t\\a\\u2028\nnext\n");
}

// ---- Output selection ----

struct Printed {
  Error err;
  // Filled only by printToBuffer; printWith writes to the stream its caller passed.
  std::string out;
  std::string notes;
};

// Keeps the caller's stream, so terminal tests can pass an FdStream while notes are still caught
// in a string.
Printed printWith(std::ostream& out, std::string_view body, const rootFlags& flags) {
  std::ostringstream notes;
  Printed p;
  p.err = printOutputWithFlags(out, body, flags, notes);
  p.notes = notes.str();
  return p;
}

Printed printToBuffer(std::string_view body, const rootFlags& flags) {
  std::ostringstream out;
  Printed p = printWith(out, body, flags);
  p.out = out.str();
  return p;
}

TEST(PrintOutputWithFlags, ShapesThenChoosesTheFormat) {
  // Members out of order, digits past 64-bit range, a < and a description member let each case
  // show whether sorting, exact numbers, escaping and long-text dropping happened.
  const std::string body = R"({"b":1,"a":{"y":"<", "x":10000000000000000000001},"description":"d"})";
  const std::string asItStands =
      "{\n  \"b\": 1,\n  \"a\": {\n    \"y\": \"\\u003c\",\n    \"x\": 10000000000000000000001\n  },\n"
      "  \"description\": \"d\"\n}\n";
  struct Case {
    const char* name;
    bool compact, csv, plain, quiet;
    const char* select;
    std::string want;
  };
  // --select runs before --compact, so selecting description keeps what compacting drops;
  // --compact alone sorts both levels and drops description; --quiet writes nothing even with
  // --csv.
  const Case cases[] = {
      {"not a terminal: raw order kept, indented", false, false, false, false, "", asItStands},
      {"--select before --compact", true, false, false, false, "description", "{\n  \"description\": \"d\"\n}\n"},
      {"--compact", true, false, false, false, "",
       "{\n  \"a\": {\n    \"x\": 10000000000000000000001,\n    \"y\": \"\\u003c\"\n  },\n  \"b\": 1\n}\n"},
      {"--quiet prints nothing", false, false, false, true, "", ""},
      {"--quiet beats --csv", false, true, false, true, "", ""},
      {"--csv of an object prints its text", false, true, false, false, "", body + "\n"},
      {"--plain changes nothing here", false, false, true, false, "", asItStands},
  };
  for (const Case& c : cases) {
    rootFlags flags;
    flags.compact = c.compact;
    flags.csv = c.csv;
    flags.plain = c.plain;
    flags.quiet = c.quiet;
    flags.selectFields = c.select;
    Printed p = printToBuffer(body, flags);
    EXPECT_FALSE(p.err) << c.name << ": " << p.err.message();
    EXPECT_EQ(p.out, c.want) << c.name;
  }
}

// With default flags and no terminal the body must be JSON: an error and no output, unlike a
// terminal, which echoes such text.
TEST(PrintOutputWithFlags, InvalidBodyUnderJSONIsAnError) {
  Printed p = printToBuffer("not json", {});
  EXPECT_TRUE(p.err);
  EXPECT_EQ(p.out, "");
}

// Shaped beside its check, a body gives what checking it first gives: the
// selection of a valid body; an invalid one (the fault at its start, at its very
// end, too deep, cut) passed on as it came, and printing it the parser's error
// and nothing else. Small lists are checked first, large ones on a second thread.
TEST(PrintOutputWithFlags, SelectsBesideTheCheckAsWhenCheckedFirst) {
  // Builds depth opening brackets then as many closing ones, so nested(json::kMaxDepth) inside the
  // list sits one level past the limit.
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  for (int rows : {3, 20000}) {
    std::string list = "[", selected = "[";  // both still open
    for (int i = 0; i < rows; ++i) {
      list += fmt::format(R"({{"id":{},"name":"<n{}>","tags":[1,{{"id":0}}]}},)", i, i);
      selected += fmt::format(R"({{"id":{}}},)", i);
    }
    // Drops the last row's comma; selected keeps its comma until the substr calls below replace it
    // with the closing bracket.
    list.pop_back();
    const std::string valid[][2] = {
        {list + "]", selected.substr(0, selected.size() - 1) + "]"},
        {" " + list + "]\n", selected.substr(0, selected.size() - 1) + "]"},
    };
    for (const auto& [body, want] : valid) {
      SCOPED_TRACE(body.substr(body.size() - 20));
      EXPECT_TRUE(filterFields(body, "id") == want);  // texts too long to show
    }
    // Broken by a leading character, no closing bracket, trailing text, a trailing comma, a bad
    // escape, a raw tab in a string, one level too deep, 100000 unclosed brackets, extra braces,
    // or blanks only.
    const std::string invalid[] = {
        "x" + list + "]",
        list,
        list + "] x",
        list + ",]",
        list + ",\"\\q\"]",
        list + ",\"\t\"]",
        list + "," + nested(json::kMaxDepth) + "]",
        "[" + std::string(100000, '[') + list,
        list + std::string(2, '}'),
        "  ",
    };
    for (const std::string& body : invalid) {
      SCOPED_TRACE(body.substr(0, 20) + "..." + body.substr(body.size() > 20 ? body.size() - 20 : 0));
      // An invalid body comes back unchanged, and printing it under --select gives exactly
      // json::parse's error for it and no output.
      EXPECT_TRUE(filterFields(body, "id") == body);
      Printed p = printToBuffer(body, {.selectFields = "id"});
      EXPECT_EQ(p.err.message(), json::parse(body).error().message());
      EXPECT_EQ(p.out, "");
    }
  }
  // As deep as a valid body goes, shaped whole.
  const std::string deepest = std::string(json::kMaxDepth, '[') + "1" + std::string(json::kMaxDepth, ']');
  // A body exactly json::kMaxDepth deep is still accepted; holding no object, it comes back as it
  // was.
  EXPECT_TRUE(filterFields(deepest, "id") == deepest);
}

TEST(PrintJSONFiltered, WritesMembersInTheirOrderThenShapes) {
  // Inserted zeta then alpha; the plain output keeps that order instead of sorting.
  json::Value record =
      json::Value::object({{"zeta", json::Value::number(int64_t{1})}, {"alpha", json::Value::string("a")}});
  std::ostringstream out, notes;
  ASSERT_FALSE(printJSONFiltered(out, record, rootFlags{}, notes));
  EXPECT_EQ(out.str(), "{\n  \"zeta\": 1,\n  \"alpha\": \"a\"\n}\n");

  std::ostringstream selected;
  ASSERT_FALSE(printJSONFiltered(selected, record, rootFlags{.selectFields = "alpha"}, notes));
  EXPECT_EQ(selected.str(), "{\n  \"alpha\": \"a\"\n}\n");
}

std::string idRowsJSON(int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) {
    if (i > 0) s += ',';
    s.append(R"({"id":)").append(std::to_string(i)).append("}");
  }
  return s + "]";
}

TEST_F(TerminalTest, AtATerminalPeopleGetTablesObjectsAndText) {
  struct Case {
    const char* name;
    std::string body;
    std::string out;
    std::string notes;
  };
  // The header is the member name in capitals, then one id per line.
  std::string table24 = "ID\n";
  for (int i = 0; i < 24; ++i) table24 += std::to_string(i) + "\n";
  const Case cases[] = {
      {"24 rows: table without note", idRowsJSON(24), table24, ""},
      {"25 rows: table and note", idRowsJSON(25), table24 + "24\n",
       "\nShowing 25 results. To narrow: add --limit, --json --select, or filter flags.\n"},
      {"object sorted, numbers exact", R"({"b":[1],"a":18446744073709551617})",
       "{\n  \"a\": 18446744073709551617,\n  \"b\": [\n    1\n  ]\n}\n", ""},
      {"empty array as text", "[]", "[]\n", ""},
      {"array of scalars as text", "[1, 2]", "[1, 2]\n", ""},
      {"scalar as text", "\"hi\"", "\"hi\"\n", ""},
      {"not JSON as text", "<html>", "<html>\n", ""},
      {"broken object as text", "{\"a\":", "{\"a\":\n", ""},
      {"object without raw DEL or C1 controls", "{\"a\":\"\x7f|\xC2\x9b[2J|\\u0085|\xC2\xA0\"}",
       "{\n  \"a\": \"\\u007f|\\u009b[2J|\\u0085|\xC2\xA0\"\n}\n", ""},
      {"object without raw bidi controls or separators", "{\"a\":\"x\u202egnp.exe|\u2066\u2069|\u2028\u2029\"}",
       "{\n  \"a\": \"x\\u202egnp.exe|\\u2066\\u2069|\\u2028\\u2029\"\n}\n", ""},
      {"table without raw bidi controls", "[{\"name\":\"x\u202egnp.exe\"}]", "NAME\nx\\u202egnp.exe\n", ""},
      {"text without raw separators", "one\u2028two\u2029", "one\\u2028two\\u2029\n", ""},
  };
  for (const Case& c : cases) {
    FdStream terminal(pty_.terminalFd());
    Printed p = printWith(terminal, c.body, {});
    EXPECT_FALSE(p.err) << c.name;
    EXPECT_EQ(terminal.text(), c.out) << c.name;
    EXPECT_EQ(p.notes, c.notes) << c.name;
  }
}

TEST(PrintJSONLineAtTerminal, EscapesWhatJSONLeavesRaw) {
  std::ostringstream out;
  printJSONLineAtTerminal(out, "{\"a\":\"\x7f|\xC2\x9b[2J|\xC2\xA0|\\u001b\"}");
  EXPECT_EQ(out.str(), "{\"a\":\"\\u007f|\\u009b[2J|\xC2\xA0|\\u001b\"}\n");
}

// Names of every script stay byte for byte: the marks, joiners and U+200B are no
// controls, and neither is a byte of invalid UTF-8 (it stays as it was).
TEST(PrintJSONLineAtTerminal, EscapesBidiControlsAndSeparatorsOnly) {
  const std::string names =
      "\u200f\u05e9\u05dc\u05d5\u05dd|\u0645\u200c\u06cc|\u0e44\u0e17\u200b\u0e22|"
      "\U0001F469\U0001F3FD\u200d\U0001F4BB\u2764\ufe0f|\xff";
  std::ostringstream out;
  // Only the appended embedding, override and isolate controls and U+2029 are escaped.
  printJSONLineAtTerminal(out, "{\"a\":\"" + names + "|\u202a\u202d\u2067\u2068|\u2029\"}");
  EXPECT_EQ(out.str(), "{\"a\":\"" + names + "|\\u202a\\u202d\\u2067\\u2068|\\u2029\"}\n");
}

TEST_F(TerminalTest, JSONFlagOrCSVOverrideTheTerminal) {
  FdStream asJSON(pty_.terminalFd());
  ASSERT_FALSE(printWith(asJSON, R"([{"id":1}])", {.asJSON = true}).err);
  EXPECT_EQ(asJSON.text(), "[\n  {\n    \"id\": 1\n  }\n]\n");

  FdStream csv(pty_.terminalFd());
  ASSERT_FALSE(printWith(csv, R"([{"id":1}])", {.csv = true}).err);
  EXPECT_EQ(csv.text(), "id\n1\n");
}

// ---- Read envelope ----

TEST(WrapWithProvenance, MetaInOrderAndTheBodyAsItStands) {
  // The 750 milliseconds do not appear: synced_at is written to whole seconds with a Z suffix.
  auto syncedAt = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + 10h + 20min + 30s + 750ms;
  const DataProvenance local{
      .Source = "local", .SyncedAt = syncedAt, .Reason = "api_unreachable", .ResourceType = "agents"};
  const DataProvenance live{.Source = "live"};
  struct Case {
    const char* name;
    DataProvenance prov;
    std::string body;
    std::string want;
  };
  // meta members come out sorted and unset fields are omitted. An object whose one member is
  // results or data holding an array is unwrapped to that array; any other shape goes whole under
  // results, and text that is not JSON becomes a string with the HTML escapes.
  const Case cases[] = {
      {"local meta order", local, "[]",
       R"({"meta":{"reason":"api_unreachable","resource_type":"agents","source":"local",)"
       R"("synced_at":"2024-05-01T10:20:30Z"},"results":[]})"},
      {"lone results array unwrapped", live, R"( {"results" : [ {"b":1,"a":1e400} ]})",
       R"({"meta":{"source":"live"},"results":[{"b":1,"a":1e400}]})"},
      {"lone data array unwrapped", live, R"({"data":[1]})", R"({"meta":{"source":"live"},"results":[1]})"},
      {"second member keeps the object", live, R"({"results":[1],"next":null})",
       R"({"meta":{"source":"live"},"results":{"results":[1],"next":null}})"},
      {"lone member that is no array", live, R"({"items":{"a":1}})",
       R"({"meta":{"source":"live"},"results":{"items":{"a":1}}})"},
      {"other member names are kept", live, R"({"rows":[1]})", R"({"meta":{"source":"live"},"results":{"rows":[1]}})"},
      {"not JSON becomes a string", live, "<b>nope</b>",
       R"({"meta":{"source":"live"},"results":"\u003cb\u003enope\u003c/b\u003e"})"},
      {"a cut object becomes a string", live, R"({"data":[1])",
       R"({"meta":{"source":"live"},"results":"{\"data\":[1]"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrapWithProvenance(c.body, c.prov), c.want) << c.name;
    // Written straight onto the output, the envelope is the same text indented.
    std::ostringstream direct;
    ASSERT_FALSE(printWithProvenance(direct, c.body, c.prov)) << c.name;
    EXPECT_EQ(direct.str(), *json::indentRaw(c.want) + "\n") << c.name;
  }
}

// --compact in the envelope shapes a list as it writes it; any other body goes
// through compactFields first, as every body did before.
TEST(PrintCompactWithProvenance, WritesWhatTheCompactedBodyWrites) {
  const DataProvenance live{.Source = "live", .ResourceType = "chats"};
  const std::string list = R"([{"id":1,"b":{"y":[1,{}],"x":"<"},"description":"d"},null,{"id":2,"b":[]}])";
  // Past a megabyte the body is checked on a second thread while the list is read.
  std::string large = "[";
  for (int i = 0; i < 40000; ++i) {
    large += (i ? R"(,{"id":)" : R"({"id":)") + std::to_string(i) + R"(,"t":"<a text of some length>"})";
  }
  large += "]";
  std::string badInTheMiddle = large;
  // A raw 0x01 byte halfway makes the large list invalid far from both ends.
  badInTheMiddle[large.size() / 2] = '\x01';
  // Each body must print the same as compactFields followed by printWithProvenance, whether valid,
  // cut, broken or not a list.
  const std::string bodies[] = {
      large,
      large.substr(0, large.size() - 1),
      large + ",",
      "[}" + large,
      badInTheMiddle,
      list,
      "null",
      " [ ] ",
      R"([{"a":1},2])",
      R"({"description":"d","data":[{"b":1,"a":2}]})",
      R"({"results":[{"b":1,"a":2},{"a":3}]})",
      "42",
      "",
      "not json",
      list.substr(0, list.size() - 1),
      list + " ]",
      list + " x",
  };
  for (const std::string& body : bodies) {
    std::ostringstream oneStep, twoSteps;
    ASSERT_FALSE(printCompactWithProvenance(oneStep, body, live)) << body;
    ASSERT_FALSE(printWithProvenance(twoSteps, compactFields(body), live)) << body;
    EXPECT_EQ(oneStep.str(), twoSteps.str()) << body;
  }
}

// ---- Provenance note ----

TEST_F(TerminalTest, ProvenanceNoteTellsSourceAndAge) {
  const auto now = std::chrono::system_clock::now();
  struct Case {
    const char* name;
    DataProvenance prov;
    std::string want;
  };
  // Ages round down to whole units: a future time or 59 seconds back reads just now, 59 minutes 59
  // seconds reads 59 minutes, 90 minutes reads 1 hours, and 49 hours reads 2 days. An
  // api_unreachable reason adds a leading sentence naming the proxy when FailedProxy is set.
  const Case cases[] = {
      {"live", {.Source = "live"}, "3 results (live)\n"},
      {"no sync time", {.Source = "local", .Reason = "user_requested"}, "3 results (cached, synced unknown)\n"},
      {"future sync", {.Source = "local", .SyncedAt = now + 5min}, "3 results (cached, synced just now)\n"},
      {"59 seconds", {.Source = "local", .SyncedAt = now - 59s}, "3 results (cached, synced just now)\n"},
      {"minutes", {.Source = "local", .SyncedAt = now - 59min - 59s}, "3 results (cached, synced 59 minutes ago)\n"},
      {"90 minutes, unreachable",
       {.Source = "local", .SyncedAt = now - 90min, .Reason = "api_unreachable"},
       "API unreachable. 3 results (cached, synced 1 hours ago)\n"},
      {"unreachable through the proxy",
       {.Source = "local", .Reason = "api_unreachable", .FailedProxy = "10.0.0.1:3128"},
       "Proxy 10.0.0.1:3128 unreachable. 3 results (cached, synced unknown)\n"},
      {"days", {.Source = "local", .SyncedAt = now - 49h}, "3 results (cached, synced 2 days ago)\n"},
  };
  for (const Case& c : cases) {
    FdStream terminal(pty_.terminalFd());
    std::ostringstream err;
    // Passing now fixes the clock, so the ages above cannot drift while the test runs.
    printProvenance(terminal, err, 3, c.prov, now);
    EXPECT_EQ(err.str(), c.want) << c.name;
  }
  std::ostringstream buffer, err;
  // The output is a buffer, not a terminal, so no note is written.
  printProvenance(buffer, err, 3, {.Source = "live"}, now);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace vl::cli
