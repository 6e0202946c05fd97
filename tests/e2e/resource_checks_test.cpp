// The checks of the resource and promoted commands, in their order: help, allowed
// values, required flags, the configuration, positional values, then the body.
// None sends anything or creates the mirror.
#include <gtest/gtest.h>

#include "e2e/agent_fixture.h"

namespace vl {
namespace {

using test::CheckCase;

// Each CheckCase here is one command line with the exit code and the output it must stop with; the
// fixture holds no state of its own, so every case runs in isolation and adding a check means
// adding one more CheckCase to the list below.
class ResourceChecks : public ::testing::TestWithParam<CheckCase> {};

// The one body serves every case in the list, so how a case is run, and what "before any request"
// is checked against, lives wholly in expectStopsBeforeAnyRequest; a case that needs another kind
// of assertion does not belong in this suite.
TEST_P(ResourceChecks, StopBeforeAnyRequest) { test::expectStopsBeforeAnyRequest(GetParam()); }

// The whole message, trailing newline included, is compared, so the wording and the order of the
// allowed list must match what the program prints. "widget" is refused although WIDGET is listed,
// so the comparison is case-sensitive; the TELEGRAM case below passes this check and reaches the
// required flags instead.
const char* const kTypeOutside =
    "Error: invalid value \"widget\" for --type: must be one of [Z_API WHATSAPP INSTAGRAM CLOUD_API TELEGRAM WIDGET "
    "MESSENGER MERCADO_LIVRE TWILIO_SMS]\n";

// The cases run in the order the checks fire, and each pair shows which check wins when two could.
// With both a bad --type and --config BROKEN the exit is 1, not 10, so allowed values come before
// the configuration; "channel update" with an empty id exits 2 for --name, but once --name is
// given it exits 10, so the configuration comes before the empty channelId. An empty string counts
// as a missing positional value, and a missing contactId (exit 2) wins over a broken
// --custom-field-values (exit 1).
INSTANTIATE_TEST_SUITE_P(
    InOrder, ResourceChecks,
    ::testing::Values(
        // Help: a leaf with positional parameters and none given, whatever the flags.
        CheckCase{{"channel", "delete"}, 0, "", "Remover canal\n"},
        CheckCase{
            {"assistant", "create-channel", "create", "--type", "widget", "--json"}, 0, "", "Endpoint mais atualizado"},
        CheckCase{{"training", "delete"}, 0, "", "Deleta um treinamento existente\n"},
        // A leaf without them only when nothing at all is given.
        CheckCase{{"mcp", "create"}, 0, "", "Permite conectar a uma conexão MCP caso for OAUTH\n"},
        CheckCase{{"mcp", "create", "--json"}, 2, "Error: required flag \"code\" not set\n"},
        CheckCase{{"mcp", "create", "--code", "c"}, 2, "Error: required flag \"state\" not set\n"},
        // Groups.
        CheckCase{{"channel"}, 0, "", "Update and delete channel\n"},
        CheckCase{{"channel", "qr-code", "--json"},
                  2,
                  "Error: subcommand required for \"velmora-il-cli channel qr-code\"",
                  "{\"error\":\"subcommand required\",\"valid_subcommands\":[\"get\"]}\n"},
        CheckCase{{"contact", "--json"},
                  2,
                  "Error: subcommand required",
                  "{\"error\":\"subcommand required\",\"valid_subcommands\":[\"delete\",\"update\"]}\n"},
        CheckCase{{"custom-field", "--json"},
                  2,
                  "Error: subcommand required",
                  "{\"error\":\"subcommand required\",\"valid_subcommands\":[\"create\",\"get\",\"update\","
                  "\"update-customfield\"]}\n"},
        CheckCase{{"workspace", "--json"},
                  2,
                  "Error: subcommand required",
                  "{\"error\":\"subcommand required\",\"valid_subcommands\":[\"agents\",\"channels\",\"chats\","
                  "\"contact\",\"create-channel\",\"credits\",\"export\",\"interactions\",\"search\"]}\n"},
        CheckCase{{"chat", "messages", "--json"},
                  2,
                  "Error: subcommand required for \"velmora-il-cli chat messages\"",
                  "{\"error\":\"subcommand required\",\"valid_subcommands\":[\"delete\",\"get\"]}\n"},
        // Allowed values (exit 1) before required flags (exit 2), both before the configuration.
        CheckCase{
            {"assistant", "create-channel", "create", "A", "--type", "widget", "--config", "BROKEN"}, 1, kTypeOutside},
        CheckCase{{"assistant", "create-channel", "create", "A", "--type", "TELEGRAM"},
                  2,
                  "Error: required flag \"name\" not set\n"},
        CheckCase{{"channel", "update", "", "--config", "BROKEN"}, 2, "Error: required flag \"name\" not set\n"},
        CheckCase{{"workspace", "create-channel", "create", "W", "--config", "BROKEN"},
                  2,
                  "Error: required flag \"name\" not set\n"},
        CheckCase{{"chat", "send-message", "create", "C", "--config", "BROKEN"},
                  2,
                  "Error: required flag \"body-json\" not set\n"},
        CheckCase{{"custom-field", "update", "F"}, 2, "Error: required flag \"body-json\" not set\n"},
        CheckCase{{"contact", "update", "update", "K", "--birthday", "1.5"}, 2, "Error: invalid argument \""},
        // The configuration, then the positional values in path order.
        CheckCase{{"channel", "update", "", "--name", "n", "--config", "BROKEN"}, 10, "Error: "},
        CheckCase{{"chat", "message", "delete", "C", "--config", "BROKEN"}, 10, "Error: "},
        CheckCase{{"channel", "delete", ""},
                  2,
                  "Error: channelId is required\nUsage: velmora-il-cli channel delete <channelId>\n"},
        CheckCase{{"channel", "config", "update", ""},
                  2,
                  "Error: id is required\nUsage: velmora-il-cli channel config update <id>\n"},
        CheckCase{{"chat", "message", "delete", "C"},
                  2,
                  "Error: messageId is required\nUsage: velmora-il-cli chat message delete <messageId>\n"},
        CheckCase{{"chat", "message", "delete", "", "M"},
                  2,
                  "Error: chatId is required\nUsage: velmora-il-cli chat message delete <chatId>\n"},
        CheckCase{
            {"mcp", "tool", "get", "M"}, 2, "Error: toolId is required\nUsage: velmora-il-cli mcp tool get <toolId>\n"},
        CheckCase{{"workspace", "contact", "get", "W"},
                  2,
                  "Error: contactId is required\nUsage: velmora-il-cli workspace contact get <contactId>\n"},
        // A value that would climb out of its segment is refused, wherever it stands.
        CheckCase{{"channel", "delete", "."}, 2, "Error: invalid channelId \".\""},
        CheckCase{{"chat", "message", "update", "C", ".."}, 2, "Error: invalid messageId \"..\""},
        CheckCase{{"workspace", "chats", "get", "..", "--all"}, 2, "Error: invalid workspaceId \"..\""},
        // Bodies, after the identifiers.
        CheckCase{{"chat", "send-message", "create", "C", "--body-json", "[1]"},
                  1,
                  "Error: --body-json must be a JSON object, got JSON array\n"},
        CheckCase{{"intention", "update", "X", "--body-json", "{"}, 1, "Error: parsing --body-json: "},
        CheckCase{{"contact", "update", "update", "K", "--custom-field-values", "{x"},
                  1,
                  "Error: parsing --custom-field-values JSON: "},
        CheckCase{
            {"contact", "update", "update", "K", "--custom-field-values", "{x", "--config", "BROKEN"}, 10, "Error: "},
        CheckCase{
            {"contact", "update", "update", "", "--custom-field-values", "{x"}, 2, "Error: contactId is required\n"},
        CheckCase{{"chat", "start-human", "update", "C", "--stdin"}, 1, "Error: parsing stdin JSON: ", "", "[1]"},
        CheckCase{{"channel", "update", "A", "--stdin"}, 1, "Error: parsing stdin JSON: ", "", "null"},
        // State-changing reads have no local answer.
        CheckCase{{"mcp", "tool", "get", "M", "T", "--data-source", "local"},
                  1,
                  "Error: no local data source for this command (requested \"local\"); use --data-source live or "
                  "--data-source auto\n"},
        // Promoted deletes: the configuration first, no help step, the error object under --json.
        CheckCase{{"chat", "--config", "BROKEN"}, 10, "Error: "},
        CheckCase{{"chat"}, 2, "Error: chatId is required\nUsage: velmora-il-cli chat <chatId>\n"},
        CheckCase{
            {"chat", "", "--json"},
            2,
            "Error: chatId is required\n",
            "{\n  \"error\": \"chatId is required\",\n  \"usage\": \"velmora-il-cli chat \\u003cchatId\\u003e\"\n}\n"},
        CheckCase{{"interaction", ""}, 2, "Error: id is required\nUsage: velmora-il-cli interaction <id>\n"},
        CheckCase{{"chat", ".."}, 2, "Error: invalid chatId \"..\""},
        CheckCase{{"workspaces", "--config", "BROKEN"}, 10, "Error: "}));

}  // namespace
}  // namespace vl
