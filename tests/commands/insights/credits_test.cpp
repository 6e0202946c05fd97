// credits alert and credits trend against a fake service: the balance check and
// its exit codes, the month window, deltas and totals, failed months, and both
// output forms.
#include <gtest/gtest.h>

#include <chrono>

#include <fmt/core.h>

#include "commands/insights/credits.h"
#include "fixed_clock.h"
#include "insights_fixture.h"
#include "run_cases.h"

namespace vl::commands::insights {
namespace {

using namespace std::chrono;

// Builds a ZonedTime from a UTC calendar day plus an hour offset, noon unless given, setting only
// utcSeconds, so the window cases below read as plain dates.
text::ZonedTime at(year_month_day day, hours hour = hours(12)) {
  return text::ZonedTime{.utcSeconds = sys_seconds(sys_days(day)) + hour};
}

// Each case gives a cutoff, a now and n, and the months monthsInWindow should return, oldest
// first. For example, a cutoff of 14 February and a now of 15 May give February through May, four
// months, and an n of 3 would keep only the last three of them.
TEST(MonthsInWindow, RunsFromTheCutoffsMonthToNowsWithinItsBounds) {
  // A default ZonedTime stands for no cutoff. The cases show the window then opens one month
  // before now: 15 May gives April and May, and 1 January reaches back into December. On 31 March,
  // stepping back lands on 3 March, which stays within March alone.
  const text::ZonedTime none{};
  struct Case {
    std::string_view name;
    text::ZonedTime cutoff;
    text::ZonedTime now;
    int n;
    std::vector<yearMonth> want;
  };
  // The last three cases bound the walk. From January 2022, 37 months end at January 2025, short
  // of May, so an n of 2 keeps December 2024 and January 2025. A cutoff later than now still walks
  // 37 months, from January 2026 to January 2029.
  const Case cases[] = {
      {"90d on 15 May",
       at(2025y / February / 14),
       at(2025y / May / 15),
       12,
       {{2025, 2}, {2025, 3}, {2025, 4}, {2025, 5}}},
      {"the year turns", at(2024y / November / 20), at(2025y / January / 3), 12, {{2024, 11}, {2024, 12}, {2025, 1}}},
      {"no cutoff: last month and this one", none, at(2025y / May / 15), 12, {{2025, 4}, {2025, 5}}},
      {"no cutoff on 31 March: 3 March, so this month alone", none, at(2025y / March / 31), 12, {{2025, 3}}},
      {"no cutoff on 1 January", none, at(2025y / January / 1), 12, {{2024, 12}, {2025, 1}}},
      {"the last n of a long window",
       at(2024y / January / 5),
       at(2025y / May / 15),
       3,
       {{2025, 3}, {2025, 4}, {2025, 5}}},
      {"n of 0 keeps all", at(2025y / March / 1), at(2025y / May / 15), 0, {{2025, 3}, {2025, 4}, {2025, 5}}},
      // 36 months back still reaches now's month; 40 back stops after 37 months.
      {"36 months back", at(2022y / May / 1), at(2025y / May / 15), 2, {{2025, 4}, {2025, 5}}},
      {"40 months back", at(2022y / January / 1), at(2025y / May / 15), 2, {{2024, 12}, {2025, 1}}},
      {"a cutoff in the future walks 37 months", at(2026y / January / 1), at(2025y / May / 15), 1, {{2029, 1}}},
  };
  // The case name is streamed into the failure message so a mismatch names its case.
  for (const Case& c : cases) EXPECT_EQ(monthsInWindow(c.cutoff, c.now, c.n), c.want) << c.name;
}

// Builds one fake response. A list of these passed to server_.on is answered in turn, one per
// request to that route, which the trend tests rely on when each month's request gets the next
// reply.
testsupport::FakeResponse reply(int status, std::string body) {
  testsupport::FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// Adds to the insights fixture a clock pinned at testNow, 15 May 2025 at noon UTC, so every month
// window comes out the same on each run.
class Credits : public InsightsTest {
 protected:
  // Answers the workspace list with a single workspace whose id holds a slash; request lines later
  // record that id escaped as w%2F1.
  void oneWorkspace() { answer("GET", "/v2/workspaces", 200, R"({"data":[{"id":"w/1"}]})"); }

  // Declared in the derived class, so env_ already exists when it is built. The constructor sets
  // env_.clock to return the pinned time, and the destructor sets it back to null.
  FixedClock clock_{env_, testNow()};
};

// The balance is rounded to two places before the comparison, and only a rounded balance below the
// threshold breaches. 999.995 rounds to 1000, equal to the threshold, so the status is ok with
// exit 0. 999.994 rounds to 999.99, below it, so the run exits 7 with the error on stderr.
TEST_F(Credits, AlertComparesTheRoundedBalanceWithTheThreshold) {
  struct Case {
    std::string_view body;
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string errHas;
  };
  // The bodies cover the amount shapes: a bare number, the credits and creditsSpent members, a
  // non-number credits falling through to total, and null read as 0. An unknown member such as
  // balance, a JSON string, NaN and inf leave no balance and exit 1. Equal values, 12.5 against
  // 12.5, are not a breach.
  const Case cases[] = {
      {"999.995",
       {"--threshold", "1000"},
       0,
       "{\n  \"balance\": 1000,\n  \"threshold\": 1000,\n  \"breached\": false,\n  \"status\": \"ok\"\n}\n",
       ""},
      {R"({"credits":999.994})",
       {"--threshold", "1000"},
       7,
       "{\n  \"balance\": 999.99,\n  \"threshold\": 1000,\n  \"breached\": true,\n  \"status\": "
       "\"below_threshold\"\n}\n",
       "Error: credit balance 999.99 is below threshold 1000.00\n"},
      {R"({"creditsSpent":"12.5"})",
       {"--threshold", "12.5", "--plain"},
       0,
       "balance 12.50 / threshold 12.50 -> ok\n",
       ""},
      {R"({"credits":true,"total":-3})",
       {"--threshold", "0.5", "--plain", "--quiet"},
       7,
       "balance -3.00 / threshold 0.50 -> below_threshold\n",
       "credit balance -3.00 is below threshold 0.50"},
      {"null", {"--threshold", "1", "--select", "status"}, 7, "{\n  \"status\": \"below_threshold\"\n}\n", ""},
      {R"({"balance":500})", {"--threshold", "1"}, 1, "", "Error: could not read credit balance from response\n"},
      {"\"12\"", {"--threshold", "1"}, 1, "", "could not read credit balance from response"},
      {R"({"credits":"NaN"})",
       {"--threshold", "1", "--plain"},
       1,
       "",
       "Error: could not read credit balance from response\n"},
      {R"({"credits":"inf"})", {"--threshold", "1"}, 1, "", "Error: could not read credit balance from response\n"},
  };
  // The workspace list is answered once for all cases; each case then answers the credits route
  // with its own body.
  oneWorkspace();
  for (const Case& c : cases) {
    answer("GET", "/v2/workspace/w/1/credits", 200, std::string(c.body));
    // Every case passes --no-cache as well as its own arguments, since the same credits route is
    // answered anew on each pass.
    cmdline::Args args{"credits", "alert", "--no-cache"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = run(args);
    EXPECT_EQ(r.code, c.code) << c.body << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.body;
    // A case with an empty errHas accepts any stderr, because finding an empty string returns 0.
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << c.body << "\n" << r.err;
  }
}

// Dry runs print the notice and exit 0 even with a threshold of -1, so the threshold is not
// checked on a dry run. Without a threshold, the usage goes to stderr with exit 2, and a threshold
// of 0 or NaN also exits 2.
TEST_F(Credits, AlertChecksComeBeforeAnyRequest) {
  expectRuns([this](const cmdline::Args& args) { return run(args); }, {"credits", "alert"},
             {{{"--dry-run"}, 0, "would check workspace credit balance against the threshold\n", ""},
              {{"--dry-run", "--json", "--threshold", "-1"},
               0,
               "would check workspace credit balance against the threshold\n",
               ""},
              {{}, 2, "", "Usage:"},
              {{"--threshold", "0"}, 2, "", "Error: --threshold must be greater than 0\n"},
              {{"--threshold", "NaN"}, 2, "", "--threshold must be greater than 0"}});
  // No request was made in any of the runs above, so these checks all finish before the workspace
  // lookup.
  EXPECT_TRUE(requestLines().empty());
}

// The exit code tells the kind of failure: 5 when there is no usable workspace, 3 for a 404 from
// the credits route, 4 for a 401, and 10 once the configuration is broken.
TEST_F(Credits, AlertFailuresTakeTheExitCodeOfTheirKind) {
  struct Case {
    std::string_view workspaces;
    int credits;
    std::vector<std::string> args;
    int code;
    std::string errHas;
  };
  // The second case's first workspace has a numeric id and an empty _id, so it has no id. The
  // third uses the bare array form with _id. The fourth's padded --workspace is trimmed to w/1, so
  // the credits route answered with 401 is the one reached.
  const Case cases[] = {
      {R"({"data":[]})", 200, {}, 5, "no workspaces found on this account"},
      {R"([{"id":7,"_id":""}])", 200, {}, 5, "first workspace has no id field"},
      {R"([{"_id":"w/1"}])", 404, {}, 3, "returned HTTP 404"},
      {"", 401, {"--workspace", " w/1 "}, 4, "returned HTTP 401"},
  };
  for (const Case& c : cases) {
    answer("GET", "/v2/workspaces", 200, std::string(c.workspaces));
    answer("GET", "/v2/workspace/w/1/credits", c.credits, R"({"credits":1})");
    cmdline::Args args{"credits", "alert", "--threshold", "5", "--no-cache"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = run(args);
    EXPECT_EQ(r.code, c.code) << c.workspaces << "\n" << r.err;
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
  }
  // This run omits --no-cache; once the fixture's configuration is broken, the command exits 10.
  breakConfiguration();
  EXPECT_EQ(run({"credits", "alert", "--threshold", "5"}).code, 10);
}

// Amounts near the top of the double range: rounding keeps them as they are and
// the text prints them in full; an infinite threshold, and a sum or a change that
// overflows, fail instead of printing inf or null.
TEST_F(Credits, AmountsAtTheEdgeOfTheDoubleRange) {
  // The plain text prints 1e308 with all its digits and two decimals; formatting it with fmt here
  // gives the exact string the text forms must contain.
  const std::string huge = fmt::format("{:.2f}", 1e308);
  struct Case {
    std::string_view name;
    cmdline::Args args;
    std::string balance;
    // These are spend bodies per agent, one per month requested. A 40d window from 15 May opens on
    // 5 April, so April is asked first and May second.
    std::vector<std::string> spentA1, spentA2;  // April and May
    int code;
    std::string out;
    std::string errHas;
  };
  // JSON prints the huge balance as 1e+308, and an infinite threshold exits 2 with its own
  // message, unlike the greater-than-0 check that NaN meets. In the trend cases, 1e308 plus 1e308
  // for a1 overflows its total, and 1e308 followed by -1e308 overflows the May change. a1's 1e308
  // plus a2's 1e308 overflows the grand total. Each of these exits 1.
  const Case cases[] = {
      {"a huge balance in JSON",
       {"credits", "alert", "--threshold", "5"},
       "1e308",
       {},
       {},
       0,
       "{\n  \"balance\": 1e+308,\n  \"threshold\": 5,\n  \"breached\": false,\n  \"status\": \"ok\"\n}\n",
       ""},
      {"a huge balance as text",
       {"credits", "alert", "--threshold", "5", "--plain"},
       "1e308",
       {},
       {},
       0,
       "balance " + huge + " / threshold 5.00 -> ok\n",
       ""},
      {"a huge debt",
       {"credits", "alert", "--threshold", "5", "--plain"},
       R"({"credits":-1e308})",
       {},
       {},
       7,
       "balance -" + huge + " / threshold 5.00 -> below_threshold\n",
       "Error: credit balance -" + huge + " is below"},
      {"an infinite threshold",
       {"credits", "alert", "--threshold", "inf"},
       "1",
       {},
       {},
       2,
       "",
       "Error: --threshold must be a finite number\n"},
      {"an infinite threshold spelt out",
       {"credits", "alert", "--threshold", "+Infinity"},
       "1",
       {},
       {},
       2,
       "",
       "Error: --threshold must be a finite number\n"},
      {"a huge month",
       {"credits", "trend", "--since", "40d", "--select", "grandTotal"},
       "",
       {"1e308", "0"},
       {"0"},
       0,
       "{\n  \"grandTotal\": 1e+308\n}\n",
       ""},
      {"an agent's total overflows",
       {"credits", "trend", "--since", "40d"},
       "",
       {"1e308", "1e308"},
       {"0"},
       1,
       "",
       "Error: credit spend total of agent a1 overflows\n"},
      {"a debt's total overflows",
       {"credits", "trend", "--since", "40d"},
       "",
       {"-1e308", "-1e308"},
       {"0"},
       1,
       "",
       "Error: credit spend total of agent a1 overflows\n"},
      {"a change overflows",
       {"credits", "trend", "--since", "40d"},
       "",
       {"1e308", "-1e308"},
       {"0"},
       1,
       "",
       "Error: credit spend change of agent a1 in 2025-05 overflows\n"},
      {"the grand total overflows",
       {"credits", "trend", "--since", "40d", "--plain"},
       "",
       {"1e308", "0"},
       {"0", "1e308"},
       1,
       "",
       "Error: credit spend grand total overflows\n"},
  };
  // Both agents are listed once for all cases. The alert cases read only the balance, and the
  // trend cases only the spend queues.
  oneWorkspace();
  answer("GET", "/v2/workspace/w/1/agents", 200, R"([{"id":"a1"},{"id":"a2"}])");
  for (const Case& c : cases) {
    answer("GET", "/v2/workspace/w/1/credits", 200, c.balance);
    // For each agent, the case's bodies become a queue on its credits-spent route; an agent whose
    // list is empty gets no route registered in that case.
    for (const auto& [agent, months] : {std::pair{"a1", c.spentA1}, std::pair{"a2", c.spentA2}}) {
      std::vector<testsupport::FakeResponse> replies;
      for (const std::string& spent : months) replies.push_back(reply(200, spent));
      if (!replies.empty()) server_.on("GET", fmt::format("/v2/agent/{}/credits-spent", agent), replies);
    }
    cmdline::Args args = c.args;
    args.push_back("--no-cache");
    Outcome r = run(args);
    EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << c.name << "\n" << r.err;
  }
}

// A 70d window from 15 May opens on 6 March, so each agent is asked for March, April and May, and
// the reply queues below answer those three requests in that order.
TEST_F(Credits, TrendTracksEachAgentsMonthsWithDeltasAndTotals) {
  oneWorkspace();
  // Of the four listed agents, the one with no id is dropped, b2 is taken from _id, and c3 is the
  // one whose requests all fail.
  answer("GET", "/v2/workspace/w/1/agents", 200,
         R"({"agents":[{"id":"a/1","name":"Sales"},{"name":"no id"},{"_id":"b2"},{"id":"c3","name":"Idle"}]})");
  // March to May. a/1 spends 10, then April fails, then 4; b2's April holds no amount (an infinite one is none).
  server_.on("GET", "/v2/agent/a/1/credits-spent",
             {reply(200, R"({"credits":10})"), reply(404, "gone"), reply(200, R"({"total":"4"})")});
  // b2's April reads as 0 spent and is not a failure: the warning counts four failures, a/1's
  // April and c3's three months.
  server_.on("GET", "/v2/agent/b2/credits-spent",
             {reply(200, "7.255"), reply(200, R"({"unknown":1,"credits":"inf"})"), reply(200, R"({"value":20})")});
  // answer() gives every request to c3's route the same 400, so all three of its months fail.
  answer("GET", "/v2/agent/c3/credits-spent", 400, "no");

  Outcome r = run({"credits", "trend", "--since", "70d"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "warning: 4 credit-spend fetch(es) failed; totals computed over the rest\n");
  // Agents come highest total first. b2's 7.255 and 20 give 27.26, and with a/1's 14 the grand
  // total is 41.26. a/1's failed April leaves no period, so May's delta of -6 is taken against
  // March. c3, with every month failed, has a total of 0 and null periods.
  EXPECT_EQ(r.out, R"({
  "since": "70d",
  "groupBy": "agent",
  "grandTotal": 41.26,
  "agents": [
    {
      "agentId": "b2",
      "total": 27.26,
      "periods": [
        {
          "period": "2025-03",
          "spent": 7.26,
          "deltaVsPrev": 0
        },
        {
          "period": "2025-04",
          "spent": 0,
          "deltaVsPrev": -7.26
        },
        {
          "period": "2025-05",
          "spent": 20,
          "deltaVsPrev": 20
        }
      ]
    },
    {
      "agentId": "a/1",
      "agentName": "Sales",
      "total": 14,
      "periods": [
        {
          "period": "2025-03",
          "spent": 10,
          "deltaVsPrev": 0
        },
        {
          "period": "2025-05",
          "spent": 4,
          "deltaVsPrev": -6
        }
      ]
    },
    {
      "agentId": "c3",
      "agentName": "Idle",
      "total": 0,
      "periods": null
    }
  ],
  "fetchFailures": [
    "a/1 2025-04: GET /v2/agent/a%2F1/credits-spent returned HTTP 404: gone",
    "c3 2025-03: GET /v2/agent/c3/credits-spent returned HTTP 400: no",
    "c3 2025-04: GET /v2/agent/c3/credits-spent returned HTTP 400: no",
    "c3 2025-05: GET /v2/agent/c3/credits-spent returned HTTP 400: no"
  ]
}
)");
  // Request lines record ids escaped, w/1 as w%2F1 and a/1 as a%2F1. Months are asked one by one,
  // each agent's March to May before the next agent, and a/1's failing April is still sent.
  std::vector<std::string> expected = {"GET /v2/workspaces", "GET /v2/workspace/w%2F1/agents"};
  for (std::string_view agent : {"a%2F1", "b2", "c3"}) {
    for (int month = 3; month <= 5; ++month) {
      expected.push_back(fmt::format("GET /v2/agent/{}/credits-spent?month={}&year=2025", agent, month));
    }
  }
  EXPECT_EQ(requestLines(), expected);
}

// An explicit --workspace w9 supplies the id, and --group-by model still lays out an AGENT column.
// The long name is cut to fit its column with three dots, and a blank name falls back to the id
// a2. Every delta carries a sign, +0.00 for the first month.
TEST_F(Credits, TrendTextCutsLongNamesAndSignsEveryDelta) {
  answer("GET", "/v2/workspace/w9/agents", 200,
         R"([{"id":"a1","name":"An agent with a very long name"},{"id":"a2","name":"  "}])");
  server_.on("GET", "/v2/agent/a1/credits-spent", {reply(200, "2.5"), reply(200, "1.25")});
  answer("GET", "/v2/agent/a2/credits-spent", 200, "0");
  Outcome r = run({"credits", "trend", "--since", "", "--workspace", "w9", "--group-by", "model", "--plain"});
  ASSERT_EQ(r.code, 0) << r.err;
  // An empty --since is reported as 30d but spans last month and this one.
  EXPECT_EQ(r.out,
            "Credit spend (grand total 3.75) over 30d\n\n"
            "AGENT                            TOTAL\n"
            "An agent with a very ...          3.75\n"
            "    2025-04                       2.50  (delta +0.00)\n"
            "    2025-05                       1.25  (delta -1.25)\n"
            "a2                                0.00\n"
            "    2025-04                       0.00  (delta +0.00)\n"
            "    2025-05                       0.00  (delta +0.00)\n");
}

// Each case clears the request log first, so requests counts only its own run. It is 0 when the
// command stops on a dry run, an unknown data source or a bad --since. It is 2, the workspace and
// agent lists, when no agent has a usable id, and 3 when a dogfood run asks for one month. A dry
// run passes even with a --since of bogus.
TEST_F(Credits, TrendEdges) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string_view agents;
    int code;
    std::string out;
    std::string errHas;
    size_t requests;
  };
  const Case cases[] = {
      {{"--dry-run", "--since", "bogus"}, {}, "[]", 0, "would build a credit-spend trend across agents\n", "", 0},
      {{"--data-source", "local"},
       {},
       "[]",
       1,
       "",
       "no local data source for this command (requested \"local\"); use --data-source live or --data-source auto",
       0},
      {{"--since", "7 days"}, {}, "[]", 2, "", "Error: invalid --since \"7 days\": ", 0},
      {{"--plain"}, {}, R"([{"name":"x"},{"_id":""}])", 0, "no agents found in workspace\n", "", 2},
      {{},
       {},
       R"({"data":null})",
       0,
       "{\n  \"since\": \"30d\",\n  \"groupBy\": \"agent\",\n  \"grandTotal\": 0,\n  \"agents\": [],\n"
       "  \"note\": \"no agents found in workspace\"\n}\n",
       "",
       2},
      // Dogfood runs ask for the last month of the window only.
      {{"--since", "10w", "--select", "agents"},
       {{"IRONLEAF_DOGFOOD", "1"}},
       R"([{"id":"a1"}])",
       0,
       "{\n  \"agents\": [\n    {\n      \"agentId\": \"a1\",\n      \"total\": 3,\n      \"periods\": [\n"
       "        {\n          \"period\": \"2025-05\",\n          \"spent\": 3,\n          \"deltaVsPrev\": 0\n"
       "        }\n      ]\n    }\n  ]\n}\n",
       "",
       3},
  };
  answer("GET", "/v2/workspaces", 200, R"([{"id":"w1"}])");
  answer("GET", "/v2/agent/a1/credits-spent", 200, "3");
  for (const Case& c : cases) {
    server_.clearLog();
    // Variables set here are never removed, so they stay for the later cases; the dogfood case is
    // the last.
    for (const auto& [k, v] : c.env) env_.vars[k] = v;
    // Agents given as objects without a usable id, or as data null, give the no-agents result. In
    // plain text this is a line; in JSON it is an empty agents list with a note, and since
    // defaults to 30d.
    answer("GET", "/v2/workspace/w1/agents", 200, std::string(c.agents));
    cmdline::Args args{"credits", "trend", "--no-cache"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = run(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    EXPECT_EQ(server_.requests().size(), c.requests) << testing::PrintToString(requestLines());
  }
}

}  // namespace
}  // namespace vl::commands::insights
