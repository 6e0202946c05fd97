#include "commands/agent/agent.h"

namespace vl::cli {

namespace {

constexpr LeafRow kCreate{
    .group = "add-message",
    .name = "create",
    .recipe = Recipe::bodyJSON,
    .method = "POST",
    .path = "/v2/agent/{agentId}/add-message",
    .args = agentIdArg,
    .shortText = "Permite adicionar uma mensagem ao contexto da conversa",
    .example = "  velmora-il-cli agent add-message create 550e8400-e29b-41d4-a716-446655440000",
};

constexpr const LeafRow* kLeaves[] = {&kCreate};

}  // namespace

constexpr GroupRow agentAddMessageRow{
    .name = "add-message", .shortText = "Create add message for agent", .leaves = kLeaves};

std::unique_ptr<cmdline::Command> newAgentAddMessageCmd(rootFlags& flags) {
  return newEndpointGroupCmd(packedRows<agentAddMessageRow>, flags);
}

}  // namespace vl::cli
