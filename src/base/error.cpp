/*
 * Prints the failed Result's error message to standard error, then aborts the process.
 */
#include "base/error.h"

#include <cstdio>
#include <cstdlib>

namespace vl::detail {

void valueOfFailedResult(const Error& error) {
  std::fprintf(stderr, "internal error: the value of a failed result was read (%s)\n", error.message().c_str());
  std::abort();
}

}  // namespace vl::detail
