#include "commands/agent/agent_rows.h"

namespace vl::cli {

namespace {

constexpr LeafRow kCreate{
    .name = "create",
    .recipe = Recipe::bodyJSON,
    .path = "/v2/agent/{agentId}/add-message",
    .shortText = "Permite adicionar uma mensagem ao contexto da conversa",
};

constexpr const LeafRow* kLeaves[] = {&kCreate};

}  // namespace

constexpr GroupRow agentAddMessageRow{.name = "add-message", .leaves = kLeaves};

}  // namespace vl::cli
