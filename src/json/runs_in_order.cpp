#include "json/runs_in_order.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace vl::json {
namespace {

// The makers' threads and the texts they hand over: each maker makes a run into
// one of its two texts while the caller hands on the other.
class RunsInOrder {
 public:
  explicit RunsInOrder(const RunMaker& make) : make_(make) {
    for (size_t maker = 0; maker < kRunMakers; ++maker) {
      try {
        threads_[maker] = std::thread([this, maker] { makeRuns(maker); });
      } catch (const std::system_error&) {
        // this maker's runs are made by the caller
      }
    }
  }
  RunsInOrder(const RunsInOrder&) = delete;
  RunsInOrder& operator=(const RunsInOrder&) = delete;

  ~RunsInOrder() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  void handOn(const TextSink& sink) {
    std::string here;  // the runs of a maker without a thread
    for (size_t run = 0;; ++run) {
      const size_t maker = run % kRunMakers;
      if (!threads_[maker].joinable()) {
        here.clear();
        if (!make_(maker, run, here)) return;
        sink(here);
        continue;
      }
      Slot& slot = slotOf(run);
      {
        std::unique_lock<std::mutex> lock(mu_);
        changed_.wait(lock, [&] { return slot.ready || ended_[maker]; });
        // A run made before its maker ended is handed on all the same.
        if (!slot.ready) {
          if (failures_[maker]) std::rethrow_exception(failures_[maker]);
          return;  // the runs have ended
        }
      }
      sink(slot.text);
      {
        std::lock_guard<std::mutex> lock(mu_);
        slot.ready = false;
      }
      changed_.notify_all();
    }
  }

 private:
  struct Slot {
    std::string text;
    bool ready = false;  // made, not yet handed on
  };

  Slot& slotOf(size_t run) { return slots_[run % kRunMakers][run / kRunMakers % 2]; }

  void makeRuns(size_t maker) {
    for (size_t run = maker;; run += kRunMakers) {
      Slot& slot = slotOf(run);
      {
        std::unique_lock<std::mutex> lock(mu_);
        changed_.wait(lock, [&] { return !slot.ready || stopping_; });
        if (stopping_) return;
      }
      slot.text.clear();
      bool made = false;
      try {
        made = make_(maker, run, slot.text);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mu_);
        failures_[maker] = std::current_exception();
      }
      if (!made) {
        {
          std::lock_guard<std::mutex> lock(mu_);
          ended_[maker] = true;
        }
        changed_.notify_all();
        return;
      }
      {
        std::lock_guard<std::mutex> lock(mu_);
        slot.ready = true;
      }
      changed_.notify_all();
    }
  }

  const RunMaker& make_;
  std::mutex mu_;
  std::condition_variable changed_;
  Slot slots_[kRunMakers][2];
  bool stopping_ = false;
  bool ended_[kRunMakers] = {};               // a maker has made its last run
  std::exception_ptr failures_[kRunMakers];  // what ended a maker early
  std::thread threads_[kRunMakers];
};

}  // namespace

void writeRunsInOrder(const RunMaker& make, const TextSink& sink) { RunsInOrder(make).handOn(sink); }

std::vector<size_t> itemRunStarts(const std::vector<std::string_view>& items) {
  std::vector<size_t> starts;
  auto offset = [&](const char* at) { return static_cast<size_t>(at - items.front().data()); };
  for (size_t i = 0; i < items.size(); ++i) {
    if (starts.empty() ||
        runIsFull(offset(items[starts.back()].data()), offset(items[i - 1].data() + items[i - 1].size()), kRunBytes)) {
      starts.push_back(i);
    }
  }
  return starts;
}

void RunStarts::comma(size_t at) {
  if (!startsRun(lastStart_, at)) return;
  lastStart_ = at;
  {
    std::lock_guard<std::mutex> lock(mu_);
    starts_.push_back(at);
  }
  changed_.notify_all();
}

void RunStarts::close() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
  }
  changed_.notify_all();
}

std::optional<size_t> RunStarts::waitFor(size_t run) {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] { return run < starts_.size() || closed_; });
  if (run < starts_.size()) return starts_[run];
  return std::nullopt;
}

}  // namespace vl::json
