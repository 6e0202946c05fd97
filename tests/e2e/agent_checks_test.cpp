// The checks of the agent commands, in their order: help, flag checks, the
// client's configuration, positional arguments, then the body. None sends anything.
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "e2e/agent_fixture.h"

namespace vl {
namespace {

using test::AgentService;
using test::RunResult;

using test::CheckCase;

class AgentChecks : public ::testing::TestWithParam<CheckCase> {};

// The helper also writes the unparsable broken.toml that BROKEN stands for, and it checks that no
// mirror database was created.
TEST_P(AgentChecks, StopBeforeAnyRequest) { test::expectStopsBeforeAnyRequest(GetParam()); }

// These messages are shared by several rows below.
const char* const kRequiredType = "Error: required flag \"type\" not set\n";
const char* const kRequiredBodyJSON = "Error: required flag \"body-json\" not set\n";

// The order of the rows proves the order of the checks. "trainings get --type text" prints help
// despite the bad enumeration value, because help comes first. A missing required flag exits 2
// even with --config BROKEN, so flags are checked before the configuration. "agent get '' --config
// BROKEN" exits 10 and not 2, so the configuration is read before the empty agentId is reported.
// --dry-run does not lift the enumeration check (exit 1). "[1]" and trailing text after an object
// on stdin both fail the parse.
INSTANTIATE_TEST_SUITE_P(
    InOrder, AgentChecks,
    ::testing::Values(
        // Without a positional argument: the help, whatever the flags.
        CheckCase{{"agent", "get"}, 0, "", "Busca dados do agente por ID\n"},
        CheckCase{{"agent", "trainings", "get", "--type", "text"}, 0, "", "Lista os treinamentos do agente\n"},
        CheckCase{{"agent", "add-message", "create", "--json"}, 0, "", "Permite adicionar uma mensagem"},
        CheckCase{{"agent", "transfer-rules"}, 0, "", "Get, create, update, and delete transfer rules for agent\n"},
        CheckCase{
            {"agent", "transfer-rules", "--json"},
            2,
            "Error: subcommand required for \"velmora-il-cli agent transfer-rules\"",
            "{\"error\":\"subcommand required\",\"valid_subcommands\":[\"create\",\"delete\",\"get\",\"update\"]}\n"},
        CheckCase{{"agent", "intentions", "--json"},
                  2,
                  "Error: subcommand required",
                  "{\"error\":\"subcommand required\",\"valid_subcommands\":[\"create\",\"get\"]}\n"},
        // Flag checks: required (exit 2), enumerations (exit 1), before the configuration is read.
        CheckCase{{"agent", "trainings", "get", "A"}, 2, kRequiredType},
        CheckCase{{"agent", "trainings", "get", "A", "--type", "text", "--dry-run"},
                  1,
                  "Error: invalid value \"text\" for --type: must be one of [TEXT WEBSITE VIDEO DOCUMENT]\n"},
        CheckCase{{"agent", "trainings", "create", "A"}, 2, kRequiredBodyJSON},
        CheckCase{{"agent", "transfer-rules", "update", "", ""}, 2, kRequiredBodyJSON},
        CheckCase{{"agent", "add-message", "create", "A", "--config", "BROKEN"}, 2, kRequiredBodyJSON},
        CheckCase{{"agent", "create-channel", "create", "A", "--name", "n"}, 2, kRequiredType},
        CheckCase{{"agent", "intentions", "create", "A", "--description", "example-value", "--config", "BROKEN"},
                  2,
                  "Error: required flag \"auto-generate-body\" not set\n"},
        CheckCase{{"agent", "mcp", "create", "A", "--auth-type", "NO_OAUTH"},
                  2,
                  "Error: required flag \"description\" not set\n"},
        CheckCase{{"agent", "list-behavior-history", "get", "A"}, 2, "Error: required flag \"page\" not set\n"},
        CheckCase{{"agent", "list-behavior-history", "get", "A", "--page", "1"},
                  2,
                  "Error: required flag \"page-size\" not set\n"},
        CheckCase{{"agent", "settings", "update", "A", "--max-daily-messages", "x"}, 2, "Error: invalid argument \""},
        // The configuration, then the positional arguments.
        CheckCase{{"agent", "get", "", "--config", "BROKEN"}, 10, "Error: "},
        CheckCase{{"agent", "transfer-rules", "get", "A", "--config", "BROKEN"}, 10, "Error: "},
        CheckCase{{"agent", "get", ""}, 2, "Error: agentId is required\nUsage: velmora-il-cli agent get <agentId>\n"},
        CheckCase{{"agent", "get", "."}, 2, "Error: invalid agentId \".\""},
        CheckCase{{"agent", "transfer-rules", "delete", "A", ".."}, 2, "Error: invalid transfer-rule-id \"..\""},
        CheckCase{{"agent", "list-behavior-history", "get", "", "--page", "0", "--page-size", "1"},
                  2,
                  "Error: id is required\nUsage: velmora-il-cli agent list-behavior-history get <id>\n"},
        CheckCase{{"agent", "transfer-rules", "get", "A"},
                  2,
                  "Error: id is required\nUsage: velmora-il-cli agent transfer-rules get <id>\n"},
        CheckCase{{"agent", "transfer-rules", "delete", "A"}, 2, "Error: transfer-rule-id is required\n"},
        CheckCase{{"agent", "transfer-rules", "delete", "", "X"}, 2, "Error: agentId is required\n"},
        CheckCase{{"agent", "idle-actions", "update", "", "--actions", "x"}, 2, "Error: agentId is required\n"},
        // Bodies (exit 1).
        CheckCase{{"agent", "idle-actions", "update", "A", "--actions", "x"}, 1, "Error: parsing --actions JSON: "},
        CheckCase{{"agent", "intentions", "create", "A", "--auto-generate-body", "yes", "--auto-generate-params", "1",
                   "--description", "d", "--http-method", "GET", "--type", "T", "--url", "u", "--fields", "{"},
                  1,
                  "Error: parsing --auto-generate-body as bool: "},
        CheckCase{{"agent", "mcp", "create", "A", "--auth-type", "a", "--description", "d", "--mcp-url", "u", "--name",
                   "n", "--url-type", "t", "--headers", "{"},
                  1,
                  "Error: parsing --headers JSON: "},
        CheckCase{{"agent", "add-message", "create", "A", "--body-json", "[]"},
                  1,
                  "Error: --body-json must be a JSON object, got JSON "},
        CheckCase{{"agent", "conversation", "create", "A", "--body-json", "null"},
                  1,
                  "Error: --body-json must be a JSON object, got JSON "},
        CheckCase{{"agent", "conversation", "create", "A", "--body-json", "{"}, 1, "Error: parsing --body-json: "},
        CheckCase{{"agent", "inactive", "update", "A", "--stdin"}, 1, "Error: parsing stdin JSON: ", "", "[1]"},
        CheckCase{{"agent", "create-channel", "create", "A", "--stdin"},
                  1,
                  "Error: parsing stdin JSON: ",
                  "",
                  "{\"a\":1} trailing"}));

// --dry-run lifts the required checks; the client shows the request instead of sending it.
TEST(AgentDryRun, PassesRequiredChecksAndShowsTheRequest) {
  // `shown` and `absent` are matched against standard error, where the would-be request is
  // printed.
  struct Case {
    std::vector<std::string> args;
    std::string shown;   // in the would-be request on standard error
    std::string absent;  // not in it
  };
  // Each row leaves out a flag the checks above require: the request shows what was given and
  // nothing for the missing one, for example a list-behavior-history path ending without a query.
  const Case cases[] = {
      {{"agent", "create-channel", "create", "A", "--name", "n", "--dry-run"}, "\"name\": \"n\"", "type"},
      {{"agent", "trainings", "get", "A", "--dry-run"}, "GET ", "type="},
      {{"agent", "list-behavior-history", "get", "A", "--dry-run"}, "/v2/agent/A/list-behavior-history\n", "page"},
      {{"agent", "transfer-rules", "update", "A", "R", "--dry-run"}, "PUT ", "type"},
      {{"agent", "intentions", "create", "A", "--description", "d", "--dry-run"},
       "\"description\": \"d\"",
       "autoGenerate"},
  };
  // A new server and home per case, so the request log starts empty each time.
  for (const Case& c : cases) {
    AgentService service;
    RunResult r = service.run(c.args);
    EXPECT_EQ(r.exitCode, 0) << test::joinArgs(c.args) << "\n" << r.err;
    EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(c.absent), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(dry run - no request sent)"), std::string::npos) << r.err;
    // The dry run printed the request but the server logged none.
    EXPECT_TRUE(service.server.requests().empty());
  }
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

// A standard input that cannot be read is a read failure, not an empty body.
TEST(AgentStdin, UnreadableInputIsAReadError) {
  // AgentService supplies only the server and the home; the binary is started through a shell
  // instead of run().
  test::AgentService service;
  // Standard input is redirected from the home directory, and reading a directory fails; 2>&1
  // merges standard error into the pipe, so `output` holds the error text.
  const std::string command = fmt::format(
      "env HOME={0} VELMORA_BASE_URL={1} VELMORA_API_TOKEN=test-token-4821 {2} agent inactive update A --stdin "
      "< {0} 2>&1",
      service.home.path(), service.server.url(), VL_BINARY);
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  // pclose returns a wait status, so WEXITSTATUS extracts the exit code.
  const int status = ::pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 1) << output;
  // The failure is reported as a read error, not as a JSON parse of an empty body.
  EXPECT_TRUE(output.starts_with("Error: reading stdin: ")) << output;
  // The failed read stopped the command before any request was sent.
  EXPECT_TRUE(service.server.requests().empty());
}

}  // namespace
}  // namespace vl
