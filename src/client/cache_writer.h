// Writes response-cache entries on a thread of its own, so that a request does
// not wait for the file system (creating and renaming a file costs more than a
// request to a nearby server). Each entry is written whole through a temporary
// file and a rename: a reader never sees part of one, and a crash leaves at most
// a temporary file, which the next invalidation removes.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace vl::client {

class CacheWriter {
 public:
  CacheWriter() = default;
  ~CacheWriter();  // writes whatever is still queued
  CacheWriter(const CacheWriter&) = delete;
  CacheWriter& operator=(const CacheWriter&) = delete;

  // Writes `body` to `file`: queued when small, at once when large (a queued
  // copy of a large answer would cost more memory than its write costs time).
  // A queued body for the same file is replaced: the last write wins.
  void put(const std::string& file, std::string_view body);
  // Returns once no write of `file` is queued or under way.
  void settle(const std::string& file);
  // Forgets every queued entry and waits for the one under way.
  void discard();

 private:
  struct Entry {
    std::string file;
    std::string body;
  };
  void run();
  bool startThread();
  bool pending(const std::string& file) const;
  void forget(const std::string& file);

  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<Entry> queue_;
  size_t queuedBytes_ = 0;
  std::string writing_;  // the file under way; empty when none is
  bool idle_ = false;    // the writer waits for a first entry
  bool hurry_ = false;   // someone waits for an entry: no batch to fill
  bool stopping_ = false;
  std::thread thread_;  // started by the first queued entry
};

// One entry written whole, 0600 in a 0700 folder; failures are ignored.
void writeCacheEntry(const std::string& file, std::string_view body);

}  // namespace vl::client
