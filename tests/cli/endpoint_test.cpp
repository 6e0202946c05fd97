// The endpoint builder on rows made for the test: when a leaf shows its help, the
// order of its flag checks, what counts as a given flag, and where it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "cli/endpoint.h"
#include "cli/errors.h"
#include "cli/root.h"
#include "support/fake_env.h"
#include "support/fake_server.h"
#include "terminal_fixture.h"

namespace vl::cli {
namespace {

constexpr std::string_view kKinds[] = {"A", "B"};

constexpr FlagRow kListFlags[] = {
    {.kind = FlagKind::string,
     .target = FlagTarget::query,
     .key = "kind",
     .usage = "Kind",
     .send = SendRule::always,
     .required = true,
     .allowed = kKinds},
    {.kind = FlagKind::integer,
     .target = FlagTarget::query,
     .key = "size",
     .usage = "Size",
     .send = SendRule::always,
     .required = true},
};

constexpr FlagRow kMakeFlags[] = {
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "title", .usage = "Title", .required = true},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "note", .usage = "Note", .required = true},
    {.kind = FlagKind::string,
     .target = FlagTarget::body,
     .key = "shape",
     .usage = "Shape",
     .allowed = kKinds,
     .defaultText = "round"},
};

constexpr LeafRow kList{.name = "list",
                        .recipe = Recipe::paginatedGet,
                        .path = "/v2/widget/{widgetId}",
                        .shortText = "Lists widgets",
                        .exampleFlags = "--kind A --size 1",
                        .flags = kListFlags};

// A leaf without placeholders.
constexpr LeafRow kMake{.name = "create",
                        .recipe = Recipe::fieldFlags,
                        .path = "/v2/widget",
                        .shortText = "Makes a widget",
                        .flags = kMakeFlags};

// A plain paged list, a single read and a body-as-given create on one widget.
constexpr LeafRow kParts{
    .name = "parts", .recipe = Recipe::paginatedGet, .path = "/v2/widget/{widgetId}/parts", .shortText = "Lists parts"};
constexpr LeafRow kShow{
    .name = "show", .recipe = Recipe::singleGet, .path = "/v2/widget/{widgetId}", .shortText = "Shows a widget"};
constexpr LeafRow kAttach{.name = "create-docs",
                          .recipe = Recipe::bodyJSON,
                          .path = "/v2/widget/{widgetId}/docs",
                          .shortText = "Attaches docs"};

constexpr const LeafRow* kLeaves[] = {&kList, &kMake, &kParts, &kShow, &kAttach};
constexpr GroupRow kWidget{.name = "widget", .shortText = "Get and create widget", .leaves = kLeaves};

// Each run gets a fresh tree, as each process does: flags remember being given.
class EndpointTest : public ::testing::Test {
 protected:
  EndpointTest() {
    env_.vars["VELMORA_API_TOKEN"] = "test-token-4821";
    // Nothing may leave the machine, even when a check lets a request through.
    env_.vars["VELMORA_BASE_URL"] = fmt::format("http://127.0.0.1:{}", testsupport::FakeServer::unusedPort());
  }

  // The tree of a run: the root with the widget group, under `mount` when given.
  void build(std::ostream* out = nullptr, std::string_view mount = {}) {
    flags_ = rootFlags{};
    flags_.env = env_.env();
    root_ = newRootCmd(flags_);
    cmdline::Command* parent = root_.get();
    if (!mount.empty()) parent = &root_->addCommand(std::make_unique<cmdline::Command>(std::string(mount)));
    parent->addCommand(newEndpointGroupCmd(kWidget, flags_));
    out_.str("");
    err_.str("");
    root_->setOut(out ? out : &out_);
    root_->setErr(&err_);
  }

  Error run(const cmdline::Args& args, std::ostream* out = nullptr) {
    build(out);
    return executeCommandLine(*root_, args);
  }

  cmdline::Command& widgetLeaf(std::string_view name) { return *root_->findChild("widget")->findChild(name); }

  test::FakeEnv env_;
  rootFlags flags_;
  std::unique_ptr<cmdline::Command> root_;
  std::ostringstream out_, err_;
};

TEST_F(EndpointTest, UsageCarriesTheEnumeration) {
  EXPECT_EQ(flagUsage(kListFlags[0]), "Kind (one of: A, B)");
  EXPECT_EQ(flagUsage(kListFlags[1]), "Size");
}

// A leaf's texts are its row's, and what the row does not hold is put together.
TEST_F(EndpointTest, LeafTakesItsTextsFromItsRow) {
  build();
  const LeafRow& row = kMake;
  const cmdline::Command& make = widgetLeaf("create");
  EXPECT_EQ(make.use, row.name);
  EXPECT_EQ(make.shortText, row.shortText);
  EXPECT_EQ(make.annotations.find("il:path")->second, row.path);
  for (const FlagRow& flagRow : row.flags.first(2)) {
    const cmdline::Flag* flag = make.localFlags().lookup(flagRow.key);
    ASSERT_NE(flag, nullptr) << flagRow.key;
    EXPECT_EQ(flag->name(), flagRow.key);
    EXPECT_EQ(flag->usage(), flagRow.usage);
  }
  // Put together when built: the use line with its arguments, a usage with its list.
  EXPECT_EQ(widgetLeaf("list").use, "list <widgetId>");
  EXPECT_EQ(make.localFlags().lookup("shape")->usage(), "Shape (one of: A, B)");
}

constexpr FlagRow kNamedFlags[] = {
    {.kind = FlagKind::string, .target = FlagTarget::path, .key = "slot", .usage = ""},
    {.kind = FlagKind::integer, .target = FlagTarget::query, .key = "pageSize", .usage = ""},
    {.kind = FlagKind::string, .target = FlagTarget::query, .key = "slotId", .usage = ""},
    {.kind = FlagKind::integer, .target = FlagTarget::body, .key = "finishOn.seconds", .usage = ""},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "widgetId", .usage = ""},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "slot", .usage = ""},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "id", .usage = ""},
};
constexpr LeafRow kNamed{.name = "update",
                         .recipe = Recipe::fieldFlags,
                         .path = "/v2/widget/{widgetId}/{slot}",
                         .shortText = "",
                         .flags = kNamedFlags};
constexpr const LeafRow* kNamedLeaf[] = {&kNamed};
constexpr GroupRow kNaming{.name = "naming", .shortText = "", .leaves = kNamedLeaf};

// A flag is named by its key in kebab case, a nested key with its outer key in
// front; only a body flag clashing with a placeholder takes "-2".
TEST(EndpointFlagNames, AreTheirKeysInKebabCase) {
  rootFlags flags;
  std::unique_ptr<cmdline::Command> group = newEndpointGroupCmd(kNaming, flags);
  std::vector<std::string> names;
  for (const auto& flag : group->findChild("update")->localFlags().all()) names.emplace_back(flag->name());
  EXPECT_EQ(names, (std::vector<std::string>{"slot", "page-size", "slot-id", "finish-on-seconds", "widget-id-2",
                                             "slot-2", "id", "stdin"}));
}

constexpr LeafRow kGetPot{.name = "get", .recipe = Recipe::singleGet, .path = "/", .shortText = ""};
constexpr LeafRow kTint{.name = "update-tint", .recipe = Recipe::fieldFlags, .path = "/", .shortText = ""};
constexpr LeafRow kEmpty{.name = "delete", .recipe = Recipe::remove, .path = "/", .shortText = ""};
constexpr const LeafRow* kPotLeaves[] = {&kEmpty, &kTint, &kGetPot};
constexpr const LeafRow* kGetLeaf[] = {&kGetPot};
constexpr GroupRow kPots{.name = "paint-pots", .leaves = kPotLeaves};
constexpr GroupRow kWritten{.name = "written", .shortText = "Texts of its own", .leaves = kGetLeaf};
constexpr const GroupRow* kShelfGroups[] = {&kPots};
constexpr GroupRow kShelf{.name = "shelf", .subGroups = kShelfGroups};
constexpr const GroupRow* kStoreGroups[] = {&kShelf, &kWritten};
constexpr GroupRow kStore{.name = "mcp", .words = "MCP", .leaves = kGetLeaf, .subGroups = kStoreGroups};

// A group's text names its leaves' verbs in a fixed order and its words, on a
// sub-group with its parent's; a row's own text stands instead.
TEST(EndpointGroupTexts, FollowTheVerbsOfTheLeavesAndTheGroupsPlace) {
  rootFlags flags;
  std::unique_ptr<cmdline::Command> store = newEndpointGroupCmd(kStore, flags);
  cmdline::Command& shelf = *store->findChild("shelf");
  EXPECT_EQ(store->shortText, "Get MCP");
  EXPECT_EQ(shelf.shortText, "Manage shelf command groups");
  EXPECT_EQ(shelf.findChild("paint-pots")->shortText, "Get, update, and delete paint pots for shelf");
  EXPECT_EQ(store->findChild("written")->shortText, "Texts of its own");
  EXPECT_EQ(newEndpointGroupCmd(kPots, flags, kResourceTreeRules, "chat")->shortText,
            "Get, update, and delete paint pots for chat");
}

// What a row leaves to its leaf's place: the example from the group's command path
// (wherever the group is mounted), a sample identifier per argument and the row's
// example flags; the endpoint from the group's name; the method from the recipe.
TEST_F(EndpointTest, ExampleEndpointAndMethodFollowFromTheLeafsPlace) {
  const std::string id = "550e8400-e29b-41d4-a716-446655440000";
  struct Case {
    std::string_view mount, leaf;
    std::string example, endpoint, method;
  };
  const Case cases[] = {
      {"", "list", "  velmora-il-cli widget list " + id + " --kind A --size 1", "widget.list", "GET"},
      {"", "create", "  velmora-il-cli widget create", "widget.create", "POST"},
      {"shop", "show", "  velmora-il-cli shop widget show " + id, "widget.show", "GET"},
      {"shop", "create-docs", "  velmora-il-cli shop widget create-docs " + id, "widget.create-docs", "POST"},
  };
  for (const Case& c : cases) {
    build(nullptr, c.mount);
    const cmdline::Command* parent = c.mount.empty() ? root_.get() : root_->findChild(c.mount);
    const cmdline::Command& leaf = *parent->findChild("widget")->findChild(c.leaf);
    EXPECT_EQ(leaf.example, c.example);
    EXPECT_EQ(leaf.annotations.find("il:endpoint")->second, c.endpoint) << c.leaf;
    EXPECT_EQ(leaf.annotations.find("il:method")->second, c.method) << c.leaf;
  }
}

TEST(EndpointMethod, FollowsTheRecipeAndForABodyTheName) {
  struct Case {
    Recipe recipe;
    std::string_view name, method;
  };
  const Case cases[] = {
      {Recipe::singleGet, "get-mcp", "GET"},
      {Recipe::paginatedGet, "list", "GET"},
      {Recipe::remove, "delete", "DELETE"},
      {Recipe::fieldFlags, "create", "POST"},
      {Recipe::fieldFlags, "update", "PUT"},
      {Recipe::bodyJSON, "create-channel", "POST"},
      {Recipe::bodyJSON, "update-customfield", "PUT"},
      {Recipe::fieldFlags, "paint", ""},
      {Recipe::bodyJSON, "recreate", ""},
  };
  for (const Case& c : cases) {
    const LeafRow row{.name = c.name, .recipe = c.recipe, .path = "/", .shortText = ""};
    EXPECT_EQ(methodOf(row), c.method) << c.name;
  }
}

TEST_F(EndpointTest, LeafWithPlaceholdersShowsHelpWithoutArguments) {
  EXPECT_FALSE(run({"widget", "list", "--kind", "nope", "--json"}));
  EXPECT_TRUE(out_.str().starts_with("Lists widgets\n")) << out_.str();
}

TEST_F(EndpointTest, LeafWithoutPlaceholdersShowsHelpOnlyWhenNothingIsGiven) {
  EXPECT_FALSE(run({"widget", "create"}));
  EXPECT_TRUE(out_.str().starts_with("Makes a widget\n")) << out_.str();
  Error err = run({"widget", "create", "--json"});
  EXPECT_EQ(err.message(), "required flag \"title\" not set");
  EXPECT_EQ(exitCodeOf(err), 2);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(EndpointTest, QueryChecksInRowOrderEachRequiredThenAllowed) {
  struct Case {
    cmdline::Args args;
    std::string message;
    int code;
  };
  const Case cases[] = {
      {{"widget", "list", "1"}, "required flag \"kind\" not set", 2},
      {{"widget", "list", "1", "--kind", "a"}, "invalid value \"a\" for --kind: must be one of [A B]", 1},
      {{"widget", "list", "1", "--kind", "a", "--dry-run"}, "invalid value \"a\" for --kind: must be one of [A B]", 1},
      {{"widget", "list", "1", "--kind", "A"}, "required flag \"size\" not set", 2},
      {{"widget", "list", "1", "--size", "0"}, "required flag \"kind\" not set", 2},
  };
  for (const Case& c : cases) {
    Error err = run(c.args);
    EXPECT_EQ(err.message(), c.message);
    EXPECT_EQ(exitCodeOf(err), c.code) << c.message;
  }
}

TEST_F(EndpointTest, RequiredBodyFlagsAreFirstMissingInRowOrder) {
  EXPECT_EQ(run({"widget", "create", "--note", "n"}).message(), "required flag \"title\" not set");
  // An empty value is a given value.
  EXPECT_EQ(run({"widget", "create", "--title", ""}).message(), "required flag \"note\" not set");
}

TEST_F(EndpointTest, BodyEnumerationComesBeforeRequiredChecksAndStdin) {
  for (const cmdline::Args& args : {cmdline::Args{"widget", "create", "--shape", "a"},
                                    cmdline::Args{"widget", "create", "--shape", "a", "--stdin"}}) {
    Error err = run(args);
    EXPECT_EQ(err.message(), "invalid value \"a\" for --shape: must be one of [A B]");
    EXPECT_EQ(exitCodeOf(err), 1);
  }
}

TEST_F(EndpointTest, ProfileValuesAreNotGivenFlags) {
  test::writeTextFile(env_.home.sub(".config/velmora-il-cli/profiles.json"),
                      R"({"profiles":{"p":{"name":"p","values":{"title":"from-profile","note":"n"}}}})");
  EXPECT_EQ(run({"widget", "create", "--profile", "p"}).message(), "required flag \"title\" not set");
  // Nor does a profile's dry run excuse them on a tree that asks for --dry-run given.
  test::writeTextFile(env_.home.sub(".config/velmora-il-cli/profiles.json"),
                      R"({"profiles":{"p":{"name":"p","values":{"dry-run":"true"}}}})");
  EXPECT_EQ(run({"widget", "create", "--profile", "p"}).message(), "required flag \"title\" not set");
}

// The envelope on the command's output, the request it would send on its error stream.
TEST_F(EndpointTest, DryRunWritesOnTheCommandsWriters) {
  EXPECT_FALSE(run({"widget", "create", "--dry-run", "--json"}));
  EXPECT_EQ(out_.str(),
            "{\n  \"action\": \"post\",\n  \"data\": {\n    \"dry_run\": true\n  },\n  \"dry_run\": true,\n"
            "  \"path\": \"/v2/widget\",\n  \"resource\": \"widget\",\n  \"status\": 0,\n  \"success\": false\n}\n");
  EXPECT_TRUE(err_.str().starts_with("POST http://127.0.0.1:")) << err_.str();
  EXPECT_TRUE(err_.str().ends_with("\n(dry run - no request sent)\n")) << err_.str();
}

// At a terminal: the provenance line with its count, tables for lists of objects.
class EndpointTerminalTest : public EndpointTest {
 protected:
  void SetUp() override { ASSERT_TRUE(pty_.ok()) << "openpty failed"; }

  std::string serve(const std::string& method, const std::string& path, std::string body) {
    testsupport::FakeResponse answer;
    answer.body = std::move(body);
    server_.on(method, path, answer);
    env_.vars["VELMORA_BASE_URL"] = server_.url();
    return server_.url();
  }

  Pty pty_;
  testsupport::FakeServer server_;
};

std::string namedRowsJSON(int n) {
  std::string rows = "[";
  for (int i = 0; i < n; ++i) rows += fmt::format("{}{{\"id\":\"i{}\",\"name\":\"n{}\"}}", i ? "," : "", i, i);
  return rows + "]";
}

TEST_F(EndpointTerminalTest, ListReadPrintsATableAndCountsItsRows) {
  serve("GET", "/v2/widget/A/parts", namedRowsJSON(25));
  FdStream terminal(pty_.terminalFd());
  // The note on narrowing follows the count on the command's error stream, below the table.
  EXPECT_FALSE(run({"widget", "parts", "A", "--data-source", "live"}, &terminal)) << err_.str();
  EXPECT_EQ(err_.str(),
            "25 results (live)\n"
            "\nShowing 25 results. To narrow: add --limit, --json --select, or filter flags.\n");
  std::string table = terminal.text();
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 26) << table;
  EXPECT_NE(table.find("i24"), std::string::npos) << table;
}

TEST_F(EndpointTerminalTest, SingleObjectCountsAsNoResults) {
  serve("GET", "/v2/widget/A", R"({"name":"x","id":"A"})");
  FdStream terminal(pty_.terminalFd());
  EXPECT_FALSE(run({"widget", "show", "A", "--data-source", "live"}, &terminal)) << err_.str();
  EXPECT_EQ(err_.str(), "0 results (live)\n");
  EXPECT_EQ(terminal.text(), "{\n  \"id\": \"A\",\n  \"name\": \"x\"\n}\n");
}

// A default is the flag's starting value: sent like a given value, never checked.
TEST_F(EndpointTerminalTest, TextDefaultIsSentUnchecked) {
  serve("POST", "/v2/widget", R"({"id":"w1"})");
  EXPECT_FALSE(run({"widget", "create", "--title", "t", "--note", "n", "--json"})) << err_.str();
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].body, R"({"note":"n","shape":"round","title":"t"})");
  EXPECT_FALSE(run({"widget", "create", "--help"}));
  EXPECT_NE(out_.str().find("Shape (one of: A, B) (default \"round\")"), std::string::npos) << out_.str();
}

TEST_F(EndpointTerminalTest, MutationAnswerWithDataRowsPrintsATable) {
  serve("POST", "/v2/widget/A/docs", R"({"data":[{"id":"t1","name":"doc"}]})");
  FdStream terminal(pty_.terminalFd());
  EXPECT_FALSE(run({"widget", "create-docs", "A", "--body-json", "{}"}, &terminal)) << err_.str();
  EXPECT_NE(terminal.text().find("t1"), std::string::npos) << terminal.text();
  EXPECT_EQ(terminal.text().find("\"action\""), std::string::npos) << terminal.text();
}

}  // namespace
}  // namespace vl::cli
