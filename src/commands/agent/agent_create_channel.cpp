/*
 * Defines the `create-channel` sub-group: one fieldFlags `create` leaf on
 * /v2/agent/{agentId}/create-channel. Two string flags, both marked required, fill the body keys
 * name and type.
 */
#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

constexpr cli::FlagRow kCreateChannelCreateFlags[] = {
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

// The leaf links the flag table above and the example flag text used in the generated example.
constexpr cli::LeafRow kCreateChannelCreate{
    .name = "create",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/create-channel",
    .shortText = "Cria um novo canal para o agente",
    .exampleFlags = "--name example-resource",
    .flags = kCreateChannelCreateFlags,
};

constexpr const cli::LeafRow* kCreateChannelLeaves[] = {&kCreateChannelCreate};

}  // namespace

constexpr cli::GroupRow agentCreateChannelRow{.name = "create-channel", .leaves = kCreateChannelLeaves};

}  // namespace vl::commands::agent
