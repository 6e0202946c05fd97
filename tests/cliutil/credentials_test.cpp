/*
 * Checks the credentials file kept in the data directory: where its path resolves, what
 * SaveCredentials writes and with which modes, what LoadCredentials and CredentialsFileHasValues
 * make of each kind of file, and how RemoveCredentials deletes it. Every test runs in a FakeEnv
 * whose VELMORA_DATA_DIR points at a temporary data directory. A file that cannot be read or
 * parsed loads as absent rather than failing, and it adds one line to the fake's warnings.
 */
#include "cliutil/credentials.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "support/fake_env.h"

namespace vl::cliutil {
namespace {

class CredentialsTest : public ::testing::Test {
 protected:
  // Pointing VELMORA_DATA_DIR here makes the file resolve to home/data/credentials.toml; the first
  // test erases it together with HOME to leave no directory at all.
  CredentialsTest() { env_.vars["VELMORA_DATA_DIR"] = env_.home.sub("data"); }
  std::string file() const { return env_.home.sub("data/credentials.toml"); }

  test::FakeEnv env_;
};

TEST_F(CredentialsTest, PathIsInTheDataDirectory) {
  Result<std::string> path = credentialsPath(env_.env());
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, file());
  env_.vars.erase("VELMORA_DATA_DIR");
  env_.vars.erase("HOME");
  // With neither variable there is no path, and both readers report that as an error instead of
  // treating the file as absent.
  EXPECT_FALSE(credentialsPath(env_.env()).ok());
  EXPECT_FALSE(LoadCredentials(env_.env()).ok());
  EXPECT_FALSE(CredentialsFileHasValues(env_.env()).ok());
}

TEST_F(CredentialsTest, WritesNonEmptyKeysInFieldOrderAndNeverTheExpiry) {
  Credentials creds;
  creds.VelmoraBearerAuth = "b";
  creds.ClientSecret = "s";
  creds.AuthHeaderVal = "Basic x";
  creds.TokenExpiry = DateTime{std::chrono::sys_days(std::chrono::year(2030) / 1 / 1), 0};
  // SaveCredentials returns an Error that converts to true only on failure, so success is asserted
  // as false.
  ASSERT_FALSE(SaveCredentials(env_.env(), creds));
  // Keys come out as auth_header, client_secret, bearer_auth whatever order the fields were set
  // in, and token_expiry is never written, so the copy loaded below has no expiry.
  EXPECT_EQ(test::readTextFile(file()), "auth_header = 'Basic x'\nclient_secret = 's'\nbearer_auth = 'b'\n");
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // Only the low nine permission bits are compared: the file is owner read/write and its directory
  // owner-only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(env_.home.sub("data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  Result<std::optional<Credentials>> back = LoadCredentials(env_.env());
  ASSERT_TRUE(back.ok());
  ASSERT_TRUE(*back);
  EXPECT_EQ((*back)->AuthHeaderVal, "Basic x");
  EXPECT_EQ((*back)->ClientSecret, "s");
  EXPECT_EQ((*back)->VelmoraBearerAuth, "b");
  EXPECT_FALSE((*back)->TokenExpiry);
}

TEST_F(CredentialsTest, HasValues) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    bool found, hasValues;
  };
  const Case cases[] = {
      {"no file", std::nullopt, false, false},
      {"empty file", "", true, false},
      {"only an expiry", "token_expiry = 2030-01-01T00:00:00Z\n", true, false},
      {"empty strings", "api_token = ''\naccess_token = \"\"\n", true, false},
      {"one value", "other = 1\nclient_id = 'c'\n", true, true},
      {"a wrong type", "client_id = 5\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing first resets the file between rows; the no-file row depends on it, and removing a
    // file that is not there does no harm.
    std::remove(file().c_str());
    if (c.text) test::writeTextFile(file(), *c.text);
    Result<std::optional<Credentials>> loaded = LoadCredentials(env_.env());
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->has_value(), c.found);
    Result<bool> has = CredentialsFileHasValues(env_.env());
    ASSERT_TRUE(has.ok());
    EXPECT_EQ(*has, c.hasValues);
  }
  // Both readers parse the bad file in the last row, yet exactly one warning line is expected, and
  // no other row warns; files holding only empty strings or an expiry are found but have no
  // values.
  EXPECT_EQ(env_.warnings,
            "warning: credentials parse failed for " + file() + ": line 1: client_id must be a string\n");
}

TEST_F(CredentialsTest, UnreadableFileWarnsOnceAndCountsAsAbsent) {
  // Writing a file inside credentials.toml turns that path into a directory, so reading it fails
  // even though the path exists.
  test::writeTextFile(file() + "/inside", "");  // a directory where the file should be
  for (int i = 0; i < 3; ++i) {
    Result<std::optional<Credentials>> loaded = LoadCredentials(env_.env());
    ASSERT_TRUE(loaded.ok());
    EXPECT_FALSE(*loaded);
  }
  EXPECT_TRUE(env_.warnings.starts_with("warning: credentials read failed for " + file() + ": ")) << env_.warnings;
  // Three failed loads still give a single warning line.
  EXPECT_EQ(std::count(env_.warnings.begin(), env_.warnings.end(), '\n'), 1);
}

TEST_F(CredentialsTest, Remove) {
  EXPECT_FALSE(RemoveCredentials(env_.env()));  // nothing to remove is fine
  test::writeTextFile(file(), "api_token = 't'\n");
  EXPECT_FALSE(RemoveCredentials(env_.env()));
  EXPECT_FALSE(test::pathExists(file()));
  test::writeTextFile(file() + "/inside", "");
  Error err = RemoveCredentials(env_.env());
  // A directory where the file should be cannot be removed as a file, so this time an error comes
  // back.
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.message().starts_with("removing credentials: ")) << err.message();
}

}  // namespace
}  // namespace vl::cliutil
