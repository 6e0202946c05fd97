/*
 * Declares the transfer-rules sub-group of the agent rows with create, delete, get and update
 * leaves. Create posts body flags to the collection path. Delete and update address one rule
 * through the extra {transfer-rule-id} placeholder. Get uses an {id} path together with an agentId
 * query argument.
 */
#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

// No row is required. According to the help texts, agentId goes with type AGENT and userId goes
// with type HUMAN, but the row data does not enforce that pairing.
constexpr cli::FlagRow kTransferRulesCreateFlags[] = {
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "agentId",
     .usage = "Id do agente de destino (caso o tipo seja AGENT)"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "instructions",
     .usage = "Instruções visíveis na transferência"},
    {.kind = cli::FlagKind::boolean,
     .target = cli::FlagTarget::body,
     .key = "returnOnFinish",
     .usage = "Define se deve retornar ao assistente após o atendimento"},
    {.kind = cli::FlagKind::string, .target = cli::FlagTarget::body, .key = "type", .usage = "Type"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "userId",
     .usage = "Id do usuário de destino (caso o tipo seja HUMAN)"},
};

// The only transfer-rules leaf with a flag table.
constexpr cli::LeafRow kTransferRulesCreate{
    .name = "create",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/transfer-rules",
    .shortText = "Cria uma nova regra de transferência para o agente especificado",
    .flags = kTransferRulesCreateFlags,
};

// Has no flags; both the agent and the rule ID come from the path placeholders.
constexpr cli::LeafRow kTransferRulesDelete{
    .name = "delete",
    .recipe = cli::Recipe::remove,
    .path = "/v2/agent/{agentId}/transfer-rules/{transfer-rule-id}",
    .shortText = "Deleta uma regra de transferência existente",
};

// The first argument is the query key agentId, the second fills {id}.
constexpr cli::LeafRow kTransferRulesGet{
    .name = "get",
    .recipe = cli::Recipe::singleGet,
    .path = "/v2/agent/{id}/transfer-rules",
    .queryArg = "agentId",
    .shortText = "Lista as regras de transferência",
};

// Uses the same path as delete, but with the bodyJSON recipe, so it carries no flag table.
constexpr cli::LeafRow kTransferRulesUpdate{
    .name = "update",
    .recipe = cli::Recipe::bodyJSON,
    .path = "/v2/agent/{agentId}/transfer-rules/{transfer-rule-id}",
    .shortText = "Atualiza uma regra de transferência existente",
};

// Four leaves: create, delete, get, update.
constexpr const cli::LeafRow* kTransferRulesLeaves[] = {&kTransferRulesCreate, &kTransferRulesDelete,
                                                        &kTransferRulesGet, &kTransferRulesUpdate};

}  // namespace

// Defined for the extern declaration in agent_rows.h.
constexpr cli::GroupRow agentTransferRulesRow{.name = "transfer-rules", .leaves = kTransferRulesLeaves};

}  // namespace vl::commands::agent
