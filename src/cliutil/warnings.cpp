/*
 * Routes warning text through one shared state, so that copies of a writer send to the same sink,
 * or to standard error when none was given, and share one record of once-keys. A mutex in that
 * state covers both the output and the record.
 */
#include "cliutil/warnings.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace vl::cliutil {

struct WarningWriter::State {
  std::mutex mu;
  Sink sink;
  std::set<std::string, std::less<>> givenOnce;

  void writeLocked(std::string_view text) const {
    if (sink) {
      sink(text);
    } else {
      std::fwrite(text.data(), 1, text.size(), stderr);
    }
  }
};

WarningWriter::WarningWriter() : state_(std::make_shared<State>()) {}

WarningWriter::WarningWriter(Sink sink) : WarningWriter() { state_->sink = std::move(sink); }

void WarningWriter::write(std::string_view text) const {
  std::lock_guard lock(state_->mu);
  state_->writeLocked(text);
}

void WarningWriter::writeOnce(std::string_view key, std::string_view text) const {
  std::lock_guard lock(state_->mu);
  // emplace reports false for a key already in the set, so a repeated key prints nothing; the key
  // is recorded before the text goes out.
  if (!state_->givenOnce.emplace(key).second) return;
  state_->writeLocked(text);
}

}  // namespace vl::cliutil
