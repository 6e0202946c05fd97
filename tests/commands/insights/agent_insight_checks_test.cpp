// What the agent insight commands do before they talk to anyone: help on a bare
// call, the dry-run line, the argument and flag checks with their exit codes,
// verify mode, a configuration that cannot be loaded, and their place in the group.
#include <gtest/gtest.h>

#include "commands/insights/insights.h"
#include "insights_fixture.h"
#include "support/annotations.h"

namespace vl::commands::insights {
namespace {

// Every accepted event name, sorted and joined by comma and space, as the unknown-event error
// prints them. The case with "transfer, Transfer,onTransfer" shows three things: entries are
// trimmed (" Transfer" is reported as "Transfer"), names are matched case-sensitively, and only
// the unknown ones are listed, in input order.
constexpr std::string_view kKnown =
    "cancel_event, create_event, finish_interaction, first_interaction, lack_knowledge, new_message, "
    "start_interaction, transfer";

// One command line and what it must produce. Cases are built positionally, so trailing booleans
// follow the field order outPrefix, verify, usageShown: "false, false, true" asks only for the
// usage text.
struct CheckCase {
  cmdline::Args args;
  int code;
  std::string out;      // exactly, unless outPrefix
  std::string errPart;  // a part of stderr; empty: stderr must be empty
  bool outPrefix = false;
  bool verify = false;  // IRONLEAF_VERIFY=1
  // Checked both ways: false also asserts that stderr holds no "Usage:".
  bool usageShown = false;
};

// Lets gtest show a failing case by its arguments, separated by spaces. An empty argument is
// printed as '' so that a blank agent ID stays visible.
void PrintTo(const CheckCase& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << (a.empty() ? "''" : a) << ' ';
}

class AgentInsightChecks : public InsightsTest, public ::testing::WithParamInterface<CheckCase> {};

// Every case must end before the fake server sees any request, whatever its exit code.
TEST_P(AgentInsightChecks, StopBeforeAnyRequest) {
  const CheckCase& c = GetParam();
  if (c.verify) env_.vars["IRONLEAF_VERIFY"] = "1";
  Outcome r = run(c.args);
  EXPECT_EQ(r.code, c.code) << r.err;
  // Help texts are long, so those cases compare only their opening as a prefix.
  if (c.outPrefix) {
    EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
  } else {
    EXPECT_EQ(r.out, c.out);
  }
  // An empty errPart is not a wildcard: stderr must then be exactly empty.
  if (c.errPart.empty()) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
  }
  EXPECT_EQ(r.err.find("Usage:") != std::string::npos, c.usageShown) << r.err;
  EXPECT_EQ(server_.requests().size(), 0u);
}

// Expected bulk-set-model dry-run with no --from or --to. Both show as empty strings, so the
// dry-run answer comes before the check for required flags; the nested quotes are escaped once for
// JSON and once for C++.
const std::string kDryRunMigrate =
    "{\n  \"dryRun\": true,\n  \"from\": \"\",\n  \"message\": \"would migrate agents from \\\"\\\" to \\\"\\\" "
    "(dry-run: no API calls)\",\n  \"to\": \"\"\n}\n";

// A bare call prints help with exit 0, and --dry-run answers even when arguments are missing or an
// event is unknown. Argument errors exit 2; the missing-ID and missing-flag errors also print
// usage, while the path and unknown-event errors do not. In verify mode --apply still rejects
// unknown events, yet accepts a blank URL and counts entries after dropping empties and keeping
// duplicates: "," gives 0 events and "transfer,transfer" gives 2.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, AgentInsightChecks,
    ::testing::Values(
        // diff
        CheckCase{{"agent", "diff"}, 0, "Use to compare TWO agents.", "", true},
        CheckCase{{"agent", "diff", "--dry-run", "--json"}, 0, "would diff two agents' configuration\n", ""},
        CheckCase{{"agent", "diff", "A"},
                  2,
                  "",
                  "Error: two agent IDs are required: <agentA> <agentB>\n",
                  false,
                  false,
                  true},
        CheckCase{{"agent", "diff", "A", ".."}, 2, "", "a path argument cannot be"},
        // audit
        CheckCase{{"agent", "audit"}, 0, "Deep single-agent diagnostic with a score.", "", true},
        CheckCase{{"agent", "audit", "--dry-run"}, 0, "would run a scored configuration audit of the agent\n", ""},
        CheckCase{{"agent", "audit", ""}, 2, "", "Error: an agent ID is required\n", false, false, true},
        CheckCase{{"agent", "audit", "--json"}, 2, "", "Error: an agent ID is required\n", false, false, true},
        // set-alerts
        CheckCase{{"agent", "set-alerts"}, 0, "Dry-run by default: shows the resulting webhook config.", "", true},
        CheckCase{{"agent", "set-alerts", "--dry-run", "--plain"},
                  0,
                  "would set webhook events on the agent (dry-run: no API calls)\n",
                  ""},
        CheckCase{{"agent", "set-alerts", "--dry-run", "--events", "bogus"},
                  0,
                  "{\n  \"dryRun\": true,\n  \"message\": \"would set webhook events on the agent (dry-run: no API "
                  "calls)\"\n}\n",
                  ""},
        CheckCase{{"agent", "set-alerts", "--url", "u", "--events", "transfer"},
                  2,
                  "",
                  "Error: an agent ID is required\n",
                  false,
                  false,
                  true},
        CheckCase{{"agent", "set-alerts", "A", "--url", "u"},
                  2,
                  "",
                  "Error: --url and --events are required\n",
                  false,
                  false,
                  true},
        CheckCase{{"agent", "set-alerts", "A", "--url", "u", "--events", "transfer, Transfer,onTransfer"},
                  2,
                  "",
                  "Error: unknown event(s): Transfer, onTransfer\nknown events: " + std::string(kKnown) + "\n"},
        CheckCase{{"agent", "set-alerts", "A", "--url", "u", "--events", "onLackKnowledge"},
                  2,
                  "",
                  "Error: unknown event(s): onLackKnowledge\n",
                  false,
                  true},
        CheckCase{{"agent", "set-alerts", "A", "--url", " ", "--events", ",", "--apply"},
                  0,
                  "would set 0 webhook event(s) on agent A (verify mode: no writes)\n",
                  "",
                  false,
                  true},
        CheckCase{{"agent", "set-alerts", "A", "--url", "u", "--events", "transfer,transfer"},
                  0,
                  "would set 2 webhook event(s) on agent A (verify mode: no writes)\n",
                  "",
                  false,
                  true},
        // bulk-set-model
        CheckCase{{"agent", "bulk-set-model"}, 0, "Dry-run by default: lists the agents that would change.", "", true},
        CheckCase{{"agent", "bulk-set-model", "--dry-run"}, 0, kDryRunMigrate, ""},
        CheckCase{{"agent", "bulk-set-model", "--to", "b"},
                  2,
                  "",
                  "Error: --from and --to are required\n",
                  false,
                  false,
                  true},
        CheckCase{{"agent", "bulk-set-model", "--from", "a b", "--to", "c", "--apply"},
                  0,
                  "would migrate agents from \"a b\" to \"c\" (verify mode: no writes)\n",
                  "",
                  false,
                  true},
        // health
        CheckCase{{"agent", "health", "--dry-run", "--json", "--data-source", "local"},
                  0,
                  "would build an agent health roster from the local mirror\n",
                  ""}));

// With a configuration that cannot be loaded, each command given valid arguments exits 10, prints
// nothing on stdout and sends no request.
TEST_F(InsightsTest, AConfigurationThatCannotLoadEndsWithExitCode10) {
  breakConfiguration();
  const cmdline::Args lines[] = {
      {"agent", "diff", "A", "B"},
      {"agent", "audit", "A"},
      {"agent", "set-alerts", "A", "--url", "u", "--events", "transfer"},
      {"agent", "bulk-set-model", "--from", "a", "--to", "b"},
  };
  for (const cmdline::Args& args : lines) {
    Outcome r = run(args);
    // args[1] names the subcommand in the failure message.
    EXPECT_EQ(r.code, 10) << args[1] << ": " << r.err;
    EXPECT_EQ(r.out, "") << args[1];
  }
  EXPECT_EQ(server_.requests().size(), 0u);
}

// The five insight commands must be the last five children of agent, in alphabetical order. Each
// carries exactly one annotation, read-only or mutating, and an example starting with its own
// command line.
TEST_F(InsightsTest, TheAgentGroupListsItsInsightCommandsInPlace) {
  cli::rootFlags flags;
  std::unique_ptr<cmdline::Command> root = newRootCmd(flags, commands::commandRows());
  const cmdline::Command* agent = root->findChild("agent");
  ASSERT_NE(agent, nullptr);
  std::vector<std::string> lastFive;
  for (size_t i = agent->children().size() - 5; i < agent->children().size(); ++i) {
    lastFive.emplace_back(agent->children()[i]->name());
  }
  EXPECT_EQ(lastFive, (std::vector<std::string>{"audit", "bulk-set-model", "diff", "health", "set-alerts"}));
  struct Texts {
    std::string_view name, annotation;
  };
  for (const Texts& t :
       {Texts{"audit", "mcp:read-only"}, Texts{"bulk-set-model", "il:mutates"}, Texts{"diff", "mcp:read-only"},
        Texts{"health", "mcp:read-only"}, Texts{"set-alerts", "il:mutates"}}) {
    const cmdline::Command* cmd = agent->findChild(t.name);
    ASSERT_NE(cmd, nullptr);
    // The map must hold exactly this one entry set to "true", so any extra annotation fails.
    EXPECT_EQ(test::annotationMap(*cmd), (std::map<std::string, std::string>{{std::string(t.annotation), "true"}}))
        << t.name;
    // The example must begin with two spaces, the command path and a blank.
    EXPECT_TRUE(cmd->example.starts_with("  velmora-il-cli agent " + std::string(t.name) + " ")) << t.name;
  }
  // A bare group call with --json exits 2 and prints the children's names as a JSON list. These
  // fragments show that the list is alphabetical: audit and bulk-set-model sit between add-message
  // and conversation, and set-alerts sits between search and settings, although children() holds
  // them at its end.
  Outcome r = run({"agent", "--json"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find(R"("active","add-message","audit","bulk-set-model","conversation")"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(R"("search","set-alerts","settings")"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vl::commands::insights
