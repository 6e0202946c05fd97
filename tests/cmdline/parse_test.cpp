/*
 * Drives a fixture command tree, with root "prog", through execute and checks what the parser
 * hands to the commands. Each case builds a fresh Tree, because a Tree keeps its recorded calls,
 * last positional arguments and output across executes. Successful cases read a flag's rendered
 * value through lookupFlag on "agent get" and compare the positional arguments its run received.
 * Error cases pin the exact message, an empty call list and the text written to the error stream.
 */
#include <gtest/gtest.h>

#include "fixture.h"

namespace vl::cmdline {
namespace {

using testing::Tree;

TEST(Parse, AcceptsTheFlagForms) {
  // check names the flag to read back, want is its text as valueText renders it, and args are the
  // positional arguments run must receive.
  struct Case {
    Args argv;
    std::string check;  // which variable, rendered by the lambda below
    std::string want;
    Args args;
  };
  // Globals such as --json and --timeout may sit before, between or after command names. A bool
  // takes a value only after "=", and "--json x" leaves x positional. A duration of "0" renders as
  // "0s", and "0x10" reads back as 16. A lone "-", an empty word and everything after "--" stay
  // positional.
  const Case cases[] = {
      {{"--json", "agent", "get", "x"}, "json", "true", {"x"}},
      {{"agent", "--json=false", "get", "x"}, "json", "false", {"x"}},
      {{"agent", "get", "x", "--json"}, "json", "true", {"x"}},
      {{"agent", "get", "--json", "x"}, "json", "true", {"x"}},  // a bool never takes the next word
      {{"agent", "get", "--json=1"}, "json", "true", {}},
      {{"agent", "get", "--json=t"}, "json", "true", {}},
      {{"agent", "get", "--json=TRUE"}, "json", "true", {}},
      {{"agent", "get", "--json=True"}, "json", "true", {}},
      {{"agent", "get", "--json=0"}, "json", "false", {}},
      {{"agent", "get", "--json=F"}, "json", "false", {}},
      {{"agent", "get", "x", "--timeout", "5s"}, "timeout", "5s", {"x"}},
      {{"--timeout=1m30s", "agent", "get"}, "timeout", "1m30s", {}},
      {{"agent", "get", "--timeout", "0"}, "timeout", "0s", {}},
      {{"agent", "get", "--", "--json", "-x"}, "json", "false", {"--json", "-x"}},
      {{"agent", "get", "--name", "-x"}, "name", "-x", {}},
      {{"agent", "get", "--name="}, "name", "", {}},
      {{"agent", "get", "--name", "a=b"}, "name", "a=b", {}},
      {{"agent", "get", "--count", "-5"}, "count", "-5", {}},
      {{"agent", "get", "--count=0x10"}, "count", "16", {}},
      {{"agent", "get", "--count=9223372036854775807"}, "count", "9223372036854775807", {}},
      {{"agent", "get", "--rate", "2.5"}, "rate", "2.5", {}},
      {{"agent", "get", "--tags", "a,b", "--tags=c"}, "tags", "[a,b,c]", {}},
      {{"agent", "get", "--header", "a,b", "--header", "c"}, "header", "[a,b,c]", {}},
      {{"agent", "get", "--limit", "3", "-"}, "limit", "3", {"-"}},
      {{"agent", "get", "", "y"}, "limit", "10", {"", "y"}},
      {{"agent", "get", "-o", "f.txt", "x"}, "output", "f.txt", {"x"}},
      {{"agent", "get", "-of.txt"}, "output", "f.txt", {}},
      {{"agent", "get", "-o=f.txt"}, "output", "f.txt", {}},
      {{"agent", "get", "-o="}, "output", "", {}},
      {{"agent", "get", "-o", "-"}, "output", "-", {}},
      {{"agent", "get", "-ao", "f"}, "output", "f", {}},
      {{"agent", "get", "-ao", "f"}, "all", "true", {}},
  };
  // For -o the value may be the next word, glued on (-of.txt) or given after "=". In -ao the bool
  // a is set and o, coming last, takes the next word. That is why the last two cases share an argv
  // but read different flags.
  for (const Case& c : cases) {
    Tree tree;
    Error err = tree.execute(c.argv);
    ASSERT_FALSE(err) << c.argv[0] << ": " << err.message();
    Flag* flag = tree.command({"agent", "get"}).lookupFlag(c.check);
    ASSERT_NE(flag, nullptr);
    // The slice --tags and the array --header both render as [a,b,c]; the next test shows how
    // their collected values differ.
    EXPECT_EQ(flag->valueText(), c.want) << ::testing::PrintToString(c.argv);
    // A string flag such as --name always consumes the next word, even "-x", and keeps "a=b"
    // whole, so neither becomes positional.
    EXPECT_EQ(tree.lastArgs, c.args) << ::testing::PrintToString(c.argv);
    EXPECT_EQ(tree.calls.back(), "run:prog agent get");
  }
}

// --tags splits each word on commas while --header keeps each word as one item, so the same "a,b"
// gives two tags but one header.
TEST(Parse, KeepsArrayItemsWholeAndSplitsSlices) {
  Tree tree;
  ASSERT_FALSE(tree.execute({"agent", "get", "--header", "a,b", "--header", "c", "--tags", "x,y"}));
  EXPECT_EQ(tree.headers, (std::vector<std::string>{"a,b", "c"}));
  EXPECT_EQ(tree.tags, (std::vector<std::string>{"x", "y"}));
}

// Parsing stops at the first problem. In -hq the help shorthand is consumed first, so the report
// names only the rest, "-q". A local flag such as --limit, or the root-only --version, is unknown
// on any other command's level. Suggestions come only from visible commands and cover agnt, ag and
// AGENTS.
TEST(Parse, ReportsTheFirstErrorWithItsExactText) {
  struct Case {
    Args argv;
    std::string want;
  };
  // An invalid value is reported as invalid argument, the value, the flag, and then the value
  // parser's own text.
  const Case cases[] = {
      {{"--jsn"}, "unknown flag: --jsn"},
      {{"agent", "get", "--jsn=1"}, "unknown flag: --jsn"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"agent", "-vx"}, "unknown shorthand flag: 'v' in -vx"},
      {{"-hq"}, "unknown shorthand flag: 'q' in -q"},
      {{"-'"}, R"(unknown shorthand flag: '\'' in -')"},
      {{"--timeout"}, "flag needs an argument: --timeout"},
      {{"agent", "get", "--limit"}, "flag needs an argument: --limit"},
      {{"--timeout", "abc"}, R"(invalid argument "abc" for "--timeout" flag: time: invalid duration "abc")"},
      {{"--timeout=10"}, R"(invalid argument "10" for "--timeout" flag: time: missing unit in duration "10")"},
      {{"--json=maybe"},
       R"(invalid argument "maybe" for "--json" flag: strconv.ParseBool: parsing "maybe": invalid syntax)"},
      {{"--count", "1.5"},
       R"(invalid argument "1.5" for "--count" flag: strconv.ParseInt: parsing "1.5": invalid syntax)"},
      {{"--count", "99999999999999999999"},
       R"(invalid argument "99999999999999999999" for "--count" flag: strconv.ParseInt: parsing "99999999999999999999": value out of range)"},
      {{"--rate", "fast"},
       R"(invalid argument "fast" for "--rate" flag: strconv.ParseFloat: parsing "fast": invalid syntax)"},
      {{"--help=nope"},
       R"(invalid argument "nope" for "--help" flag: strconv.ParseBool: parsing "nope": invalid syntax)"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"agent", "get", "-o"}, "flag needs an argument: 'o' in -o"},
      {{"agent", "get", "-ao"}, "flag needs an argument: 'o' in -o"},
      {{"agent", "-o", "x"}, "unknown shorthand flag: 'o' in -o"},  // local to agent get
      // Local flags belong after their command's name.
      {{"--limit", "5", "agent", "get"}, "unknown flag: --limit"},
      // --version exists on the root only.
      {{"agent", "--version"}, "unknown flag: --version"},
      {{"--version", "agent"}, "unknown flag: --version"},
      {{"--version=false", "agent", "get"}, "unknown flag: --version"},
      // Parsing stops at the first error.
      {{"--jsn", "--timeout"}, "unknown flag: --jsn"},
      {{"nope", "--jsn"}, R"(unknown command "nope" for "prog")"},
      {{"agnt"}, "unknown command \"agnt\" for \"prog\"\n\nDid you mean this?\n\tagent\n"},
      {{"ag"}, "unknown command \"ag\" for \"prog\"\n\nDid you mean this?\n\tagent\n"},
      {{"AGENTS"}, "unknown command \"AGENTS\" for \"prog\"\n\nDid you mean this?\n\tagent\n"},
      // Hidden and deprecated commands are never suggested.
      {{"secre"}, R"(unknown command "secre" for "prog")"},
      {{"ol"}, R"(unknown command "ol" for "prog")"},
  };
  // No case may reach a pre-run or run or write to standard output. Unknown commands also add a
  // hint to run prog --help.
  for (const Case& c : cases) {
    Tree tree;
    Error err = tree.execute(c.argv);
    ASSERT_TRUE(err) << c.want;
    EXPECT_EQ(err.message(), c.want);
    EXPECT_TRUE(tree.calls.empty()) << c.want;
    std::string wantErr = "Error: " + c.want + "\n";
    if (c.want.starts_with("unknown command")) wantErr += "Run 'prog --help' for usage.\n";
    EXPECT_EQ(tree.err.str(), wantErr);
    EXPECT_EQ(tree.out.str(), "");
  }
}

// `agent` has a run function and sub-commands at once, as a command that takes an
// id or a sub-command's name does: the first word decides which runs.
TEST(Parse, CommandWithSubCommandsTakesAnyOtherFirstWordAsItsArgument) {
  struct Case {
    Args argv;
    std::string ran;
    Args args;
  };
  // The first word after agent must exactly match a sub-command name for that sub-command to run.
  // Otherwise agent itself runs with the rest as arguments, including when "get" was consumed as a
  // flag's value.
  const Case cases[] = {
      {{"agent", "bogus", "get"}, "run:prog agent", {"bogus", "get"}},
      {{"agent", "get", "7"}, "run:prog agent get", {"7"}},
      {{"agent", "--json", "get", "7"}, "run:prog agent get", {"7"}},
      {{"agent", "--name", "get", "7"}, "run:prog agent", {"7"}},  // "get" was the flag's value
      {{"agent", "7", "--json"}, "run:prog agent", {"7"}},
      {{"agent", "", "get"}, "run:prog agent", {"", "get"}},
      {{"agent", "GET"}, "run:prog agent", {"GET"}},        // names match exactly
      {{"agent", "--", "get"}, "run:prog agent", {"get"}},  // an id that is spelt like a sub-command
      {{"agent"}, "run:prog agent", {}},
  };
  for (const Case& c : cases) {
    Tree tree;
    ASSERT_FALSE(tree.execute(c.argv)) << ::testing::PrintToString(c.argv);
    EXPECT_EQ(tree.calls.back(), c.ran) << ::testing::PrintToString(c.argv);
    EXPECT_EQ(tree.lastArgs, c.args) << ::testing::PrintToString(c.argv);
  }
  Tree tree;
  const std::string usage = tree.command({"agent"}).usageText();
  // Because agent has both a run function and children, its usage shows both the flags form and
  // the sub-command form.
  EXPECT_TRUE(usage.starts_with("Usage:\n  prog agent [flags]\n  prog agent [command]\n")) << usage;
  EXPECT_NE(usage.find("Available Commands:\n  create      Create an agent\n  get         Get one agent\n"),
            std::string::npos)
      << usage;
}

TEST(Parse, ArgumentsAfterDoubleDashAtTheRootAreNotCommands) {
  Tree tree;
  // The root is given a run function so it can receive arguments; after "--" the word agent is not
  // looked up as a command.
  tree.root->run = [&](Command&, const Args& args) {
    tree.lastArgs = args;
    return Error();
  };
  ASSERT_FALSE(tree.execute({"--", "agent"}));
  EXPECT_EQ(tree.lastArgs, (Args{"agent"}));
}

TEST(Parse, HiddenAndDeprecatedCommandsStillRun) {
  Tree tree;
  // Both executes share one Tree, so calls accumulates across them.
  ASSERT_FALSE(tree.execute({"secret"}));
  ASSERT_FALSE(tree.execute({"old"}));
  EXPECT_EQ(tree.calls,
            (std::vector<std::string>{"pre:prog secret", "run:prog secret", "pre:prog old", "run:prog old"}));
}

TEST(Parse, UsageFollowsAnErrorUnlessSilenced) {
  Tree tree;
  // Elsewhere a lone Error line is expected; with usage turned on, the failing command's usage
  // text follows it.
  tree.root->silenceUsage = false;
  ASSERT_TRUE(tree.execute({"set-token"}));
  EXPECT_EQ(tree.err.str(), "Error: accepts 1 arg(s), received 0\n" + tree.command({"set-token"}).usageText());
}

TEST(ShortFlag, QuotesTheByteAsARune) {
  Tree tree;
  Error err = tree.execute({"-\xc3\xa9"});
  ASSERT_TRUE(err);
  // The quoted rune is the argument's first byte taken as a character on its own, while the text
  // after "in" repeats the argument unchanged.
  EXPECT_EQ(err.message(), "unknown shorthand flag: '\xc3\x83' in -\xc3\xa9");
}

}  // namespace
}  // namespace vl::cmdline
