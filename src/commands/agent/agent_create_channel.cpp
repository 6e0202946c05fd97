#include "commands/agent/agent.h"

namespace vl::cli {

namespace {

constexpr FlagRow kCreateFlags[] = {
    {.name = "name", .kind = FlagKind::string, .target = FlagTarget::body, .key = "name",
     .usage = "Nome do canal", .required = true},
    {.name = "type", .kind = FlagKind::string, .target = FlagTarget::body, .key = "type",
     .usage = "Tipo do canal", .required = true},
};

constexpr LeafRow kCreate{
    .group = "create-channel",
    .name = "create",
    .recipe = Recipe::fieldFlags,
    .method = "POST",
    .path = "/v2/agent/{agentId}/create-channel",
    .args = agentIdArg,
    .shortText = "Cria um novo canal para o agente",
    .example = "  velmora-il-cli agent create-channel create 550e8400-e29b-41d4-a716-446655440000 --name example-resource",
    .flags = kCreateFlags,
};

constexpr const LeafRow* kLeaves[] = {&kCreate};

}  // namespace

constexpr GroupRow agentCreateChannelRow{
    .name = "create-channel", .shortText = "Create create channel for agent", .leaves = kLeaves};

std::unique_ptr<cmdline::Command> newAgentCreateChannelCmd(rootFlags& flags) {
  return newEndpointGroupCmd(packedRows<agentCreateChannelRow>, flags);
}

}  // namespace vl::cli
