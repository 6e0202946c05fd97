/*
 * Declares the `workspace` group, which has no leaves of its own, only nine subgroups. Each
 * subgroup wraps the operations on one collection under /v2/workspace/{workspaceId}, so every
 * command has the form `workspace <subgroup> <leaf>`. List endpoints use the paginatedGet recipe
 * with paging flags, some shared from cli and one list with its own. Creates either take typed
 * field flags or a raw JSON body. The endpoint builder reads these rows to build the commands.
 */
#include "commands/resources/resource_rows.h"

#include "cli/agent_fields.h"

namespace vl::commands::resources {

namespace {

// The create takes its body fields from the shared agent profile flags in agent_fields.h. Any
// change there changes this command's flags too.
constexpr cli::LeafRow kAgentsCreate{
    .name = "create",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/workspace/{workspaceId}/agents",
    .shortText = "Cria um novo agente no workspace",
    .flags = cli::kAgentProfileFlags,
};

// Shared paging flags, plus a `query` filter sent as a list query parameter.
constexpr cli::FlagRow kAgentsGetFlags[] = {cli::kPageFlag, cli::kPageSizeFlag,
                                            cli::listQueryFlag("query", "Filtro pelo nome do agente")};

// Create and list share the same path and differ only in recipe: fieldFlags sends a body,
// paginatedGet walks pages.
constexpr cli::LeafRow kAgentsGet{
    .name = "get",
    .recipe = cli::Recipe::paginatedGet,
    .path = "/v2/workspace/{workspaceId}/agents",
    .shortText = "Lista os agentes disponíveis nesse workspace",
    .flags = kAgentsGetFlags,
    .noErrorPathProbe = true,
};

// The one list that asks for a page of its own choosing when none is given.
constexpr cli::FlagRow kChannelsGetFlags[] = {
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::query,
     .key = "page",
     .usage = "Número da página (padrão: 1)",
     .send = cli::SendRule::always,
     .defaultText = "1"},
    {.kind = cli::FlagKind::integer,
     .target = cli::FlagTarget::query,
     .key = "pageSize",
     .usage = "Quantidade de itens por página (padrão: 25)",
     .send = cli::SendRule::always,
     .defaultNumber = 25},
    cli::listQueryFlag("query", "Texto para busca/filtragem (padrão: vazio)"),
    cli::listQueryFlag("agentId", "Filtra pelos canais vinculados a um agente específico (padrão: vazio)"),
};

// With SendRule::always, a bare `workspace channels get` still sends page=1 and pageSize=25, taken
// from the defaults in kChannelsGetFlags.
constexpr cli::LeafRow kChannelsGet{
    .name = "get",
    .recipe = cli::Recipe::paginatedGet,
    .path = "/v2/workspace/{workspaceId}/channels",
    .shortText = "Este é o endpoint mais atualizado para listagem de canais",
    .flags = kChannelsGetFlags,
    .noErrorPathProbe = true,
};

// Besides the shared paging flags, chats can be filtered by agent and by name, each sent only as a
// list query parameter.
constexpr cli::FlagRow kChatsGetFlags[] = {
    cli::listQueryFlag("agentId", "ID do agente para filtrar os chats"),
    cli::kPageFlag,
    cli::kPageSizeFlag,
    cli::listQueryFlag("query", "Filtro para o nome do chat"),
};

constexpr cli::LeafRow kChatsGet{
    .name = "get",
    .recipe = cli::Recipe::paginatedGet,
    .path = "/v2/workspace/{workspaceId}/chats",
    .shortText = "Lista os chats do workspace",
    .flags = kChatsGetFlags,
    .noErrorPathProbe = true,
};

// The path has two placeholders, so the lookup needs both a workspace id and a contact id.
constexpr cli::LeafRow kContactGet{
    .name = "get",
    .recipe = cli::Recipe::singleGet,
    .path = "/v2/workspace/{workspaceId}/contact/{contactId}",
    .shortText = "Buscar um contato em específico",
};

// Only `name` is required. `type` is optional, and both are sent in the body.
constexpr cli::FlagRow kWorkspaceCreateChannelCreateFlags[] = {
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "name",
     .usage = "Nome do canal",
     .required = true},
    {.kind = cli::FlagKind::string, .target = cli::FlagTarget::body, .key = "type", .usage = "Tipo do canal"},
};

// The example shows only --name, the one required flag.
constexpr cli::LeafRow kWorkspaceCreateChannelCreate{
    .name = "create",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/workspace/{workspaceId}/create-channel",
    .shortText = "Endpoint mais atualizado para criação de canais.",
    .exampleFlags = "--name example-resource",
    .flags = kWorkspaceCreateChannelCreateFlags,
};

// Its local lookup asks for the id "credits", the last segment of its path.
constexpr cli::LeafRow kCreditsGet{
    .name = "get",
    .recipe = cli::Recipe::singleGet,
    .path = "/v2/workspace/{workspaceId}/credits",
    .shortText = "Lista a quantidade de crédito disponível na conta.",
};

// Unlike the channel create, the export body is given as raw JSON rather than built from flags.
constexpr cli::LeafRow kExportCreate{
    .name = "create",
    .recipe = cli::Recipe::bodyJSON,
    .path = "/v2/workspace/{workspaceId}/export",
    .shortText = "Exporta os atendimentos da listagem",
};

// The interactions list filters only by agent, with no free-text query.
constexpr cli::FlagRow kInteractionsGetFlags[] = {
    cli::listQueryFlag("agentId", "ID do agente para filtrar os atendimentos"),
    cli::kPageFlag,
    cli::kPageSizeFlag,
};

constexpr cli::LeafRow kInteractionsGet{
    .name = "get",
    .recipe = cli::Recipe::paginatedGet,
    .path = "/v2/workspace/{workspaceId}/interactions",
    .shortText =
        "Lista os atendimentos de um workspace, uma mesma conversa com seu cliente pode gerar vários atendimentos",
    .flags = kInteractionsGetFlags,
    .noErrorPathProbe = true,
};

// Search takes only the paging flags, with no query filter of its own.
constexpr cli::FlagRow kSearchGetFlags[] = {cli::kPageFlag, cli::kPageSizeFlag};

// Reads and writes under "search"; sync keeps the same items as workspace_search.
constexpr cli::LeafRow kSearchGet{
    .name = "get",
    .recipe = cli::Recipe::paginatedGet,
    .path = "/v2/workspace/{workspaceId}/search",
    .shortText = "Busca todos os contatos",
    .flags = kSearchGetFlags,
    .noErrorPathProbe = true,
};

// Agents is the only subgroup with two leaves. Every other subgroup wraps a single operation.
constexpr const cli::LeafRow* kAgentsLeaves[] = {&kAgentsCreate, &kAgentsGet};
constexpr const cli::LeafRow* kChannelsLeaves[] = {&kChannelsGet};
constexpr const cli::LeafRow* kChatsLeaves[] = {&kChatsGet};
constexpr const cli::LeafRow* kContactLeaves[] = {&kContactGet};
constexpr const cli::LeafRow* kWorkspaceCreateChannelLeaves[] = {&kWorkspaceCreateChannelCreate};
constexpr const cli::LeafRow* kCreditsLeaves[] = {&kCreditsGet};
constexpr const cli::LeafRow* kExportLeaves[] = {&kExportCreate};
constexpr const cli::LeafRow* kInteractionsLeaves[] = {&kInteractionsGet};
constexpr const cli::LeafRow* kSearchLeaves[] = {&kSearchGet};

constexpr cli::GroupRow kAgents{.name = "agents", .leaves = kAgentsLeaves};
constexpr cli::GroupRow kChannels{.name = "channels", .leaves = kChannelsLeaves};
constexpr cli::GroupRow kChats{.name = "chats", .leaves = kChatsLeaves};
constexpr cli::GroupRow kContact{.name = "contact", .leaves = kContactLeaves};
constexpr cli::GroupRow kWorkspaceCreateChannel{.name = "create-channel", .leaves = kWorkspaceCreateChannelLeaves};
constexpr cli::GroupRow kCredits{.name = "credits", .leaves = kCreditsLeaves};
constexpr cli::GroupRow kExport{.name = "export", .leaves = kExportLeaves};
constexpr cli::GroupRow kInteractions{.name = "interactions", .leaves = kInteractionsLeaves};
constexpr cli::GroupRow kSearch{.name = "search", .leaves = kSearchLeaves};

// The order here is the order the subgroups are given to the endpoint builder.
constexpr const cli::GroupRow* kWorkspaceSubGroups[] = {
    &kAgents, &kChannels, &kChats, &kContact, &kWorkspaceCreateChannel, &kCredits, &kExport, &kInteractions, &kSearch};

}  // namespace

// With no .leaves, nothing runs at `workspace` itself. Every operation sits one level down in a
// subgroup.
constexpr cli::GroupRow workspaceRow{.name = "workspace", .subGroups = kWorkspaceSubGroups};

}  // namespace vl::commands::resources
