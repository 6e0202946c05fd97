#include "commands/resources/resource_rows.h"

#include "cli/agent_fields.h"

namespace vl::cli {

namespace {

constexpr LeafRow kAgentsCreate{
    .name = "create",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/workspace/{workspaceId}/agents",
    .shortText = "Cria um novo agente no workspace",
    .flags = kAgentProfileFlags,
};

constexpr FlagRow kAgentsGetFlags[] = {kPageFlag, kPageSizeFlag,
                                       listQueryFlag("query", "Filtro pelo nome do agente")};

constexpr LeafRow kAgentsGet{
    .name = "get",
    .recipe = Recipe::paginatedGet,
    .path = "/v2/workspace/{workspaceId}/agents",
    .shortText = "Lista os agentes disponíveis nesse workspace",
    .flags = kAgentsGetFlags,
    .noErrorPathProbe = true,
};

// The one list that asks for a page of its own choosing when none is given.
constexpr FlagRow kChannelsGetFlags[] = {
    {.kind = FlagKind::string, .target = FlagTarget::query, .key = "page",
     .usage = "Número da página (padrão: 1)", .send = SendRule::always, .defaultText = "1"},
    {.kind = FlagKind::integer, .target = FlagTarget::query, .key = "pageSize",
     .usage = "Quantidade de itens por página (padrão: 25)", .send = SendRule::always, .defaultNumber = 25},
    listQueryFlag("query", "Texto para busca/filtragem (padrão: vazio)"),
    listQueryFlag("agentId", "Filtra pelos canais vinculados a um agente específico (padrão: vazio)"),
};

constexpr LeafRow kChannelsGet{
    .name = "get",
    .recipe = Recipe::paginatedGet,
    .path = "/v2/workspace/{workspaceId}/channels",
    .shortText = "Este é o endpoint mais atualizado para listagem de canais",
    .flags = kChannelsGetFlags,
    .noErrorPathProbe = true,
};

constexpr FlagRow kChatsGetFlags[] = {
    listQueryFlag("agentId", "ID do agente para filtrar os chats"),
    kPageFlag,
    kPageSizeFlag,
    listQueryFlag("query", "Filtro para o nome do chat"),
};

constexpr LeafRow kChatsGet{
    .name = "get",
    .recipe = Recipe::paginatedGet,
    .path = "/v2/workspace/{workspaceId}/chats",
    .shortText = "Lista os chats do workspace",
    .flags = kChatsGetFlags,
    .noErrorPathProbe = true,
};

constexpr LeafRow kContactGet{
    .name = "get",
    .recipe = Recipe::singleGet,
    .path = "/v2/workspace/{workspaceId}/contact/{contactId}",
    .shortText = "Buscar um contato em específico",
};

constexpr FlagRow kCreateChannelCreateFlags[] = {
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "name", .usage = "Nome do canal",
     .required = true},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "type", .usage = "Tipo do canal"},
};

constexpr LeafRow kCreateChannelCreate{
    .name = "create",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/workspace/{workspaceId}/create-channel",
    .shortText = "Endpoint mais atualizado para criação de canais.",
    .exampleFlags = "--name example-resource",
    .flags = kCreateChannelCreateFlags,
};

// Its local lookup asks for the id "credits", the last segment of its path.
constexpr LeafRow kCreditsGet{
    .name = "get",
    .recipe = Recipe::singleGet,
    .path = "/v2/workspace/{workspaceId}/credits",
    .shortText = "Lista a quantidade de crédito disponível na conta.",
};

constexpr LeafRow kExportCreate{
    .name = "create",
    .recipe = Recipe::bodyJSON,
    .path = "/v2/workspace/{workspaceId}/export",
    .shortText = "Exporta os atendimentos da listagem",
};

constexpr FlagRow kInteractionsGetFlags[] = {
    listQueryFlag("agentId", "ID do agente para filtrar os atendimentos"),
    kPageFlag,
    kPageSizeFlag,
};

constexpr LeafRow kInteractionsGet{
    .name = "get",
    .recipe = Recipe::paginatedGet,
    .path = "/v2/workspace/{workspaceId}/interactions",
    .shortText = "Lista os atendimentos de um workspace, uma mesma conversa com seu cliente pode gerar vários atendimentos",
    .flags = kInteractionsGetFlags,
    .noErrorPathProbe = true,
};

constexpr FlagRow kSearchGetFlags[] = {kPageFlag, kPageSizeFlag};

// Reads and writes under "search"; sync keeps the same items as workspace_search.
constexpr LeafRow kSearchGet{
    .name = "get",
    .recipe = Recipe::paginatedGet,
    .path = "/v2/workspace/{workspaceId}/search",
    .shortText = "Busca todos os contatos",
    .flags = kSearchGetFlags,
    .noErrorPathProbe = true,
};

constexpr const LeafRow* kAgentsLeaves[] = {&kAgentsCreate, &kAgentsGet};
constexpr const LeafRow* kChannelsLeaves[] = {&kChannelsGet};
constexpr const LeafRow* kChatsLeaves[] = {&kChatsGet};
constexpr const LeafRow* kContactLeaves[] = {&kContactGet};
constexpr const LeafRow* kCreateChannelLeaves[] = {&kCreateChannelCreate};
constexpr const LeafRow* kCreditsLeaves[] = {&kCreditsGet};
constexpr const LeafRow* kExportLeaves[] = {&kExportCreate};
constexpr const LeafRow* kInteractionsLeaves[] = {&kInteractionsGet};
constexpr const LeafRow* kSearchLeaves[] = {&kSearchGet};

constexpr GroupRow kAgents{.name = "agents", .leaves = kAgentsLeaves};
constexpr GroupRow kChannels{.name = "channels", .leaves = kChannelsLeaves};
constexpr GroupRow kChats{.name = "chats", .leaves = kChatsLeaves};
constexpr GroupRow kContact{.name = "contact", .leaves = kContactLeaves};
constexpr GroupRow kCreateChannel{.name = "create-channel", .leaves = kCreateChannelLeaves};
constexpr GroupRow kCredits{.name = "credits", .leaves = kCreditsLeaves};
constexpr GroupRow kExport{.name = "export", .leaves = kExportLeaves};
constexpr GroupRow kInteractions{.name = "interactions", .leaves = kInteractionsLeaves};
constexpr GroupRow kSearch{.name = "search", .leaves = kSearchLeaves};

constexpr const GroupRow* kSubGroups[] = {&kAgents,  &kChannels, &kChats,         &kContact, &kCreateChannel,
                                          &kCredits, &kExport,   &kInteractions, &kSearch};

}  // namespace

constexpr GroupRow workspaceRow{.name = "workspace", .subGroups = kSubGroups};

}  // namespace vl::cli
