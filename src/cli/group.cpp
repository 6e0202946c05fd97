/*
 * Supplies the run function a command group uses when called without a subcommand, and the
 * annotation that marks a command read-only.
 */
#include "cli/group.h"

#include <algorithm>
#include <ostream>

#include "cli/errors.h"
#include "cli/root.h"
#include "json/json.h"
#include "text/quote.h"

namespace vl::cli {

cmdline::RunFunc parentNoSubcommandRunE(const rootFlags* flags) {
  return [flags](cmdline::Command& group, const cmdline::Args&) -> Error {
    // Without flags or outside JSON mode the group prints its help, and that call's result is what
    // the run returns.
    if (!flags || !flags->asJSON) return group.printHelp();
    std::vector<std::string> names = group.availableChildNames();
    // "help" is dropped and the rest sorted, so the list reads the same on every run.
    std::erase(names, "help");
    std::sort(names.begin(), names.end());
    json::Value valid = json::Value::array();
    for (std::string& name : names) valid.push(json::Value::string(std::move(name)));
    json::Value answer = json::Value::object();
    answer.set("error", json::Value::string("subcommand required"));
    answer.set("valid_subcommands", std::move(valid));
    group.out() << json::write(answer) << '\n';
    // The JSON answer goes to stdout before the usage error, which ends the run with exit code 2.
    return usageErr(Error::make(fmt::format("subcommand required for {}", text::quote(group.commandPath()))));
  };
}

void markReadOnly(cmdline::Command& cmd) { cmd.annotations["mcp:read-only"] = "true"; }

}  // namespace vl::cli
