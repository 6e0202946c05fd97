// --deliver: a copy of what a command wrote through its output writer, sent after
// the command succeeded to a file or to a webhook (one POST). A regular file is
// replaced atomically (through a symbolic link, the file it points to); a device
// or a FIFO is written in place.
#pragma once

#include <chrono>
#include <iosfwd>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cliutil/env.h"
#include "cmdline/command.h"

namespace vl::cli {

struct rootFlags;

struct DeliverSink {
  std::string Scheme;  // "stdout", "file" or "webhook"
  std::string Target;  // empty, a file path or a URL
};

Result<DeliverSink> ParseDeliverSink(std::string_view spec);

inline constexpr std::chrono::seconds kWebhookTimeout{30};

// "file" and "webhook" deliver; "stdout" and "" do nothing. A webhook is posted
// to with the proxy settings of `env`.
Error Deliver(const cliutil::Env& env, std::string_view scheme, std::string_view target, std::string_view data,
              bool newlineDelimited);
Error deliverFile(const std::string& path, std::string_view data);
Error deliverWebhook(const cliutil::Env& env, const std::string& url, std::string_view data, bool newlineDelimited,
                     std::chrono::milliseconds timeout = kWebhookTimeout);

// An output writer that shows everything on `shown` and keeps a copy, in order.
class deliverTee {
 public:
  explicit deliverTee(std::ostream& shown);
  deliverTee(const deliverTee&) = delete;
  deliverTee& operator=(const deliverTee&) = delete;

  std::ostream& stream() { return stream_; }
  const std::string& captured() const { return buf_.captured; }

 private:
  struct teeBuf : std::streambuf {
    std::ostream* shown = nullptr;
    std::string captured;
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
  };
  teeBuf buf_;
  std::ostream stream_;
};

// The pre-run's step: parses --deliver and, for a real sink, puts the tee in front
// of the command's output writer.
Error setUpDelivery(cmdline::Command& cmd, rootFlags& flags);

// Execute's last step after a successful command: delivers the copy; a failure is
// reported on `warnings` and returned (exit code 1).
Error deliverCapturedOutput(const rootFlags& flags, std::ostream& warnings);

// Runs the command line and, when the command succeeded, delivers its output.
Error executeAndDeliver(cmdline::Command& root, rootFlags& flags, const cmdline::Args& args, std::ostream& warnings);

}  // namespace vl::cli
