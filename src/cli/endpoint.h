// Generated endpoint commands: the builder that turns the rows of
// cli/endpoint_rows.h into commands. It holds only what every such command shares.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/endpoint_rows.h"
#include "cli/output.h"
#include "cmdline/command.h"

namespace vl::cli {

struct rootFlags;

// The two points on which the resource tree's recipe reads differently from the
// agent tree's; the same for every command of a tree.
struct TreeRules {
  bool stdinNullIsBody = true;          // standard input "null" is sent as the body null
  bool tableDataAnyLetterCase = false;  // a mutation's table rows may sit under "Data", "DATA"...
  // --dry-run and --stdin excuse the required flags when in effect, a saved
  // profile's value included, not only when given on the command line.
  bool switchesInEffectExcuseRequired = false;
};
inline constexpr TreeRules kAgentTreeRules{};
inline constexpr TreeRules kResourceTreeRules{
    .stdinNullIsBody = false, .tableDataAnyLetterCase = true, .switchesInEffectExcuseRequired = true};

// The usage text of a flag as help shows it: the row's text, then its enumeration
// when it has one.
std::string flagUsage(const FlagRow& flag);

// A group with the group handler, its leaves and then its sub-groups; `parentWords`
// name the command it hangs on in its text, and without them it is a top-level
// group. Its leaves' run functions keep a pointer to `flags`.
std::unique_ptr<cmdline::Command> newEndpointGroupCmd(const GroupRow& group, rootFlags& flags,
                                                      const TreeRules& rules = kAgentTreeRules,
                                                      std::string_view parentWords = {});

// What a read prints: the read envelope in JSON mode, a table of a list of objects
// at a terminal, the body otherwise. The provenance line at a terminal counts the
// elements of an array answer, and any other answer as `otherCount`.
Error printReadAnswer(cmdline::Command& cmd, const rootFlags& flags, const std::string& body,
                      const DataProvenance& provenance, int otherCount);

}  // namespace vl::cli
