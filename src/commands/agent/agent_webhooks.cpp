/*
 * Declares the webhooks sub-group of the agent rows. The get leaf reads an agent's webhook
 * configuration from the agent-scoped webhooks path. The update leaf writes one string body value
 * per event to that same path.
 */
#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

// Eight string rows, one per event, none required. The key onLackKnowLedge has the same spelling
// as the settings update row of that name, so both must be changed together if the service renames
// it.
constexpr cli::FlagRow kWebhooksUpdateFlags[] = {
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "onCancelEvent",
     .usage = "Webhook disparado automaticamente sempre que um agendamento é cancelado."},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "onCreateEvent",
     .usage = "Webhook disparado automaticamente sempre que um agendamento é realizado."},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "onFinishInteraction",
     .usage = "Webhook disparado automaticamente sempre que um atendimento é finalizado."},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "onFirstInteraction",
     .usage = "Webhook disparado automaticamente assim que o primeiro atendimento com o cliente é iniciado."},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "onLackKnowLedge",
     .usage = "Webhook disparado quando o agente não sabe responder a uma pergunta."},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "onNewMessage",
     .usage = "Webhook disparado automaticamente sempre que uma nova mensagem chega em um chat."},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "onStartInteraction",
     .usage = "Webhook disparado automaticamente sempre que um atendimento com o cliente é iniciado."},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "onTransfer",
     .usage = "Webhook disparado quando o agente transfere o atendimento para um humano."},
};

// agent audit reads this same webhooks path and counts every event that has a non-empty value
// other than false.
constexpr cli::LeafRow kWebhooksGet{
    .name = "get",
    .recipe = cli::Recipe::singleGet,
    .path = "/v2/agent/{agentId}/webhooks",
    .shortText = "Obtém os webhooks configurados em um agente",
};

// A fieldFlags leaf, so each event is its own flag rather than part of a single JSON body.
constexpr cli::LeafRow kWebhooksUpdate{
    .name = "update",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/webhooks",
    .shortText = "Atualiza os webhooks de um agente",
    .flags = kWebhooksUpdateFlags,
};

// Lists get before update.
constexpr const cli::LeafRow* kWebhooksLeaves[] = {&kWebhooksGet, &kWebhooksUpdate};

}  // namespace

// Linked to the extern declaration in agent_rows.h.
constexpr cli::GroupRow agentWebhooksRow{.name = "webhooks", .leaves = kWebhooksLeaves};

}  // namespace vl::commands::agent
