// A long text made in runs on a few threads beside the caller, which hands each
// run on in order as soon as it is made: making the next runs overlaps handing on
// the last one, and several runs are made at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/json.h"

namespace vl::json {

// How many threads make runs.
constexpr size_t kRunMakers = 2;

// Appends the text of run `run` to `out`, which is empty; false when there is no
// such run, nor any after it. Maker m makes runs m, m + kRunMakers and so on, in
// order, so a maker may keep state of its own between its runs (and must share
// none with the others).
using RunMaker = std::function<bool(size_t maker, size_t run, std::string& out)>;

// Hands the text of the runs, from run 0 to the first that is not, to `sink` in
// order. Where no thread can be had, the runs are made here, one after the other.
// A maker's exception ends the call once the runs before its run are handed on.
void writeRunsInOrder(const RunMaker& make, const TextSink& sink);

// Whether a run that starts at `runStart` of a text is full at `at`.
constexpr bool runIsFull(size_t runStart, size_t at, size_t runBytes) { return at - runStart >= runBytes; }

// Which of `items`, views of one text in the order they stand in it, start runs:
// a run ends with the first item that ends kRunBytes or more past the run's start.
std::vector<size_t> itemRunStarts(const std::vector<std::string_view>& items);

// Where the runs of a list's entries start, as a pass over the list finds them,
// for makers that wait for them: a run starts past the first comma between
// entries that lies `runBytes` or more past the run before.
class RunStarts {
 public:
  // The first run starts at `first`.
  RunStarts(size_t first, size_t runBytes) : runBytes_(runBytes), lastStart_(first), starts_{first} {}

  // Whether a run that starts at `runStart` is full at `at`: the entry just past a
  // comma there starts the next run.
  bool startsRun(size_t runStart, size_t at) const { return runIsFull(runStart, at, runBytes_); }
  size_t runBytes() const { return runBytes_; }

  // For the pass: a comma between entries, `at` just past it.
  void comma(size_t at);
  // For the pass: there are no more runs.
  void close();

  // Where run `run` starts, once the pass has got there; none when the list ends before.
  std::optional<size_t> waitFor(size_t run);

 private:
  const size_t runBytes_;
  size_t lastStart_;  // the pass's own
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<size_t> starts_;
  bool closed_ = false;
};

// Validates `list` as json::validate does, telling `starts` where the runs of its
// entries start (the caller closes it).
Error validateFindingRuns(std::string_view list, RunStarts& starts);

}  // namespace vl::json
