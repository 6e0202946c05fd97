// `workflow archive` and `workflow status`: where the events, the per-resource line
// and the report go, the --full reset, dry runs that leave the mirror alone, and
// failures that are reported without failing the command.
#include "commands/sync/workflow.h"

#include <gtest/gtest.h>

#include <regex>

#include "commands/sync/offline_fixture.h"

namespace vl::commands::sync {
namespace {

using test::contains;
using test::OfflineService;
using test::RunResult;

// Canned list of two workspaces, which is why the reports count 2 items in 1 resource.
const std::string kWorkspaces = R"({"data":[{"id":"w1","name":"Main"},{"id":"w2","name":"Side"}]})";

// Each test gets a fresh OfflineService, and the constructor answers the workspaces listing for
// every test that uses this fixture.
class WorkflowCommand : public ::testing::Test {
 protected:
  WorkflowCommand() { service.server.on("GET", "/v2/workspaces", test::answer(200, kWorkspaces)); }
  // Reads the mirror's stored sync time for the workspaces resource. It uses EXPECT rather than
  // ASSERT because gtest's ASSERT macros need a void function, and it returns nullopt on failure
  // so the callers' comparisons still run.
  std::optional<std::chrono::sys_seconds> lastSync() {
    auto s = service.openMirror();
    auto at = s->LastSyncedAt("workspaces");
    EXPECT_TRUE(at.ok());
    return at.ok() ? *at : std::nullopt;
  }
  OfflineService service;
};

// The runs share one mirror, so their order matters: a JSON archive, then a plain archive over the
// stored state, then a --full reset, then status reading what was archived.
TEST_F(WorkflowCommand, ArchiveKeepsItsOutputForTheReport) {
  RunResult r = service.run({"workflow", "archive", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The report goes to stdout with its keys in alphabetical order and a UTC timestamp to the
  // second ending in Z; the mirror path is spliced into the pattern as it is.
  const std::regex report(
      "\\{\n  \"resources_synced\": 1,\n  \"store_path\": \"" + service.mirrorPath() +
      "\",\n  \"timestamp\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\",\n  \"total_items\": 2\n\\}\n");
  EXPECT_TRUE(std::regex_match(r.out, report)) << r.out;
  // With --json the JSON event lines go to stderr, and the per-resource line is the last thing
  // written there.
  EXPECT_TRUE(r.err.starts_with("{\"event\":\"sync_start\",\"resource\":\"workspaces\"}\n")) << r.err;
  EXPECT_TRUE(r.err.ends_with("  workspaces: 2 synced\n")) << r.err;

  // Without --json the events move to stdout, followed by the summary sentence, and stderr keeps
  // only the per-resource line.
  r = service.run({"workflow", "archive"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("{\"event\":\"sync_start\",\"resource\":\"workspaces\"}\n")) << r.out;
  // The reason appears only once a sync state exists, since the first run above is not checked for
  // it.
  EXPECT_TRUE(contains(r.out, "\"reason\":\"resource_not_incremental\"")) << r.out;  // a plain second run
  EXPECT_TRUE(r.out.ends_with("Archived 2 items across 1 resources to " + service.mirrorPath() + "\n")) << r.out;
  EXPECT_EQ(r.err, "  workspaces: 2 synced\n");

  r = service.run({"workflow", "archive", "--full"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // --full drops the stored state before fetching, so no not-incremental event is emitted.
  EXPECT_FALSE(contains(r.out, "resource_not_incremental")) << r.out;
  // One fetch per archive run; status is run only after this count, and it reads the mirror alone.
  EXPECT_EQ(service.server.count("GET", "/v2/workspaces"), 3u);

  r = service.run({"workflow", "status"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The resource name is padded to a fixed column before its count.
  EXPECT_EQ(r.out, "Archive Status:\n  workspaces                     2 items\n\n  Total: 2 items\n  Store: " +
                       service.mirrorPath() + "\n");
  // --json decides the format here; --select and --csv leave the status JSON, a map of resource to
  // item count, unchanged.
  r = service.run({"workflow", "status", "--json", "--select", "x", "--csv"});
  EXPECT_EQ(r.out, "{\n  \"workspaces\": 2\n}\n");
}

TEST_F(WorkflowCommand, DryRunSendsAndWritesNothing) {
  {
    auto s = service.openMirror();
    s->setClock([] { return std::chrono::sys_days(std::chrono::year(2020) / 1 / 2); });  // a reset stamps now
    ASSERT_FALSE(s->SaveSyncState("workspaces", "", 7));
  }
  // The stamp from the pinned 2020 clock differs from the real time, so any reset written by the
  // command would change this value.
  const auto before = lastSync();
  ASSERT_TRUE(before);
  RunResult r = service.run({"workflow", "archive", "--full", "--dry-run", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "\"total_items\": 0")) << r.out;
  EXPECT_TRUE(contains(r.err, "(dry run - no request sent)")) << r.err;
  EXPECT_TRUE(contains(r.err, "  workspaces: 0 synced\n")) << r.err;
  // A dry run sends no request at all, not even the workspaces listing that the fixture answers.
  EXPECT_EQ(service.server.requests().size(), 0u);
  EXPECT_EQ(lastSync(), before);
  // Nothing was stored either; the sync state saved above leaves the item count at 0.
  EXPECT_EQ(*service.openMirror()->Count("workspaces"), 0);
}

// A 404 yields an error line and a 403 a warning line; in both cases the command still exits 0.
TEST_F(WorkflowCommand, FailuresAreReportedAndTheCommandSucceeds) {
  struct Case {
    int status;
    std::string line;
  };
  const Case cases[] = {
      {404, "  workspaces: error: "},
      {403, "  workspaces: warning: "},
  };
  for (const Case& c : cases) {
    // A separate service per case keeps one failure's mirror state out of the next case.
    OfflineService failing;
    failing.server.on("GET", "/v2/workspaces", test::answer(c.status, R"({"message":"no"})"));
    RunResult r = failing.run({"workflow", "archive"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, c.line)) << r.err;
    // The failed resource still counts among the resources in the summary, with 0 items.
    EXPECT_TRUE(r.out.ends_with("Archived 0 items across 1 resources to " + failing.mirrorPath() + "\n")) << r.out;
  }
}

// The line for people shows the service's text escaped; the event line, JSON,
// keeps the characters that JSON may carry raw.
TEST(WorkflowCommandFailure, TheLineShowsServiceTextEscaped) {
  OfflineService failing;
  failing.server.on("GET", "/v2/workspaces", test::answer(404, "no\x1b[2J\u202egnp.exe"));
  RunResult r = failing.run({"workflow", "archive"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The human line escapes the service's bytes as backslash sequences.
  EXPECT_TRUE(contains(r.err,
                       "  workspaces: error: fetching workspaces: GET /v2/workspaces returned HTTP 404: "
                       "no\\x1b[2J\\u202egnp.exe\n"))
      << r.err;
  r = failing.run({"workflow", "archive", "--json"});
  // In the JSON event the body's first bytes arrive as escaped text whose backslash JSON doubles,
  // while the later non-ASCII character passes through unescaped.
  EXPECT_TRUE(contains(r.err, R"("error":"GET /v2/workspaces returned HTTP 404: no\\x1b[2J)"
                              "\u202egnp.exe\"}\n"))
      << r.err;
}

// A fresh service whose mirror has never been archived.
TEST(WorkflowCommandStart, GroupNewMirrorsAndRefusals) {
  OfflineService service;
  // A bare group prints its help, which lists the subcommands, and exits 0; with --json it is a
  // usage error, exit 2, naming the valid subcommands.
  RunResult r = service.run({"workflow"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(contains(r.out, "archive")) << r.out;
  r = service.run({"workflow", "--json"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "{\"error\":\"subcommand required\",\"valid_subcommands\":[\"archive\",\"status\"]}\n");

  // Status on an empty mirror prints guidance instead of a table, and its JSON form is an empty
  // object.
  r = service.run({"workflow", "status"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "No archived data. Run 'workflow archive' to sync.\n");
  EXPECT_EQ(r.err, "");  // no staleness hint here
  r = service.run({"workflow", "status", "--json"});
  EXPECT_EQ(r.out, "{}\n");

  // 4096 bytes of text are not a store, so both verbs fail with exit 1 before any request, as
  // checked after the loop.
  const std::string junk = service.home.sub("junk.db");
  test::writeTextFile(junk, std::string(4096, 'x'));
  for (std::string verb : {"archive", "status"}) {
    r = service.run({"workflow", verb, "--db", junk});
    EXPECT_EQ(r.exitCode, 1) << verb;
    EXPECT_TRUE(r.err.starts_with("Error: opening store: ")) << r.err;
  }
  EXPECT_TRUE(service.server.requests().empty());

  // An unparsable explicit config file ends the run with exit 10, a code apart from the store
  // error (1) and the usage error (2).
  test::writeTextFile(service.home.sub("bad.toml"), "base_url = [unclosed");
  r = service.run({"workflow", "archive", "--config", service.home.sub("bad.toml")});
  EXPECT_EQ(r.exitCode, 10) << r.err;
}

}  // namespace
}  // namespace vl::commands::sync
