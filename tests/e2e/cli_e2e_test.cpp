// The built program run as a user runs it: exit codes, error lines, hints,
// directories and saved profiles, each under a temporary HOME.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include <fmt/format.h>

#include "support/run_binary.h"

namespace vl {
namespace {

using test::runBinary;
using test::RunOptions;
using test::RunResult;
using test::TempDir;

constexpr const char* kNoProfiles =
    "Error: profile \"nope\" not found (no profiles saved yet; run 'velmora-il-cli profile save "
    "<name> --<flag> <value>')\n";

TEST(Startup, HelpAndVersion) {
  RunResult help = runBinary({});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.starts_with("Velmora CLI \u2014 Every Velmora feature")) << help.out;
  EXPECT_NE(help.out.find("See README.md or the bundled SKILL.md for recipes."), std::string::npos);
  EXPECT_EQ(help.err, "");

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"version"}, {"version", "--json", "extra"}}) {
    RunResult r = runBinary(args);
    EXPECT_EQ(r.exitCode, 0) << args[0];
    EXPECT_EQ(r.out, "velmora-il-cli 1.0.0\n");
    EXPECT_EQ(r.err, "");
  }
}

// A start maps the C and math libraries alone: the C++ runtime and the libraries the
// program links are compiled in, and libcurl is loaded only when a request is made.
// The dynamic loader and the kernel's vDSO, named per platform, are left out.
TEST(Startup, LoadsTheCAndMathLibrariesAlone) {
  RunOptions traced;
  traced.env = {{"LD_TRACE_LOADED_OBJECTS", "1"}};
  RunResult r = runBinary({"--version"}, traced);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::set<std::string> loaded;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name;
    if (!(words >> name)) continue;
    name = name.substr(name.rfind('/') + 1);
    if (!name.starts_with("ld-") && !name.starts_with("linux-")) loaded.insert(name);
  }
  EXPECT_EQ(loaded, (std::set<std::string>{"libc.so.6", "libm.so.6"})) << r.out;
}

TEST(Startup, ErrorLinesAndExitCodes) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int code;
  };
  const Case cases[] = {
      {{"--jsn"}, "Error: unknown flag: --jsn\nhint: did you mean --json?\n", 2},
      {{"version", "--qwxzvk"}, "Error: unknown flag: --qwxzvk\n", 2},
      {{"version", "-x"}, "Error: unknown shorthand flag: 'x' in -x\n", 2},
      {{"frobnicate"},
       "Error: unknown command \"frobnicate\" for \"velmora-il-cli\"\nRun 'velmora-il-cli --help' for usage.\n",
       2},
      {{"version", "--timeout"}, "Error: flag needs an argument: --timeout\n", 2},
      {{"version", "--timeout", "-5s"},
       "Error: invalid argument \"-5s\" for \"--timeout\" flag: must not be negative\n",
       2},
      {{"version", "--max-age=-1m"},
       "Error: invalid argument \"-1m0s\" for \"--max-age\" flag: must not be negative\n",
       2},
      {{"version", "--rate-limit", "-0.5"},
       "Error: invalid argument \"-0.5\" for \"--rate-limit\" flag: must not be negative\n",
       2},
      {{"version", "--rate-limit", "NaN"},
       "Error: invalid argument \"NaN\" for \"--rate-limit\" flag: must be a finite number\n",
       2},
      {{"version", "--rate-limit", "inf"},
       "Error: invalid argument \"+Inf\" for \"--rate-limit\" flag: must be a finite number\n",
       2},
      {{"version", "--data-source", "LIVE"},
       "Error: invalid --data-source value \"LIVE\": must be auto, live, or local\n",
       1},
      {{"version", "--home", "./x"}, "Error: invalid --home \"./x\": path must be absolute\n", 1},
      {{"version", "--profile", "nope"}, kNoProfiles, 1},
  };
  for (const Case& c : cases) {
    RunResult r = runBinary(c.args);
    const std::string line = fmt::format("{}", fmt::join(c.args, " "));
    EXPECT_EQ(r.err, c.err) << line;
    EXPECT_EQ(r.exitCode, c.code) << line;
    EXPECT_EQ(r.out, "") << line;
  }
  // Zero keeps its meaning: no time-out, no age hint, no limiter.
  RunResult zeros = runBinary({"version", "--timeout", "0", "--max-age", "0", "--rate-limit", "0"});
  EXPECT_EQ(zeros.exitCode, 0) << zeros.err;
}

TEST(Startup, HelpAnswersBeforeThePreRun) {
  RunResult r = runBinary({"--data-source", "LIVE", "--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Usage:"), std::string::npos);
}

TEST(Startup, HomeMustBeADirectoryButMayBeMissing) {
  TempDir dir;
  test::writeTextFile(dir.sub("file"), "x");
  RunResult r = runBinary({"version", "--home", dir.sub("file")});
  EXPECT_EQ(r.err, "Error: --home \"" + dir.sub("file") + "\": not a directory\n");
  EXPECT_EQ(r.exitCode, 1);

  r = runBinary({"version", "--home", "   "});
  EXPECT_EQ(r.exitCode, 0);
  r = runBinary({"version", "--home", dir.sub("missing")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(test::pathExists(dir.sub("missing")));
}

// Where profiles.json is looked for under each directory setting: the saved name
// tells which file was read.
TEST(Directories, ProfilesFollowTheConfigDirectory) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;  // "@" stands for the temporary HOME
    std::vector<std::string> extraArgs;
    std::string file;  // relative to HOME
    std::string warning;
  };
  const Case cases[] = {
      {"default", {}, {}, ".config/velmora-il-cli/profiles.json", ""},
      {"legacy", {}, {}, ".velmora-il-cli/profiles.json", ""},
      {"per-kind",
       {{"VELMORA_CONFIG_DIR", "@/cfg"}, {"VELMORA_HOME", "@/vh"}},
       {"--home", "@/h"},
       "cfg/profiles.json",
       ""},
      {"per-kind-tilde", {{"VELMORA_CONFIG_DIR", "~/tilde"}}, {}, "tilde/profiles.json", ""},
      {"flag-home",
       {{"VELMORA_HOME", "@/vh"}, {"XDG_CONFIG_HOME", "@/xdg"}},
       {"--home", "@/h"},
       "h/config/profiles.json",
       ""},
      {"home-env", {{"VELMORA_HOME", "~/vh"}, {"XDG_CONFIG_HOME", "@/xdg"}}, {}, "vh/config/profiles.json", ""},
      {"xdg", {{"XDG_CONFIG_HOME", "@/xdg"}}, {}, "xdg/velmora-il-cli/profiles.json", ""},
      {"relative-skipped",
       {{"VELMORA_CONFIG_DIR", "rel/cfg"}, {"XDG_CONFIG_HOME", "@/xdg"}},
       {},
       "xdg/velmora-il-cli/profiles.json",
       "warning: ignoring VELMORA_CONFIG_DIR=\"rel/cfg\": path must be absolute\n"},
  };
  for (const Case& c : cases) {
    TempDir home;
    auto expand = [&](std::string s) { return s.starts_with("@") ? home.path() + s.substr(1) : s; };
    RunOptions options;
    options.home = home.path();
    for (const auto& [name, value] : c.env) options.env[name] = expand(value);
    std::vector<std::string> args = {"version", "--profile", "nope"};
    for (const std::string& a : c.extraArgs) args.push_back(expand(a));
    test::writeTextFile(home.sub(c.file),
                        fmt::format(R"({{"profiles":{{"{}":{{"name":"{}","values":{{}}}}}}}})", c.name, c.name));
    RunResult r = runBinary(args, options);
    EXPECT_EQ(r.err, c.warning + "Error: profile \"nope\" not found; available: " + c.name + "\n") << c.name;
    EXPECT_EQ(r.exitCode, 1) << c.name;
  }
}

// A command group answers with its help, or under --json with its sub-commands and
// exit code 2, which makes the JSON switch visible from outside.
TEST(Groups, JSONSwitchFromFlagsAgentAndProfiles) {
  TempDir home;
  RunOptions options;
  options.home = home.path();
  test::writeTextFile(home.sub(".config/velmora-il-cli/profiles.json"),
                      R"({"profiles":{"machine":{"values":{"json":"true"}}}})");
  struct Case {
    std::vector<std::string> args;
    bool json;
  };
  const Case cases[] = {
      {{"agent"}, false},
      {{"agent", "--json"}, true},
      {{"agent", "no-such-verb", "--json"}, true},
      {{"agent", "--agent"}, true},
      {{"agent", "--agent", "--json=false"}, false},
      {{"agent", "--profile", "machine"}, true},
      {{"agent", "--profile", "machine", "--json=false"}, false},
  };
  for (const Case& c : cases) {
    RunResult r = runBinary(c.args, options);
    std::string label = fmt::format("{}", fmt::join(c.args, " "));
    if (c.json) {
      EXPECT_TRUE(r.out.starts_with(R"({"error":"subcommand required","valid_subcommands":[)")) << label << r.out;
      EXPECT_NE(r.out.find(R"("get")"), std::string::npos) << label;
      EXPECT_EQ(r.err, "Error: subcommand required for \"velmora-il-cli agent\"\n") << label;
      EXPECT_EQ(r.exitCode, 2) << label;
    } else {
      EXPECT_NE(r.out.find("Usage:"), std::string::npos) << label;
      EXPECT_EQ(r.err, "") << label;
      EXPECT_EQ(r.exitCode, 0) << label;
    }
  }
}

TEST(Profiles, AvailableNamesAndBadValues) {
  TempDir home;
  RunOptions options;
  options.home = home.path();
  const std::string file = home.sub(".config/velmora-il-cli/profiles.json");
  test::writeTextFile(file, R"({"profiles":{"b":{"values":{}},"a":{"values":{"timeout":"soon"}}}})");

  RunResult r = runBinary({"version", "--profile", "nope"}, options);
  EXPECT_EQ(r.err, "Error: profile \"nope\" not found; available: a, b\n");
  EXPECT_EQ(r.exitCode, 1);

  r = runBinary({"version", "--profile", "a"}, options);
  EXPECT_TRUE(r.err.starts_with("Error: applying profile value timeout=\"soon\": ")) << r.err;
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");

  r = runBinary({"version", "--profile", "b"}, options);
  EXPECT_EQ(r.out, "velmora-il-cli 1.0.0\n");
  EXPECT_EQ(r.exitCode, 0);

  test::writeTextFile(file, "{broken");
  r = runBinary({"version", "--profile", "b"}, options);
  EXPECT_TRUE(r.err.starts_with("Error: parsing profiles: ")) << r.err;
  EXPECT_EQ(r.exitCode, 1);
}

}  // namespace
}  // namespace vl
