// The API client of a command, built from the global flags.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "base/context.h"
#include "base/error.h"
#include "cli/root.h"
#include "client/client.h"

namespace vl::cli {

// Loads the configuration (a failure is exit code 10, with the load error's
// message) and makes the client with --timeout and --rate-limit, --dry-run and
// --no-cache copied in.
Result<std::unique_ptr<client::Client>> newClient(const rootFlags& flags);

// `ctx` bounded by --timeout when it is positive, for a run whose requests share
// one deadline; the caller runs the cancel function on every way out.
std::pair<vl::Context, std::function<void()>> boundCtx(const vl::Context& ctx, const rootFlags* flags);

}  // namespace vl::cli
