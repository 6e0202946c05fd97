/*
 * Defines the `add-message` sub-group: a single `create` leaf using the bodyJSON recipe on
 * /v2/agent/{agentId}/add-message. It declares no per-field flags.
 */
#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

constexpr cli::LeafRow kAddMessageCreate{
    .name = "create",
    .recipe = cli::Recipe::bodyJSON,
    .path = "/v2/agent/{agentId}/add-message",
    .shortText = "Permite adicionar uma mensagem ao contexto da conversa",
};

constexpr const cli::LeafRow* kAddMessageLeaves[] = {&kAddMessageCreate};

}  // namespace

constexpr cli::GroupRow agentAddMessageRow{.name = "add-message", .leaves = kAddMessageLeaves};

}  // namespace vl::commands::agent
