// The profile commands through the binary: texts, JSON and exit codes, the file they
// keep, profiles applied with --profile, damaged files, and concurrent savers.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "e2e/account_fixture.h"
#include "json/json.h"

namespace vl {
namespace {

using test::AccountHome;
using test::RunResult;

// Profile "b" comes before "a" in this text, but the tables below expect "a" first, so listings
// are ordered by name and not by file order; "a" has two values and a description, "b" one value
// and none, which gives the FIELDS counts 2 and 1.
const std::string kTwoProfiles =
    R"({"profiles":{"b":{"name":"b","values":{"csv":"true"}},)"
    R"("a":{"name":"a","description":"nightly","values":{"json":"true","timeout":"30s"}}}})";

// One row of the table below; `name` only labels the case in failure output, the other fields are
// the setup, the command line and the exact expected results.
struct ProfileCase {
  std::string name;
  std::string file;  // profiles.json before the run; none when empty
  std::vector<std::string> args;
  int exitCode;
  std::string out;
  std::string err;
};

// Without this, GoogleTest would print the whole struct as bytes when a case fails; the case name
// is enough to find the row.
void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class ProfileCommands : public ::testing::TestWithParam<ProfileCase> {};

// Each case gets a fresh home, so no profile from another row leaks in, and standard output and
// error must match exactly rather than by prefix.
TEST_P(ProfileCommands, PrintAndExit) {
  const ProfileCase& c = GetParam();
  AccountHome h;
  // With an empty `file` no profiles.json exists at all, which is what the empty-list rows rely
  // on.
  if (!c.file.empty()) test::writeTextFile(h.profilesFile(), c.file);
  RunResult r = h.run(c.args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
}

// Worked values: save_text passes three flags but expects "2 values", so --home is not captured;
// save_json shows "1h" stored as "1h0m0s" and the description kept outside `values`.
// profile_applies_its_values gets JSON because profile "a" holds json=true, while an explicit
// --json=false turns the table back on. group_json writes the machine-readable error to standard
// output and the text to standard error, with exit 2.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileCommands,
    ::testing::Values(
        ProfileCase{"save_text",
                    "",
                    {"profile", "save", "p", "--csv", "--timeout", "30s", "--home", "/tmp"},
                    0,
                    "saved profile \"p\" with 2 values\n",
                    ""},
        ProfileCase{"save_json_prints_the_profile",
                    "",
                    {"profile", "save", "p", "--json", "--description", "d", "--max-age", "1h"},
                    0,
                    "{\n  \"name\": \"p\",\n  \"description\": \"d\",\n  \"values\": {\n    \"json\": \"true\",\n"
                    "    \"max-age\": \"1h0m0s\"\n  }\n}\n",
                    ""},
        ProfileCase{"save_nothing_to_capture",
                    "",
                    {"profile", "save", "p", "--description", "d"},
                    1,
                    "",
                    "Error: no non-default flags set - pass at least one flag to save into \"p\"\n"},
        ProfileCase{"save_reserved_name",
                    "",
                    {"profile", "save", "a b", "--json"},
                    1,
                    "",
                    "Error: profile name \"a b\" contains reserved characters\n"},
        ProfileCase{
            "save_without_name", "", {"profile", "save", "--json"}, 1, "", "Error: accepts 1 arg(s), received 0\n"},
        ProfileCase{"use_text",
                    kTwoProfiles,
                    {"profile", "use", "a"},
                    0,
                    "profile \"a\":\n  description: nightly\n  --json true\n  --timeout 30s\n",
                    ""},
        ProfileCase{"use_missing", kTwoProfiles, {"profile", "use", "c"}, 1, "", "Error: profile \"c\" not found\n"},
        ProfileCase{"list_table",
                    kTwoProfiles,
                    {"profile", "list"},
                    0,
                    "NAME  FIELDS  DESCRIPTION\na     2       nightly\nb     1       \n",
                    ""},
        ProfileCase{"list_empty_table", "", {"profile", "list"}, 0, "NAME  FIELDS  DESCRIPTION\n", ""},
        ProfileCase{"list_empty_json", "", {"profile", "list", "--json"}, 0, "[]\n", ""},
        ProfileCase{"list_json",
                    kTwoProfiles,
                    {"profile", "list", "--json"},
                    0,
                    "[\n  {\n    \"name\": \"a\",\n    \"description\": \"nightly\",\n    \"field_count\": 2\n  },\n"
                    "  {\n    \"name\": \"b\",\n    \"description\": \"\",\n    \"field_count\": 1\n  }\n]\n",
                    ""},
        ProfileCase{"show_is_always_json",
                    kTwoProfiles,
                    {"profile", "show", "b"},
                    0,
                    "{\n  \"name\": \"b\",\n  \"values\": {\n    \"csv\": \"true\"\n  }\n}\n",
                    ""},
        ProfileCase{"delete_needs_yes",
                    kTwoProfiles,
                    {"profile", "delete", "a"},
                    1,
                    "",
                    "refusing to delete \"a\" without --yes\nError: confirmation required: pass --yes\n"},
        ProfileCase{"delete_missing",
                    kTwoProfiles,
                    {"profile", "delete", "c", "--yes"},
                    1,
                    "",
                    "Error: profile \"c\" not found\n"},
        ProfileCase{"delete_json",
                    kTwoProfiles,
                    {"profile", "delete", "a", "--yes", "--json"},
                    0,
                    "{\n  \"deleted\": \"a\"\n}\n",
                    ""},
        ProfileCase{"profile_applies_its_values",
                    kTwoProfiles,
                    {"profile", "list", "--profile", "a"},
                    0,
                    "[\n  {\n    \"name\": \"a\",\n    \"description\": \"nightly\",\n    \"field_count\": 2\n  },\n"
                    "  {\n    \"name\": \"b\",\n    \"description\": \"\",\n    \"field_count\": 1\n  }\n]\n",
                    ""},
        ProfileCase{"explicit_flag_beats_the_profile",
                    kTwoProfiles,
                    {"profile", "list", "--profile", "a", "--json=false"},
                    0,
                    "NAME  FIELDS  DESCRIPTION\na     2       nightly\nb     1       \n",
                    ""},
        ProfileCase{"unknown_profile",
                    kTwoProfiles,
                    {"profile", "list", "--profile", "zz"},
                    1,
                    "",
                    "Error: profile \"zz\" not found; available: a, b\n"},
        ProfileCase{"group_json",
                    "",
                    {"profile", "--json"},
                    2,
                    "{\"error\":\"subcommand "
                    "required\",\"valid_subcommands\":[\"delete\",\"list\",\"save\",\"show\",\"use\"]}\n",
                    "Error: subcommand required for \"velmora-il-cli profile\"\n"}));

// The second save of "p" replaces the entry as a whole: --csv and the description from the first
// save are gone, leaving only quiet=true.
TEST(ProfileSave, ReplacesTheEntryAndWritesTheFileWithoutFinalNewline) {
  AccountHome h;
  // ASSERT so that a failed first save stops the test before the replacement is checked.
  ASSERT_EQ(h.run({"profile", "save", "p", "--csv", "--description", "first"}).exitCode, 0);
  RunResult r = h.run({"profile", "save", "p", "--quiet"});
  EXPECT_EQ(r.exitCode, 0);
  // The confirmation is still printed although --quiet is among the saved flags.
  EXPECT_EQ(r.out, "saved profile \"p\" with 1 values\n");
  // Two-space indentation, and the last byte is the closing brace with no newline after it.
  EXPECT_EQ(test::readTextFile(h.profilesFile()),
            "{\n  \"profiles\": {\n    \"p\": {\n      \"name\": \"p\",\n      \"values\": {\n"
            "        \"quiet\": \"true\"\n      }\n    }\n  }\n}");
}

// A saved --deliver takes effect in the run that names the profile.
TEST(ProfileApply, SavedDeliveryIsUsed) {
  // The sink lives inside the temporary home, so it disappears with it.
  AccountHome h;
  const std::string sink = h.home.sub("out.json");
  ASSERT_EQ(h.run({"profile", "save", "d", "--deliver", "file:" + sink}).exitCode, 0);
  // Only --profile d names the delivery target; the list output itself is asked for as JSON.
  RunResult r = h.run({"profile", "list", "--json", "--profile", "d"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The delivered file must hold exactly what standard output shows.
  EXPECT_EQ(test::readTextFile(sink), r.out);
  EXPECT_NE(r.out.find("\"name\": \"d\""), std::string::npos);
}

// The legacy file is read while the primary is missing; saves go to the primary only.
TEST(ProfileLegacy, ReadFromTheLegacyFileWrittenToThePrimary) {
  // No primary profiles.json is written, so the legacy path under ~/.velmora-il-cli is the only
  // source.
  AccountHome h;
  const std::string legacy = h.home.sub(".velmora-il-cli/profiles.json");
  test::writeTextFile(legacy, kTwoProfiles);
  EXPECT_EQ(h.run({"profile", "use", "b"}).out, "profile \"b\":\n  --csv true\n");
  ASSERT_EQ(h.run({"profile", "save", "c", "--plain"}).exitCode, 0);
  // The save left the legacy file byte for byte as written.
  EXPECT_EQ(test::readTextFile(legacy), kTwoProfiles);
  // Now that the primary exists it is the one read, and it holds a, b and c, so the save started
  // from the legacy profiles rather than from an empty set.
  EXPECT_EQ(h.run({"profile", "list"}).out,
            "NAME  FIELDS  DESCRIPTION\na     2       nightly\nb     1       \nc     1       \n");
}

// Damaged profile files: every command that reads them fails with the reason, and
// none of them replaces the file.
TEST(ProfileFailures, DamagedFilesAreReportedAndKept) {
  // Each damage is tried against every command below, so one bad file must stop readers and
  // writers alike.
  struct Damage {
    std::string name;
    std::string contents;  // written as the file; "<dir>" makes it a directory
    std::string errPrefix;
  };
  // "truncated" keeps the first 40 characters of kTwoProfiles, which cuts it inside the first
  // profile; the \xFF byte sits inside a name string.
  const Damage damages[] = {
      {"empty", "", "Error: parsing profiles: "},
      {"truncated", kTwoProfiles.substr(0, 40), "Error: parsing profiles: "},
      {"not UTF-8", "{\"profiles\":{\"p\":{\"name\":\"p\xFF\",\"values\":{}}}}",
       "Error: parsing profiles: the profile file is not valid UTF-8\n"},
      {"a directory", "<dir>", "Error: reading profiles: read "},
  };
  // `version --profile a` is included because applying a profile reads the same file, and `save`
  // must read it before it can write.
  const std::vector<std::vector<std::string>> commands = {
      {"profile", "save", "n", "--json"},
      {"profile", "list"},
      {"profile", "show", "a"},
      {"profile", "use", "a"},
      {"profile", "delete", "a", "--yes"},
      {"version", "--profile", "a"},
  };
  // A fresh home for each of the 4 × 6 = 24 pairs, so a command that replaced the file could not
  // hide the damage from the next one.
  for (const Damage& d : damages) {
    for (const std::vector<std::string>& args : commands) {
      SCOPED_TRACE(d.name + ": " + args[0] + " " + args[1]);
      AccountHome h;
      const bool dir = d.contents == "<dir>";
      // For the directory case a file "keep" is written beneath profiles.json, so that path is a
      // directory with one file in it.
      test::writeTextFile(dir ? h.profilesFile() + "/keep" : h.profilesFile(), dir ? "x" : d.contents);
      RunResult r = h.run(args);
      // Exit 1 for every command, including `version`, whose own work needs no profiles.
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_TRUE(r.err.starts_with(d.errPrefix)) << r.err;
      EXPECT_EQ(r.out, "");
      // Neither form of damage is replaced: the directory still holds its file, and the damaged
      // contents stay as they were.
      if (dir) {
        EXPECT_EQ(test::readTextFile(h.profilesFile() + "/keep"), "x");
      } else {
        EXPECT_EQ(test::readTextFile(h.profilesFile()), d.contents);
      }
    }
  }
}

// Twenty savers at once: each waits for the others, so the file parses and holds
// every saved profile, and no temporary file is left behind (the lock file stays).
TEST(ProfileConcurrency, ParallelSavesLeaveACompleteFile) {
  // The first save creates profiles.json before the savers start, and "base" must survive all
  // twenty rewrites.
  AccountHome h;
  ASSERT_EQ(h.run({"profile", "save", "base", "--csv"}).exitCode, 0);
  std::vector<std::thread> savers;
  // -1 marks a slot that no saver filled, so a thread that never finished its run fails the check
  // below.
  std::vector<int> codes(20, -1);
  for (int i = 0; i < 20; ++i) {
    // `i` is captured by value because the loop variable changes; each thread writes only its own
    // slot of `codes`, so no two threads share an element.
    savers.emplace_back([&, i] {
      // A 2000-character description makes the file about 40 KB, so an interleaved or partial
      // write would show up as a parse failure or a lost profile.
      codes[i] = h.run({"profile", "save", "p" + std::to_string(i), "--description", std::string(2000, 'x'),
                        "--timeout", std::to_string(i + 1) + "s"})
                     .exitCode;
    });
  }
  // Join before reading the file, so every process has exited.
  for (std::thread& t : savers) t.join();
  for (int code : codes) EXPECT_EQ(code, 0);
  Result<json::Value> doc = json::parse(test::readTextFile(h.profilesFile()));
  ASSERT_TRUE(doc.ok()) << doc.error().message();
  const json::Value* profiles = doc->find("profiles");
  ASSERT_TRUE(profiles && profiles->isObject());
  EXPECT_NE(profiles->find("base"), nullptr);
  // 21 = "base" plus the twenty savers; a lost update would give fewer.
  EXPECT_EQ(profiles->members().size(), 21u);
  for (int i = 0; i < 20; ++i) {
    const json::Value* saved = profiles->find("p" + std::to_string(i));
    ASSERT_NE(saved, nullptr) << "p" << i;
    EXPECT_EQ(saved->find("description")->asString(), std::string(2000, 'x'));
  }
  // Only the config directory is listed; any leftover temporary file from a save would appear here
  // next to profiles.json.
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(h.configDir())) files.insert(entry.path().filename());
  EXPECT_EQ(files, (std::set<std::string>{"profiles.json", "profiles.json.lock"}));
}

}  // namespace
}  // namespace vl
