// `feedback`: a short note about what surprised or hindered the user, appended to a
// local log first and posted to a feedback endpoint when one is configured and
// sending is asked for; `feedback list` reads the latest notes back.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cliutil/env.h"
#include "cmdline/command.h"
#include "json/json.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::account {

inline constexpr std::size_t kFeedbackMaxBytes = 4096;
inline constexpr std::chrono::seconds kFeedbackPostTimeout{15};

struct FeedbackEntry {
  std::string Text;
  std::string CLI;
  std::string Version;
  std::string AgentID;    // left out of the JSON when empty
  std::string Timestamp;  // RFC 3339 in UTC, with the fraction of a second

  // The members text, cli, version, agent_id and timestamp, in that order.
  json::Value toJSON() const;
};

std::unique_ptr<cmdline::Command> newFeedbackCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newFeedbackListCmd(cli::rootFlags& flags);

// feedback.jsonl in the data directory, which is created (0700) on the way.
Result<std::string> feedbackFilePath(const cliutil::Env& env);
// VELMORA_FEEDBACK_AUTO_SEND, trimmed and lower-cased, is "1", "true" or "yes".
bool feedbackAutoSend(const cliutil::Env& env);
std::string feedbackEndpoint(const cliutil::Env& env);
bool FeedbackEndpointConfigured(const cliutil::Env& env);

// One compact JSON line at the end of the log (created with mode 0600).
Error appendFeedback(const cliutil::Env& env, const FeedbackEntry& entry);
Error postFeedback(const cliutil::Env& env, const FeedbackEntry& entry, std::string_view endpoint);

// An entry of the log, or nothing for a line that is not one.
std::optional<FeedbackEntry> decodeFeedbackLine(std::string_view line);

}  // namespace vl::commands::account
