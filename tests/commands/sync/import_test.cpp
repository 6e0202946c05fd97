// `import`: the capped line reader, what each input line is, and the command's
// requests, warnings, summary and exit codes against a fake service.
#include "commands/sync/import.h"

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>

#include "commands/sync/offline_fixture.h"

namespace vl::commands::sync {
namespace {

using test::contains;
using test::joinArgs;
using test::OfflineService;
using test::RunResult;

// Holds the lines read before the reader stopped, plus the error text if it stopped on an error,
// else an empty string.
struct ReadOutcome {
  std::vector<std::string> lines;
  std::string error;
};

// Writes the input to a temp file and drains it through lineReader with the given cap. next yields
// an error, false at end of input, or true with a line; the line number after each line must equal
// the count read so far.
ReadOutcome readAll(const std::string& input, size_t cap) {
  test::TempDir dir;
  test::writeTextFile(dir.sub("in"), input);
  int fd = ::open(dir.sub("in").c_str(), O_RDONLY);
  lineReader reader(fd, cap);
  ReadOutcome out;
  std::string line;
  for (;;) {
    auto more = reader.next(line);
    if (!more) {
      out.error = more.error().message();
      break;
    }
    if (!*more) break;
    out.lines.push_back(line);
    EXPECT_EQ(reader.lineNumber(), out.lines.size());
  }
  ::close(fd);
  return out;
}

TEST(ImportLineReader, SplitsLinesAndRefusesOnesOverTheCap) {
  const std::string big(200000, 'x');  // spans several reads
  struct Case {
    std::string input;
    size_t cap;
    std::vector<std::string> lines;
    std::string error;
  };
  const Case cases[] = {
      {"", 8, {}, ""},
      {"a\nb", 8, {"a", "b"}, ""},
      {"a\r\n\n\nb\n", 8, {"a\r", "", "", "b"}, ""},
      {"12345678\n12345678", 8, {"12345678", "12345678"}, ""},
      {"ok\n123456789\nlater\n", 8, {"ok"}, "line 2 is longer than 8 bytes"},
      {"ok\n123456789", 8, {"ok"}, "line 2 is longer than 8 bytes"},
      {std::string("a\0b\n", 4), 8, {std::string("a\0b", 3)}, ""},
      {big + "\n" + big, big.size(), {big, big}, ""},
      {"x\n" + big + "y\n", big.size(), {"x"}, "line 2 is longer than 200000 bytes"},
  };
  for (const Case& c : cases) {
    ReadOutcome got = readAll(c.input, c.cap);
    EXPECT_EQ(got.lines, c.lines) << c.input.substr(0, 40);
    EXPECT_EQ(got.error, c.error) << c.input.substr(0, 40);
  }
}

TEST(ImportLine, SkippedRecordOrInvalid) {
  struct Case {
    std::string line;
    importLine::Kind kind;
    std::string body;  // the record as sent, or the reason it is invalid
  };
  // A line is skipped when it is blank or starts with '#' after whitespace; '#' after a value
  // makes it invalid. Records are written back with sorted keys, big integers keep their digits,
  // and <&> are escaped. null is accepted as a record, while arrays, strings and numbers are
  // refused. The reported UTF-8 position counts from one, so the tenth byte is reported as byte
  // 10.
  const Case cases[] = {
      {"", importLine::skipped, ""},
      {" \t\r", importLine::skipped, ""},
      {"  # a comment", importLine::skipped, ""},
      {"#{\"a\":1}", importLine::skipped, ""},
      {R"({"b":2,"a":9007199254740993,"c":"<&>"})", importLine::record,
       R"({"a":9007199254740993,"b":2,"c":"\u003c\u0026\u003e"})"},
      {" null ", importLine::record, "null"},
      {"{} # not a comment", importLine::invalid, "invalid character '#' after top-level value"},
      {"[1,2]", importLine::invalid, "expected a JSON object, got JSON array"},
      {"\"text\"", importLine::invalid, "expected a JSON object, got JSON string"},
      {"42", importLine::invalid, "expected a JSON object, got JSON number"},
      {"{\"a\":\"caf\xe9\"}", importLine::invalid, "invalid UTF-8 at byte 10"},
      {std::string("{\"a\":\"x\0\"}", 10), importLine::invalid, "invalid character '\\x00' in string literal"},
      {R"({"a":1)", importLine::invalid, "unexpected end of JSON input"},
  };
  for (const Case& c : cases) {
    importLine got = readImportLine(c.line);
    EXPECT_EQ(got.kind, c.kind) << c.line;
    // Records are compared as re-written JSON, invalid lines by their error text, and skipped
    // lines as empty.
    const std::string shown = c.kind == importLine::record    ? json::write(got.body)
                              : c.kind == importLine::invalid ? got.error.message()
                                                              : "";
    EXPECT_EQ(shown, c.body) << c.line;
  }
}

// Only POST bodies count, so any other request the command makes does not skew the totals.
std::vector<std::string> postedBodies(const OfflineService& service) {
  std::vector<std::string> bodies;
  for (const auto& r : service.server.requests()) {
    if (r.method == "POST") bodies.push_back(r.body);
  }
  return bodies;
}

TEST(ImportCommand, OutcomesTable) {
  // Of the seven lines, two comments and a blank are skipped, [1] fails, and Ana, Bo and null are
  // posted: 3 succeeded, 1 failed, 3 skipped.
  const std::string file =
      "# contacts\n\n{\"name\":\"Ana\"}\n   # indented comment\n{\"name\":\"Bo\",\"n\":9007199254740993}\n[1]\nnull\n";
  struct Case {
    std::vector<std::string> args;
    std::string stdinText;
    std::map<std::string, std::string> env;
    std::string out;
    std::string errHas;
    size_t posts;
  };
  // "-", an empty value and "-i-" all read stdin. --quiet with --json silences both streams.
  // --dry-run and IRONLEAF_VERIFY=1 send nothing, though the latter still prints a full success
  // summary.
  const Case cases[] = {
      {{"import", "contacts", "--input", "-"}, file, {}, "", "Import complete: 3 succeeded, 1 failed, 3 skipped\n", 3},
      {{"import", "contacts", "-i", ""}, file, {}, "", "Import complete: 3 succeeded, 1 failed, 3 skipped\n", 3},
      {{"import", "contacts", "-i-", "--json"},
       file,
       {},
       "{\n  \"failed\": 1,\n  \"skipped\": 3,\n  \"succeeded\": 3\n}\n",
       "warning: skipping invalid JSON line: line 6: expected a JSON object, got JSON array\n",
       3},
      {{"import", "contacts", "-i", "-", "--json", "--quiet"}, file, {}, "", "", 3},
      {{"import", "contacts", "-i", "-", "--dry-run"}, file, {}, "", "(dry run - no request sent)", 0},
      // The body sits whole under its heading, its first brace too.
      {{"import", "contacts", "-i", "-", "--dry-run"},
       file,
       {},
       "",
       "/contacts\n  Body:\n  {\n    \"name\": \"Ana\"\n  }\n",
       0},
      {{"import", "contacts", "-i", "-"},
       file,
       {{"IRONLEAF_VERIFY", "1"}},
       "",
       "Import complete: 3 succeeded, 1 failed, 3 skipped\n",
       0},
  };
  for (const Case& c : cases) {
    OfflineService service;
    service.server.on("POST", "/contacts", test::answer(201, R"({"ok":true})"));
    RunResult r = service.run(c.args, c.stdinText, c.env);
    EXPECT_EQ(r.exitCode, 0) << joinArgs(c.args) << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << joinArgs(c.args);
    EXPECT_TRUE(contains(r.err, c.errHas)) << joinArgs(c.args) << "\n" << r.err;
    EXPECT_EQ(postedBodies(service).size(), c.posts) << joinArgs(c.args);
  }

  OfflineService service;
  service.server.on("POST", "/contacts", test::answer(201, "{}"));
  RunResult r = service.run({"import", "contacts", "-i", "-"}, file);
  // Bodies are sent re-written, so "n" now comes before "name", and importing never creates the
  // local mirror.
  EXPECT_EQ(postedBodies(service),
            (std::vector<std::string>{R"({"name":"Ana"})", R"({"n":9007199254740993,"name":"Bo"})", "null"}));
  EXPECT_FALSE(test::pathExists(service.mirrorPath()));
}

TEST(ImportCommand, RefusalsTable) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  };
  // Argument-count and file errors exit 1, a missing required flag exits 2, and an unreadable
  // config exits 10; none of them sends a request.
  const Case cases[] = {
      {{"import", "-i", "x"}, 1, "Error: accepts 1 arg(s), received 0\n"},
      {{"import", "a", "b", "-i", "x"}, 1, "Error: accepts 1 arg(s), received 2\n"},
      {{"import", "contacts"}, 2, "Error: required flag(s) \"input\" not set\n"},
      {{"import", "contacts", "-i", "/nonexistent/in.jsonl"},
       1,
       "Error: opening input file: open /nonexistent/in.jsonl: no such file or directory\n"},
  };
  for (const Case& c : cases) {
    OfflineService service;
    RunResult r = service.run(c.args, "{}\n");
    EXPECT_EQ(r.exitCode, c.exitCode) << joinArgs(c.args) << "\n" << r.err;
    EXPECT_EQ(r.err, c.err) << joinArgs(c.args);
    EXPECT_TRUE(service.server.requests().empty());
  }

  OfflineService service;
  test::writeTextFile(service.home.sub("bad.toml"), "base_url = [unclosed");
  RunResult r = service.run({"import", "contacts", "-i", "-", "--config", service.home.sub("bad.toml")}, "{}\n");
  EXPECT_EQ(r.exitCode, 10) << r.err;
  EXPECT_TRUE(service.server.requests().empty());
}

TEST(ImportCommand, HostileInputAndAFailingServerNameTheFailedRecords) {
  OfflineService service;
  std::atomic<int> seen{0};
  service.server.onHandler("POST", "/contacts", [&](const httplib::Request&, httplib::Response& res) {
    res.status = ++seen % 5 == 0 ? 500 : 201;
    res.set_content(res.status == 500 ? R"({"error":"boom"})" : "{}", "application/json");
  });
  std::string input;
  // "{{" and "}}" are fmt escapes, so each line reads like {"n":1}.
  for (int i = 1; i <= 10; ++i) input += fmt::format("{{\"n\":{}}}\n", i);
  input += "{\"bad\":\"\xff\"}\n";
  // The explicit length 14 keeps the embedded NUL, which a C string would cut off.
  input += std::string("{\"nul\":\"a\0b\"}\n", 14);
  input += "{\"cut\":";  // a last line without its end
  RunResult r = service.run({"import", "contacts", "-i", "-"}, input);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(seen.load(), 10);  // a POST that reached the server is never sent again
  EXPECT_TRUE(contains(r.err, "warning: failed to import record: line 5: POST /contacts returned HTTP 500: ")) << r.err;
  EXPECT_TRUE(contains(r.err, "warning: failed to import record: line 10: POST /contacts returned HTTP 500: "))
      << r.err;
  EXPECT_TRUE(contains(r.err, "warning: skipping invalid JSON line: line 11: invalid UTF-8")) << r.err;
  EXPECT_TRUE(contains(r.err, "warning: skipping invalid JSON line: line 12: ")) << r.err;
  EXPECT_TRUE(contains(r.err, "warning: skipping invalid JSON line: line 13: unexpected end of JSON input")) << r.err;
  // 10 posts less 2 server failures give 8 successes; the 2 server failures plus 3 invalid lines
  // give 5 failures.
  EXPECT_TRUE(r.err.ends_with("Import complete: 8 succeeded, 5 failed, 0 skipped\n")) << r.err;

  // A line over 1 MiB ends the import without a summary; the lines before it were sent.
  service.server.clearLog();
  // Only the value is kImportMaxLineBytes long, so the wrapping quotes and braces push the line
  // over the cap; the third line is never read or sent.
  const std::string longLine = "{\"x\":\"" + std::string(kImportMaxLineBytes, 'a') + "\"}\n";
  r = service.run({"import", "contacts", "-i", "-"}, "{\"first\":1}\n" + longLine + "{\"after\":1}\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Error: reading input: line 2 is longer than 1048576 bytes\n");
  EXPECT_EQ(postedBodies(service), (std::vector<std::string>{R"({"first":1})"}));
}

}  // namespace
}  // namespace vl::commands::sync
