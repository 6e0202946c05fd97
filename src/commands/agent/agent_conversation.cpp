#include "commands/agent/agent_rows.h"

namespace vl::cli {

namespace {

constexpr LeafRow kCreate{
    .name = "create",
    .recipe = Recipe::bodyJSON,
    .path = "/v2/agent/{agentId}/conversation",
    .shortText = "Permite conversar com o agente via API enviando texto, imagem ou áudio",
};

constexpr const LeafRow* kLeaves[] = {&kCreate};

}  // namespace

constexpr GroupRow agentConversationRow{.name = "conversation", .leaves = kLeaves};

}  // namespace vl::cli
