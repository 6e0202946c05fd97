/*
 * Builds sync's event lines as compact JSON text by appending quoted names and values to one
 * growing string. The closing brace is added only by str(). The error and warning lines start from
 * the event name, then add the resource and an optional parent, then their details. For an API
 * error, the status, method, path and body come before the message, so "error" is always the last
 * member of an error line.
 */
#include "commands/sync/sync_event_json.h"

#include <fmt/format.h>

#include "client/client.h"
#include "json/json.h"

namespace vl::commands::sync {

// The buffer starts as "{" and "event" is written at once, so every line begins with its event
// name.
EventJSON::EventJSON(std::string_view event) : out_("{") { text("event", event); }

void EventJSON::key(std::string_view name) {
  // A size above 1 means a member already follows the brace. Because the constructor always writes
  // "event", every member added later gets a leading comma.
  if (out_.size() > 1) out_ += ',';
  out_ += json::quote(name);
  out_ += ':';
}

EventJSON& EventJSON::text(std::string_view name, std::string_view value) {
  key(name);
  out_ += json::quote(value);
  return *this;
}

EventJSON& EventJSON::textIfNotEmpty(std::string_view name, std::string_view value) {
  return value.empty() ? *this : text(name, value);
}

EventJSON& EventJSON::integer(std::string_view name, int64_t value) {
  key(name);
  out_ += std::to_string(value);
  return *this;
}

EventJSON& EventJSON::fixed1(std::string_view name, double value) {
  key(name);
  out_ += fmt::format("{:.1f}", value);
  return *this;
}

std::string syncErrorJSON(std::string_view resource, std::string_view parent, const Error& err) {
  EventJSON line("sync_error");
  line.text("resource", resource).textIfNotEmpty("parent", parent);
  if (const auto* api = err.as<client::APIError>()) {
    // A zero status is left out of error lines, unlike syncWarningJSON, which writes "status" even
    // when it is 0.
    if (api->StatusCode != 0) line.integer("status", api->StatusCode);
    line.textIfNotEmpty("method", api->Method).textIfNotEmpty("path", api->Path).textIfNotEmpty("body", api->Body);
  }
  return line.text("error", err.message()).str();
}

std::string syncWarningJSON(std::string_view resource, std::string_view parent, int status, std::string_view reason,
                            std::string_view message) {
  EventJSON line("sync_warning");
  line.text("resource", resource).textIfNotEmpty("parent", parent);
  return line.integer("status", status).text("reason", reason).text("message", message).str();
}

}  // namespace vl::commands::sync
