/*
 * Moves cache-file writes onto one background thread. All state is guarded by mu_, and every kind
 * of change is signalled on the single condition variable changed_. put either queues an entry or
 * writes it on the caller's thread. run drains the queue in batches and marks the file under way
 * in writing_, which lets settle, discard and put wait on it. The destructor sets stopping_ and
 * joins, and run writes whatever is still queued before it returns.
 */
#include "client/cache_writer.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "base/error.h"
#include "cliutil/private_file.h"

namespace vl::client {
namespace {

// Larger answers are written by the caller.
constexpr size_t kMaxQueuedEntry = size_t{256} << 10;
// Callers wait for room beyond this, so a slow disk cannot make the queue grow without end.
constexpr size_t kMaxQueuedBytes = size_t{8} << 20;
// Entries are written in batches: waking the writer costs the caller a system call.
constexpr size_t kBatch = 16;
// How long a queued entry waits for its batch to fill.
constexpr auto kBatchWait = std::chrono::milliseconds(20);

}  // namespace

void writeCacheEntry(const std::string& file, std::string_view body) {
  ignoreError(cliutil::AtomicWritePrivateFile(file, body, 0600, 0700),
              "a response that cannot be cached is still answered");
}

CacheWriter::~CacheWriter() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CacheWriter::put(const std::string& file, std::string_view body) {
  std::unique_lock<std::mutex> lock(mu_);
  // Before a direct write, any queued copy is dropped and any write of the same file still under
  // way is waited for. Without this, the older body could land after the newer one.
  if (body.size() > kMaxQueuedEntry || !startThread()) {
    forget(file);
    changed_.wait(lock, [&] { return writing_ != file; });
    lock.unlock();
    writeCacheEntry(file, body);
    return;
  }
  // Back-pressure at 8 MiB. The wait checks only the bytes already queued, so one entry can take
  // the total past the limit by up to 256 KiB.
  changed_.wait(lock, [&] { return queuedBytes_ < kMaxQueuedBytes; });
  auto queued = std::find_if(queue_.begin(), queue_.end(), [&](const Entry& e) { return e.file == file; });
  // A replaced entry keeps its place in the queue.
  if (queued != queue_.end()) {
    queuedBytes_ -= queued->body.size();
    queued->body.assign(body);
  } else {
    queue_.push_back({file, std::string(body)});
  }
  queuedBytes_ += body.size();
  // Otherwise the writer is already inside its 20 ms batch wait and picks the entry up when that
  // wait ends.
  if (idle_ || queue_.size() >= kBatch) changed_.notify_all();
}

void CacheWriter::settle(const std::string& file) {
  std::unique_lock<std::mutex> lock(mu_);
  if (!pending(file)) return;
  // Cuts the writer's batch wait short.
  hurry_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return !pending(file); });
}

void CacheWriter::discard() {
  std::unique_lock<std::mutex> lock(mu_);
  queue_.clear();
  queuedBytes_ = 0;
  changed_.notify_all();
  // A write already under way cannot be stopped, so this only waits for it to finish.
  changed_.wait(lock, [&] { return writing_.empty(); });
}

bool CacheWriter::startThread() {
  if (thread_.joinable()) return true;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    return false;  // the caller writes the entry itself
  }
  return true;
}

bool CacheWriter::pending(const std::string& file) const {
  return writing_ == file ||
         std::any_of(queue_.begin(), queue_.end(), [&](const Entry& e) { return e.file == file; });
}

void CacheWriter::forget(const std::string& file) {
  auto queued = std::find_if(queue_.begin(), queue_.end(), [&](const Entry& e) { return e.file == file; });
  if (queued == queue_.end()) return;
  queuedBytes_ -= queued->body.size();
  queue_.erase(queued);
  changed_.notify_all();
}

void CacheWriter::run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    idle_ = true;
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    idle_ = false;
    // With stopping_ set and entries still queued, the loop goes on and writes them first.
    if (queue_.empty()) return;  // stopping, and everything is written
    // Waits up to 20 ms for 16 entries, unless the destructor or settle asks for haste.
    changed_.wait_for(lock, kBatchWait, [&] { return stopping_ || hurry_ || queue_.size() >= kBatch; });
    hurry_ = false;
    while (!queue_.empty()) {
      Entry entry = std::move(queue_.front());
      queue_.pop_front();
      queuedBytes_ -= entry.body.size();
      writing_ = entry.file;
      // The lock is released during the file write so that put can keep queueing. writing_ tells
      // other callers which file is still in flight.
      lock.unlock();
      writeCacheEntry(entry.file, entry.body);
      lock.lock();
      writing_.clear();
      // Wakes settle, discard, and put callers that are waiting for room or for this file to
      // finish.
      changed_.notify_all();
    }
  }
}

}  // namespace vl::client
