// The environment switches of automated checks.
#pragma once

#include "cliutil/env.h"

namespace vl::cliutil {

// IRONLEAF_VERIFY is exactly "1": mutating requests get a synthetic answer.
bool IsVerifyEnv(const Env& env);

// IRONLEAF_VERIFY_LIVE_HTTP is exactly "1": verify mode still sends them.
bool IsVerifyLiveHTTPEnv(const Env& env);

}  // namespace vl::cliutil
