// What the agent commands send: method, path, query and body for every sub-group,
// and the checks that stop a command before anything is sent.
#include <gtest/gtest.h>

#include <ctime>

#include <fmt/core.h>

#include "e2e/agent_fixture.h"

namespace vl {
namespace {

using test::AgentService;
using test::RunResult;

std::string currentYear() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  return std::to_string(utc.tm_year + 1900);
}

using test::RequestCase;

class AgentRequests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(AgentRequests, SendExactlyThis) { test::expectExactlyThisRequest(GetParam()); }

const std::string kYear = "year=" + currentYear();

INSTANTIATE_TEST_SUITE_P(
    EveryGroup, AgentRequests,
    ::testing::Values(
        // The agent itself; extra positional arguments are ignored.
        RequestCase{{"agent", "get", "A", "B"}, "GET", "/v2/agent/A", ""},
        RequestCase{{"agent", "get", "a b/c"}, "GET", "/v2/agent/a%20b%2Fc", ""},
        RequestCase{{"agent", "update", "A"}, "PUT", "/v2/agent/A", "{}"},
        RequestCase{
            {"agent", "update", "A", "--job-name", "J", "--name", ""}, "PUT", "/v2/agent/A", R"({"jobName":"J"})"},
        RequestCase{{"agent", "delete", "A"}, "DELETE", "/v2/agent/A", ""},
        // Activation, messages, channels and credits.
        RequestCase{{"agent", "active", "update", "A"}, "PUT", "/v2/agent/A/active", "{}"},
        RequestCase{{"agent", "add-message", "create", "A", "--body-json", R"({"text":"hi","n":1.50})"},
                    "POST",
                    "/v2/agent/A/add-message",
                    R"({"n":1.50,"text":"hi"})"},
        RequestCase{{"agent", "conversation", "create", "A", "--body-json", R"({"big":12345678901234567890})"},
                    "POST",
                    "/v2/agent/A/conversation",
                    R"({"big":12345678901234567890})"},
        RequestCase{{"agent", "create-channel", "create", "A", "--name", "N", "--type", "WHATSAPP"},
                    "POST",
                    "/v2/agent/A/create-channel",
                    R"({"name":"N","type":"WHATSAPP"})"},
        RequestCase{{"agent", "credits-spent", "get", "A"}, "GET", "/v2/agent/A/credits-spent?" + kYear, ""},
        RequestCase{{"agent", "credits-spent", "get", "A", "--year", "0", "--month", "13"},
                    "GET",
                    "/v2/agent/A/credits-spent?month=13&" + kYear,
                    ""},
        RequestCase{{"agent", "credits-spent", "get", "A", "--year", "2024", "--day", "3"},
                    "GET",
                    "/v2/agent/A/credits-spent?day=3&year=2024",
                    ""},
        // Idle actions: nested fields and JSON flags.
        RequestCase{{"agent", "idle-actions", "create", "A"}, "POST", "/v2/agent/A/idle-actions", "{}"},
        RequestCase{{"agent", "idle-actions", "create", "A", "--finish-on-seconds", "30"},
                    "POST",
                    "/v2/agent/A/idle-actions",
                    R"({"finishOn":{"seconds":30}})"},
        RequestCase{{"agent", "idle-actions", "create", "A", "--finish-on-seconds", "0", "--actions", "null"},
                    "POST",
                    "/v2/agent/A/idle-actions",
                    R"({"actions":null})"},
        RequestCase{{"agent", "idle-actions", "update", "A", "--actions", "[]"},
                    "PUT",
                    "/v2/agent/A/idle-actions",
                    R"({"actions":[]})"},
        RequestCase{{"agent", "idle-actions", "get", "A"}, "GET", "/v2/agent/A/idle-actions", ""},
        RequestCase{{"agent", "idle-actions", "delete", "A"}, "DELETE", "/v2/agent/A/idle-actions", ""},
        RequestCase{{"agent", "inactive", "update", "A", "--stdin"},
                    "PUT",
                    "/v2/agent/A/inactive",
                    R"({"a":1.50,"z":[1e400]})",
                    R"({"z":[1e400],"a":1.50})"},
        // Intentions: bool-text words, JSON and string flags, empty required values.
        RequestCase{{"agent", "intentions", "create", "A", "--auto-generate-body", "", "--auto-generate-params", "",
                     "--description", "d", "--http-method", "", "--type", "", "--url", ""},
                    "POST",
                    "/v2/agent/A/intentions",
                    R"({"description":"d"})"},
        RequestCase{{"agent",
                     "intentions",
                     "create",
                     "A",
                     "--auto-generate-body",
                     "TRUE",
                     "--auto-generate-params",
                     "0",
                     "--description",
                     "d",
                     "--http-method",
                     "GET",
                     "--type",
                     "WEBHOOK",
                     "--url",
                     "u",
                     "--request-body",
                     R"({"a":1})",
                     "--params",
                     R"({"a":1})",
                     "--variables",
                     "5"},
                    "POST",
                    "/v2/agent/A/intentions",
                    R"({"autoGenerateBody":true,"autoGenerateParams":false,"description":"d","httpMethod":"GET",)"
                    R"("params":{"a":1},"requestBody":"{\"a\":1}","type":"WEBHOOK","url":"u","variables":5})"},
        RequestCase{{"agent", "intentions", "create", "A", "--stdin", "--details", "ignored"},
                    "POST",
                    "/v2/agent/A/intentions",
                    R"({"type":"X"})",
                    R"({"type":"X"})"},
        RequestCase{
            {"agent", "intentions", "create", "A", "--stdin"}, "POST", "/v2/agent/A/intentions", "null", "null"},
        RequestCase{{"agent", "intentions", "get", "A"}, "GET", "/v2/agent/A/intentions", ""},
        // Behaviour history: page 0 is sent, a page size of 0 is not.
        RequestCase{{"agent", "list-behavior-history", "get", "A", "--page", "0", "--page-size", "10"},
                    "GET",
                    "/v2/agent/A/list-behavior-history?page=0&pageSize=10",
                    ""},
        RequestCase{{"agent", "list-behavior-history", "get", "A", "--page", "2", "--page-size", "0"},
                    "GET",
                    "/v2/agent/A/list-behavior-history?page=2",
                    ""},
        RequestCase{{"agent", "mcp", "create", "A", "--auth-type", "NO_OAUTH", "--description", "D", "--mcp-url", "U",
                     "--name", "N", "--url-type", "T", "--headers", "[1]"},
                    "POST",
                    "/v2/agent/A/mcp/add",
                    R"({"authType":"NO_OAUTH","description":"D","headers":[1],"mcpUrl":"U","name":"N","urlType":"T"})"},
        RequestCase{{"agent", "search", "get", "A", "--query", "abc"}, "GET", "/v2/agent/A/search?query=abc", ""},
        // Settings: bools when given (false included), int when non-zero.
        RequestCase{{"agent", "settings", "get", "A"}, "GET", "/v2/agent/A/settings", ""},
        RequestCase{{"agent", "settings", "update", "A", "--max-daily-messages", "0", "--timezone", ""},
                    "PUT",
                    "/v2/agent/A/settings",
                    "{}"},
        RequestCase{{"agent", "settings", "update", "A", "--enabled-emoji=false"},
                    "PUT",
                    "/v2/agent/A/settings",
                    R"({"enabledEmoji":false})"},
        RequestCase{{"agent", "settings", "update", "A", "--max-daily-messages", "50", "--message-grouping-time", "5",
                     "--preffer-model", "m", "--on-lack-know-ledge", "w"},
                    "PUT",
                    "/v2/agent/A/settings",
                    R"({"maxDailyMessages":50,"messageGroupingTime":"5","onLackKnowLedge":"w","prefferModel":"m"})"},
        // Trainings.
        RequestCase{
            {"agent", "trainings", "get", "A", "--type", "VIDEO"}, "GET", "/v2/agent/A/trainings?type=VIDEO", ""},
        RequestCase{{"agent", "trainings", "create", "A", "--body-json", R"({"type":"TEXT"})"},
                    "POST",
                    "/v2/agent/A/trainings",
                    R"({"type":"TEXT"})"},
        // Transfer rules: the first argument of get is the query agentId.
        RequestCase{{"agent", "transfer-rules", "get", "A", "B"}, "GET", "/v2/agent/B/transfer-rules?agentId=A", ""},
        RequestCase{{"agent", "transfer-rules", "get", "", "B"}, "GET", "/v2/agent/B/transfer-rules", ""},
        RequestCase{{"agent", "transfer-rules", "create", "A", "--agent-id-2", "B", "--type", "AGENT"},
                    "POST",
                    "/v2/agent/A/transfer-rules",
                    R"({"agentId":"B","type":"AGENT"})"},
        RequestCase{{"agent", "transfer-rules", "create", "A", "--return-on-finish"},
                    "POST",
                    "/v2/agent/A/transfer-rules",
                    R"({"returnOnFinish":true})"},
        RequestCase{{"agent", "transfer-rules", "update", "A", "R", "--body-json", R"({"type":"HUMAN"})"},
                    "PUT",
                    "/v2/agent/A/transfer-rules/R",
                    R"({"type":"HUMAN"})"},
        RequestCase{{"agent", "transfer-rules", "delete", "A", "R"}, "DELETE", "/v2/agent/A/transfer-rules/R", ""},
        // Webhooks: URLs sent unchanged.
        RequestCase{{"agent", "webhooks", "get", "A"}, "GET", "/v2/agent/A/webhooks", ""},
        RequestCase{{"agent", "webhooks", "update", "A", "--on-transfer", "https://h/x?a=1&b=2"},
                    "PUT",
                    "/v2/agent/A/webhooks",
                    R"({"onTransfer":"https://h/x?a=1\u0026b=2"})"}));

}  // namespace
}  // namespace vl
