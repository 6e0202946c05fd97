// One POST outside the service's request pipeline (no credentials, cache or
// retries), for sending a copy of the output to a URL the user named.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"
#include "client/transport.h"

namespace vl::client {

struct PlainPostReply {
  long status = 0;
  std::string reason;  // the final status line's reason phrase; may be empty
};

// Posts `body` with `headers`; the answer's body is never read. A redirect that
// keeps method and body (307, 308) is followed, up to 10; any other redirect is
// the reply. `timeout` bounds the whole exchange. Errors are the transport's.
Result<PlainPostReply> plainPost(const cliutil::Env& env, const std::string& url, std::string_view body,
                                 HeaderList headers, std::chrono::milliseconds timeout);

}  // namespace vl::client
