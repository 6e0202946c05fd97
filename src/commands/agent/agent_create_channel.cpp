#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

constexpr cli::FlagRow kCreateFlags[] = {
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "name",
     .usage = "Nome do canal",
     .required = true},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "type",
     .usage = "Tipo do canal",
     .required = true},
};

constexpr cli::LeafRow kCreate{
    .name = "create",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/create-channel",
    .shortText = "Cria um novo canal para o agente",
    .exampleFlags = "--name example-resource",
    .flags = kCreateFlags,
};

constexpr const cli::LeafRow* kLeaves[] = {&kCreate};

}  // namespace

constexpr cli::GroupRow agentCreateChannelRow{.name = "create-channel", .leaves = kLeaves};

}  // namespace vl::commands::agent
