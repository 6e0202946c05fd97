// A process that loads the configuration, sends one GET through the client and
// prints the body: the cost of a one-request command without the command tree.
// Run by client_oneshot.sh next to `curl -s` on the same URL.
#include <cstdio>
#include <memory>

#include "client/client.h"
#include "config/config.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH  (VELMORA_BASE_URL names the server)\n", argv[0]);
    return 2;
  }
  auto cfg = vl::config::Load(vl::cliutil::Env::process(), "");
  if (!cfg.ok()) {
    std::fprintf(stderr, "%s\n", cfg.error().message().c_str());
    return 10;
  }
  auto c = vl::client::New(std::make_shared<vl::config::Config>(std::move(*cfg)), std::chrono::seconds(60), 0);
  c->NoCache = true;
  auto body = c->Get(vl::Context(), argv[1]);
  if (!body.ok()) {
    std::fprintf(stderr, "Error: %s\n", body.error().message().c_str());
    return 1;
  }
  std::fwrite(body->data(), 1, body->size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
