/*
 * Resolves each kind of directory (config, data, state, cache) through a ladder of sources and
 * checks what each result reports: the directory, the rung and variable that supplied it, and any
 * overrides it rejected. FakeEnv supplies a temporary home, the environment map, a --home value
 * through homeOverride and a string that collects warnings. Later tests cover cleaning and
 * checking override paths, reading with a legacy fallback, writing private files atomically, and
 * holding an advisory lock beside a file.
 */
#include "cliutil/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "support/fake_env.h"

namespace vl::cliutil {
namespace {

using test::TempDir;

class PathsTest : public ::testing::Test {
 protected:
  // Resolves one kind and returns its directory; on failure it records a non-fatal failure and
  // returns an empty string, so callers can compare paths directly.
  std::string dir(PathKind kind) {
    Result<PathResolution> res = ResolveKindDir(fake_.env(), kind);
    EXPECT_TRUE(res.ok()) << res.error().message();
    return res ? res->Dir : "";
  }

  test::FakeEnv fake_;
  // These references bind to members of fake_, which must stay declared above them so it is built
  // before they are bound.
  const TempDir& home_ = fake_.home;
  std::map<std::string, std::string>& env_ = fake_.vars;
  std::string& warnings_ = fake_.warnings;
};

TEST_F(PathsTest, DefaultsLieUnderTheUserHome) {
  Result<std::vector<PathResolution>> all = AllPathResolutions(fake_.env());
  ASSERT_TRUE(all.ok());
  const std::string h = home_.path();
  // With no overrides every kind falls to the platform default under HOME, listed in enum order so
  // that entry i has PathKind i.
  const char* want[] = {"/.config/velmora-il-cli", "/.local/share/velmora-il-cli", "/.local/state/velmora-il-cli",
                        "/.cache/velmora-il-cli"};
  const char* names[] = {"config", "data", "state", "cache"};
  ASSERT_EQ(all->size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const PathResolution& r = (*all)[i];
    EXPECT_EQ(r.Kind, static_cast<PathKind>(i));
    EXPECT_EQ(r.KindName, names[i]);
    EXPECT_EQ(r.Dir, h + want[i]);
    EXPECT_EQ(r.Rung, "platform-default");
    EXPECT_EQ(r.Source, "platform-default");
    EXPECT_TRUE(r.IgnoredOverrides.empty());
  }
}

TEST_F(PathsTest, LadderPicksTheFirstRungThatGivesADirectory) {
  struct Case {
    std::map<std::string, std::string> env;
    bool withHome;  // --home given
    PathKind kind;
    std::string dir, rung, source;
  };
  const std::string h = home_.path();
  const std::string flagHome = home_.sub("h");
  // Rows show the precedence: a per-kind variable wins even with --home, --home hides VELMORA_HOME
  // and XDG, VELMORA_HOME gets the kind name appended, and an XDG variable gets the program
  // directory appended. Values are trimmed and lexically cleaned, and a blank VELMORA_HOME counts
  // as unset and is not reported.
  const Case cases[] = {
      {{{"VELMORA_CONFIG_DIR", " /etc//vl/ "}},
       false,
       PathKind::Config,
       "/etc/vl",
       "per-kind-env",
       "VELMORA_CONFIG_DIR"},
      {{{"VELMORA_CONFIG_DIR", "~"}}, false, PathKind::Config, h, "per-kind-env", "VELMORA_CONFIG_DIR"},
      {{{"VELMORA_CACHE_DIR", "/c"}}, true, PathKind::Cache, "/c", "per-kind-env", "VELMORA_CACHE_DIR"},
      // With --home, VELMORA_HOME and XDG are neither read nor reported, even when invalid.
      {{{"VELMORA_HOME", "relative"}}, true, PathKind::Data, flagHome + "/data", "--home", "--home"},
      {{{"XDG_DATA_HOME", "/xdg"}}, true, PathKind::Data, flagHome + "/data", "--home", "--home"},
      {{{"VELMORA_HOME", "~/x"}}, false, PathKind::State, h + "/x/state", "home-env", "VELMORA_HOME"},
      {{{"VELMORA_HOME", "~/x"}}, false, PathKind::Cache, h + "/x/cache", "home-env", "VELMORA_HOME"},
      {{{"XDG_DATA_HOME", "/xdg/"}}, false, PathKind::Data, "/xdg/velmora-il-cli", "xdg-env", "XDG_DATA_HOME"},
      {{{"XDG_STATE_HOME", "/s"}, {"VELMORA_HOME", "   "}},
       false,
       PathKind::State,
       "/s/velmora-il-cli",
       "xdg-env",
       "XDG_STATE_HOME"},
  };
  for (const Case& c : cases) {
    // Each row sets only its own variables and erases them afterwards, and homeOverride is reset
    // each time, so no row leaks into the next.
    for (const auto& [name, value] : c.env) env_[name] = value;
    fake_.homeOverride = c.withHome ? flagHome : "";
    Result<PathResolution> res = ResolveKindDir(fake_.env(), c.kind);
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(res->Dir, c.dir) << c.rung;
    EXPECT_EQ(res->Rung, c.rung);
    EXPECT_EQ(res->Source, c.source);
    EXPECT_TRUE(res->IgnoredOverrides.empty());
    for (const auto& [name, value] : c.env) env_.erase(name);
  }
  // No row warns, not even those where --home hides an invalid VELMORA_HOME.
  EXPECT_EQ(warnings_, "");
}

TEST_F(PathsTest, RelativeOverrideWarnsOncePerPairButIsRecordedEveryTime) {
  env_["VELMORA_DATA_DIR"] = " rel/dir ";
  env_["VELMORA_HOME"] = "also-rel";
  for (int i = 0; i < 3; ++i) {
    Result<PathResolution> res = ResolveKindDir(fake_.env(), PathKind::Data);
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(res->Rung, "platform-default");
    // Both relative values are skipped in ladder order and recorded, trimmed, on every call, and
    // data falls back to the platform default.
    ASSERT_EQ(res->IgnoredOverrides.size(), 2u);
    EXPECT_EQ(res->IgnoredOverrides[0].Name, "VELMORA_DATA_DIR");
    EXPECT_EQ(res->IgnoredOverrides[0].Value, "rel/dir");
    EXPECT_EQ(res->IgnoredOverrides[1].Name, "VELMORA_HOME");
  }
  // Across the three calls there is one warning per variable and value.
  EXPECT_EQ(warnings_,
            "warning: ignoring VELMORA_DATA_DIR=\"rel/dir\": path must be absolute\n"
            "warning: ignoring VELMORA_HOME=\"also-rel\": path must be absolute\n");
}

TEST_F(PathsTest, RejectedPerKindVariableStillReportedUnderHome) {
  env_["VELMORA_CONFIG_DIR"] = "./cfg";
  fake_.homeOverride = home_.path();
  Result<PathResolution> res = ResolveKindDir(fake_.env(), PathKind::Config);
  ASSERT_TRUE(res.ok());
  // The per-kind rung is tried before --home, so its rejected value is reported even though --home
  // supplies the directory.
  EXPECT_EQ(res->Rung, "--home");
  ASSERT_EQ(res->IgnoredOverrides.size(), 1u);
  EXPECT_EQ(res->IgnoredOverrides[0].Name, "VELMORA_CONFIG_DIR");
}

TEST_F(PathsTest, DefaultRungFailsWithoutAUserHome) {
  env_.erase("HOME");
  Result<PathResolution> res = ResolveKindDir(fake_.env(), PathKind::Config);
  ASSERT_FALSE(res.ok());
  // Only the platform default needs HOME; below, an absolute XDG value still resolves without it.
  EXPECT_EQ(res.error().message(), "resolve user home dir: $HOME is not defined");
  EXPECT_FALSE(AllPathResolutions(fake_.env()).ok());
  env_["XDG_CONFIG_HOME"] = "/x";
  EXPECT_EQ(dir(PathKind::Config), "/x/velmora-il-cli");
}

TEST_F(PathsTest, UnknownKind) {
  EXPECT_EQ(pathKindName(static_cast<PathKind>(7)), "unknown");
  Result<PathResolution> res = ResolveKindDir(fake_.env(), static_cast<PathKind>(7));
  ASSERT_FALSE(res.ok());
  // The default rung has no directory for kind 7 and fails, but VELMORA_HOME only appends the kind
  // name and so gives /vh/unknown.
  EXPECT_EQ(res.error().message(), "unknown path kind 7");
  env_["VELMORA_HOME"] = "/vh";
  EXPECT_EQ(dir(static_cast<PathKind>(7)), "/vh/unknown");
}

TEST_F(PathsTest, CleanPathOverride) {
  const std::string h = home_.path();
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  // A value must be absolute after trimming and after a lone ~ or a leading ~/ is expanded from
  // HOME; ~user is not expanded, and .. at the root stays at the root.
  const Case cases[] = {
      {"/a/b/", "/a/b"},
      {"  /a//./b/../c  ", "/a/c"},
      {"/../x", "/x"},
      {"~", h},
      {"~/x/", h + "/x"},
      {"~user/x", std::nullopt},
      {"x/y", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"./x", std::nullopt},
      {"/", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanPathOverride(fake_.env(), c.in), c.out) << c.in;
  env_.erase("HOME");
  // Without HOME a ~ form cannot be expanded and is rejected.
  EXPECT_EQ(CleanPathOverride(fake_.env(), "~/x"), std::nullopt);
}

TEST_F(PathsTest, CheckHomeOverrideValidatesAndCleans) {
  const std::string file = home_.sub("plain-file");
  test::writeTextFile(file, "x");
  struct Case {
    std::string value;
    std::string error;  // empty: accepted
  };
  // Errors quote the trimmed value; an existing plain file fails the directory check, and a path
  // below one fails at stat.
  const Case cases[] = {
      {"./x", "invalid --home \"./x\": path must be absolute"},
      {" ~nobody ", "invalid --home \"~nobody\": path must be absolute"},
      {file, "--home \"" + file + "\": not a directory"},
      {file + "/below", "checking --home \"" + file + "/below\": stat " + file + "/below: not a directory"},
  };
  for (const Case& c : cases) {
    Result<std::string> res = CheckHomeOverride(fake_.env(), c.value);
    ASSERT_FALSE(res.ok()) << c.value;
    EXPECT_EQ(res.error().message(), c.error);
  }

  const std::string missing = home_.sub("not/yet");
  // A missing directory is accepted and cleaned but not created.
  Result<std::string> first = CheckHomeOverride(fake_.env(), missing + "/");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, missing);
  EXPECT_FALSE(test::pathExists(missing));
  Result<std::string> tilde = CheckHomeOverride(fake_.env(), "~");
  ASSERT_TRUE(tilde.ok());
  EXPECT_EQ(*tilde, home_.path());
  // A blank value is accepted and yields an empty string instead of an error.
  Result<std::string> blank = CheckHomeOverride(fake_.env(), "   ");
  ASSERT_TRUE(blank.ok());
  EXPECT_EQ(*blank, "");
}

TEST(ReadFileWithLegacyFallback, ReadsTheLegacyFileOnlyWhenThePrimaryIsMissing) {
  TempDir dir;
  const std::string primary = dir.sub("primary"), legacy = dir.sub("legacy");
  test::writeTextFile(legacy, "old");

  // The primary is missing, so the legacy contents come back together with the path they were read
  // from.
  LegacyRead r = ReadFileWithLegacyFallback(primary, legacy);
  EXPECT_TRUE(r.error.ok());
  EXPECT_EQ(r.contents, "old");
  EXPECT_EQ(r.path, legacy);

  // An empty legacy path, or one equal to the primary, gives the primary's not-exist error; a
  // missing legacy file gives its own not-exist error and path.
  r = ReadFileWithLegacyFallback(primary, "");
  EXPECT_TRUE(isNotExist(r.error));
  EXPECT_EQ(r.path, primary);

  r = ReadFileWithLegacyFallback(primary, dir.sub("gone"));
  EXPECT_TRUE(isNotExist(r.error));
  EXPECT_EQ(r.path, dir.sub("gone"));

  r = ReadFileWithLegacyFallback(primary, primary);
  EXPECT_TRUE(isNotExist(r.error));
  EXPECT_EQ(r.path, primary);

  test::writeTextFile(primary, "new");
  r = ReadFileWithLegacyFallback(primary, legacy);
  EXPECT_EQ(r.contents, "new");
  EXPECT_EQ(r.path, primary);

  // A primary that exists but cannot be read is an error, not a reason to fall back.
  r = ReadFileWithLegacyFallback(dir.path(), legacy);
  // A directory as primary fails with an error other than not-exist, and the legacy file is not
  // tried.
  EXPECT_FALSE(r.error.ok());
  EXPECT_FALSE(isNotExist(r.error));
  EXPECT_EQ(r.path, dir.path());
}

// Masking with 07777 keeps the set-id and sticky bits in the comparison; a failed stat leaves st
// zeroed, so the result is 0.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Counting entries lets the tests see that no temporary file was left behind.
size_t entriesIn(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(AtomicWritePrivateFile, CreatesDirectoriesAndAPrivateFile) {
  TempDir dir;
  const std::string path = dir.sub("a/b/secret.toml");
  ASSERT_TRUE(AtomicWritePrivateFile(path, "one", 0600, 0700).ok());
  EXPECT_EQ(test::readTextFile(path), "one");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(dir.sub("a")), 0700u);
  EXPECT_EQ(modeOf(dir.sub("a/b")), 0700u);

  // Replacing keeps the file private even when it was readable before, and leaves no temporary.
  ::chmod(path.c_str(), 0644);
  // The file was made 0644 beforehand and is 0600 again after the replace; a single entry in a/b
  // shows the temporary was renamed away.
  ASSERT_TRUE(AtomicWritePrivateFile(path, "two", 0600, 0700).ok());
  EXPECT_EQ(test::readTextFile(path), "two");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(entriesIn(dir.sub("a/b")), 1u);
}

TEST(AtomicWritePrivateFile, WritesALargeTextWhole) {
  TempDir dir;
  std::string text;
  // Numbers are appended until the text reaches 5 << 19 bytes, which is 2,621,440 (2.5 MiB), and
  // it must come back byte for byte.
  for (int i = 0; text.size() < (size_t{5} << 19); ++i) text += std::to_string(i) + ',';
  ASSERT_TRUE(AtomicWritePrivateFile(dir.sub("large"), text, 0600, 0700).ok());
  EXPECT_EQ(test::readTextFile(dir.sub("large")), text);
}

TEST(AtomicWritePrivateFile, FailuresLeaveTheOldFileAndNoTemporary) {
  TempDir dir;
  // Renaming a file over a non-empty directory fails after the temporary was written.
  const std::string target = dir.sub("d/target");
  test::writeTextFile(target + "/keep", "old");
  Error err = AtomicWritePrivateFile(target, "new", 0600, 0700);
  ASSERT_FALSE(err.ok());
  // The temporary is made beside the target under a name starting .target.; the rename fails, the
  // old directory and its file are untouched, and the one entry left in d shows the temporary was
  // deleted.
  EXPECT_TRUE(err.message().starts_with("publishing private file: rename " + dir.sub("d/.target."))) << err.message();
  EXPECT_EQ(test::readTextFile(target + "/keep"), "old");
  EXPECT_EQ(entriesIn(dir.sub("d")), 1u);

  test::writeTextFile(dir.sub("file"), "x");
  err = AtomicWritePrivateFile(dir.sub("file/below/x"), "new", 0600, 0700);
  // A parent path that runs through a regular file fails while the directories are being made.
  EXPECT_TRUE(err.message().starts_with("creating private file dir: mkdir ")) << err.message();
}

// Whether another open description of the file could take its lock now.
bool lockIsFree(const std::string& lockPath) {
  // A fresh open gives a separate open file description, and flock locks conflict between
  // descriptions even inside one process; a file that cannot be opened counts as not free.
  int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The non-blocking request returns at once; if this call did get the lock, closing the
  // descriptor releases it.
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

TEST(FileLock, HeldBesideTheFileUntilReleased) {
  TempDir dir;
  const std::string path = dir.sub("new/profiles.json");
  {
    Result<FileLock> lock = lockBeside(path);
    ASSERT_TRUE(lock.ok()) << lock.error().message();
    // lockBeside creates path.lock with mode 0600 and its missing parent directory with 0700.
    EXPECT_EQ(modeOf(path + ".lock"), 0600u);
    EXPECT_EQ(modeOf(dir.sub("new")), 0700u);
    EXPECT_FALSE(lockIsFree(path + ".lock"));
    // Moving the lock keeps it held; it is released only when both objects leave the scope, and
    // the protected file itself is never created.
    FileLock moved = std::move(*lock);
    EXPECT_FALSE(lockIsFree(path + ".lock"));
  }
  EXPECT_TRUE(lockIsFree(path + ".lock"));
  EXPECT_FALSE(test::pathExists(path));

  // A lock file its mode no longer lets anyone write to still locks.
  ::chmod((path + ".lock").c_str(), 0400);
  {
    Result<FileLock> lock = lockBeside(path);
    ASSERT_TRUE(lock.ok());
    EXPECT_FALSE(lockIsFree(path + ".lock"));
  }
}

TEST(FileLock, WhereNoLockFileCanBeMadeTheUpdateGoesOnUnlocked) {
  TempDir dir;
  test::writeTextFile(dir.sub("file"), "x");
  // The lock's directory cannot be made here, yet the call succeeds without a lock and creates
  // nothing.
  EXPECT_TRUE(lockBeside(dir.sub("file/below/profiles.json")).ok());
  EXPECT_FALSE(test::pathExists(dir.sub("file/below")));
}

}  // namespace
}  // namespace vl::cliutil
