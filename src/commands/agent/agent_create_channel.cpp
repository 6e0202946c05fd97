#include "commands/agent/agent_rows.h"

namespace vl::cli {

namespace {

constexpr FlagRow kCreateFlags[] = {
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "name",
     .usage = "Nome do canal", .required = true},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "type",
     .usage = "Tipo do canal", .required = true},
};

constexpr LeafRow kCreate{
    .name = "create",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/create-channel",
    .shortText = "Cria um novo canal para o agente",
    .exampleFlags = "--name example-resource",
    .flags = kCreateFlags,
};

constexpr const LeafRow* kLeaves[] = {&kCreate};

}  // namespace

constexpr GroupRow agentCreateChannelRow{.name = "create-channel", .leaves = kLeaves};

}  // namespace vl::cli
