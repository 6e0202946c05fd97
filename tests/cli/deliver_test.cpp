/*
 * Tests the --deliver feature: parsing sink specs, writing a file through a temporary file and a
 * replace, posting to a webhook, and the whole command run that copies output and delivers it only
 * after success. File tests check permission bits, directory listings, links and special files.
 * Webhook tests run against FakeServer and check headers, status errors, redirects and time
 * limits. DeliverRunTest adds a probe subcommand to a fresh root command and runs it through
 * executeAndDeliver.
 */
#include "cli/deliver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <filesystem>
#include <sstream>

#include "cli/errors.h"
#include "cli/root.h"
#include "support/fake_env.h"
#include "support/fake_server.h"

namespace vl::cli {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeResponse;
using testsupport::FakeServer;

// Keeps only the permission bits; a failed stat fails the test and yields 0 from the zeroed
// struct.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// Sorted so listings compare regardless of iteration order; used to show that no temporary file is
// left behind.
std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ParseDeliverSinkTest, Values) {
  struct Case {
    std::string spec, scheme, target, error;
  };
  const Case cases[] = {
      {"", "stdout", "", ""},
      {"stdout", "stdout", "", ""},
      {"file:out/result.json", "file", "out/result.json", ""},
      {"file:C:\\out.json", "file", "C:\\out.json", ""},
      {"webhook:https://h.example/x?a=b:c", "webhook", "https://h.example/x?a=b:c", ""},
      {"file", "", "",
       "unknown --deliver sink \"file\": expected scheme:target (supported: stdout, file:<path>, webhook:<url>)"},
      {"file:", "", "", "--deliver file:<path> requires a path"},
      {"webhook:ftp://h", "", "", "--deliver webhook:<url> requires an http:// or https:// URL, got \"ftp://h\""},
      {"webhook:HTTPS://h", "", "", "--deliver webhook:<url> requires an http:// or https:// URL, got \"HTTPS://h\""},
      {"Webhook:https://h", "", "", "unknown --deliver scheme \"Webhook\" (supported: stdout, file, webhook)"},
      {"stdout:x", "", "", "unknown --deliver scheme \"stdout\" (supported: stdout, file, webhook)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    auto sink = ParseDeliverSink(c.spec);
    if (!c.error.empty()) {
      ASSERT_FALSE(sink.ok());
      EXPECT_EQ(sink.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(sink.ok()) << sink.error().message();
    EXPECT_EQ(sink->Scheme, c.scheme);
    EXPECT_EQ(sink->Target, c.target);
  }
}

// stdout and an empty scheme succeed without delivering anything; an unknown scheme fails with its
// name.
TEST(DeliverTest, SchemesWithoutDeliveryAndUnknownOnes) {
  EXPECT_FALSE(Deliver(cliutil::Env(), "stdout", "", "x", false));
  EXPECT_FALSE(Deliver(cliutil::Env(), "", "", "x", false));
  EXPECT_EQ(Deliver(cliutil::Env(), "ftp", "h", "x", false).message(), "unsupported deliver sink \"ftp\"");
}

class DeliverFileTest : public ::testing::Test {
 protected:
  test::TempDir dir;
};

// The missing parent directory is created 0700 and the file 0600, and nothing else is left in that
// directory.
TEST_F(DeliverFileTest, WritesAPrivateFileInANewPrivateDirectory) {
  const std::string path = dir.sub("out/result.json");
  ASSERT_FALSE(deliverFile(path, "[1,2]\n"));
  EXPECT_EQ(test::readTextFile(path), "[1,2]\n");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(dir.sub("out")), 0700u);
  EXPECT_EQ(entriesOf(dir.sub("out")), std::vector<std::string>{"result.json"});
}

// A 1000-byte 0644 file is replaced by the empty content with mode 0600, and the .tmp sibling
// keeps its content.
TEST_F(DeliverFileTest, ReplacesAnExistingFileWholeAndNeverUsesAFixedTemporaryName) {
  const std::string path = dir.sub("result.json");
  test::writeTextFile(path, std::string(1000, 'x'));
  ::chmod(path.c_str(), 0644);
  // Someone else's file at the old fixed temporary name is neither followed nor touched.
  test::writeTextFile(path + ".tmp", "theirs");
  ASSERT_FALSE(deliverFile(path, ""));
  EXPECT_EQ(test::readTextFile(path), "");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(test::readTextFile(path + ".tmp"), "theirs");
  EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"result.json", "result.json.tmp"}));
}

bool isLinkTo(const std::string& link, const std::string& target) {
  std::error_code ec;
  return std::filesystem::is_symlink(link, ec) && std::filesystem::read_symlink(link, ec) == target;
}

// The write follows the link, through a chain of links or an absolute target, to the final file.
// It creates that file when missing, while the link itself keeps its target.
TEST_F(DeliverFileTest, ALinkStaysAndTheFileItNamesIsReplaced) {
  struct Case {
    std::string link, target;  // the target relative to the link's folder, or absolute
    std::string written;       // where the bytes land
  };
  test::writeTextFile(dir.sub("real.json"), "old");
  test::writeTextFile(dir.sub("sub/inner.json"), "old");
  const Case cases[] = {
      {"to-real", "real.json", "real.json"},
      {"to-inner", "sub/inner.json", "sub/inner.json"},
      {"to-absolute", dir.sub("real.json"), "real.json"},
      {"to-missing", "missing.json", "missing.json"},
      {"to-link", "to-real", "real.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    std::filesystem::create_symlink(c.target, dir.sub(c.link));
    ASSERT_FALSE(deliverFile(dir.sub(c.link), "new " + c.link));
    EXPECT_TRUE(isLinkTo(dir.sub(c.link), c.target));
    EXPECT_EQ(test::readTextFile(dir.sub(c.written)), "new " + c.link);
  }
}

// Special files are written directly rather than replaced: the link to /dev/null and the FIFO both
// remain, and no temporary file is left.
TEST_F(DeliverFileTest, DevicesAndFifosAreWrittenInPlace) {
  std::filesystem::create_symlink("/dev/null", dir.sub("null"));
  ASSERT_FALSE(deliverFile(dir.sub("null"), "discarded"));
  EXPECT_TRUE(isLinkTo(dir.sub("null"), "/dev/null"));

  const std::string fifo = dir.sub("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader that is there first, so the writer neither waits nor fills the pipe.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Error err = deliverFile(fifo, "[1]\n");
  char received[16] = {};
  ssize_t n = ::read(reader, received, sizeof received);
  ::close(reader);
  EXPECT_FALSE(err) << err.message();
  // A failed read gives n = -1, clamped to 0 so the string gets a valid length.
  EXPECT_EQ(std::string(received, static_cast<size_t>(std::max<ssize_t>(n, 0))), "[1]\n");
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"null", "pipe"}));
}

// A regular file in the path fails directory creation, and a directory at the target fails the
// replace. An unwritable directory fails the temporary write. Each failure carries its own prefix.
TEST_F(DeliverFileTest, FailuresNameTheirStepAndLeaveNothingBehind) {
  test::writeTextFile(dir.sub("plain"), "file");
  Error noDir = deliverFile(dir.sub("plain/sub/out.json"), "x");
  EXPECT_TRUE(noDir.message().starts_with("creating deliver dir: ")) << noDir.message();

  std::filesystem::create_directories(dir.sub("target.json/inner"));
  Error rename = deliverFile(dir.sub("target.json"), "x");
  EXPECT_TRUE(rename.message().starts_with("replacing deliver file: ")) << rename.message();
  // After the failed replace, no temporary file remains beside the directory.
  EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"plain", "target.json"}));

  // Write permission is restored at the end so the temporary tree can be removed.
  std::filesystem::create_directories(dir.sub("locked"));
  ::chmod(dir.sub("locked").c_str(), 0500);
  if (::access(dir.sub("locked").c_str(), W_OK) != 0) {  // root may write anyway
    Error tmp = deliverFile(dir.sub("locked/out.json"), "x");
    EXPECT_TRUE(tmp.message().starts_with("writing deliver tmp: ")) << tmp.message();
  }
  ::chmod(dir.sub("locked").c_str(), 0700);
}

class WebhookTest : public ::testing::Test {
 protected:
  // Builds a URL on the fake server, with /hook as the default path.
  std::string url(const std::string& path = "/hook") const { return server.url() + path; }
  FakeServer server;
  cliutil::Env env;  // no proxy variables: loopback is reached directly
};

// The ndjson flag picks the Content-Type: false gives application/json, true application/x-ndjson.
// Both requests carry the fixed User-Agent and lack the Authorization, Expect and Accept headers.
TEST_F(WebhookTest, PostsTheBytesWithItsOwnHeaders) {
  FakeResponse noContent;
  noContent.status = 204;
  server.on("POST", "/hook", noContent);
  ASSERT_FALSE(deliverWebhook(env, url(), "{\"a\":1}\n", false));
  ASSERT_FALSE(Deliver(env, "webhook", url(), "{\"a\":1}\n{\"b\":2}\n", true));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, "{\"a\":1}\n");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[1].header("Content-Type"), "application/x-ndjson");
  for (const auto& r : requests) {
    EXPECT_EQ(r.header("User-Agent"), "velmora-il-cli/deliver");
    EXPECT_FALSE(r.header("Authorization"));
    EXPECT_FALSE(r.header("Expect"));
    EXPECT_FALSE(r.header("Accept"));
  }
}

// The message holds the status code and reason phrase only; the megabyte error body does not
// appear in it.
TEST_F(WebhookTest, ErrorStatusesNameCodeAndReason) {
  FakeResponse notFound;
  notFound.status = 404;
  server.on("POST", "/missing", notFound);
  FakeResponse failing;
  failing.status = 500;
  failing.body = std::string(1 << 20, 'e');
  server.on("POST", "/failing", failing);
  EXPECT_EQ(deliverWebhook(env, url("/missing"), "x", false).message(), "webhook returned 404 Not Found");
  EXPECT_EQ(deliverWebhook(env, url("/failing"), "x", false).message(), "webhook returned 500 Internal Server Error");
  EXPECT_EQ(server.count("POST", "/failing"), 1u);  // no retry
}

// 307 and 308 are followed with method, body and Content-Type kept, while 301, 302 and 303 fail
// and the target receives nothing.
TEST_F(WebhookTest, SucceedsOnlyWhereARedirectKeepsTheBody) {
  FakeServer target;
  target.on("POST", "/in", FakeResponse{});
  struct Case {
    int status;
    std::string error;
  };
  const Case cases[] = {
      {301, "webhook returned 301 Moved Permanently, a redirect that would drop the POST body"},
      {302, "webhook returned 302 Found, a redirect that would drop the POST body"},
      {303, "webhook returned 303 See Other, a redirect that would drop the POST body"},
      {307, ""},
      {308, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    FakeResponse redirect;
    redirect.status = c.status;
    redirect.headers = {{"Location", target.url() + "/in"}};
    server.on("POST", "/moved", redirect);
    // Clearing the target's log makes each case count only its own arrival.
    target.clearLog();
    EXPECT_EQ(deliverWebhook(env, url("/moved"), "[1]\n", false).message(), c.error);
    const size_t arrived = c.error.empty() ? 1 : 0;
    ASSERT_EQ(target.requests().size(), arrived);
    if (arrived == 0) continue;
    EXPECT_EQ(target.requests()[0].method, "POST");
    EXPECT_EQ(target.requests()[0].body, "[1]\n");
    EXPECT_EQ(target.requests()[0].header("Content-Type"), "application/json");
  }
}

// The server announces four megabytes and closes after 1024 bytes, so success must be decided
// without reading the body to its end.
TEST_F(WebhookTest, SuccessDoesNotWaitForALongBody) {
  FakeResponse big;
  big.body = std::string(4 << 20, 'b');
  big.closeAfterBytes = 1024;  // announces more than it sends
  server.on("POST", "/hook", big);
  EXPECT_FALSE(deliverWebhook(env, url(), "x", false, 2000ms));
}

TEST_F(WebhookTest, UnreachableSlowAndMalformed) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(FakeServer::unusedPort()) + "/hook";
  EXPECT_TRUE(deliverWebhook(env, refused, "x", false).message().starts_with("posting to webhook: "));

  FakeResponse slow;
  slow.delay = 10s;
  server.on("POST", "/slow", slow);
  auto started = std::chrono::steady_clock::now();
  // The 200 ms limit ends the wait long before the 10 s delay; the 5 s bound leaves room on a slow
  // machine.
  Error timedOut = deliverWebhook(env, url("/slow"), "x", false, 200ms);
  EXPECT_TRUE(timedOut.message().starts_with("posting to webhook: ")) << timedOut.message();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

  // The newline in the URL fails while the request is built, before any connection is made.
  EXPECT_TRUE(deliverWebhook(env, "http://h/a\nb", "x", false).message().starts_with("building webhook request: "));
}

// The whole run: pre-run tee, the command's output, delivery after success only.
class DeliverRunTest : public ::testing::Test {
 protected:
  // flags is declared before root, so it exists when newRootCmd receives it. The probe writes one
  // JSON line before deciding whether --fail makes it return an error, so delivery after a failed
  // command can be tested.
  DeliverRunTest() : root(newRootCmd(flags)) {
    flags.env = env.env();
    root->setOut(&out);
    root->setErr(&err);
    auto probe = std::make_unique<cmdline::Command>("probe", "Writes a line, or fails with --fail");
    probe->localFlags().boolVar(&fail, "fail", false, "Fail after writing");
    probe->run = [this](cmdline::Command& cmd, const cmdline::Args&) {
      cmd.out() << "{\"ok\":true}\n";
      return fail ? Error::make("probe failed") : Error();
    };
    root->addCommand(std::move(probe));
  }

  // Delivery warnings go to warnings; failures come back as the returned Error.
  Error run(const cmdline::Args& args) { return executeAndDeliver(*root, flags, args, warnings); }

  test::FakeEnv env;
  rootFlags flags;
  std::unique_ptr<cmdline::Command> root;
  std::ostringstream out, err, warnings;
  bool fail = false;
};

// The file holds exactly the bytes the command wrote to out.
TEST_F(DeliverRunTest, FileSinkGetsExactlyWhatWasShown) {
  const std::string path = env.home.sub("out/result.json");
  ASSERT_FALSE(run({"probe", "--deliver", "file:" + path}));
  EXPECT_EQ(out.str(), "{\"ok\":true}\n");
  EXPECT_EQ(test::readTextFile(path), "{\"ok\":true}\n");
  EXPECT_EQ(warnings.str(), "");
}

TEST_F(DeliverRunTest, FailedCommandDeliversNothing) {
  const std::string path = env.home.sub("out/result.json");
  // The probe writes its line before failing, yet no file is created.
  Error e = run({"probe", "--fail", "--deliver", "file:" + path});
  ASSERT_TRUE(e);
  EXPECT_EQ(e.message(), "probe failed");
  EXPECT_FALSE(test::pathExists(path));
}

TEST_F(DeliverRunTest, StdoutSinkMakesNoCopy) {
  // A stdout sink keeps no copy buffer, so deliverBuf stays null.
  ASSERT_FALSE(run({"probe", "--deliver", "stdout"}));
  EXPECT_EQ(flags.deliverBuf, nullptr);
  EXPECT_EQ(flags.deliverSink.Scheme, "stdout");
  EXPECT_EQ(out.str(), "{\"ok\":true}\n");
}

TEST_F(DeliverRunTest, BadSinkStopsTheCommand) {
  // A bad spec stops the run with exit code 1 before the probe writes anything.
  Error e = run({"probe", "--deliver", "file:"});
  ASSERT_TRUE(e);
  EXPECT_EQ(e.message(), "--deliver file:<path> requires a path");
  EXPECT_EQ(exitCodeOf(e), 1);
  EXPECT_EQ(out.str(), "");
}

TEST_F(DeliverRunTest, FailedDeliveryWarnsAndExitsOne) {
  FakeServer server;
  FakeResponse failing;
  failing.status = 500;
  server.on("POST", "/hook", failing);
  const std::string hook = server.url() + "/hook";
  // --compact sends ndjson. The command's output is still shown, the failed post becomes a warning
  // naming the sink, and the exit code is 1.
  Error e = run({"probe", "--compact", "--deliver", "webhook:" + hook});
  ASSERT_TRUE(e);
  EXPECT_EQ(exitCodeOf(e), 1);
  EXPECT_EQ(out.str(), "{\"ok\":true}\n");
  EXPECT_EQ(warnings.str(),
            "warning: deliver to webhook:" + hook + " failed: webhook returned 500 Internal Server Error\n");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Content-Type"), "application/x-ndjson");
  EXPECT_EQ(server.requests()[0].body, "{\"ok\":true}\n");
}

// Each run gets its own tree and flags record, as each process does.
class FreshRun : public DeliverRunTest {
 public:
  using DeliverRunTest::run;
  // An empty body lets this fixture be constructed directly, outside gtest's registration, so each
  // case gets a fresh root and flags.
  void TestBody() override {}
};

TEST(DeliverRunContentTypeTest, FollowsCompactWhateverTheBytes) {
  FakeServer server;
  server.on("POST", "/hook", FakeResponse{});
  const std::string hook = "webhook:" + server.url() + "/hook";
  struct Case {
    cmdline::Args args;
    const char* contentType;
  };
  // --compact or --agent switches the type to ndjson although the bytes are one JSON line; without
  // either it is application/json.
  const Case cases[] = {
      {{"probe", "--deliver", hook}, "application/json"},
      {{"probe", "--compact", "--deliver", hook}, "application/x-ndjson"},
      {{"probe", "--agent", "--deliver", hook}, "application/x-ndjson"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    FreshRun fresh;
    ASSERT_FALSE(fresh.run(cases[i].args)) << cases[i].contentType;
    // Requests accumulate on the shared server, so case i is checked at index i.
    ASSERT_EQ(server.requests().size(), i + 1);
    EXPECT_EQ(server.requests()[i].header("Content-Type"), cases[i].contentType);
    EXPECT_EQ(server.requests()[i].header("User-Agent"), "velmora-il-cli/deliver");
    EXPECT_EQ(server.requests()[i].body, "{\"ok\":true}\n");
  }
}

}  // namespace
}  // namespace vl::cli
