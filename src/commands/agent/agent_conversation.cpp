#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

constexpr cli::LeafRow kCreate{
    .name = "create",
    .recipe = cli::Recipe::bodyJSON,
    .path = "/v2/agent/{agentId}/conversation",
    .shortText = "Permite conversar com o agente via API enviando texto, imagem ou áudio",
};

constexpr const cli::LeafRow* kLeaves[] = {&kCreate};

}  // namespace

constexpr cli::GroupRow agentConversationRow{.name = "conversation", .leaves = kLeaves};

}  // namespace vl::commands::agent
