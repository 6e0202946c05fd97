/*
 * Describes the `channel` command tree as constant rows. Delete and update act on the channel
 * itself, and five subgroups (config, qr-code, start-conversation, widget-links, widget-settings)
 * hold one or two leaves each. Each leaf pairs a recipe with an API path, and field-flag leaves
 * also carry flag rows saying whether a value goes to the path, body or query. The tree is built
 * bottom-up from leaf pointer arrays into group rows, so each row must be declared before the
 * array that points at it.
 */
#include "commands/resources/resource_rows.h"

namespace vl::commands::resources {

namespace {

// Uses the remove recipe with no flag rows, so the channel ID in the path is all it needs.
constexpr cli::LeafRow kChannelDelete{
    .name = "delete",
    .recipe = cli::Recipe::remove,
    .path = "/v2/channel/{channelId}",
    .shortText = "Remover canal",
};

// `name` is the only required flag. `agentId` is optional, and its usage text says an empty value
// unlinks the agent.
constexpr cli::FlagRow kUpdateFlags[] = {
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "agentId",
     .usage = "ID do agente vinculado ao canal (opcional). Se null/vazio, remove o vínculo com o agente."},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "name",
     .usage = "Nome do canal",
     .required = true},
};

// Shares its path with delete; the recipe alone decides which request is made.
constexpr cli::LeafRow kChannelUpdate{
    .name = "update",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/channel/{channelId}",
    .shortText =
        "Atualiza as informações do canal, permitindo alterar o nome e vincular (ou trocar) o agente associado ao "
        "canal.",
    .exampleFlags = "--name example-resource",
    .flags = kUpdateFlags,
};

// A single read with no flags, so only the channelId path value is needed.
constexpr cli::LeafRow kConfigGet{
    .name = "get",
    .recipe = cli::Recipe::singleGet,
    .path = "/v2/channel/{channelId}/config",
    .shortText = "Retorna as configurações de um canal específico a partir do seu ID",
};

// All five are optional string fields sent in the body, including an `id` field alongside the
// path.
constexpr cli::FlagRow kConfigUpdateFlags[] = {
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "audioAction",
     .usage = "Ação de áudio (quando aplicável)"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "endTrigger",
     .usage = "Trigger de encerramento (quando aplicável)"},
    {.kind = cli::FlagKind::string, .target = cli::FlagTarget::body, .key = "id", .usage = "ID do canal"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "startTrigger",
     .usage = "Trigger de início (quando aplicável)"},
    {.kind = cli::FlagKind::string, .target = cli::FlagTarget::body, .key = "tenant", .usage = "Tenant do canal"},
};

// Its path placeholder is `{id}`, and `id` is also one of its body flag keys.
constexpr cli::LeafRow kConfigUpdate{
    .name = "update",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/channel/{id}/config",
    .shortText = "Atualiza as configurações de um canal específico",
    .flags = kConfigUpdateFlags,
};

// Sets noErrorPathProbe, which the other channel leaves leave unset.
constexpr cli::LeafRow kQrCodeGet{
    .name = "get",
    .recipe = cli::Recipe::singleGet,
    .path = "/v2/channel/{channelId}/qr-code",
    .shortText = "Pega qr-code para conexão.",
    .noErrorPathProbe = true,
};

// The bodyJSON recipe has no flag rows, so the body is supplied whole as JSON.
constexpr cli::LeafRow kStartConversationCreate{
    .name = "create",
    .recipe = cli::Recipe::bodyJSON,
    .path = "/v2/channel/{channelId}/start-conversation",
    .shortText = "Iniciar conversa",
};

constexpr cli::LeafRow kWidgetLinksGet{
    .name = "get",
    .recipe = cli::Recipe::singleGet,
    .path = "/v2/channel/{channelId}/widget-links",
    .shortText = "Pega os links dos scripts do widget para injetar no site",
};

// All go to the body. `isPublic` is a boolean, and `origins` and `suggestMessages` take
// comma-separated values; the rest are plain strings.
constexpr cli::FlagRow kWidgetSettingsUpdateFlags[] = {
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "buttonBackground",
     .usage = "Cor de fundo do botão flutuante"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "headerBackground",
     .usage = "Cor do fundo do topo do widget"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "headerColor",
     .usage = "Cor da fonte do topo"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "initialMessage",
     .usage = "Mensagem inicial do widget"},
    {.kind = cli::FlagKind::boolean,
     .target = cli::FlagTarget::body,
     .key = "isPublic",
     .usage = "Define se o widget é público ou apenas permitido em alguns sites"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "messageUserBackground",
     .usage = "Cor de fundo da mensagem do usuário"},
    {.kind = cli::FlagKind::commaList, .target = cli::FlagTarget::body, .key = "origins", .usage = "Origins"},
    {.kind = cli::FlagKind::commaList,
     .target = cli::FlagTarget::body,
     .key = "suggestMessages",
     .usage = "Suggest messages"},
};

constexpr cli::LeafRow kWidgetSettingsUpdate{
    .name = "update",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/channel/{channelId}/widget-settings",
    .shortText = "Atualiza as configurações do canal do tipo widget",
    .flags = kWidgetSettingsUpdateFlags,
};

// Config is the only subgroup with two leaves; each of the others wraps one.
constexpr const cli::LeafRow* kConfigLeaves[] = {&kConfigGet, &kConfigUpdate};
constexpr const cli::LeafRow* kQrCodeLeaves[] = {&kQrCodeGet};
constexpr const cli::LeafRow* kStartConversationLeaves[] = {&kStartConversationCreate};
constexpr const cli::LeafRow* kWidgetLinksLeaves[] = {&kWidgetLinksGet};
constexpr const cli::LeafRow* kWidgetSettingsLeaves[] = {&kWidgetSettingsUpdate};

constexpr cli::GroupRow kConfig{.name = "config", .leaves = kConfigLeaves};
constexpr cli::GroupRow kQrCode{.name = "qr-code", .leaves = kQrCodeLeaves};
constexpr cli::GroupRow kStartConversation{.name = "start-conversation", .leaves = kStartConversationLeaves};
constexpr cli::GroupRow kWidgetLinks{.name = "widget-links", .leaves = kWidgetLinksLeaves};
constexpr cli::GroupRow kWidgetSettings{.name = "widget-settings", .leaves = kWidgetSettingsLeaves};

// Delete and update sit directly under `channel`, beside the five subgroups.
constexpr const cli::LeafRow* kChannelLeaves[] = {&kChannelDelete, &kChannelUpdate};
constexpr const cli::GroupRow* kChannelSubGroups[] = {&kConfig, &kQrCode, &kStartConversation, &kWidgetLinks,
                                                      &kWidgetSettings};

}  // namespace

// Combines the channel's own leaves and its subgroups into the single row exported for this
// resource.
constexpr cli::GroupRow channelRow{.name = "channel", .leaves = kChannelLeaves, .subGroups = kChannelSubGroups};

}  // namespace vl::commands::resources
