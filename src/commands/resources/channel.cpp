#include "commands/resources/resource_rows.h"

namespace vl::cli {

namespace {

constexpr LeafRow kDelete{
    .name = "delete",
    .recipe = Recipe::remove,
    .path = "/v2/channel/{channelId}",
    .shortText = "Remover canal",
};

constexpr FlagRow kUpdateFlags[] = {
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "agentId",
     .usage = "ID do agente vinculado ao canal (opcional). Se null/vazio, remove o vínculo com o agente."},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "name", .usage = "Nome do canal",
     .required = true},
};

constexpr LeafRow kUpdate{
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/channel/{channelId}",
    .shortText = "Atualiza as informações do canal, permitindo alterar o nome e vincular (ou trocar) o agente associado ao canal.",
    .exampleFlags = "--name example-resource",
    .flags = kUpdateFlags,
};

constexpr LeafRow kConfigGet{
    .name = "get",
    .recipe = Recipe::singleGet,
    .path = "/v2/channel/{channelId}/config",
    .shortText = "Retorna as configurações de um canal específico a partir do seu ID",
};

constexpr FlagRow kConfigUpdateFlags[] = {
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "audioAction",
     .usage = "Ação de áudio (quando aplicável)"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "endTrigger",
     .usage = "Trigger de encerramento (quando aplicável)"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "id", .usage = "ID do canal"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "startTrigger",
     .usage = "Trigger de início (quando aplicável)"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "tenant",
     .usage = "Tenant do canal"},
};

constexpr LeafRow kConfigUpdate{
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/channel/{id}/config",
    .shortText = "Atualiza as configurações de um canal específico",
    .flags = kConfigUpdateFlags,
};

constexpr LeafRow kQrCodeGet{
    .name = "get",
    .recipe = Recipe::singleGet,
    .path = "/v2/channel/{channelId}/qr-code",
    .shortText = "Pega qr-code para conexão.",
    .noErrorPathProbe = true,
};

constexpr LeafRow kStartConversationCreate{
    .name = "create",
    .recipe = Recipe::bodyJSON,
    .path = "/v2/channel/{channelId}/start-conversation",
    .shortText = "Iniciar conversa",
};

constexpr LeafRow kWidgetLinksGet{
    .name = "get",
    .recipe = Recipe::singleGet,
    .path = "/v2/channel/{channelId}/widget-links",
    .shortText = "Pega os links dos scripts do widget para injetar no site",
};

constexpr FlagRow kWidgetSettingsUpdateFlags[] = {
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "buttonBackground",
     .usage = "Cor de fundo do botão flutuante"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "headerBackground",
     .usage = "Cor do fundo do topo do widget"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "headerColor",
     .usage = "Cor da fonte do topo"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "initialMessage",
     .usage = "Mensagem inicial do widget"},
    {.kind = FlagKind::boolean, .target = FlagTarget::body, .key = "isPublic",
     .usage = "Define se o widget é público ou apenas permitido em alguns sites"},
    {.kind = FlagKind::string, .target = FlagTarget::body,
     .key = "messageUserBackground", .usage = "Cor de fundo da mensagem do usuário"},
    {.kind = FlagKind::commaList, .target = FlagTarget::body, .key = "origins",
     .usage = "Origins"},
    {.kind = FlagKind::commaList, .target = FlagTarget::body, .key = "suggestMessages",
     .usage = "Suggest messages"},
};

constexpr LeafRow kWidgetSettingsUpdate{
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/channel/{channelId}/widget-settings",
    .shortText = "Atualiza as configurações do canal do tipo widget",
    .flags = kWidgetSettingsUpdateFlags,
};

constexpr const LeafRow* kConfigLeaves[] = {&kConfigGet, &kConfigUpdate};
constexpr const LeafRow* kQrCodeLeaves[] = {&kQrCodeGet};
constexpr const LeafRow* kStartConversationLeaves[] = {&kStartConversationCreate};
constexpr const LeafRow* kWidgetLinksLeaves[] = {&kWidgetLinksGet};
constexpr const LeafRow* kWidgetSettingsLeaves[] = {&kWidgetSettingsUpdate};

constexpr GroupRow kConfig{.name = "config", .leaves = kConfigLeaves};
constexpr GroupRow kQrCode{.name = "qr-code", .leaves = kQrCodeLeaves};
constexpr GroupRow kStartConversation{.name = "start-conversation", .leaves = kStartConversationLeaves};
constexpr GroupRow kWidgetLinks{.name = "widget-links", .leaves = kWidgetLinksLeaves};
constexpr GroupRow kWidgetSettings{.name = "widget-settings", .leaves = kWidgetSettingsLeaves};

constexpr const LeafRow* kLeaves[] = {&kDelete, &kUpdate};
constexpr const GroupRow* kSubGroups[] = {&kConfig, &kQrCode, &kStartConversation, &kWidgetLinks, &kWidgetSettings};

}  // namespace

constexpr GroupRow channelRow{.name = "channel", .leaves = kLeaves, .subGroups = kSubGroups};

}  // namespace vl::cli
