// Resource commands at a terminal and against the mirror, in-process: provenance
// counts, tables of mutation answers, and what a create or update keeps.
#include <gtest/gtest.h>

#include <sstream>

#include "../../cli/terminal_fixture.h"
#include "cli/data_source.h"
#include "cli/root.h"
#include "commands/commands.h"
#include "store/store.h"
#include "support/fake_env.h"
#include "support/fake_server.h"

namespace vl::commands::resources {
namespace {

// Each run gets a fresh command tree whose standard output is the pty's terminal end, so commands
// take their terminal form, while standard error goes to a string. The server's answers and the
// mirror under env_'s home stay in place across the runs of one test.
class ResourceOutput : public cli::TerminalTest {
 protected:
  ResourceOutput() {
    flags_.env = env_.env();
    env_.vars["VELMORA_API_TOKEN"] = "test-token-4821";
    env_.vars["VELMORA_BASE_URL"] = server_.url();
  }

  void serve(const std::string& method, const std::string& path, std::string body) {
    testsupport::FakeResponse answer;
    answer.body = std::move(body);
    server_.on(method, path, answer);
  }

  // Runs on a fresh tree with the output on a terminal.
  Error runAtTerminal(const cmdline::Args& args) {
    // out_ holds only the last run's terminal text, read after the command returns.
    cli::FdStream terminal(pty_.terminalFd());
    root_ = newRootCmd(flags_, commands::commandRows());
    root_->setOut(&terminal);
    root_->setErr(&err_);
    Error err = cli::executeCommandLine(*root_, args);
    out_ = terminal.text();
    return err;
  }

  // Reads what the mirror holds for one resource type. A store that will not open and a failed
  // list both give an empty vector, so an absent type and an empty one look alike.
  std::vector<std::string> mirrored(std::string_view resourceType) {
    auto s = store::Store::OpenWithContext(vl::Context(), cli::defaultDBPath(env_.env(), cli::kProgramName),
                                           cliutil::WarningWriter());
    if (!s) return {};
    auto rows = (*s)->List(resourceType, 0);
    return rows ? *rows : std::vector<std::string>{};
  }

  test::FakeEnv env_;
  testsupport::FakeServer server_;
  cli::rootFlags flags_;
  std::unique_ptr<cmdline::Command> root_;
  std::string out_;
  std::ostringstream err_;
};

// A single object counts as no result on a generated read, as one on the promoted commands.
TEST_F(ResourceOutput, ProvenanceCountsAtATerminal) {
  struct Case {
    cmdline::Args args;
    std::string method, path, body, line;
  };
  // A single object counts as 0 results on the generated channel config read. The same body shape
  // counts as 1 on workspaces and on the promoted chat delete, and a two-item array counts as 2.
  const Case cases[] = {
      {{"channel", "config", "get", "X", "--data-source", "live"},
       "GET",
       "/v2/channel/X/config",
       R"({"id":"c"})",
       "0 results (live)\n"},
      {{"chat", "C"}, "DELETE", "/v2/chat/C", R"({"deleted":true})", "1 results (live)\n"},
      {{"workspaces", "--data-source", "live"}, "GET", "/v2/workspaces", R"({"id":"w"})", "1 results (live)\n"},
      {{"workspaces", "--data-source", "live", "--no-cache"},
       "GET",
       "/v2/workspaces",
       R"([{"id":"w"},{"id":"v"}])",
       "2 results (live)\n"},
  };
  for (const Case& c : cases) {
    serve(c.method, c.path, c.body);
    // Cleared for each case so the comparison sees only this run's provenance line.
    err_.str("");
    Error err = runAtTerminal(c.args);
    EXPECT_FALSE(err) << err.message();
    EXPECT_EQ(err_.str(), c.line) << ::testing::PrintToString(c.args);
  }
  // Only the last case's output survives: a table headed ID with the two ids in response order.
  EXPECT_EQ(out_, "ID\nw\nv\n");
}

// The rows sit under "Data" with a capital D; the test expects them in the table and the wrapper
// key absent from it.
TEST_F(ResourceOutput, MutationTableFindsItsRowsUnderDataInAnyLetterCase) {
  serve("POST", "/v2/workspace/W/agents", R"({"Data":[{"id":"a1","name":"Ana"}]})");
  Error err = runAtTerminal({"workspace", "agents", "create", "W", "--name", "Ana"});
  EXPECT_FALSE(err) << err.message();
  EXPECT_NE(out_.find("a1"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("\"Data\""), std::string::npos) << out_;
}

// The types are filed under the leaf names, update and create-channel. The create-channel object
// is kept whole, and the delete answer leaves nothing in the mirror.
TEST_F(ResourceOutput, CreatesAndUpdatesKeepTheirEntitiesUnderTheParentsName) {
  serve("PUT", "/v2/contact/K/update",
        R"({"id":"K","customFieldValues":[{"id":"f1","contactId":"K"},{"id":"f2","contactId":"K"}]})");
  serve("POST", "/v2/assistant/A/create-channel/Z_API", R"({"id":"ch1","name":"N"})");
  serve("DELETE", "/v2/contact/K/delete", R"({"id":"K"})");
  ASSERT_FALSE(runAtTerminal({"contact", "update", "update", "K", "--json"}));
  ASSERT_FALSE(runAtTerminal({"assistant", "create-channel", "create", "A", "--name", "N", "--json"}));
  ASSERT_FALSE(runAtTerminal({"contact", "delete", "delete", "K", "--json"}));
  // The entities at the response list path, not the contact around them.
  EXPECT_EQ(mirrored("update").size(), 2u);
  EXPECT_EQ(mirrored("create-channel"), (std::vector<std::string>{R"({"id":"ch1","name":"N"})"}));
  EXPECT_TRUE(mirrored("delete").empty());
}

}  // namespace
}  // namespace vl::commands::resources
