#include "commands/resources/resource_rows.h"

namespace vl::commands::resources {

namespace {

constexpr std::string_view kChannelTypes[] = {"Z_API",  "WHATSAPP",  "INSTAGRAM",     "CLOUD_API", "TELEGRAM",
                                              "WIDGET", "MESSENGER", "MERCADO_LIVRE", "TWILIO_SMS"};

constexpr cli::FlagRow kCreateChannelCreateFlags[] = {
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

constexpr cli::LeafRow kCreateChannelCreate{
    .name = "create",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/assistant/{assistantId}/create-channel/{type}",
    .shortText = "Endpoint mais atualizado para criação de canais. Permite criar um canal com um agente veinculado.",
    .exampleFlags = "--type Z_API --name example-resource",
    .flags = kCreateChannelCreateFlags,
};

constexpr const cli::LeafRow* kCreateChannelLeaves[] = {&kCreateChannelCreate};
constexpr cli::GroupRow kCreateChannel{.name = "create-channel", .leaves = kCreateChannelLeaves};

constexpr const cli::GroupRow* kSubGroups[] = {&kCreateChannel};

}  // namespace

constexpr cli::GroupRow assistantRow{.name = "assistant", .subGroups = kSubGroups};

}  // namespace vl::commands::resources
