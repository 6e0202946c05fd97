/*
 * Defines the `conversation` sub-group: one `create` leaf on /v2/agent/{agentId}/conversation that
 * uses the bodyJSON recipe. Like add-message, it declares no field flags.
 */
#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

constexpr cli::LeafRow kConversationCreate{
    .name = "create",
    .recipe = cli::Recipe::bodyJSON,
    .path = "/v2/agent/{agentId}/conversation",
    .shortText = "Permite conversar com o agente via API enviando texto, imagem ou áudio",
};

constexpr const cli::LeafRow* kConversationLeaves[] = {&kConversationCreate};

}  // namespace

constexpr cli::GroupRow agentConversationRow{.name = "conversation", .leaves = kConversationLeaves};

}  // namespace vl::commands::agent
