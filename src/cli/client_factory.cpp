/*
 * Builds a command's API client from the loaded configuration and the global flags, and derives a
 * context bounded by --timeout.
 */
#include "cli/client_factory.h"

#include "cli/errors.h"
#include "config/config.h"

namespace vl::cli {

Result<std::unique_ptr<client::Client>> newClient(const rootFlags& flags) {
  auto cfg = config::Load(flags.env, flags.configPath);
  if (!cfg) return configErr(cfg.error());
  auto c = client::New(std::make_shared<config::Config>(std::move(*cfg)), flags.timeout, flags.rateLimit);
  c->DryRun = flags.dryRun;
  c->NoCache = flags.noCache;
  return c;
}

std::pair<vl::Context, std::function<void()>> boundCtx(const vl::Context& ctx, const rootFlags* flags) {
  // A null flags pointer, or a timeout of zero or less, leaves ctx as it is, with a cancel that
  // does nothing.
  if (!flags || flags->timeout <= text::Duration::zero()) return {ctx, [] {}};
  vl::Context bounded = ctx.withTimeout(flags->timeout);
  // Every copy of a context shares its state, so cancelling the captured copy ends the context
  // that is returned.
  return {bounded, [bounded] { bounded.cancel(); }};
}

}  // namespace vl::cli
