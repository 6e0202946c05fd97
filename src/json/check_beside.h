// The check of a document on a thread of its own, for work that reads the same
// text meanwhile and keeps what it makes until the check has passed: a large
// answer is then read twice at once instead of one pass after the other.
#pragma once

#include <atomic>
#include <string_view>
#include <thread>

#include "base/error.h"

namespace vl::json {

class RunStarts;

class CheckBeside {
 public:
  // Starts checking `raw`, which must outlive the check: on a thread of its own
  // when `beside` and a thread can be had, else here, before the work (a small
  // document is checked sooner than a thread starts).
  CheckBeside(std::string_view raw, bool beside);
  // Checks the list `raw` on a thread of its own (or here), telling `starts`
  // where the runs of its entries start, and closes it when done.
  CheckBeside(std::string_view raw, RunStarts& starts);
  CheckBeside(const CheckBeside&) = delete;
  CheckBeside& operator=(const CheckBeside&) = delete;
  ~CheckBeside();

  // True once the check has found the text invalid: the work beside it may stop,
  // its result is not wanted.
  bool failed() const noexcept { return failed_.load(std::memory_order_relaxed); }
  // Waits for the check, on any thread: whether the text is valid.
  bool passed() const;
  // Waits for the check, on the thread that started it: the parser's error, or none.
  Error wait();

 private:
  void start(std::string_view raw, bool beside);
  void check(std::string_view raw);

  RunStarts* starts_ = nullptr;
  std::atomic<bool> failed_{false};
  std::atomic<bool> done_{false};
  Error error_;
  std::thread thread_;
};

}  // namespace vl::json
