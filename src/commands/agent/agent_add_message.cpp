#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

constexpr cli::LeafRow kCreate{
    .name = "create",
    .recipe = cli::Recipe::bodyJSON,
    .path = "/v2/agent/{agentId}/add-message",
    .shortText = "Permite adicionar uma mensagem ao contexto da conversa",
};

constexpr const cli::LeafRow* kLeaves[] = {&kCreate};

}  // namespace

constexpr cli::GroupRow agentAddMessageRow{.name = "add-message", .leaves = kLeaves};

}  // namespace vl::commands::agent
