/*
 * Routes sync's reporting to one of two outputs. In human-friendly mode only English text goes to
 * the text stream; otherwise JSON event lines go to the optional lines stream, and report picks
 * one of a prepared pair by that mode. Both kinds of write take the same mutex and flush at once,
 * so lines from concurrent callers stay whole. The builders below assemble each event with
 * EventJSON from a shared start (event, resource, optional parent), then fixed members in a fixed
 * order.
 */
#include "commands/sync/sync_events.h"

#include <cmath>
#include <ostream>

#include <fmt/core.h>

#include "commands/sync/sync.h"
#include "commands/sync/sync_event_json.h"

namespace vl::commands::sync {

syncEvents::syncEvents(std::ostream* lines, std::ostream& text, bool humanFriendly)
    : lines_(lines), text_(text), humanFriendly_(humanFriendly) {}

// Nothing is written in human-friendly mode or when no line stream was given. The newline is
// appended before the lock is taken, so one write emits the whole line.
void syncEvents::line(std::string_view json) {
  if (humanFriendly_ || !lines_) return;
  std::string whole(json);
  whole += '\n';
  std::lock_guard<std::mutex> lock(mu_);
  lines_->write(whole.data(), static_cast<std::streamsize>(whole.size()));
  lines_->flush();
}

// Outside human-friendly mode this is silent, so callers can pass text without checking the mode.
void syncEvents::say(std::string_view text) {
  if (humanFriendly_) writeText(text);
}

void syncEvents::report(std::string_view json, std::string_view text) {
  if (humanFriendly_)
    say(text);
  else
    line(json);
}

// Warnings go to the text stream in both modes, through writeText and so under the same mutex. The
// writer captures `this`, so it must not outlive this syncEvents.
cliutil::WarningWriter syncEvents::warnings() {
  return cliutil::WarningWriter([this](std::string_view text) { writeText(text); });
}

void syncEvents::writeText(std::string_view text) {
  std::lock_guard<std::mutex> lock(mu_);
  text_.write(text.data(), static_cast<std::streamsize>(text.size()));
  text_.flush();
}

namespace {

// Shared start of every per-resource event. For example, ("sync_start", "users") closes as
// {"event":"sync_start","resource":"users"}, and a parent member is added only when one is given.
EventJSON resourceEvent(std::string_view event, std::string_view resource, std::string_view parent = "") {
  EventJSON e(event);
  e.text("resource", resource).textIfNotEmpty("parent", parent);
  return e;
}

}  // namespace

std::string syncStartJSON(std::string_view resource) { return resourceEvent("sync_start", resource).str(); }

std::string notIncrementalJSON(std::string_view resource) {
  return resourceEvent("sync_warning", resource)
      .text("reason", "resource_not_incremental")
      .text("message",
            "endpoint does not declare a temporal filter parameter; incremental sync has no effect for this resource")
      .str();
}

std::string dryRunJSON(std::string_view resource) { return resourceEvent("sync_dryrun", resource).str(); }

std::string nonJSONAnomalyJSON(std::string_view resource, std::string_view parent) {
  return resourceEvent("sync_anomaly", resource, parent).text("reason", "non_json_200_body").str();
}

std::string allItemsFailedJSON(std::string_view resource, std::string_view parent, int64_t consumed) {
  return resourceEvent("sync_anomaly", resource, parent)
      .integer("consumed", consumed)
      .integer("stored", 0)
      .text("reason", "all_items_failed_id_extraction")
      .str();
}

std::string primaryKeyUnresolvedJSON(std::string_view resource, std::string_view parent, int64_t consumed,
                                     int64_t stored, int64_t withoutID) {
  return resourceEvent("sync_anomaly", resource, parent)
      .integer("consumed", consumed)
      .integer("stored", stored)
      .integer("count", withoutID)
      .text("reason", "primary_key_unresolved")
      .str();
}

// rate_rps is skipped for a zero, negative, NaN or infinite rate, such as one computed over no
// elapsed time. A rate of 3.14159 is written as 3.1.
std::string progressJSON(std::string_view resource, int64_t fetched, double rate) {
  EventJSON e = resourceEvent("sync_progress", resource);
  e.integer("fetched", fetched);
  if (rate > 0 && std::isfinite(rate)) e.fixed1("rate_rps", rate);
  return e.str();
}

namespace {

// Warnings tied to a parent carry a machine-readable reason first, then the English message.
std::string parentWarningJSON(std::string_view resource, std::string_view parent, std::string_view reason,
                              std::string_view message) {
  return resourceEvent("sync_warning", resource, parent).text("reason", reason).text("message", message).str();
}

}  // namespace

// The message names only the resource; the parent, when non-empty, sits in its own member.
std::string stuckPaginationJSON(std::string_view resource, std::string_view parent) {
  return parentWarningJSON(
      resource, parent, "stuck_pagination",
      fmt::format(
          "API returned the same next cursor across two pages for resource {}; aborting to prevent budget waste.",
          resource));
}

std::string maxPagesCapJSON(std::string_view resource, std::string_view parent, int64_t limit) {
  return parentWarningJSON(resource, parent, "max_pages_cap_hit",
                           fmt::format("reached --max-pages cap of {}; data may be truncated. Re-run with --max-pages "
                                       "0 (unlimited) or higher to verify.",
                                       limit));
}

// Unlike the other anomalies, this one has no parent member. It reports extract_failures, whereas
// the text version below reports the count of extracted keys.
std::string storedZeroJSON(std::string_view resource, int64_t consumed, int64_t extractFailures) {
  return resourceEvent("sync_anomaly", resource)
      .integer("consumed", consumed)
      .integer("stored", 0)
      .integer("extract_failures", extractFailures)
      .text("reason", "stored_count_zero_after_extraction")
      .str();
}

std::string completeJSON(std::string_view resource, int64_t total, int64_t durationMs) {
  return resourceEvent("sync_complete", resource).integer("total", total).integer("duration_ms", durationMs).str();
}

// The summary covers the whole run, not a resource, so it starts from a bare EventJSON with no
// resource member.
std::string summaryJSON(int64_t totalRecords, int64_t resources, int64_t success, int64_t warned, int64_t errored,
                        int64_t durationMs) {
  return EventJSON("sync_summary")
      .integer("total_records", totalRecords)
      .integer("resources", resources)
      .integer("success", success)
      .integer("warned", warned)
      .integer("errored", errored)
      .integer("duration_ms", durationMs)
      .str();
}

// The errored count is written twice: as a member and inside the message text.
std::string exitPolicyJSON(int64_t errored) {
  return EventJSON("sync_warning")
      .text("reason", "exit_policy_default_changed")
      .integer("errored", errored)
      .text("message", fmt::format("{} resource(s) failed but exit code is 0 because the new default treats "
                                   "non-critical failures as warnings. Pass --strict to restore the old behavior, or "
                                   "annotate critical resources with x-critical: true. See CHANGELOG.",
                                   errored))
      .str();
}

// The texts end in a newline (storedZeroText also begins with one) because writeText writes them
// verbatim.
std::string notIncrementalText(std::string_view resource) {
  return fmt::format(
      "  {}: incremental sync ignored (endpoint declares no temporal filter; falling back to full pagination)\n",
      resource);
}

std::string storedZeroText(std::string_view resource, int64_t consumed, int64_t extracted) {
  return fmt::format(
      "\nwarning: {} consumed {} items, extracted {} primary keys, but stored 0 rows — extraction succeeded yet "
      "nothing landed. Investigate FTS triggers / transaction rollback / encoding.\n",
      resource, consumed, extracted);
}

}  // namespace vl::commands::sync
