#include "cliutil/verify_env.h"

#include "cliutil/env.h"

namespace vl::cliutil {

bool IsVerifyEnv() { return getEnv("IRONLEAF_VERIFY") == "1"; }

bool IsVerifyLiveHTTPEnv() { return getEnv("IRONLEAF_VERIFY_LIVE_HTTP") == "1"; }

}  // namespace vl::cliutil
