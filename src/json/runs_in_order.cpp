#include "json/runs_in_order.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace vl::json {
namespace {

constexpr size_t kMakers = 2;

// The makers' threads and the texts they hand over: each maker makes a run into
// one of its two texts while the caller hands on the other.
class RunsInOrder {
 public:
  RunsInOrder(size_t runs, const RunMaker& make) : runs_(runs), make_(make) {
    for (size_t maker = 0; maker < kMakers && maker < runs; ++maker) {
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
    for (size_t run = 0; run < runs_; ++run) {
      const size_t maker = run % kMakers;
      if (!threads_[maker].joinable()) {
        here.clear();
        make_(maker, run, here);
        sink(here);
        continue;
      }
      Slot& slot = slotOf(run);
      {
        std::unique_lock<std::mutex> lock(mu_);
        changed_.wait(lock, [&] { return slot.ready || failures_[maker]; });
        if (failures_[maker]) std::rethrow_exception(failures_[maker]);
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

  Slot& slotOf(size_t run) { return slots_[run % kMakers][run / kMakers % 2]; }

  void makeRuns(size_t maker) {
    for (size_t run = maker; run < runs_; run += kMakers) {
      Slot& slot = slotOf(run);
      {
        std::unique_lock<std::mutex> lock(mu_);
        changed_.wait(lock, [&] { return !slot.ready || stopping_; });
        if (stopping_) return;
      }
      slot.text.clear();
      try {
        make_(maker, run, slot.text);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mu_);
        failures_[maker] = std::current_exception();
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

  const size_t runs_;
  const RunMaker& make_;
  std::mutex mu_;
  std::condition_variable changed_;
  Slot slots_[kMakers][2];
  bool stopping_ = false;
  std::exception_ptr failures_[kMakers];  // what stopped a maker: the runs before are handed on
  std::thread threads_[kMakers];
};

}  // namespace

void writeRunsInOrder(size_t runs, const RunMaker& make, const TextSink& sink) {
  RunsInOrder(runs, make).handOn(sink);
}

}  // namespace vl::json
