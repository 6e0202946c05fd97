#include "commands/agent/agent.h"

namespace vl::cli {

namespace {

constexpr LeafRow kCreate{
    .group = "conversation",
    .name = "create",
    .recipe = Recipe::bodyJSON,
    .method = "POST",
    .path = "/v2/agent/{agentId}/conversation",
    .args = agentIdArg,
    .shortText = "Permite conversar com o agente via API enviando texto, imagem ou áudio",
    .example = "  velmora-il-cli agent conversation create 550e8400-e29b-41d4-a716-446655440000",
};

constexpr const LeafRow* kLeaves[] = {&kCreate};

}  // namespace

constexpr GroupRow agentConversationRow{
    .name = "conversation", .shortText = "Create conversation for agent", .leaves = kLeaves};

std::unique_ptr<cmdline::Command> newAgentConversationCmd(rootFlags& flags) {
  return newEndpointGroupCmd(packedRows<agentConversationRow>, flags);
}

}  // namespace vl::cli
