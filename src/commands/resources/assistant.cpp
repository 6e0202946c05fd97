/*
 * Describes the `assistant` command tree as constant rows. A `create-channel` group holds a single
 * `create` leaf, whose `{type}` path segment comes from a flag limited to the listed channel types
 * and whose body takes the other flag values.
 */
#include "commands/resources/resource_rows.h"

namespace vl::commands::resources {

namespace {

// These are the only values accepted for --type, and the flag row defaults to the first of them.
constexpr std::string_view kChannelTypes[] = {"Z_API",  "WHATSAPP",  "INSTAGRAM",     "CLOUD_API", "TELEGRAM",
                                              "WIDGET", "MESSENGER", "MERCADO_LIVRE", "TWILIO_SMS"};

// Only `name` is required. `type` fills the path, while `assistantId` and `name` go into the body.
constexpr cli::FlagRow kAssistantCreateChannelCreateFlags[] = {
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::path,
     .key = "type",
     .usage = "Tipo do canal",
     .allowed = kChannelTypes,
     .defaultText = "Z_API"},
    // The path holds the assistant already; the body may name another one.
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "assistantId",
     .usage = "ID do agente a ser vinculado ao canal (opcional). Se não informado, o canal é criado sem agente."},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "name",
     .usage = "Nome do canal",
     .required = true},
};

constexpr cli::LeafRow kAssistantCreateChannelCreate{
    .name = "create",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/assistant/{assistantId}/create-channel/{type}",
    .shortText = "Endpoint mais atualizado para criação de canais. Permite criar um canal com um agente veinculado.",
    .exampleFlags = "--type Z_API --name example-resource",
    .flags = kAssistantCreateChannelCreateFlags,
};

constexpr const cli::LeafRow* kAssistantCreateChannelLeaves[] = {&kAssistantCreateChannelCreate};
constexpr cli::GroupRow kAssistantCreateChannel{.name = "create-channel", .leaves = kAssistantCreateChannelLeaves};

constexpr const cli::GroupRow* kAssistantSubGroups[] = {&kAssistantCreateChannel};

}  // namespace

// The top row has no leaves of its own, only the create-channel subgroup.
constexpr cli::GroupRow assistantRow{.name = "assistant", .subGroups = kAssistantSubGroups};

}  // namespace vl::commands::resources
