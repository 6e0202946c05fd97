// The figures of `sync` against a fake service in a process of its own that
// answers at once (or after a set delay):
//   1. a whole run (10 workspaces, 50 agents, 1,000 chats, 20,000 messages, pages
//      of 100) against the pauses it must make plus the same requests in a plain
//      keep-alive libcurl loop plus UpsertBatch alone of the same items (at most
//      1.15x), and the TCP connections the run used (one); the same with 200,000
//      messages against the pauses and the curl loop alone (at most 1.3x);
//   2. the work between an answer and the next request, in-process, against
//      UpsertBatch of each page's items (at most 1.25x);
//   3. the peak memory of runs with 20,000 and 200,000 messages (flat, under 64 MiB);
//      the process's own (anonymous) memory, beside the RSS that also counts the
//      mirror file mapped by SQLite;
//   4. --resources with workspaces 20 times and --concurrency 8 against answers
//      delayed by 200 ms (near 3 x 200 ms, every line JSON, no locked database);
//      with one workspace in each answer the dependents' own delays follow.
// Run: build with -DVL_BENCH=ON, then build/bench/sync_bench [page|parallel|whole|
// whole-200k|memory] (about six minutes for all, most of it the pauses the runs must
// make).
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/core.h>

#include "client/curl_loader.h"
#include "commands/sync/sync_dependents.h"
#include "commands/sync/sync_pages.h"
#include "json/json.h"
#include "store/store.h"
#include "support/fake_server.h"
#include "support/run_binary.h"

namespace {

using Clock = std::chrono::steady_clock;
using vl::testsupport::FakeServer;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// ---- The fake service ----

struct Dataset {
  int workspaces = 0;
  int agentsPer = 0;    // per workspace
  int chatsPer = 0;     // per workspace
  int messagesPer = 0;  // per chat
  std::chrono::milliseconds delay{0};
};

// Items `page` (from 1) of a list of `total`, 100 to a page.
std::string listPage(const std::string& prefix, int total, int page, const std::string& extra = "") {
  std::string body = "[";
  for (int i = (page - 1) * 100; i >= 0 && i < std::min(total, page * 100); ++i) {
    if (body.size() > 1) body += ',';
    body += fmt::format(R"({{"id":"{}{}","name":"item {} of {}","text":"{}"}})", prefix, i, i, prefix, extra);
  }
  return body + "]";
}

int pageOf(const httplib::Request& req) { return req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1; }

void serve(FakeServer& server, const Dataset& d, const std::string& path, const std::string& prefix, int total) {
  server.onHandler("GET", path, [=](const httplib::Request& req, httplib::Response& res) {
    if (d.delay.count() > 0) std::this_thread::sleep_for(d.delay);
    res.set_content(listPage(prefix, total, pageOf(req), "a message text of some length"), "application/json");
  });
}

void fillServer(FakeServer& server, const Dataset& d) {
  serve(server, d, "/v2/workspaces", "w", d.workspaces);
  for (int w = 0; w < d.workspaces; ++w) {
    std::string ws = fmt::format("w{}", w);
    serve(server, d, "/v2/workspace/" + ws + "/agents", ws + "-a", d.agentsPer);
    serve(server, d, "/v2/workspace/" + ws + "/chats", ws + "-c", d.chatsPer);
    for (std::string empty : {"channels", "interactions", "search"})
      serve(server, d, "/v2/workspace/" + ws + "/" + empty, "", 0);
    serve(server, d, "/v2/custom-field/workspace/" + ws, "", 0);
    for (int a = 0; a < d.agentsPer; ++a) {
      std::string agent = fmt::format("{}-a{}", ws, a);
      serve(server, d, "/v2/agent/" + agent + "/search", "", 0);
      serve(server, d, "/v2/agent/" + agent + "/intentions", "", 0);
    }
    for (int c = 0; c < d.chatsPer; ++c) {
      std::string chat = fmt::format("{}-c{}", ws, c);
      serve(server, d, "/v2/chat/" + chat + "/messages", chat + "-m", d.messagesPer);
    }
  }
  // What the service saw: one line per request, "port target".
  server.onHandler("GET", "/__log", [&server](const httplib::Request&, httplib::Response& res) {
    std::string log;
    for (const auto& r : server.requests()) {
      if (r.path != "/__log") log += fmt::format("{} {}\n", r.remotePort, r.target);
    }
    res.set_content(log, "text/plain");
  });
}

// The fake service in a child process; it ends when the bench closes the pipe.
class ServiceProcess {
 public:
  explicit ServiceProcess(const Dataset& d) {
    int portPipe[2], stopPipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(stopPipe) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(portPipe[0]);
      ::close(stopPipe[1]);
      FakeServer server;
      fillServer(server, d);
      int port = server.port();
      if (::write(portPipe[1], &port, sizeof port) != sizeof port) ::_exit(1);
      char c;
      while (::read(stopPipe[0], &c, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(portPipe[1]);
    ::close(stopPipe[0]);
    stop_ = stopPipe[1];
    if (::read(portPipe[0], &port_, sizeof port_) != sizeof port_) std::abort();
    ::close(portPipe[0]);
  }
  ~ServiceProcess() {
    ::close(stop_);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string url() const { return fmt::format("http://127.0.0.1:{}", port_); }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  int port_ = 0;
};

// ---- Running the program ----

struct Run {
  double seconds = 0;
  long maxRSSKiB = 0;
  long peakAnonKiB = 0;  // sampled every 20 ms
  int exitCode = -1;
  std::string out, err;
};

Run runSync(const std::string& url, const std::string& home, const std::vector<std::string>& extraArgs) {
  std::vector<std::string> env = {"HOME=" + home, "PATH=/usr/bin:/bin", "VELMORA_BASE_URL=" + url,
                                  "VELMORA_API_TOKEN=bench-token-123456"};
  std::string outPath = home + "/out.txt", errPath = home + "/err.txt";
  auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    std::vector<std::string> args = {VL_BINARY, "sync"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    ::execve(VL_BINARY, argv.data(), envp.data());
    ::_exit(127);
  }
  // The peak of the process's own memory: RSS also counts the pages of the mirror
  // file that SQLite maps (up to 256 MiB), which grow with the file.
  long peakAnonKiB = 0;
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
    std::ifstream proc(fmt::format("/proc/{}/status", pid));
    for (std::string key; proc >> key;) {
      long kib = 0;
      if (key == "RssAnon:" && proc >> kib) peakAnonKiB = std::max(peakAnonKiB, kib);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Run run;
  run.peakAnonKiB = peakAnonKiB;
  run.seconds = secondsSince(start);
  run.maxRSSKiB = usage.ru_maxrss;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = vl::test::readTextFile(outPath);
  run.err = vl::test::readTextFile(errPath);
  return run;
}

struct ServiceLog {
  std::vector<std::string> targets;
  std::set<std::string> ports;
};

size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// GETs `targets` in order on one reused libcurl handle; the bodies go to `bodies`
// when it is given.
double plainCurlLoop(const vl::client::CurlApi& curl, const std::string& url, const std::vector<std::string>& targets,
                     std::vector<std::string>* bodies = nullptr) {
  CURL* h = curl.easy_init();
  curl_slist* headers = curl.slist_append(nullptr, "Authorization: Bearer bench-token-123456");
  headers = curl.slist_append(headers, "Accept: application/json");
  std::string body;
  auto start = Clock::now();
  for (const std::string& target : targets) {
    body.clear();
    std::string full = url + target;
    curl.easy_setopt(h, CURLOPT_URL, full.c_str());
    curl.easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    curl.easy_setopt(h, CURLOPT_WRITEDATA, &body);
    if (curl.easy_perform(h) != CURLE_OK) std::fprintf(stderr, "request %s failed\n", target.c_str());
    if (bodies) bodies->push_back(body);
  }
  double seconds = secondsSince(start);
  curl.slist_free_all(headers);
  curl.easy_cleanup(h);
  return seconds;
}

ServiceLog serviceLog(const vl::client::CurlApi& curl, const std::string& url) {
  std::vector<std::string> body;
  plainCurlLoop(curl, url, {"/__log"}, &body);
  ServiceLog log;
  std::istringstream in(body.front());
  for (std::string port, target; in >> port >> target;) {
    log.targets.push_back(target);
    log.ports.insert(port);
  }
  return log;
}

// The stored rows of `mirror` grouped as sync wrote them (one resource, one parent,
// at most 100 to a batch), written again with UpsertBatch alone into a new mirror.
double upsertBatchAlone(const std::string& mirror, const std::string& freshPath) {
  auto source = vl::store::Store::OpenReadOnlyContext(vl::Context(), mirror, vl::cliutil::WarningWriter());
  auto fresh = vl::store::Store::OpenWithContext(vl::Context(), freshPath, vl::cliutil::WarningWriter());
  if (!source || !fresh) std::abort();
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> groups;
  {
    auto lease = (*source)->DB().acquire();
    auto stmt = lease->conn().prepare(
        "SELECT resource_type, coalesce(json_extract(data, '$.parent_id'), ''), data FROM resources ORDER BY rowid");
    for (auto row = stmt->step(); row.ok() && *row; row = stmt->step()) {
      groups[{std::string(stmt->text(0)), std::string(stmt->text(1))}].emplace_back(stmt->text(2));
    }
  }
  auto start = Clock::now();
  for (const auto& [key, items] : groups) {
    for (size_t at = 0; at < items.size(); at += 100) {
      std::vector<std::string> batch(items.begin() + at, items.begin() + std::min(items.size(), at + 100));
      if ((*fresh)->UpsertBatch(key.first, batch).error) std::abort();
    }
  }
  return secondsSince(start);
}

// Parents visited: the first page of every dependent request.
size_t parentsVisited(const ServiceLog& log) {
  size_t n = 0;
  for (const std::string& t : log.targets) n += t.find("page=") == std::string::npos && t != "/v2/workspaces";
  return n;
}

// 10 workspaces of 5 agents and 100 chats, each chat with `messagesPer` messages.
void wholeRun(const vl::client::CurlApi& curl, int messagesPer) {
  ServiceProcess service({.workspaces = 10, .agentsPer = 5, .chatsPer = 100, .messagesPer = messagesPer});
  vl::test::TempDir home;
  Run run = runSync(service.url(), home.path(), {});
  ServiceLog log = serviceLog(curl, service.url());
  double curlSeconds = plainCurlLoop(curl, service.url(), log.targets);
  double upsertSeconds = upsertBatchAlone(home.sub(".local/share/velmora-il-cli/data.db"), home.sub("fresh.db"));
  double pauses = 0.1 * static_cast<double>(parentsVisited(log));
  double minimum = pauses + curlSeconds;
  double budget = minimum + upsertSeconds;
  fmt::print("whole run, {} messages: exit {}, {} requests, {} parents\n", 1000 * messagesPer, run.exitCode,
             log.targets.size(), parentsVisited(log));
  fmt::print(
      "  sync {:.2f}s; pauses {:.2f}s + plain curl {:.2f}s = {:.2f}s: ratio {:.3f} (target <= 1.3 at 200,000 "
      "messages)\n",
      run.seconds, pauses, curlSeconds, minimum, run.seconds / minimum);
  fmt::print("  with UpsertBatch alone {:.2f}s: {:.2f}s; ratio {:.3f} (target <= 1.15)\n", upsertSeconds, budget,
             run.seconds / budget);
  fmt::print("  TCP connections used by the run: {} (target 1)\n", log.ports.size());
}

// ---- The work per page, in-process ----

class PagedGetter : public vl::commands::sync::rateLimitedGetter {
 public:
  explicit PagedGetter(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {}
  vl::Result<std::string> Get(const vl::Context&, std::string_view path, const vl::client::Params& params) override {
    auto page = params.find("page");
    if (page != params.end()) return std::string("[]");
    return pages_.at(std::string(path));
  }
  double RateLimit() const override { return 0; }

 private:
  std::map<std::string, std::string> pages_;
};

void perPage() {
  constexpr int kChats = 200;
  vl::test::TempDir dir;
  auto synced = vl::store::Store::OpenWithContext(vl::Context(), dir.sub("synced.db"), vl::cliutil::WarningWriter());
  auto alone = vl::store::Store::OpenWithContext(vl::Context(), dir.sub("alone.db"), vl::cliutil::WarningWriter());
  if (!synced || !alone) std::abort();
  std::vector<std::string> chats;
  std::map<std::string, std::string> pages;
  for (int c = 0; c < kChats; ++c) {
    std::string chat = fmt::format("c{}", c);
    chats.push_back(fmt::format(R"({{"id":"{}","workspace_id":"w0"}})", chat));
    pages["/v2/chat/" + chat + "/messages"] = listPage(chat + "-m", 100, 1, "a message text of some length");
  }
  if ((*synced)->UpsertBatch("chats", chats).error || (*alone)->UpsertBatch("chats", chats).error) std::abort();
  const std::vector<vl::commands::sync::dependentResourceDef> defs = vl::commands::sync::dependentResourceDefs();
  auto found = std::find_if(defs.begin(), defs.end(), [](const auto& d) { return d.Name == "chat_messages"; });
  if (found == defs.end()) std::abort();
  const vl::commands::sync::dependentResourceDef& messages = *found;

  // UpsertBatch alone of the same stamped pages.
  std::vector<std::vector<std::string>> stamped;
  for (int c = 0; c < kChats; ++c) {
    std::string chat = fmt::format("c{}", c);
    auto items = vl::commands::sync::extractPageItems(pages["/v2/chat/" + chat + "/messages"], "page").items;
    std::vector<std::string>& page = stamped.emplace_back();
    for (std::string_view item : items)
      page.push_back(vl::commands::sync::stampParent(item, messages, {{"id", chat}}, chat));
  }
  auto start = Clock::now();
  for (const auto& page : stamped) {
    if ((*alone)->UpsertBatch("chat_messages", page).error) std::abort();
  }
  double upsertSeconds = secondsSince(start);

  PagedGetter getter(std::move(pages));
  std::ostringstream lines, text;
  vl::commands::sync::syncEvents events(&lines, text, false);
  start = Clock::now();
  vl::commands::sync::syncResult r =
      vl::commands::sync::syncDependentResource(vl::Context(), getter, **synced, "", false, 0, messages, false, nullptr,
                                                events, [](const vl::Context&, std::chrono::milliseconds) {});
  double syncSeconds = secondsSince(start);
  fmt::print(
      "per page ({} pages of 100): sync {:.3f}s, UpsertBatch alone {:.3f}s, ratio {:.3f} (target <= 1.25); "
      "stored {}\n",
      kChats, syncSeconds, upsertSeconds, syncSeconds / upsertSeconds, r.Count);
}

// ---- Memory and parallel workers ----

void memory() {
  for (int messages : {20'000, 200'000}) {
    constexpr int kChats = 200;
    ServiceProcess service({.workspaces = 1, .chatsPer = kChats, .messagesPer = messages / kChats});
    vl::test::TempDir home;
    Run run = runSync(service.url(), home.path(), {});
    fmt::print(
        "memory: {} messages in pages of 100: exit {}, {:.1f}s, peak anonymous memory {:.1f} MiB (target "
        "< 64), peak RSS with the mapped mirror file {:.1f} MiB\n",
        messages, run.exitCode, run.seconds, static_cast<double>(run.peakAnonKiB) / 1024,
        static_cast<double>(run.maxRSSKiB) / 1024);
  }
}

void parallelWorkers() {
  for (int workspaces : {0, 1}) {
    ServiceProcess service({.workspaces = workspaces, .delay = std::chrono::milliseconds(200)});
    vl::test::TempDir home;
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += (i ? "," : "") + std::string("workspaces");
    Run run = runSync(service.url(), home.path(), {"--resources", twenty, "--concurrency", "8"});
    size_t lines = 0, valid = 0;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line); ++lines) valid += vl::json::valid(line);
    fmt::print(
        "20 x workspaces, 8 workers, 200 ms answers, {} item(s) each: exit {}, {:.2f}s, {}/{} lines JSON, "
        "database locked: {}\n",
        workspaces, run.exitCode, run.seconds, valid, lines,
        run.err.find("database is locked") != std::string::npos ? "yes" : "no");
  }
}

}  // namespace

// With an argument (page, parallel, whole, whole-200k, memory) only that figure is measured.
int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  auto curl = vl::client::loadCurl();
  if (!curl) {
    std::fprintf(stderr, "%s\n", curl.error().message().c_str());
    return 1;
  }
  const std::string only = argc > 1 ? argv[1] : "";
  auto wanted = [&](std::string_view name) { return only.empty() || only == name; };
  if (wanted("page")) perPage();
  if (wanted("parallel")) parallelWorkers();
  if (wanted("whole")) wholeRun(**curl, 20);
  if (wanted("whole-200k")) wholeRun(**curl, 200);
  if (wanted("memory")) memory();
  return 0;
}
