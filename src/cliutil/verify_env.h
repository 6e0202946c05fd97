// The environment switches of automated checks.
#pragma once

namespace vl::cliutil {

// IRONLEAF_VERIFY is exactly "1": mutating requests get a synthetic answer.
bool IsVerifyEnv();

// IRONLEAF_VERIFY_LIVE_HTTP is exactly "1": verify mode still sends them.
bool IsVerifyLiveHTTPEnv();

}  // namespace vl::cliutil
