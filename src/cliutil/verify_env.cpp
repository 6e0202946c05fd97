/*
 * Reports whether each of two verification variables is set to exactly "1"; unset or any other
 * value counts as off.
 */
#include "cliutil/verify_env.h"

namespace vl::cliutil {

bool IsVerifyEnv(const Env& env) { return env.get("IRONLEAF_VERIFY") == "1"; }

bool IsVerifyLiveHTTPEnv(const Env& env) { return env.get("IRONLEAF_VERIFY_LIVE_HTTP") == "1"; }

}  // namespace vl::cliutil
