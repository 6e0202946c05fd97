#include "commands/agent/agent_rows.h"

namespace vl::cli {

namespace {

constexpr FlagRow kCreateFlags[] = {
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "authType",
     .usage = "Tipo de autenticação utilizada", .required = true},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "description",
     .usage = "Descrição da integração", .required = true},
    {.kind = FlagKind::json, .target = FlagTarget::body, .key = "headers",
     .usage = "Cabeçalhos adicionais para autenticação ou configuração"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "mcpUrl",
     .usage = "URL de conexão MCP", .required = true},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "name",
     .usage = "Nome da integração MCP", .required = true},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "urlType",
     .usage = "Url type", .required = true},
};

constexpr LeafRow kCreate{
    .name = "create",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/mcp/add",
    .shortText = "Permite criar uma conexão MCP",
    .exampleFlags = "--auth-type NO_OAUTH",
    .flags = kCreateFlags,
};

constexpr const LeafRow* kLeaves[] = {&kCreate};

}  // namespace

constexpr GroupRow agentMcpRow{.name = "mcp", .words = "MCP", .leaves = kLeaves};

}  // namespace vl::cli
