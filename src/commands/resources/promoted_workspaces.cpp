// `workspaces`: the account's workspaces, read through the data-source strategy.
#include "cli/api_errors.h"
#include "cli/client_factory.h"
#include "cli/data_source.h"
#include "cli/endpoint.h"
#include "cli/group.h"
#include "cli/root.h"
#include "commands/resources/resources.h"

namespace vl::commands::resources {

// The read goes through resolveReadWithStrategy with the mirror entry for "workspaces", so its
// answer may come from the local mirror or the service. printReadAnswer gets whatever provenance
// the read reports.
std::unique_ptr<cmdline::Command> newWorkspacesPromotedCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<cmdline::Command>("workspaces", "Lista os workspaces da conta");
  cmd->longText = cmd->shortText;
  cmd->example = "  velmora-il-cli workspaces";
  cmd->annotations["il:endpoint"] = "workspaces.list";
  cmd->annotations["il:method"] = "GET";
  cmd->annotations["il:path"] = "/v2/workspaces";
  cli::markReadOnly(*cmd);
  cmd->run = [&flags](cmdline::Command& self, const cmdline::Args&) -> Error {
    // The client is built before any read. A client error ends the command before the mirror is
    // consulted.
    Result<std::unique_ptr<client::Client>> c = newClient(flags);
    if (!c) return c.error();
    const cli::mirrorRead mirror = cli::mirrorReadOf("workspaces", "/v2/workspaces", {});
    Result<cli::strategyRead> read =
        resolveReadWithStrategy(vl::Context(), **c, flags, "auto", mirror, true, "/v2/workspaces", {}, {}, &self.err());
    // Read failures are classified as API errors, with the same flags, whichever source was tried.
    if (!read) return classifyAPIError(read.error(), &flags);
    return printReadAnswer(self, flags, read->body, read->provenance, 1);
  };
  return cmd;
}

}  // namespace vl::commands::resources
