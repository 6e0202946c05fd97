/*
 * Checks the order execute follows: help and version answer first, then the positional-argument
 * check, then the root's persistent pre-run, then the required-flag check, and only then the run.
 * Each test reads the Tree's recorded "pre:" and "run:" calls and its out and err buffers. A
 * returned error is written once to err as an Error line.
 */
#include <gtest/gtest.h>

#include "fixture.h"

namespace vl::cmdline {
namespace {

using testing::Tree;
using Calls = std::vector<std::string>;

TEST(RunOrder, HelpAnswersBeforeTheArgumentCheckAndThePreRun) {
  for (const Args& argv : {Args{"set-token", "--help"}, Args{"set-token", "-h"}, Args{"--help", "set-token"},
                           Args{"agent", "create", "--help"}}) {
    Tree tree;
    // A failing pre-run is set so that a help request reaching it would be recorded; the empty
    // call list proves it was skipped.
    tree.preRunError = Error::make("pre-run failed");
    ASSERT_FALSE(tree.execute(argv)) << argv[0];
    EXPECT_TRUE(tree.calls.empty());
    EXPECT_NE(tree.out.str().find("Usage:\n  prog "), std::string::npos);
    EXPECT_EQ(tree.err.str(), "");
  }
}

TEST(RunOrder, HelpFalseDoesNotAskForHelp) {
  Tree tree;
  // --help=false parses as a false bool and does not trigger help.
  ASSERT_FALSE(tree.execute({"agent", "get", "--help=false"}));
  EXPECT_EQ(tree.calls.back(), "run:prog agent get");
}

TEST(RunOrder, VersionPrintsTheTemplateWithoutRunning) {
  Tree tree;
  tree.preRunError = Error::make("pre-run failed");
  ASSERT_FALSE(tree.execute({"--version"}));
  EXPECT_EQ(tree.out.str(), "prog 1.0.0\n");
  EXPECT_TRUE(tree.calls.empty());
}

TEST(RunOrder, DefaultVersionTemplateNamesTheProgram) {
  Tree tree;
  // With no template, the version line falls back to the program name, the word "version" and the
  // version.
  tree.root->versionTemplate.clear();
  ASSERT_FALSE(tree.execute({"--version"}));
  EXPECT_EQ(tree.out.str(), "prog version 1.0.0\n");
}

TEST(RunOrder, CommandsWithoutRunFunctionPrintTheirHelp) {
  // An empty argv selects the root. A command without a run function prints its help even when
  // given a stray word, and skips the pre-run.
  for (const Args& argv : {Args{}, Args{"plain"}, Args{"plain", "stray"}}) {
    Tree tree;
    tree.preRunError = Error::make("pre-run failed");
    ASSERT_FALSE(tree.execute(argv));
    EXPECT_EQ(tree.out.str(), (argv.empty() ? *tree.root : tree.command({"plain"})).helpText());
    EXPECT_TRUE(tree.calls.empty());
  }
}

TEST(RunOrder, ArgumentCheckComesBeforeThePreRun) {
  Tree tree;
  Error err = tree.execute({"set-token", "a", "b"});
  ASSERT_TRUE(err);
  // set-token takes exactly one argument; with two it fails before any pre-run is recorded.
  EXPECT_EQ(err.message(), "accepts 1 arg(s), received 2");
  EXPECT_TRUE(tree.calls.empty());
  EXPECT_EQ(tree.err.str(), "Error: accepts 1 arg(s), received 2\n");
}

TEST(RunOrder, PreRunComesBeforeTheRequiredFlagCheck) {
  Tree tree;
  Error err = tree.execute({"agent", "create"});
  ASSERT_TRUE(err);
  // The pre-run is recorded first; the required-flag error then lists every missing flag in
  // quotes.
  EXPECT_EQ(err.message(), R"(required flag(s) "kind", "title" not set)");
  EXPECT_EQ(tree.calls, Calls{"pre:prog agent create"});
  EXPECT_EQ(tree.err.str(), "Error: required flag(s) \"kind\", \"title\" not set\n");
}

TEST(RunOrder, RequiredFlagsCountOnlyWhenSetOnTheCommandLine) {
  Tree tree;
  // A value applied outside the command line (as a saved profile does).
  tree.root->persistentPreRun = [&](Command& cmd, const Args&) {
    tree.calls.push_back("pre");
    // The pre-run returns setFromText's Error, so a failing value would stop the command here.
    return cmd.lookupFlag("title")->setFromText("from profile");
  };
  Error err = tree.execute({"agent", "create", "--kind", "bot"});
  ASSERT_TRUE(err);
  // The value set in the pre-run reaches the bound variable but does not count as set on the
  // command line, so title is still reported missing.
  EXPECT_EQ(err.message(), R"(required flag(s) "title" not set)");
  EXPECT_EQ(tree.title, "from profile");

  Tree given;
  ASSERT_FALSE(given.execute({"agent", "create", "--kind", "bot", "--title", "t"}));
  EXPECT_EQ(given.calls, (Calls{"pre:prog agent create", "run:prog agent create"}));
}

TEST(RunOrder, PreRunErrorStopsTheRunAndIsPrintedOnce) {
  Tree tree;
  tree.preRunError = Error::make("bad --data-source");
  Error err = tree.execute({"agent", "get", "x"});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "bad --data-source");
  EXPECT_EQ(tree.calls, Calls{"pre:prog agent get"});
  EXPECT_EQ(tree.err.str(), "Error: bad --data-source\n");
}

TEST(RunOrder, RunErrorIsReturnedAndPrintedOnce) {
  Tree tree;
  Error failure = Error::make("request failed");
  tree.command({"agent", "get"}).run = [&](Command&, const Args&) { return failure; };
  Error err = tree.execute({"agent", "get"});
  // The run's own error comes back, matching through is, rather than a new message.
  EXPECT_TRUE(err.is(failure));
  EXPECT_EQ(tree.err.str(), "Error: request failed\n");
}

TEST(RunOrder, CommandsWriteToTheirOwnWritersWhenSet) {
  Tree tree;
  std::ostringstream own;
  Command& get = tree.command({"agent", "get"});
  // The writer is set on get alone; agent still writes to the tree's buffer, as the last check
  // shows.
  get.setOut(&own);
  get.run = [](Command& cmd, const Args&) {
    cmd.out() << "result\n";
    return Error();
  };
  ASSERT_FALSE(tree.execute({"agent", "get"}));
  EXPECT_EQ(own.str(), "result\n");
  EXPECT_EQ(tree.out.str(), "");
  EXPECT_EQ(&tree.command({"agent"}).out(), &tree.out);
}

TEST(HelpCommand, PrintsTheNamedCommandsHelp) {
  Tree tree;
  // help followed by a command path prints that command's help text; an unknown path is an error.
  ASSERT_FALSE(tree.execute({"help", "agent", "get"}));
  EXPECT_EQ(tree.out.str(), tree.command({"agent", "get"}).helpText());
  Tree unknown;
  Error err = unknown.execute({"help", "nope"});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), R"(unknown help topic "nope")");
}

}  // namespace
}  // namespace vl::cmdline
