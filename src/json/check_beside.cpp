/*
 * Validates JSON text on a thread of its own when asked and when one can be started, else inline
 * during construction. The checking thread stores error_, sets failed_ and then done_ with release
 * order, and wakes waiters. passed() blocks on done_ without joining, and wait() joins and returns
 * the error. Given RunStarts, the check also records run starts and closes them when finished.
 */
#include "json/check_beside.h"

#include <system_error>

#include "json/json.h"
#include "json/runs_in_order.h"

namespace vl::json {

CheckBeside::CheckBeside(std::string_view raw, bool beside) { start(raw, beside); }

CheckBeside::CheckBeside(std::string_view raw, RunStarts& starts) : starts_(&starts) { start(raw, true); }

void CheckBeside::start(std::string_view raw, bool beside) {
  if (beside) {
    try {
      // The thread reads through the view and this object, so both the text and the object must
      // outlive the check; the destructor joins.
      thread_ = std::thread([this, raw] { check(raw); });
      return;
    } catch (const std::system_error&) {
      // checked here instead
    }
  }
  check(raw);
}

CheckBeside::~CheckBeside() {
  if (thread_.joinable()) thread_.join();
}

void CheckBeside::check(std::string_view raw) {
  if (starts_) {
    error_ = validateFindingRuns(raw, *starts_);
    starts_->close();
  } else {
    error_ = validate(raw);
  }
  if (error_) failed_.store(true, std::memory_order_relaxed);
  done_.store(true, std::memory_order_release);
  done_.notify_all();
}

bool CheckBeside::passed() const {
  done_.wait(false, std::memory_order_acquire);
  return !failed();
}

Error CheckBeside::wait() {
  if (thread_.joinable()) thread_.join();
  return error_;
}

}  // namespace vl::json
