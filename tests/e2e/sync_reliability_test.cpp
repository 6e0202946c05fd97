// `sync` killed part-way and run again, and two runs into one mirror at once: the
// mirror stays sound and ends with the rows of one uninterrupted run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <fmt/core.h>

#include "e2e/agent_fixture.h"
#include "store/store.h"

namespace vl {
namespace {

using test::AgentService;
using test::RunResult;

constexpr int kChats = 4;

// Messages `page` (from 1) of chat `c`: 250 in all, 100 to a page.
std::string messagesPage(int c, int page) {
  std::string items;
  for (int i = (page - 1) * 100; i >= 0 && i < std::min(page * 100, 250); ++i) {
    items +=
        fmt::format("{}{{\"id\":\"m{}-{}\",\"text\":\"message {} of chat {}\"}}", items.empty() ? "" : ",", c, i, i, c);
  }
  return "[" + items + "]";
}

// One workspace with kChats chats and their messages, answered from the page asked
// for, so that every run sees the same service.
void serveWorkspace(testsupport::FakeServer& server) {
  server.on("GET", "/v2/workspaces", test::answer(200, R"([{"id":"w1","name":"Main"}])"));
  for (std::string d : {"agents", "channels", "interactions", "search"}) {
    server.on("GET", "/v2/workspace/w1/" + d, test::answer(200, "[]"));
  }
  server.on("GET", "/v2/custom-field/workspace/w1", test::answer(200, R"([{"id":"f1","name":"Tier"}])"));
  std::string chats;
  for (int c = 0; c < kChats; ++c) {
    chats += fmt::format("{}{{\"id\":\"c{}\",\"title\":\"chat {}\"}}", c ? "," : "", c, c);
    server.onHandler("GET", fmt::format("/v2/chat/c{}/messages", c),
                     [c](const httplib::Request& req, httplib::Response& res) {
                       int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
                       res.set_content(messagesPage(c, page), "application/json");
                     });
  }
  server.on("GET", "/v2/workspace/w1/chats", test::answer(200, "[" + chats + "]"));
}

// Every row the mirror holds, timestamps aside, in a fixed order.
std::vector<std::string> mirrorRows(const std::string& path) {
  auto opened = store::Store::OpenReadOnlyContext(vl::Context(), path, cliutil::WarningWriter());
  EXPECT_TRUE(opened.ok()) << opened.error().message();
  if (!opened) return {};
  auto lease = (*opened)->DB().acquire();
  EXPECT_TRUE(lease.ok());
  std::vector<std::string> rows;
  for (const char* sql : {
           "PRAGMA integrity_check",
           "SELECT resource_type || ' ' || hex(id) || ' ' || data FROM resources ORDER BY 1",
           "SELECT hex(id) || ' ' || chat_id || ' ' || data FROM chat_messages ORDER BY 1",
           "SELECT resource_type || ' ' || total_count || ' ' || last_cursor FROM sync_state ORDER BY 1",
       }) {
    auto stmt = lease->conn().prepare(sql);
    EXPECT_TRUE(stmt.ok()) << sql;
    if (!stmt) continue;
    for (auto row = stmt->step(); row.ok() && *row; row = stmt->step()) rows.emplace_back(stmt->text(0));
  }
  return rows;
}

// Starts the program in the background with its output thrown away.
pid_t startSync(const AgentService& service) {
  std::vector<std::string> env = {"HOME=" + service.home.path(), "PATH=/usr/bin:/bin",
                                  "VELMORA_BASE_URL=" + service.server.url(), "VELMORA_API_TOKEN=test-token-4821"};
  // Made before the fork: the child of this threaded process must not allocate.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(VL_BINARY), const_cast<char*>("sync"), nullptr};
  pid_t pid = ::fork();
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execve(VL_BINARY, argv, envp.data());
    ::_exit(127);
  }
  return pid;
}

std::vector<std::string> uninterruptedRows() {
  AgentService reference;
  serveWorkspace(reference.server);
  RunResult r = reference.run({"sync"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return mirrorRows(reference.mirrorPath());
}

TEST(SyncReliability, AKilledRunLeavesASoundMirrorThatTheNextRunCompletes) {
  const std::vector<std::string> expected = uninterruptedRows();
  ASSERT_EQ(expected.front(), "ok");
  ASSERT_GT(expected.size(), static_cast<size_t>(kChats * 250 * 2));
  // Points inside the top-level pass, the workspace dependents and the chat messages.
  for (int killAfterMs : {50, 450, 800}) {
    SCOPED_TRACE(killAfterMs);
    AgentService service;
    serveWorkspace(service.server);
    pid_t pid = startSync(service);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    RunResult again = service.run({"sync"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(mirrorRows(service.mirrorPath()), expected);
  }
}

TEST(SyncReliability, TwoRunsIntoOneMirrorAtOnceLoseNoRow) {
  const std::vector<std::string> expected = uninterruptedRows();
  AgentService service;
  serveWorkspace(service.server);
  RunResult first, second;
  std::thread other([&] { second = service.run({"sync"}); });
  first = service.run({"sync"});
  other.join();
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(mirrorRows(service.mirrorPath()), expected);
}

}  // namespace
}  // namespace vl
