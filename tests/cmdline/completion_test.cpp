#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>

#include "fixture.h"

namespace vl::cmdline {
namespace {

using testing::Tree;
namespace fs = std::filesystem;

// The words bash's completion function offers for `line` (the last word is
// the one being completed).
class BashCompletion : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "bash is not installed";
    Tree tree;
    tree.root->persistentFlags().stringVar(nullptr, "mode", "", "A mode").setChoices({"fast", "slow"});
    tree.command({"agent", "get"}).localFlags().stringVar(nullptr, "type", "", "Type (one of: TEXT, VIDEO)");
    tree.command({"agent", "get"}).localFlags().stringVar(nullptr, "db", "", "A database file").completeFiles();
    tree.root->persistentFlags()
        .stringVar(nullptr, "out", "", "Where output goes")
        .setChoices({"stdout", "file:"})
        .completeFiles("file:");
    ASSERT_FALSE(tree.execute({"completion", "bash"}));
    dir_ = fs::temp_directory_path() / ("cmdline-completion-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "files" / "sub dir");
    for (const char* name : {"a.db", "b.json", "b two.json"}) std::ofstream(dir_ / "files" / name) << "x";
    std::ofstream(dir_ / "prog.bash") << tree.out.str();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string complete(const std::vector<std::string>& words) {
    std::string array;
    for (const std::string& w : words) array += " '" + w + "'";
    // File names are completed in the folder of files; a blank inside one answer shows as "·".
    std::string script = "cd '" + (dir_ / "files").string() + "' && source '" + (dir_ / "prog.bash").string() +
                         "' && COMP_WORDS=(" + array + ") && COMP_CWORD=" + std::to_string(words.size() - 1) +
                         " && ___prog_complete && printf '%s\\n' \"${COMPREPLY[@]}\" | sed 's/ /·/g' | paste -sd ' '";
    std::ofstream(dir_ / "run.sh") << script;
    FILE* pipe = popen(("bash '" + (dir_ / "run.sh").string() + "' 2>&1").c_str(), "r");
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    pclose(pipe);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  fs::path dir_;
};

TEST_F(BashCompletion, CompletesCommandNames) {
  EXPECT_EQ(complete({"prog", "ag"}), "agent");
  EXPECT_EQ(complete({"prog", ""}), "agent completion help plain set-token");
  EXPECT_EQ(complete({"prog", "agent", ""}), "create get");
  EXPECT_EQ(complete({"prog", "se"}), "set-token");  // the hidden command is not offered
}

TEST_F(BashCompletion, CompletesOwnAndInheritedFlags) {
  EXPECT_EQ(complete({"prog", "agent", "get", "--li"}), "--limit");
  EXPECT_EQ(complete({"prog", "agent", "get", "--ti"}), "--timeout");
  EXPECT_EQ(complete({"prog", "--ver"}), "--version");
  EXPECT_EQ(complete({"prog", "agent", "--ver"}), "");
  EXPECT_EQ(complete({"prog", "agent", "get", "--he"}), "--help --header");
}

TEST_F(BashCompletion, SkipsFlagValuesWhileFindingTheCommand) {
  EXPECT_EQ(complete({"prog", "--timeout", "agent", "ag"}), "agent");
  EXPECT_EQ(complete({"prog", "--json", "agent", "g"}), "get");
  EXPECT_EQ(complete({"prog", "--timeout", "=", "5s", "agent", "g"}), "get");
  // After a positional argument no sub-command is offered.
  EXPECT_EQ(complete({"prog", "agent", "bogus", ""}), "");
}

TEST_F(BashCompletion, AfterAFlagThatTakesAValueOffersItsValuesOrNothing) {
  struct Case {
    std::vector<std::string> words;
    std::string offered;
  };
  const Case cases[] = {
      {{"prog", "agent", "get", "--type", ""}, "TEXT VIDEO"},
      {{"prog", "agent", "get", "--type", "V"}, "VIDEO"},
      {{"prog", "agent", "get", "--type", "=", ""}, "TEXT VIDEO"},
      {{"prog", "agent", "get", "--type", "="}, "TEXT VIDEO"},
      {{"prog", "agent", "get", "--type=V"}, "--type=VIDEO"},  // zsh keeps the word whole
      {{"prog", "--mode", ""}, "fast slow"},
      {{"prog", "agent", "get", "--mode", "s"}, "slow"},
      {{"prog", "--mode", "fast", ""}, "agent completion help plain set-token"},
      // Values without a known list: nothing, never the sub-commands.
      {{"prog", "--timeout", ""}, ""},
      {{"prog", "agent", "get", "--limit", ""}, ""},
      {{"prog", "--name", "=", ""}, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += "[" + w + "]";
    EXPECT_EQ(complete(c.words), c.offered) << line;
  }
}

// The blank-separated words of `text` in byte order (file names come in the folder's order).
std::string sortedWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
  std::sort(words.begin(), words.end());
  return fmt::format("{}", fmt::join(words, " "));
}

TEST_F(BashCompletion, FileNamesForPathValuesAndAfterAPrefix) {
  struct Case {
    std::vector<std::string> words;
    std::string offered;  // in byte order; "·" stands for a blank inside one answer
  };
  const Case cases[] = {
      {{"prog", "agent", "get", "--db", ""}, "a.db b.json b·two.json sub·dir"},
      {{"prog", "agent", "get", "--db", "b"}, "b.json b·two.json"},
      {{"prog", "agent", "get", "--db", "=", "a"}, "a.db"},
      {{"prog", "agent", "get", "--db=a"}, "--db=a.db"},
      // A prefixed value: its choices until the prefix is typed, then file names after it.
      {{"prog", "--out", ""}, "file: stdout"},
      {{"prog", "--out", "f"}, "file:"},
      // bash splits "file:b" at the colon and replaces only what follows it; zsh keeps the word whole.
      {{"prog", "--out", "file", ":"}, "a.db b.json b·two.json sub·dir"},
      {{"prog", "--out", "file", ":", "a"}, "a.db"},
      {{"prog", "agent", "--out", "=", "file", ":", "a"}, "a.db"},
      {{"prog", "--out", "file:a"}, "file:a.db"},
      {{"prog", "--out=file:a"}, "--out=file:a.db"},
      // The pieces of a split value are one value: the command is still found after it.
      {{"prog", "--out", "file", ":", "x", "agent", "g"}, "get"},
      // Flags without file names offer none.
      {{"prog", "agent", "get", "--limit", "a"}, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += "[" + w + "]";
    EXPECT_EQ(sortedWords(complete(c.words)), c.offered) << line;
  }
}

TEST(Completion, OtherShellsAndUnknownShell) {
  Tree tree;
  tree.root->addDefaultCommands();
  Result<std::string> zsh = completionScript(*tree.root, "zsh");
  ASSERT_TRUE(zsh.ok());
  EXPECT_TRUE(zsh->starts_with("#compdef prog\n"));
  Result<std::string> fish = completionScript(*tree.root, "fish");
  ASSERT_TRUE(fish.ok());
  EXPECT_NE(fish->find("complete -c 'prog' -n '__prog_at \\'prog agent\\'' -a 'get' -d 'Get one agent'"),
            std::string::npos);
  EXPECT_NE(fish->find("-l 'limit' -x -d 'Page size'"), std::string::npos);
  tree.root->persistentFlags().stringVar(nullptr, "mode", "", "A mode (one of: fast, slow)");
  fish = completionScript(*tree.root, "fish");
  EXPECT_NE(fish->find("-l 'mode' -x -a 'fast slow' -d 'A mode (one of: fast, slow)'"), std::string::npos);
  // File names: for the whole value, or after a prefix beside the known values.
  tree.command({"agent", "get"}).localFlags().stringVar(nullptr, "db", "", "A database file").completeFiles();
  tree.root->persistentFlags().stringVar(nullptr, "out", "", "Sink").setChoices({"stdout"}).completeFiles("file:");
  fish = completionScript(*tree.root, "fish");
  EXPECT_NE(fish->find("-l 'db' -r -F -d 'A database file'"), std::string::npos);
  EXPECT_NE(fish->find(R"(-l 'out' -x -a 'stdout (__prog_prefixed_files \'file:\')' -d 'Sink')"), std::string::npos)
      << *fish;
  EXPECT_NE(fish->find("function __prog_prefixed_files\n"), std::string::npos);
  EXPECT_EQ(completionScript(*tree.root, "tcsh").error().message(),
            R"(unsupported shell "tcsh": choose bash, zsh or fish)");
}

TEST(Completion, WithoutShellPrintsItsHelp) {
  Tree tree;
  ASSERT_FALSE(tree.execute({"completion"}));
  EXPECT_TRUE(tree.out.str().starts_with("Generate the autocompletion script for prog"));
}

}  // namespace
}  // namespace vl::cmdline
