/*
 * Declares the mcp sub-group of the agent rows: a single create leaf that sends MCP connection
 * fields as body keys to the agent's mcp/add path.
 */
#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

// Every row except headers is required; headers is json-kind, so it takes a structured value, and
// the other five rows are strings.
constexpr cli::FlagRow kMcpCreateFlags[] = {
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "authType",
     .usage = "Tipo de autenticação utilizada",
     .required = true},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "description",
     .usage = "Descrição da integração",
     .required = true},
    {.kind = cli::FlagKind::json,
     .target = cli::FlagTarget::body,
     .key = "headers",
     .usage = "Cabeçalhos adicionais para autenticação ou configuração"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "mcpUrl",
     .usage = "URL de conexão MCP",
     .required = true},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "name",
     .usage = "Nome da integração MCP",
     .required = true},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "urlType",
     .usage = "Url type",
     .required = true},
};

// The example flag is written in kebab form for the camelCase key authType, the same way the other
// examples write camelCase keys.
constexpr cli::LeafRow kMcpCreate{
    .name = "create",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/mcp/add",
    .shortText = "Permite criar uma conexão MCP",
    .exampleFlags = "--auth-type NO_OAUTH",
    .flags = kMcpCreateFlags,
};

constexpr const cli::LeafRow* kMcpLeaves[] = {&kMcpCreate};

}  // namespace

// The words field is set to MCP here; none of the other agent groups in this document sets it.
constexpr cli::GroupRow agentMcpRow{.name = "mcp", .words = "MCP", .leaves = kMcpLeaves};

}  // namespace vl::commands::agent
