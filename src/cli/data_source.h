// Where a read's answer comes from: the service, or the local mirror when the
// user asks for it or the service cannot be reached. Live answers obtained under
// the default strategy, and the entities returned by creates and updates, are
// written through to the mirror so that later offline reads find them.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "cli/mirror_read.h"
#include "cli/output.h"
#include "cli/pagination.h"
#include "cli/streams.h"
#include "client/client.h"
#include "cliutil/env.h"
#include "store/store.h"

namespace vl::cli {

struct rootFlags;

inline constexpr std::string_view kProgramName = "velmora-il-cli";

// A read's body and where it came from.
struct strategyRead {
  std::string body;
  DataProvenance provenance;
};

// Whether --data-source suits a command whose strategy is `strategy` ("auto",
// "live" or "local").
Error validateDataSourceStrategy(const rootFlags& flags, std::string_view strategy);

// One GET under the strategy and --data-source. Hints of a local answer go to
// `hints`; the "unfiltered" warning to `processErr` (the process's standard error).
// Under --dry-run nothing is written through.
Result<strategyRead> resolveReadWithStrategy(const vl::Context& ctx, client::Client& c, const rootFlags& flags,
                                             std::string_view strategy, const mirrorRead& mirror, bool listMode,
                                             std::string_view path, const client::Params& params,
                                             const client::Headers& headers, std::ostream* hints,
                                             std::ostream& processErr = processStderr());

// The same for a list endpoint: the live side is paginatedGet with spec's settings
// (its paging lines on `processErr`), a local answer is always a list.
Result<strategyRead> resolvePaginatedReadWithStrategy(const vl::Context& ctx, client::Client& c, const rootFlags& flags,
                                                      std::string_view strategy, const mirrorRead& mirror,
                                                      const client::Params& params, const paginationSpec& spec,
                                                      std::ostream& processErr = processStderr());

// A request that failed in the transport: refused, unresolved, unreachable, timed out.
bool isNetworkError(const Error& err);

DataProvenance localProvenance(store::Store& s, std::string_view resourceType, std::string_view reason);

// The mirror at defaultDBPath opened read-only; no store (and nothing created) when
// the file does not exist.
Result<std::unique_ptr<store::Store>> openStoreForRead(const vl::Context& ctx, const cliutil::Env& env,
                                                       std::string_view programName);

// A read answered by the mirror: the command's own type first, then the one sync
// keeps the same objects under; a single read finds its object under any parent.
Result<strategyRead> resolveLocal(const vl::Context& ctx, const rootFlags& flags, std::ostream* hints,
                                  const mirrorRead& mirror, bool listMode, const client::Params& params,
                                  std::string_view path, std::string_view reason,
                                  std::ostream& processErr = processStderr());

// Stores the objects of a live answer under the command's type, each given the
// parent the path names where it lacks it; never fails the command.
void writeThroughCache(const vl::Context& ctx, const cliutil::Env& env, const mirrorRead& mirror,
                       std::string_view body);

// Stores the identifiable entities of a create or update answer, found at
// `responsePath` ("$." optional) when given, under the command's type and given the
// parent the path names as a live read gives it; never fails the command.
void writeMutationResponseToStore(const vl::Context& ctx, const cliutil::Env& env, const mirrorRead& mirror,
                                  std::string_view body, std::string_view responsePath);

// data.db in the data directory; else under ~/.local/share/<program>; else "data.db".
std::string defaultDBPath(const cliutil::Env& env, std::string_view programName);

}  // namespace vl::cli
