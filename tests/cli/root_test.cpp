/*
 * Exercises the root command built by newRootCmd. It covers how failures split into usage errors
 * (exit code 2) and other errors (exit code 1), flag suggestions, help and version, global flag
 * defaults and checks, --agent defaults, --home, and per-run environments. Most tests use the
 * RootTest fixture. Its run executes a command line, and out_, err_, seen_ and ran_ capture the
 * output, the probe's flags and whether the probe ran.
 */
#include "cli/root.h"

#include <gtest/gtest.h>

#include "cli/errors.h"
#include "cliutil/paths.h"
#include "cmdline/usage_error.h"
#include "support/root_fixture.h"

namespace vl::cli {
namespace {

using namespace std::chrono_literals;

TEST(IsUsageError, GoesByTheErrorsTypeNotItsWording) {
  EXPECT_TRUE(isUsageError(cmdline::unknownFlagError("--jsn")));
  // Wrapping in context keeps the usage classification.
  EXPECT_TRUE(isUsageError(Error::context("outer", requiredFlagErr("id"))));
  EXPECT_EQ(requiredFlagErr("id").message(), "required flag \"id\" not set");
  // A command's own failure that happens to read like the framework's is not one.
  EXPECT_FALSE(isUsageError(Error::make("unknown flag: --jsn")));
  EXPECT_FALSE(isUsageError(Error()));
}

// Any number of leading dashes, including none, is ignored; a name with no close match, an empty
// string and --a get no suggestion.
TEST_F(RootTest, SuggestsTheClosestGlobalFlag) {
  struct Case {
    const char* typed;
    const char* suggestion;
  };
  const Case cases[] = {
      {"--jsn", "json"},
      {"jsn", "json"},
      {"---jso", "json"},
      {"--timeot", "timeout"},
      {"--dry-rn", "dry-run"},
      {"--zzz", ""},
      {"--qwxzvk", ""},
      {"", ""},
      {"--a", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(suggestFlag(c.typed, *root_), c.suggestion) << c.typed;
}

TEST(SuggestFlag, OwnFlagsFirstThenInheritedEachInNameOrder) {
  cmdline::Command root("app");
  root.persistentFlags().boolVar(nullptr, "abcd", false, "");
  root.persistentFlags().boolVar(nullptr, "abce", false, "");
  cmdline::Command& child = root.addCommand(std::make_unique<cmdline::Command>("child"));
  child.localFlags().boolVar(nullptr, "abcz", false, "");
  EXPECT_EQ(suggestFlag("abcx", root), "abcd");   // tie: first in name order
  EXPECT_EQ(suggestFlag("abcx", child), "abcz");  // tie: own flag before inherited
  EXPECT_EQ(suggestFlag("abce", child), "abce");  // a closer inherited flag still wins
}

// The hint becomes part of the error message as well as a line on the error writer, and the probe
// is not run.
TEST_F(RootTest, UnknownLongFlagGetsAHintAndExitCode2) {
  Error err = run({"probe", "--jsn"});
  EXPECT_EQ(err_.str(), "Error: unknown flag: --jsn\nhint: did you mean --json?\n");
  EXPECT_EQ(err.message(), "unknown flag: --jsn\nhint: did you mean --json?");
  EXPECT_EQ(exitCodeOf(err), 2);
  EXPECT_FALSE(ran_);
}

// Errors with no close flag print only the Error: line, and the unknown command adds a Run --help
// line; an unparsable --timeout value is also a usage error.
TEST_F(RootTest, UsageErrorsWithoutHintExitWith2) {
  struct Case {
    cmdline::Args args;
    std::string errorLine;
  };
  const Case cases[] = {
      {{"--qwxzvk"}, "Error: unknown flag: --qwxzvk\n"},
      {{"probe", "-x"}, "Error: unknown shorthand flag: 'x' in -x\n"},
      {{"probe", "--timeout"}, "Error: flag needs an argument: --timeout\n"},
      {{"frobnicate"},
       "Error: unknown command \"frobnicate\" for \"velmora-il-cli\"\nRun 'velmora-il-cli --help' for usage.\n"},
  };
  for (const Case& c : cases) {
    err_.str("");
    Error err = run(c.args);
    EXPECT_EQ(err_.str(), c.errorLine);
    EXPECT_EQ(exitCodeOf(err), 2) << err.message();
  }
  err_.str("");
  Error err = run({"probe", "--timeout", "soon"});
  EXPECT_TRUE(err.message().starts_with("invalid argument \"soon\" for \"--timeout\" flag: "));
  EXPECT_EQ(exitCodeOf(err), 2);
}

// The argument count is checked before required flags, so leaf with no argument reports the count
// and exits with 1 rather than 2.
TEST_F(RootTest, ArgumentCountIsExit1AndRequiredFlagIsExit2) {
  auto leaf = std::make_unique<cmdline::Command>("leaf <id>");
  leaf->args = cmdline::ArgRule::exactly(1);
  leaf->localFlags().stringVar(nullptr, "input", "", "").markRequired();
  leaf->run = [](cmdline::Command&, const cmdline::Args&) { return Error(); };
  root_->addCommand(std::move(leaf));

  Error err = run({"leaf"});
  EXPECT_EQ(err.message(), "accepts 1 arg(s), received 0");
  EXPECT_EQ(exitCodeOf(err), 1);
  err = run({"leaf", "x"});
  EXPECT_EQ(err.message(), "required flag(s) \"input\" not set");
  EXPECT_EQ(exitCodeOf(err), 2);
  EXPECT_TRUE(run({"leaf", "x", "--input", "f"}).ok());
}

// A requiredFlagErr returned from a command's own run is classified like the framework's
// required-flag check.
TEST_F(RootTest, ACommandsOwnMissingRequiredFlagIsExit2) {
  auto leaf = std::make_unique<cmdline::Command>("leaf");
  leaf->run = [](cmdline::Command&, const cmdline::Args&) { return requiredFlagErr("id"); };
  root_->addCommand(std::move(leaf));
  Error err = run({"leaf"});
  EXPECT_EQ(err_.str(), "Error: required flag \"id\" not set\n");
  EXPECT_EQ(exitCodeOf(err), 2);
}

std::unique_ptr<cmdline::Command> newTrendCmd(rootFlags&) { return std::make_unique<cmdline::Command>("trend"); }

// The credits row has no constructor or description; the credits trend row's description is what
// root help lists under Highlights.
constexpr CommandRow kHighlighted[] = {
    {"credits"},
    {"credits trend", newTrendCmd, "See how credits drain over time."},
};

class HighlightedRootTest : public RootTest {
 protected:
  HighlightedRootTest() : RootTest(kHighlighted) {}
};

// With no arguments the root prints help to the output writer and succeeds, with nothing on the
// error writer.
TEST_F(HighlightedRootTest, NoArgumentsPrintsHelp) {
  Error err = run({});
  EXPECT_TRUE(err.ok());
  EXPECT_NE(out_.str().find("Highlights (not in the official API docs):\n  \u2022 credits trend   See how"),
            std::string::npos);
  EXPECT_EQ(err_.str(), "");
}

TEST_F(RootTest, VersionFlag) {
  EXPECT_TRUE(run({"--version"}).ok());
  EXPECT_EQ(out_.str(), "velmora-il-cli 1.0.0\n");
}

TEST_F(RootTest, GlobalFlagDefaults) {
  ASSERT_TRUE(run({"probe"}).ok());
  EXPECT_EQ(seen_.timeout, 60s);
  EXPECT_EQ(seen_.maxAge, 30min);
  EXPECT_EQ(seen_.dataSource, "auto");
  EXPECT_EQ(seen_.rateLimit, 0);
  EXPECT_FALSE(seen_.asJSON || seen_.agent || seen_.yes || seen_.noColor);
  // Every command's help and agent-context list the global flags: one more or one fewer shows in all of them.
  EXPECT_EQ(root_->persistentFlags().all().size(), 24u);
}

// The value must be exactly auto, live or local, including case and spaces. A mismatch exits with
// 1 and the probe does not run, yet --help still succeeds with an invalid value.
TEST_F(RootTest, DataSourceMustMatchExactly) {
  struct Case {
    const char* value;
    bool ok;
  };
  const Case cases[] = {{"auto", true},  {"live", true}, {"local", true},
                        {"LIVE", false}, {"", false},    {"live ", false}};
  for (const Case& c : cases) {
    ran_ = false;
    Error err = run({"probe", std::string("--data-source=") + c.value});
    EXPECT_EQ(err.ok(), c.ok) << c.value;
    EXPECT_EQ(ran_, c.ok);
    if (!c.ok) {
      EXPECT_EQ(err.message(),
                fmt::format("invalid --data-source value \"{}\": must be auto, live, or local", c.value));
      EXPECT_EQ(exitCodeOf(err), 1);
    }
  }
  EXPECT_TRUE(run({"--data-source", "LIVE", "--help"}).ok());
}

// A --json=false given on the command line keeps json off, while --agent still turns on the other
// defaults.
TEST_F(RootTest, AgentDefaultsRespectFlagsGivenOnTheCommandLine) {
  ASSERT_TRUE(run({"probe", "--agent", "--json=false"}).ok());
  EXPECT_FALSE(seen_.asJSON);
  EXPECT_TRUE(seen_.compact && seen_.noInput && seen_.yes && seen_.noColor);
}

TEST_F(RootTest, AgentSwitchesOnItsDefaults) {
  ASSERT_TRUE(run({"--agent", "probe"}).ok());
  EXPECT_TRUE(seen_.asJSON && seen_.compact && seen_.noInput && seen_.yes && seen_.noColor);
}

// --home moves the config directory to its config subdirectory for this run only; a relative
// --home is rejected with exit 1 ahead of the invalid data source.
TEST_F(RootTest, HomeIsAppliedFirst) {
  ASSERT_TRUE(run({"probe", "--home", env_.home.sub("h")}).ok());
  EXPECT_EQ(*cliutil::ConfigDir(seen_.env), env_.home.sub("h/config"));
  EXPECT_EQ(*cliutil::ConfigDir(env_.env()), env_.home.sub(".config/velmora-il-cli"));  // the run kept it to itself

  Error err = run({"probe", "--home", "./x", "--data-source", "LIVE"});
  EXPECT_EQ(err.message(), "invalid --home \"./x\": path must be absolute");
  EXPECT_EQ(exitCodeOf(err), 1);
}

// The environment travels with each run: runs in one process, each with its own
// variables, find each its own files, and each warns on its own error writer,
// once per run however often the warning's cause is met.
TEST(RunEnvironment, EachRunSeesItsOwnVariablesAndWarnsOnItsOwnWriter) {
  test::FakeEnv first, second;
  const std::string profiles = ".config/velmora-il-cli/profiles.json";
  test::writeTextFile(first.home.sub(profiles), R"({"profiles":{"mine":{"name":"mine","values":{}}}})");
  test::writeTextFile(second.home.sub(profiles), R"({"profiles":{"yours":{"name":"yours","values":{}}}})");
  // The relative directory is ignored with a warning, and each run then finds profiles under its
  // own home's default config directory.
  for (test::FakeEnv* env : {&first, &second}) env->vars["VELMORA_CONFIG_DIR"] = "rel/cfg";
  // The run's error writer: the warning, then the failure of the profile lookup.
  const auto runIn = [](const test::FakeEnv& env) {
    rootFlags flags;
    flags.env = env.env();
    std::unique_ptr<cmdline::Command> root = newRootCmd(flags);
    std::ostringstream out, err;
    root->setOut(&out);
    root->setErr(&err);
    ignoreError(executeCommandLine(*root, {"version", "--profile", "none"}), "its report is on the error writer");
    return err.str();
  };
  const std::string ignored = "warning: ignoring VELMORA_CONFIG_DIR=\"rel/cfg\": path must be absolute\n";
  // The second round shows the warning is repeated for every new run, not given once per process.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(runIn(first), ignored + "Error: profile \"none\" not found; available: mine\n");
    EXPECT_EQ(runIn(second), ignored + "Error: profile \"none\" not found; available: yours\n");
  }
  EXPECT_EQ(first.warnings + second.warnings, "");  // the runs' writers, not the environments' own
}

}  // namespace
}  // namespace vl::cli
