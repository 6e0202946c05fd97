/*
 * Declares the `mcp` group as constant rows that the endpoint builder turns into commands. It has
 * two direct leaves, an OAuth connect that sends its code and state as body fields and a delete by
 * {mcpId}. It also has three subgroups: one that syncs the connection's tools, one that switches a
 * single tool on or off, and one that lists tools. Each GET the service acts on is marked with
 * changesState.
 */
#include "commands/resources/resource_rows.h"

namespace vl::commands::resources {

namespace {

// Both flags are required and go into the request body under their keys. A connect is refused by
// the flag layer unless both `--code` and `--state` are given.
constexpr cli::FlagRow kMcpCreateFlags[] = {
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "code",
     .usage = "Código de autorização retornado pelo provedor OAuth",
     .required = true},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "state",
     .usage = "Valor único para validação do fluxo OAuth",
     .required = true},
};

constexpr cli::LeafRow kMcpCreate{
    .name = "create",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/mcp/connect",
    .shortText = "Permite conectar a uma conexão MCP caso for OAUTH",
    .exampleFlags = "--code 4f1c2a9e8b7d6c5e4f3a2b1c0d9e8f7a:Ab12Cd34Ef56Gh78:Zx98Yw76Vu54Ts32Rq10Po98Nm76Lk54",
    .flags = kMcpCreateFlags,
};

constexpr cli::LeafRow kMcpDelete{
    .name = "delete",
    .recipe = cli::Recipe::remove,
    .path = "/v2/mcp/{mcpId}",
    .shortText = "Deleta um MCP existente",
};

// The service synchronises the connection's tools on this GET.
constexpr cli::LeafRow kSyncToolsGet{
    .name = "get",
    .recipe = cli::Recipe::singleGet,
    .path = "/v2/mcp/{mcpId}/sync-tools",
    .shortText = "Sincroniza ferramentas do MCP",
    .noErrorPathProbe = true,
    .changesState = true,
};

// The service switches the tool on (active) or off (inactive) on these GETs.
constexpr cli::LeafRow kToolGet{
    .name = "get",
    .recipe = cli::Recipe::singleGet,
    .path = "/v2/mcp/{mcpId}/tool/{toolId}/active",
    .shortText = "Ativa determinada ferramenta do MCP",
    .changesState = true,
};

// It shares the `tool` group with the leaf named "get", so it needs a name of its own. The two
// differ only in the last path segment, /inactive here and /active there.
constexpr cli::LeafRow kToolGetMcp{
    .name = "get-mcp",
    .recipe = cli::Recipe::singleGet,
    .path = "/v2/mcp/{mcpId}/tool/{toolId}/inactive",
    .shortText = "Inativa determinada ferramenta do MCP",
    .changesState = true,
};

constexpr cli::LeafRow kToolsGet{
    .name = "get",
    .recipe = cli::Recipe::singleGet,
    .path = "/v2/mcp/{mcpId}/tools",
    .shortText = "Lista as ferramentas de um MCP específico",
};

constexpr const cli::LeafRow* kSyncToolsLeaves[] = {&kSyncToolsGet};
// The `tool` group holds both switches. The other two subgroups each hold a single GET.
constexpr const cli::LeafRow* kToolLeaves[] = {&kToolGet, &kToolGetMcp};
constexpr const cli::LeafRow* kToolsLeaves[] = {&kToolsGet};

constexpr cli::GroupRow kSyncTools{.name = "sync-tools", .leaves = kSyncToolsLeaves};
constexpr cli::GroupRow kTool{.name = "tool", .leaves = kToolLeaves};
constexpr cli::GroupRow kTools{.name = "tools", .leaves = kToolsLeaves};

constexpr const cli::LeafRow* kMcpLeaves[] = {&kMcpCreate, &kMcpDelete};
constexpr const cli::GroupRow* kMcpSubGroups[] = {&kSyncTools, &kTool, &kTools};

}  // namespace

// The group mixes direct leaves (create, delete) with subgroups. Commands are therefore either
// `mcp <leaf>` or `mcp <subgroup> <leaf>`.
constexpr cli::GroupRow mcpRow{.name = "mcp", .words = "MCP", .leaves = kMcpLeaves, .subGroups = kMcpSubGroups};

}  // namespace vl::commands::resources
