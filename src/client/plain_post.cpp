/*
 * Sends one POST through a fresh transport and follows redirects that keep method and body, then
 * returns the final status and reason. The deadline is taken once, so every hop shares the one
 * timeout.
 */
#include "client/plain_post.h"

namespace vl::client {

Result<PlainPostReply> plainPost(const cliutil::Env& env, const std::string& url, std::string_view body,
                                 HeaderList headers, std::chrono::milliseconds timeout) {
  auto transport = Transport::create(env);
  if (!transport) return transport.error();
  const SteadyClock::time_point deadline = SteadyClock::now() + timeout;
  TransportRequest request{"POST", url, std::move(headers), body, true};
  // The count includes the first request, so eleven requests allow ten redirects.
  constexpr int kMaxRequests = 11;
  for (int requests = 1;; ++requests) {
    auto resp = (*transport)->perform(request, Context(), deadline);
    if (!resp) return resp.error();
    const bool keepsBody = resp->status == 307 || resp->status == 308;
    // Any other status, or a 307/308 with no target, is itself the reply.
    if (!keepsBody || resp->redirectURL.empty()) return PlainPostReply{resp->status, std::move(resp->reason)};
    if (requests >= kMaxRequests) {
      auto detail = std::make_shared<TransportError>();
      detail->requestSent = true;
      return Error::withDetail("stopped after 10 redirects", detail);
    }
    request.url = resp->redirectURL;
  }
}

}  // namespace vl::client
