// `import <resource>`: every object line of a JSON Lines file (or standard input)
// sent as the body of its own POST to "/<resource>"; bad lines and failed requests
// are reported and counted, and never stop the import.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cmdline/command.h"
#include "json/json.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::sync {

std::unique_ptr<cmdline::Command> newImportCmd(cli::rootFlags& flags);

// The longest input line accepted.
inline constexpr size_t kImportMaxLineBytes = 1 << 20;

// The lines of a file descriptor, one at a time; memory stays within one line and
// one read, whatever the size of the input.
class lineReader {
 public:
  lineReader(int fd, size_t maxLine) : fd_(fd), maxLine_(maxLine) {}

  // The next line without its "\n" (a last line may lack one): false at the end of
  // the input; an error for a line longer than the cap or a failed read.
  Result<bool> next(std::string& line);
  // The number of the line `next` gave last, from 1.
  size_t lineNumber() const { return lineNumber_; }

 private:
  Error fill();

  int fd_;
  size_t maxLine_;
  std::string buf_;
  size_t pos_ = 0;
  bool eof_ = false;
  size_t lineNumber_ = 0;
};

// One input line: skipped (blank, or "#" first after trimming), a record (a JSON
// object, or null), or invalid with the reason.
struct [[nodiscard]] importLine {
  enum Kind { skipped, record, invalid };
  Kind kind = skipped;
  json::Value body;
  Error error;
};
importLine readImportLine(std::string_view line);

}  // namespace vl::commands::sync
