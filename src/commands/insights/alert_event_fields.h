// The webhook events that `agent set-alerts` knows, each with the member of an
// agent's webhook configuration that holds its URL.
#pragma once

#include <array>

#include "cli/name_tables.h"

namespace vl::commands::insights {

// Webhook event name -> member of an agent's webhooks object.
inline constexpr std::array<cli::NamePair, 8> alertEventFields = {{
    {"new_message", "onNewMessage"},
    {"lack_knowledge", "onLackKnowLedge"},
    {"first_interaction", "onFirstInteraction"},
    {"start_interaction", "onStartInteraction"},
    {"transfer", "onTransfer"},
    {"finish_interaction", "onFinishInteraction"},
    {"create_event", "onCreateEvent"},
    {"cancel_event", "onCancelEvent"},
}};

}  // namespace vl::commands::insights
