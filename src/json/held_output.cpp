// A large document indented while a second thread checks it: the text waits,
// up to a limit, until the check has passed; a list's entries are indented
// several runs at a time.
#include <algorithm>
#include <optional>
#include <string>

#include "json/check_beside.h"
#include "json/json.h"
#include "json/raw_output.h"
#include "json/raw_scan.h"
#include "json/runs_in_order.h"
#include "json/walker.h"

namespace vl::json {
namespace {

// Indented text held until the check running beside the indenting has found the
// document valid, then handed on; dropped if it is not. Past `limit` held bytes
// the indenting waits for the check.
class HeldOutput {
 public:
  // `textSize`: the size of the text being indented.
  HeldOutput(const TextSink& sink, size_t limit, CheckBeside& check, size_t textSize)
      : sink_(sink), limit_(limit), check_(check) {
    // Room for the usual growth (twice the text), reserved once: growing would copy
    // what is held, and a limit far above it would take address space (and under a
    // sanitizer, shadow memory) for nothing.
    held_.reserve(std::min(limit, 2 * textSize + 64));
  }

  void put(std::string_view piece) {
    if (!checked_ && held_.size() + piece.size() > limit_) {
      ignoreError(release(), "the indenting meets the same error");
    }
    if (checked_) {
      if (!failure_) sink_(piece);
      return;
    }
    held_.append(piece);
  }

  // Waits for the check and hands on what is held when it passed; the check's error otherwise.
  Error release() {
    if (checked_) return failure_;
    checked_ = true;
    failure_ = check_.wait();
    if (!failure_ && !held_.empty()) sink_(held_);
    std::string().swap(held_);
    return failure_;
  }

 private:
  const TextSink& sink_;
  size_t limit_;
  CheckBeside& check_;
  bool checked_ = false;
  Error failure_;
  std::string held_;
};

// Where the entries of a list begin (just past its bracket); 0 when `raw` is not a
// list that has entries.
size_t firstListEntry(std::string_view raw) {
  const size_t open = skipJSONSpace(raw, 0);
  if (open >= raw.size() || raw[open] != '[') return 0;
  const size_t entry = skipJSONSpace(raw, open + 1);
  return entry < raw.size() && raw[entry] != ']' ? open + 1 : 0;
}

// Run `run` of a list's entries indented as the walk of the whole list indents
// them, each entry walked as a document of its own, one level in; false when the
// list has no such run, or the check has found it invalid. Text that is not JSON
// gives some text: the check finds it.
bool indentRun(std::string_view list, RunStarts& starts, const CheckBeside& check, size_t run,
               const std::string& entryPrefix, std::string& out) {
  const std::optional<size_t> start = starts.waitFor(run);
  if (!start || check.failed()) return false;
  const TextSink append = [&out](std::string_view piece) { out.append(piece); };
  RawOutput output(true, entryPrefix, append, 2 * starts.runBytes(), &check);
  if (run == 0) {
    output.open('[', 0);
  } else {
    output.comma(0);
  }
  for (size_t at = *start;;) {
    const Result<size_t> walked = Walker<RawOutput>(list.substr(at), output).run(false);
    if (!walked) break;
    at = skipJSONSpace(list, at + *walked);
    if (at >= list.size() || list[at] != ',') break;  // the end of the list
    if (starts.startsRun(*start, ++at)) break;        // the next run's first entry
    output.comma(0);
  }
  output.spill();
  return true;
}

// A list is indented several runs of entries at a time, as the check beside finds
// where the runs start.
Error indentListTo(std::string_view list, size_t first, std::string_view prefix, const TextSink& sink,
                   size_t holdLimit, size_t runBytes) {
  RunStarts starts(first, runBytes);
  CheckBeside check(list, starts);
  HeldOutput held(sink, holdLimit, check, list.size());
  const std::string entryPrefix = std::string(prefix) + "  ";
  writeRunsInOrder(
      [&](size_t, size_t run, std::string& out) { return indentRun(list, starts, check, run, entryPrefix, out); },
      [&held](std::string_view piece) { held.put(piece); });
  held.put("\n" + std::string(prefix) + "]");
  return held.release();
}

}  // namespace

Error indentRawTo(std::string_view raw, std::string_view prefix, const TextSink& sink, size_t holdLimit,
                  size_t runBytes) {
  if (holdLimit == 0) {
    // Checked whole first, so that an invalid document writes nothing.
    if (Error err = validate(raw)) return err;
    return indentWalk(raw, prefix, sink);
  }
  if (const size_t first = firstListEntry(raw)) return indentListTo(raw, first, prefix, sink, holdLimit, runBytes);
  CheckBeside check(raw, true);
  HeldOutput held(sink, holdLimit, check, raw.size());
  Error walked = indentWalk(raw, prefix, [&held](std::string_view piece) { held.put(piece); }, &check);
  Error checked = held.release();
  return checked ? checked : walked;
}

}  // namespace vl::json
