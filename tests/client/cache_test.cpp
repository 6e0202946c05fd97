/*
 * Exercises the client's on-disk GET cache against a fake server. Repeated GETs are answered from
 * a file named after cacheKey, written owner-only and expiring after 300 seconds. No-cache paths
 * skip it, and successful changing requests clear it. CacheTest registers fixed answers, lists the
 * cache folder and can backdate its files. ClientTest builds the client lazily through c(), so a
 * test can change the config or reset the client first. Hits and misses are told apart by counting
 * the requests the server received.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "client/client_fixture.h"

namespace vl::client::testing {
namespace {

namespace fs = std::filesystem;

class CacheTest : public ClientTest {
 protected:
  // Registers one GET with a fixed body, one POST that succeeds and one that fails with 422, so
  // successful and failed changes can be compared.
  void SetUp() override {
    ClientTest::SetUp();
    server.on("GET", "/v2/items", json(200, R"({"n":1})"));
    server.on("POST", "/v2/items", json(201, "{}"));
    server.on("POST", "/v2/fail", json(422, "{}"));
  }

  // Returns names only, in directory order. The list is empty when the folder was never created.
  std::vector<std::string> cacheFiles() const {
    std::vector<std::string> names;
    if (!fs::exists(cacheFolder())) return names;
    for (const auto& e : fs::directory_iterator(cacheFolder())) names.push_back(e.path().filename().string());
    return names;
  }

  // Moves every cache file's modification time to `age` ago.
  void age(std::chrono::seconds age) {
    const auto when = std::chrono::system_clock::now() - age;
    for (const auto& name : cacheFiles()) {
      // Access and modification times are both set from the same nanosecond count, split into
      // whole seconds and remainder. A flags value of 0 makes utimensat follow symlinks.
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
      timespec times[2] = {{ns / 1000000000, ns % 1000000000}, {ns / 1000000000, ns % 1000000000}};
      utimensat(AT_FDCWD, (cacheFolder() + "/" + name).c_str(), times, 0);
    }
  }
};

// The entry is mode 0600 and the folder 0700, so only the owning user can read the bodies. The
// file holds the raw body, and its name is the key plus ".json".
TEST_F(CacheTest, SecondGetIsServedFromOnePrivateFile) {
  const Params params{{"page", "1"}};
  ASSERT_EQ(*c().Get(ctx, "/v2/items", &params), R"({"n":1})");
  ASSERT_EQ(*c().Get(ctx, "/v2/items", &params), R"({"n":1})");
  EXPECT_EQ(server.count("GET", "/v2/items"), 1u);
  const auto files = cacheFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], c().cacheKey("/v2/items", &params) + ".json");
  EXPECT_EQ(fs::status(cacheFolder() + "/" + files[0]).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(cacheFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
  std::ifstream in(cacheFolder() + "/" + files[0]);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, R"({"n":1})");
}

// Each case starts from a fresh client, an empty cache folder and an empty request log, then reads
// twice. Two server hits mean neither read came from the cache. The cases cover the NoCache flag,
// a binary-response header and GetNoCache.
TEST_F(CacheTest, RequestsThatMustNotUseTheCacheAreSent) {
  struct Case {
    std::string name;
    std::function<void()> twice;
  } cases[] = {
      {"no-cache",
       [&] {
         c().NoCache = true;
         (void)c().Get(ctx, "/v2/items");
         (void)c().Get(ctx, "/v2/items");
       }},
      {"binary",
       [&] {
         const Headers h{{"X-Ironleaf-Binary-Response", "true"}};
         (void)c().GetWithHeaders(ctx, "/v2/items", nullptr, h);
         (void)c().GetWithHeaders(ctx, "/v2/items", nullptr, h);
       }},
      {"read-skipping",
       [&] {
         (void)c().GetNoCache(ctx, "/v2/items");
         (void)c().GetNoCache(ctx, "/v2/items");
       }},
  };
  for (const auto& tc : cases) {
    client.reset();
    fs::remove_all(cacheFolder());
    server.clearLog();
    tc.twice();
    EXPECT_EQ(server.count("GET", "/v2/items"), 2u) << tc.name;
  }
  // The read-skipping variants still leave a fresh entry for the next Get.
  (void)c().Get(ctx, "/v2/items");
  // The client kept from the last case still counts 2, so this Get was a hit on the entry that
  // GetNoCache wrote.
  EXPECT_EQ(server.count("GET", "/v2/items"), 2u);
}

// The server answers the two GETs with different bodies. The second, 3 MiB body must replace the
// first entirely, and the following Get must read it from disk without a third request.
TEST_F(CacheTest, TheLastAnswerReplacesTheEntryWhole) {
  const std::string large = R"({"n":")" + std::string(3 << 20, 'x') + R"("})";
  server.on("GET", "/v2/items", std::vector<testsupport::FakeResponse>{json(200, R"({"n":1})"), json(200, large)});
  ASSERT_TRUE(c().GetNoCache(ctx, "/v2/items").ok());
  ASSERT_TRUE(c().GetNoCache(ctx, "/v2/items").ok());
  auto hit = c().Get(ctx, "/v2/items");
  ASSERT_TRUE(hit.ok());
  EXPECT_EQ(*hit, large);
  EXPECT_EQ(server.count("GET", "/v2/items"), 2u);
  EXPECT_EQ(cacheFiles().size(), 1u);  // no temporary file left behind
}

// Freshness is judged from the file's modification time against the client's clock. 299 seconds
// old is a hit, exactly 300 is still a hit, and one millisecond more is a miss.
TEST_F(CacheTest, EntriesExpireAfterFiveMinutes) {
  ASSERT_TRUE(c().Get(ctx, "/v2/items").ok());
  age(std::chrono::seconds(299));
  ASSERT_TRUE(c().Get(ctx, "/v2/items").ok());
  EXPECT_EQ(server.count("GET", "/v2/items"), 1u);
  // Exactly 300 seconds old still counts as fresh.
  struct stat st {};
  ::stat((cacheFolder() + "/" + cacheFiles()[0]).c_str(), &st);
  // Rebuilds the file's modification time at nanosecond precision, so the injected clock can sit
  // exactly on the boundary.
  const auto modified =
      std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec)) +
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(st.st_mtim.tv_nsec));
  c().setClock([&] { return modified + std::chrono::seconds(300); });
  ASSERT_TRUE(c().Get(ctx, "/v2/items").ok());
  EXPECT_EQ(server.count("GET", "/v2/items"), 1u);
  c().setClock([&] { return modified + std::chrono::seconds(300) + std::chrono::milliseconds(1); });
  ASSERT_TRUE(c().Get(ctx, "/v2/items").ok());
  EXPECT_EQ(server.count("GET", "/v2/items"), 2u);
}

// A key must change whenever the answer could change. An empty-valued parameter still counts.
// Parameter boundaries are kept, so a=1b=2 differs from a=1 plus b=2. The token, the config path
// and the base URL each change the key. A null parameter list equals an empty one.
TEST_F(CacheTest, KeysSeparateEverythingThatChangesTheAnswer) {
  const Params a{{"a", "1"}, {"b", ""}};
  const Params a2{{"a", "1"}};
  const Params joined{{"a", "1b=2"}};
  const Params split{{"a", "1"}, {"b", "2"}};
  const std::string base = c().cacheKey("/v2/items", &a);
  // A key is the name of a file in the cache folder: nothing in it can lead elsewhere.
  EXPECT_FALSE(base.empty());
  // Only lowercase hex digits, so the key cannot hold a path separator or "..".
  EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos) << base;
  EXPECT_NE(base, c().cacheKey("/v2/items", &a2));
  EXPECT_NE(c().cacheKey("/v2/items", &joined), c().cacheKey("/v2/items", &split));
  const Params empty;
  EXPECT_EQ(c().cacheKey("/v2/items", nullptr), c().cacheKey("/v2/items", &empty));
  const std::string withToken = c().cacheKey("/v2/items", nullptr);
  cfg->VelmoraApiToken = "another-token";
  EXPECT_NE(c().cacheKey("/v2/items", nullptr), withToken);
  cfg->Path = "/elsewhere/config.toml";
  const std::string otherPath = c().cacheKey("/v2/items", nullptr);
  // The client is rebuilt from cfg on first use, so it is reset here for the new base URL to take
  // effect. The token change above needed no reset.
  client.reset();
  cfg->BaseURL = "http://127.0.0.1:1";
  EXPECT_NE(c().cacheKey("/v2/items", nullptr), otherPath);
}

// A failed POST leaves the entry in place. A successful one removes it, and here the emptied
// folder too. Files and folders that are not cache entries survive, while entries and leftover
// temporary files named like entries are removed.
TEST_F(CacheTest, SuccessfulChangesRemoveOnlyOurOwnFiles) {
  ASSERT_TRUE(c().Get(ctx, "/v2/items").ok());
  ASSERT_FALSE(c().Post(ctx, "/v2/fail", nullptr).ok());
  EXPECT_EQ(cacheFiles().size(), 1u);  // a failed change leaves the cache alone
  ASSERT_TRUE(c().Post(ctx, "/v2/items", nullptr).ok());
  EXPECT_FALSE(fs::exists(cacheFolder()));
  ASSERT_TRUE(c().Get(ctx, "/v2/items").ok());
  EXPECT_EQ(server.count("GET", "/v2/items"), 2u);

  // A folder shared with other files keeps them.
  std::ofstream(cacheFolder() + "/notes.txt") << "mine";
  fs::create_directory(cacheFolder() + "/sub");
  std::ofstream(cacheFolder() + "/.0123456789abcdef.json.42.tmp") << "partial";
  ASSERT_TRUE(c().Post(ctx, "/v2/items", nullptr).ok());
  auto left = cacheFiles();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "sub"}));

  // An entry written just before a change does not outlive it.
  ASSERT_TRUE(c().Get(ctx, "/v2/items").ok());
  ASSERT_TRUE(c().Post(ctx, "/v2/items", nullptr).ok());
  // notes.txt and sub remain with no entry, so the GET cached just before the POST did not survive
  // it.
  EXPECT_EQ(cacheFiles().size(), 2u);
}

// Neither a dry-run POST nor one made with IRONLEAF_VERIFY set clears the entry.
TEST_F(CacheTest, DryRunsAndVerifyAnswersLeaveTheCacheAlone) {
  ASSERT_TRUE(c().Get(ctx, "/v2/items").ok());
  c().DryRun = true;
  ASSERT_TRUE(c().Post(ctx, "/v2/items", nullptr).ok());
  c().DryRun = false;
  env["IRONLEAF_VERIFY"] = "1";
  ASSERT_TRUE(c().Post(ctx, "/v2/items", nullptr).ok());
  EXPECT_EQ(cacheFiles().size(), 1u);
}

TEST_F(CacheTest, NoTokenIsWrittenToTheCacheFolder) {
  server.on("GET", "/v2/echo", json(200, R"({"ok":true})"));
  // The token is sent as a query value, then checked against every file name and body in the
  // folder.
  const Params params{{"q", kToken}};
  ASSERT_TRUE(c().Get(ctx, "/v2/echo", &params).ok());
  for (const auto& name : cacheFiles()) {
    EXPECT_EQ(name.find(kToken), std::string::npos);
    std::ifstream in(cacheFolder() + "/" + name);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content.find(kToken), std::string::npos);
  }
}

}  // namespace
}  // namespace vl::client::testing
