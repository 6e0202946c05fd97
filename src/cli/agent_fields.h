// The fields of an agent's profile, which the service takes alike when an agent
// is updated and when one is created in a workspace: the agent and workspace
// families both send them, and neither may include the other.
#pragma once

#include "cli/endpoint_rows.h"

namespace vl::cli {

inline constexpr FlagRow kAgentProfileFlags[] = {
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "avatar", .usage = "URL de um avatar para o agente"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "behavior", .usage = "Comportamento do agente"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "communicationType", .usage = "Tipo de comunicação"},
    {.kind = FlagKind::string,
     .target = FlagTarget::body,
     .key = "jobDescription",
     .usage = "Descrição sobre a empresa"},
    {.kind = FlagKind::string,
     .target = FlagTarget::body,
     .key = "jobName",
     .usage = "Nome da empresa ou produto que o agente vai trabalhar"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "jobSite", .usage = "Site da empresa"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "name", .usage = "Nome do agente"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "type", .usage = "Objetivo do agente"},
};

}  // namespace vl::cli
