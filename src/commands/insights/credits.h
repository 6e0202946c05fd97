// credits: the workspace's balance checked against a threshold, and each agent's
// spend month by month.
#pragma once

#include <memory>
#include <vector>

#include "cli/root.h"
#include "cmdline/command.h"
#include "text/timestamp.h"

namespace vl::commands::insights {

std::unique_ptr<cmdline::Command> newNovelCreditsCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelCreditsAlertCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelCreditsTrendCmd(cli::rootFlags& flags);

struct yearMonth {
  int year = 0;
  unsigned month = 0;  // 1 to 12
  bool operator==(const yearMonth&) const = default;
};

// The calendar months in UTC from the cutoff's month (without a cutoff, the month
// of now less one calendar month, the day kept and an overflowing day carried on)
// to now's month, at most 37 of them; of those the last n when n > 0.
std::vector<yearMonth> monthsInWindow(const text::ZonedTime& cutoff, const text::ZonedTime& now, int n);

}  // namespace vl::commands::insights
