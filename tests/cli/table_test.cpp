/*
 * Tests the human-readable output path: whether a stream is a terminal, whether colour is allowed,
 * how one JSON value becomes a short cell text, how a row's members are ranked into columns, and
 * how rows print as an aligned table or as cards. The terminal tests use the fixture's
 * pseudo-terminal and FdStream, which keeps its text in memory but reports a descriptor, so
 * isTerminal judges by that descriptor. StdoutRedirect moves the real standard output for one
 * scope. The table helpers parse JSON text and pass rows to printAutoTable, where a false result
 * means no error.
 */
#include "cli/table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "cli/root.h"
#include "cli/streams.h"
#include "support/fake_env.h"
#include "terminal_fixture.h"

namespace vl::cli {
namespace {

// A parse failure marks the test failed but returns a null value, so one bad literal does not
// abort the rest of a table-driven test.
json::Value parseJSON(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? *v : json::Value();
}

// Expects a JSON array and copies its elements into a vector, in order.
std::vector<json::Value> parseRows(std::string_view text) {
  const json::Value rows = parseJSON(text);
  return {rows.items().begin(), rows.items().end()};
}

// ---- Terminals ----

TEST_F(TerminalTest, OnlyCharacterDevicesAndUnreadableFilesAreTerminals) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  int devNull = open("/dev/null", O_WRONLY);
  test::TempDir dir;
  int regular = open(dir.sub("out.txt").c_str(), O_WRONLY | O_CREAT, 0600);
  // Duplicating and then closing the copy yields a descriptor number that is unused at this point,
  // so querying its status fails.
  int closed = dup(devNull);
  close(closed);

  struct Case {
    const char* name;
    int fd;
    bool terminal;
  };
  // The expected answers give the rule: a character device (the pty or /dev/null) counts as a
  // terminal, and so does a descriptor whose status cannot be read. Pipes and regular files do not
  // count.
  const Case cases[] = {
      {"pseudo-terminal", pty_.terminalFd(), true},
      {"null device", devNull, true},
      {"closed descriptor (status unreadable)", closed, true},
      {"pipe", pipeFds[1], false},
      {"regular file", regular, false},
  };
  for (const Case& c : cases) {
    FdStream stream(c.fd);
    EXPECT_EQ(isTerminal(stream), c.terminal) << c.name;
  }
  // A string stream has no descriptor at all and is not a terminal.
  std::ostringstream buffer;
  EXPECT_FALSE(isTerminal(buffer));

  close(pipeFds[0]);
  close(pipeFds[1]);
  close(devNull);
  close(regular);
}

// std::cout and processStdout() are judged by whatever descriptor 1 refers to at the time of the
// call. Each redirect lives in its own block, so its destructor restores descriptor 1 before the
// next check.
TEST_F(TerminalTest, ProcessStandardOutputIsJudgedByItsFile) {
  {
    StdoutRedirect onTerminal(pty_.terminalFd());
    EXPECT_TRUE(isTerminal(std::cout));
    EXPECT_TRUE(isTerminal(processStdout()));
  }
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  {
    StdoutRedirect onPipe(pipeFds[1]);
    EXPECT_FALSE(isTerminal(std::cout));
    EXPECT_FALSE(isTerminal(processStdout()));
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
}

// ---- Colour ----

TEST(ColorAllowed, EveryConditionMustHold) {
  struct Case {
    const char* name;
    ColorInputs in;
    bool allowed;
  };
  // The baseline with every condition met. with() copies it and applies one change, so each row
  // differs from the baseline in exactly one input.
  const ColorInputs on{.humanFriendly = true, .term = "xterm", .stdoutIsTerminal = true};
  auto with = [&](auto change) {
    ColorInputs in = on;
    change(in);
    return in;
  };
  // NO_COLOR blocks colour only when it is non-empty. TERM blocks it only when it is exactly
  // "dumb". An unset TERM does not block colour.
  const Case cases[] = {
      {"all conditions hold", on, true},
      {"NO_COLOR empty", with([](ColorInputs& i) { i.noColorEnv = ""; }), true},
      {"TERM unset", with([](ColorInputs& i) { i.term.reset(); }), true},
      {"without --human-friendly", with([](ColorInputs& i) { i.humanFriendly = false; }), false},
      {"--no-color", with([](ColorInputs& i) { i.noColor = true; }), false},
      {"NO_COLOR set", with([](ColorInputs& i) { i.noColorEnv = "1"; }), false},
      {"TERM dumb", with([](ColorInputs& i) { i.term = "dumb"; }), false},
      {"TERM dumber is not dumb", with([](ColorInputs& i) { i.term = "dumber"; }), true},
      {"stdout redirected", with([](ColorInputs& i) { i.stdoutIsTerminal = false; }), false},
  };
  for (const Case& c : cases) EXPECT_EQ(colorAllowed(c.in), c.allowed) << c.name;
}

// The flags read the environment through the fake env, so a test can set or erase NO_COLOR between
// calls without touching the process environment. TERM and --human-friendly are preset, so colour
// follows whether stdout is a terminal.
class ColorTest : public TerminalTest {
 protected:
  ColorTest() {
    flags_.env = env_.env();
    env_.vars["TERM"] = "xterm";
    flags_.humanFriendly = true;
  }
  test::FakeEnv env_;
  rootFlags flags_;
};

TEST_F(ColorTest, ColourFunctionsWrapOnlyWhenEnabled) {
  {
    StdoutRedirect onTerminal(pty_.terminalFd());
    // When colour is enabled, the text is wrapped in an ANSI colour code and a reset. NO_COLOR and
    // then --no-color each turn it off.
    EXPECT_EQ(green(flags_, "ok"), "\x1b[32mok\x1b[0m");
    EXPECT_EQ(red(flags_, "bad"), "\x1b[31mbad\x1b[0m");
    EXPECT_EQ(yellow(flags_, "warn"), "\x1b[33mwarn\x1b[0m");
    env_.vars["NO_COLOR"] = "yes";
    EXPECT_EQ(green(flags_, "ok"), "ok");
    env_.vars.erase("NO_COLOR");
    flags_.noColor = true;
    EXPECT_EQ(red(flags_, "bad"), "bad");
  }
  // Clears --no-color so that, on the pipe, only the redirected stdout turns colour off.
  flags_.noColor = false;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  {
    StdoutRedirect onPipe(pipeFds[1]);
    EXPECT_EQ(green(flags_, "ok"), "ok");
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
}

// ---- Cell texts ----

TEST(FormatCellValue, OneShortTextPerValue) {
  // 57 bytes plus "..." makes the 60-byte limit for cut strings.
  std::string s57(57, 'a');
  struct Case {
    const char* name;
    std::string json;
    std::string cell;
  };
  // Whole values print without a fraction even when written as 4.0 or 1e20, and large integers
  // keep all their digits. Other numbers get two decimals, so -0.125 gives -0.12. Timestamps show
  // only their date. Arrays of scalars are joined with ", " and then cut like strings: 40 x's, ",
  // " and 15 y's make 57 bytes before the "...". An object shows its name in any letter case,
  // otherwise its id. An empty name falls through to the id even when a title is present.
  const Case cases[] = {
      {"null", "null", ""},
      {"true", "true", "true"},
      {"whole number", "3", "3"},
      {"whole number written with a fraction", "4.0", "4"},
      {"fraction", "2.5", "2.50"},
      {"negative fraction rounds", "-0.125", "-0.12"},
      {"integer beyond 64 bits keeps its digits", "123456789012345678901234", "123456789012345678901234"},
      {"large whole number in exponent form", "1e20", "100000000000000000000"},
      {"timestamp shows its date", R"("2024-05-01T10:20:30Z")", "2024-05-01"},
      {"short string", R"("hello")", "hello"},
      {"60-byte string", "\"" + std::string(60, 'a') + "\"", std::string(60, 'a')},
      {"61-byte string", "\"" + std::string(61, 'a') + "\"", s57 + "..."},
      {"strings joined", R"(["a","b",3])", "a, b, 3"},
      {"long list cut", "[\"" + std::string(40, 'x') + "\",\"" + std::string(40, 'y') + "\"]",
       std::string(40, 'x') + ", " + std::string(15, 'y') + "..."},
      {"empty array", "[]", ""},
      {"object by name", R"({"id":7,"Name":"Ana"})", "Ana"},
      {"object by id when no name", R"({"id":7,"other":1})", "7"},
      {"object with empty name stops there", R"({"name":"","title":"T","id":1})", "1"},
      {"object without known members", R"({"x":1})", ""},
  };
  for (const Case& c : cases) {
    json::Value v = parseJSON(c.json);
    EXPECT_EQ(formatCellValue(&v), c.cell) << c.name;
  }
  // A null pointer gives an empty cell.
  EXPECT_EQ(formatCellValue(nullptr), "");
}

// A list holding objects gives one newline-led line per element. Objects with a quantity show
// "Nx", then a name or the nested item's title, then a size after a dash and a dollar price with
// two decimals. A zero quantity and a zero price are left out. Strings are skipped. An object with
// none of these members prints as compact JSON without indentation.
TEST(FormatCellValue, ObjectListsBecomeSummaryLines) {
  json::Value v = parseJSON(R"([
    {"qty":2,"name":"Pizza","size_name":"Large","price":12.5},
    {"quantity":0,"item":{"title":"Soda"},"extprice":0},
    "skipped",
    {"a":1}
  ])");
  EXPECT_EQ(formatCellValue(&v),
            "\n    2x Pizza — Large ($12.50)"
            "\n    Soda"
            "\n{\"a\":1}");
}

// ---- Column ranking ----

TEST(PrioritizeFields, RanksByNameTier) {
  // Only scalars are ranked, so the nested meta gets no column. The expected vectors pin the
  // tiers: name, then the id-like chat_id, then status, other names such as url, timestamps, and
  // booleans last. In the second row, Title outranks the ids, and snake_case agent_id comes before
  // camelCase agentId, with createdAt between them.
  json::Value row =
      parseJSON(R"({"url":"u","name":"n","status":"s","created_at":"c","chat_id":"i","active":true,"meta":{"a":1}})");
  EXPECT_EQ(prioritizeFields(row, false),
            (std::vector<std::string>{"name", "chat_id", "status", "url", "created_at", "active"}));

  json::Value ids = parseJSON(R"({"agentId":1,"agent_id":2,"createdAt":3,"Title":4,"is_enabled":false})");
  EXPECT_EQ(prioritizeFields(ids, false),
            (std::vector<std::string>{"Title", "agent_id", "createdAt", "agentId", "is_enabled"}));
}

TEST(PrioritizeFields, SkipEmptyKeepsNestedValuesThatRender) {
  // With skipEmpty, empty strings and empty arrays are dropped, and the nested owner is kept
  // because its cell text "Bo" is not empty. Without skipEmpty, nested values are left out but the
  // empty note stays.
  json::Value row = parseJSON(R"({"note":"","owner":{"name":"Bo"},"tags":[],"id":1})");
  EXPECT_EQ(prioritizeFields(row, true), (std::vector<std::string>{"id", "owner"}));
  EXPECT_EQ(prioritizeFields(row, false), (std::vector<std::string>{"id", "note"}));
}

// ---- Tables and cards ----

std::string autoTable(std::string_view rowsJSON, bool color = false) {
  std::ostringstream out;
  // A true result is an error and fails the calling test.
  EXPECT_FALSE(printAutoTable(out, parseRows(rowsJSON), color));
  return out.str();
}

// Columns come from the first row's ranking. "extra" from the second row gets no column, and a
// missing cell is blank. Cells are padded to the widest entry and followed by two spaces, so a row
// keeps its trailing spaces.
TEST(PrintAutoTable, AlignsRankedColumns) {
  EXPECT_EQ(autoTable(R"([{"status":"active","id":1,"name":"Alpha"},{"id":22,"name":"B","extra":true}])"),
            "ID  NAME   STATUS\n"
            "1   Alpha  active\n"
            "22  B      \n");
}

// Only the header is bold; data cells stay plain.
TEST(PrintAutoTable, HeadersAreBoldWhenColoured) {
  EXPECT_EQ(autoTable(R"([{"id":1}])", true), "\x1b[1mID\x1b[0m\n1\n");
}

TEST(PrintAutoTable, FirstRowDecidesBetweenTableAndCards) {
  struct Case {
    const char* name;
    const char* rows;
    const char* firstLine;
  };
  // The first row's shape picks the layout. Nine scalar members, or eight members of which three
  // are nested, give cards. With only two nested, those two are dropped and a table is printed. No
  // more than six columns are shown.
  const Case cases[] = {
      {"9 scalar members give cards", R"([{"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"id":9}])", "ID 9 — 1"},
      {"8 members with 3 nested give cards", R"([{"id":1,"a":{"name":"x"},"b":[1],"c":[2],"d":5,"e":6,"f":7,"g":8}])",
       "ID 1 — x"},
      {"8 members with 2 nested give a table without them",
       R"([{"id":1,"a":{"name":"x"},"b":[1],"c":4,"d":5,"e":6,"f":7,"g":8}])", "ID  C  D  E  F  G"},
      {"a seventh column is never shown", R"([{"id":1,"a":2,"b":3,"c":4,"d":5,"e":6,"f":7}])", "ID  A  B  C  D  E"},
  };
  for (const Case& c : cases) {
    std::string text = autoTable(c.rows);
    // Only the first line is compared: the card title or the header.
    EXPECT_EQ(text.substr(0, text.find('\n')), c.firstLine) << c.name;
  }
}

// Widths count terminal columns, not bytes or code points. The precomposed and combining forms of
// Ágata both take five, each CJK character takes two and the emoji takes two, so the ID column is
// five wide and every row pads to it.
TEST(PrintAutoTable, PadsByDisplayColumns) {
  // Ágata precomposed and with a combining accent, CJK, an emoji.
  EXPECT_EQ(autoTable(R"([{"id":"\u00c1gata","name":"a"},{"id":"A\u0301gata","name":"b"},)"
                      R"({"id":"\u7530\u4e2d","name":"c"},{"id":"\ud83d\ude00","name":"d"},{"id":"ab","name":"e"}])"),
            "ID     NAME\n"
            "\u00c1gata  a\n"
            "A\u0301gata  b\n"
            "\u7530\u4e2d   c\n"
            "\U0001F600     d\n"
            "ab     e\n");
}

TEST(PrintAutoTable, CutsLongCellsWhereACharacterEnds) {
  // 30 CJK characters are 90 bytes: the cell keeps the 19 whole ones within 57 bytes.
  std::string wide;
  for (int i = 0; i < 30; ++i) wide += "\u7530";
  const std::string table = autoTable(R"([{"id":")" + wide + R"("}])");
  // A twentieth character would end at byte 60, past the 57-byte budget, so the cut stops at
  // exactly 57 bytes without splitting a UTF-8 sequence.
  EXPECT_EQ(table, "ID\n" + wide.substr(0, 19 * 3) + "...\n");
}

// The title is the ID and the name joined by a dash. The fields follow by rank, their values start
// in one column, and a list of objects goes on its own lines under its label. The false
// is_enabled, the zero aa and the empty x1 are left out. Cards are separated by a blank line, and
// the small second row is also printed as a card.
TEST(PrintAutoCards, TitleThenPaddedFields) {
  std::ostringstream out;
  auto rows = parseRows(R"([
    {"id":"a1","name":"Alpha","status":"ok","is_enabled":false,"phone":"555","items":[{"name":"Tea","qty":1}],
     "x1":"", "y":"yes","zz":"zz","aa":0},
    {"id":"b2","status":"down"}
  ])");
  ASSERT_FALSE(printAutoTable(out, rows, false));
  EXPECT_EQ(out.str(),
            "ID a1 — Alpha\n"
            "  status:     ok\n"
            "  phone:      555\n"
            "  items:\n"
            "    1x Tea\n"
            "  y:          yes\n"
            "  zz:         zz\n"
            "\n"
            "ID b2\n"
            "  status:     down\n");
}

// The two CJK characters of the label are measured as four columns, the same as abcd, so both get
// the same padding.
TEST(PrintAutoCards, LabelsArePaddedByDisplayColumns) {
  std::ostringstream out;
  ASSERT_FALSE(
      printAutoCards(out, parseRows(R"([{"id":"a1","name":"n","\u540d\u524d":"x","abcd":"y","b":"z"}])"), false));
  EXPECT_EQ(out.str(),
            "ID a1 \u2014 n\n"
            "  \u540d\u524d:  x\n"
            "  abcd:  y\n"
            "  b:    z\n");
}

// When a card has nothing besides its title member, only the title line prints, using the first
// member a as its label. null and empty strings do not count as fields.
TEST(PrintAutoCards, SingleFieldCardsAreTitlesOnly) {
  std::ostringstream out;
  auto rows = parseRows(R"([{"a":"1","b":"","c":null,"d":"","e":"","f":"","g":"","h":"","i":""},{"a":"2"}])");
  ASSERT_FALSE(printAutoCards(out, rows, false));
  EXPECT_EQ(out.str(), "A 1\n\nA 2\n");
}

// When no row has anything to show beyond an empty title, the output stays empty, even though the
// second row's a holds "x".
TEST(PrintAutoCards, NothingToShowPrintsNothing) {
  std::ostringstream out;
  ASSERT_FALSE(printAutoCards(out, parseRows(R"([{"a":""},{"a":"x"}])"), false));
  EXPECT_EQ(out.str(), "");
}

// Only a terminal stream with no output-shaping flag gets the human table. JSON, compact, CSV,
// plain, quiet or a field selection each turn it off on its own.
TEST_F(TerminalTest, WantsHumanTableOnlyAtATerminalWithoutShapingFlags) {
  FdStream terminal(pty_.terminalFd());
  std::ostringstream buffer;
  EXPECT_TRUE(wantsHumanTable(terminal, rootFlags{}));
  EXPECT_FALSE(wantsHumanTable(buffer, rootFlags{}));
  const rootFlags refusing[] = {
      {.asJSON = true}, {.compact = true}, {.csv = true}, {.plain = true}, {.quiet = true}, {.selectFields = "id"},
  };
  for (const rootFlags& f : refusing) EXPECT_FALSE(wantsHumanTable(terminal, f));
}

}  // namespace
}  // namespace vl::cli
