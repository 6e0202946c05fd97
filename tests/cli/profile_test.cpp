/*
 * Exercises the profile store and the --profile handling built on it. The store keeps named sets
 * of flag values in profiles.json under the config directory, and --profile applies a set to a
 * run. Tests use the RootTest fixture: saveProfiles writes the store file, and run executes a
 * command line. seen_ and ran_ report what the probe command received and whether it ran, and env_
 * supplies a fake home.
 */
#include "cli/profile_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cli/errors.h"
#include "support/root_fixture.h"

namespace vl::cli {
namespace {

using namespace std::chrono_literals;
using ProfileTest = RootTest;

// With no store the message explains how to save a profile; once profiles exist it lists their
// names sorted. Both cases exit with 1 without running the probe.
TEST_F(ProfileTest, NotFoundNamesTheSavedProfiles) {
  Error err = run({"probe", "--profile", "nope"});
  EXPECT_EQ(err.message(),
            "profile \"nope\" not found (no profiles saved yet; run 'velmora-il-cli profile save "
            "<name> --<flag> <value>')");
  EXPECT_EQ(exitCodeOf(err), 1);

  saveProfiles(R"({"profiles":{"b":{"name":"b","values":{}},"a":{"name":"a","values":{"json":"true"}}}})");
  err = run({"probe", "--profile", "nope"});
  EXPECT_EQ(err.message(), "profile \"nope\" not found; available: a, b");
  EXPECT_EQ(exitCodeOf(err), 1);
  EXPECT_FALSE(ran_);
  EXPECT_EQ(ListProfileNames(env_.env()), (std::vector<std::string>{"a", "b"}));
}

// Profile values fill only flags the command line left unset, so --timeout 10s beats the saved
// 30s. The unknown gone-flag does not fail the run, and home, config, profile and help are not
// applied. Applying a value does not mark json as changed.
TEST_F(ProfileTest, AppliesValuesTheCommandLineDidNotSet) {
  saveProfiles(R"({"profiles":{"p":{"name":"p","description":"d","values":{
      "json":"true","compact":"true","timeout":"30s","max-age":"5m",
      "gone-flag":"x","home":"./relative","config":"/nowhere","profile":"other","help":"true"}}}})");
  ASSERT_TRUE(run({"probe", "--profile", "p", "--timeout", "10s"}).ok()) << err_.str();
  EXPECT_TRUE(seen_.asJSON);
  EXPECT_TRUE(seen_.compact);
  EXPECT_EQ(seen_.timeout, 10s);
  EXPECT_EQ(seen_.maxAge, 5min);
  EXPECT_EQ(seen_.configPath, "");
  EXPECT_EQ(seen_.homePath, "");
  EXPECT_FALSE(root_->lookupFlag("json")->changed());
}

TEST_F(ProfileTest, ProfileValuesDoNotCountAsGiven) {
  saveProfiles(R"({"profiles":{"p":{"values":{"agent":"true","json":"false","input":"f"}}}})");
  auto leaf = std::make_unique<cmdline::Command>("leaf");
  leaf->localFlags().stringVar(nullptr, "input", "", "").markRequired();
  leaf->run = [](cmdline::Command&, const cmdline::Args&) { return Error(); };
  root_->addCommand(std::move(leaf));

  // The profile's agent value triggers the agent defaults, and its json=false does not hold them back.
  ASSERT_TRUE(run({"probe", "--profile", "p"}).ok());
  EXPECT_TRUE(seen_.agent && seen_.asJSON && seen_.compact && seen_.yes);

  // A profile value does not satisfy a required flag, and the failure is a usage error with exit
  // code 2.
  Error err = run({"leaf", "--profile", "p"});
  EXPECT_EQ(err.message(), "required flag(s) \"input\" not set");
  EXPECT_EQ(exitCodeOf(err), 2);
}

// A bad value fails while being applied. Bad JSON, a non-string value, or a profiles field that is
// not an object fails while parsing. Each exits with 1.
TEST_F(ProfileTest, StoreErrorsEndTheRun) {
  struct Case {
    std::string file;
    std::string messagePrefix;
  };
  const Case cases[] = {
      {R"({"profiles":{"p":{"values":{"timeout":"soon"}}}})", "applying profile value timeout=\"soon\": "},
      {"{not json", "parsing profiles: "},
      {R"({"profiles":{"p":{"values":{"json":true}}}})", "parsing profiles: "},
      {R"({"profiles":[]})", "parsing profiles: "},
  };
  for (const Case& c : cases) {
    saveProfiles(c.file);
    Error err = run({"probe", "--profile", "p"});
    EXPECT_TRUE(err.message().starts_with(c.messagePrefix)) << err.message();
    EXPECT_EQ(exitCodeOf(err), 1);
  }
  // The last saved file cannot be parsed, and listing names then yields an empty list rather than
  // an error.
  EXPECT_TRUE(ListProfileNames(env_.env()).empty());
}

// Writing a file inside profiles.json makes that path a directory, so reading the store fails.
TEST_F(ProfileTest, UnreadableFileIsAnError) {
  test::writeTextFile(env_.home.sub(".config/velmora-il-cli/profiles.json/x"), "");
  Result<std::optional<Profile>> p = GetProfile(env_.env(), "p");
  ASSERT_FALSE(p.ok());
  EXPECT_TRUE(p.error().message().starts_with("reading profiles: ")) << p.error().message();
}

// An empty object, null, a null profiles field and a null entry all read as a store without q; the
// final run shows that the null entry p still counts as an existing profile.
TEST_F(ProfileTest, EmptyOrMissingStores) {
  for (const char* file : {"{}", "null", R"({"profiles":null})", R"({"profiles":{"p":null}})"}) {
    saveProfiles(file);
    Result<std::optional<Profile>> p = GetProfile(env_.env(), "q");
    ASSERT_TRUE(p.ok()) << file << ": " << p.error().message();
    EXPECT_FALSE(p->has_value());
  }
  ASSERT_TRUE(run({"probe", "--profile", "p"}).ok());
}

TEST_F(ProfileTest, LegacyFileIsReadWhenThePrimaryIsMissing) {
  test::writeTextFile(env_.home.sub(".velmora-il-cli/profiles.json"),
                      R"({"profiles":{"old":{"name":"old","description":"from before","values":{"csv":"true"}}}})");
  Result<std::optional<Profile>> p = GetProfile(env_.env(), "old");
  ASSERT_TRUE(p.ok());
  ASSERT_TRUE(p->has_value());
  EXPECT_EQ((*p)->description, "from before");
  EXPECT_EQ((*p)->values.at("csv"), "true");
  // Reading resolves and creates the config directory.
  EXPECT_TRUE(test::pathExists(env_.home.sub(".config/velmora-il-cli")));

  // Once the primary file exists it alone is read, so the legacy profile old is no longer listed.
  saveProfiles(R"({"profiles":{"new":{}}})");
  EXPECT_EQ(ListProfileNames(env_.env()), std::vector<std::string>{"new"});
}

// The saved file has sorted keys, two-space indents and no trailing newline. An empty description
// is left out, empty values are written as {}, and < and > are escaped. The file gets mode 0600,
// and loading restores the original text.
TEST_F(ProfileTest, SavedFileIsSortedIndentedAndPrivate) {
  profileStore store;
  store.profiles["b"] = Profile{"b", "", {{"timeout", "30s"}, {"json", "true"}}};
  store.profiles["a"] = Profile{"a", "first <one>", {}};
  ASSERT_TRUE(saveProfileStore(env_.env(), store).ok());
  const std::string path = env_.home.sub(".config/velmora-il-cli/profiles.json");
  EXPECT_EQ(test::readTextFile(path),
            "{\n  \"profiles\": {\n    \"a\": {\n      \"description\": \"first \\u003cone\\u003e\",\n"
            "      \"name\": \"a\",\n      \"values\": {}\n    },\n    \"b\": {\n      \"name\": \"b\",\n"
            "      \"values\": {\n        \"json\": \"true\",\n        \"timeout\": \"30s\"\n      }\n    }\n  }\n}");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  Result<profileStore> back = loadProfileStore(env_.env());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->profiles.at("a").description, "first <one>");
  EXPECT_EQ(back->profiles.at("b").values.at("timeout"), "30s");
}

// A description holding a byte that is not valid UTF-8 makes the whole store fail to load.
TEST_F(ProfileTest, FileThatIsNotUTF8IsRefused) {
  saveProfiles("{\"profiles\":{\"p\":{\"description\":\"caf\xE9\",\"values\":{}}}}");
  Result<profileStore> store = loadProfileStore(env_.env());
  ASSERT_FALSE(store.ok());
  EXPECT_EQ(store.error().message(), "parsing profiles: the profile file is not valid UTF-8");
}

// A null profile and a profile with no values are both accepted without error.
TEST(ApplyProfileToFlags, NothingToApply) {
  cmdline::Command cmd("x");
  EXPECT_TRUE(ApplyProfileToFlags(cmd, nullptr).ok());
  Profile empty;
  EXPECT_TRUE(ApplyProfileToFlags(cmd, &empty).ok());
}

}  // namespace
}  // namespace vl::cli
