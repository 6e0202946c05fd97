// One POST of a body to a URL the user configured (a --deliver webhook, the feedback
// endpoint), outside the service's request pipeline: no credentials, cache or
// retries, and the answer's body never read. Redirects that keep the body (307,
// 308) are followed; one that would drop it (301, 302, 303) is a failure.
#pragma once

#include <chrono>
#include <string_view>

#include "base/error.h"
#include "cliutil/env.h"

namespace vl::cli {

struct userPost {
  std::string_view url;
  std::string_view body;
  std::string_view contentType;
  std::string_view userAgent;
  std::chrono::milliseconds timeout;
  // How failures read: "<buildContext>: parse \"<url>\": ..." for a URL that cannot be
  // used, "<sendContext>: Post \"<url>\": ..." when no answer came, and `returned`
  // with the status ("500 Internal Server Error") in place of its {} for an error status.
  std::string_view buildContext;
  std::string_view sendContext;
  std::string_view returned;
};

// Posted with the proxy settings of `env`.
Error postToUserURL(const cliutil::Env& env, const userPost& post);

}  // namespace vl::cli
