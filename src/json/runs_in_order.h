// A long text made in runs on two threads beside the caller, which hands each run
// on in order as soon as it is made: making the next runs overlaps handing on the
// last one, and two runs are made at once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "json/json.h"

namespace vl::json {

// Appends the text of run `run` to `out`, which is empty. Maker 0 makes the even
// runs and maker 1 the odd ones, each in order, so a maker may keep state of its
// own between its runs (and must share none with the other).
using RunMaker = std::function<void(size_t maker, size_t run, std::string& out)>;

// Hands the text of runs 0 to runs-1 to `sink`, in order. Where no thread can be
// had, the runs are made here, one after the other.
void writeRunsInOrder(size_t runs, const RunMaker& make, const TextSink& sink);

}  // namespace vl::json
