// `search <query>`: full-text search over the local mirror, printed as the stored
// records (wrapped with their provenance in machine output).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output.h"
#include "cmdline/command.h"
#include "store/store.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::sync {

std::unique_ptr<cmdline::Command> newSearchCmd(cli::rootFlags& flags);

// True for a hit that identifies nothing (no title, name, identifier or id, none
// inside "document" either, and no "score"), and for one that is not an object.
bool isNilOrEmpty(std::string_view hit);

// The texts of full-text hits in rank order, each object once: of the copies that a
// read's own type and sync's type hold (holdSameObjects, same API id), the one
// List would put first, in the place of the best-ranked.
std::vector<std::string> oneHitPerObject(std::vector<store::SearchHit> hits);

// `first`, then `second`, each text only at its first appearance.
std::vector<std::string> mergeSearchHits(std::vector<std::string> first, const std::vector<std::string>& second);

// Drops the hits isNilOrEmpty rejects, keeps at most `limit` (a negative limit cuts
// nothing), and prints them: the read envelope in machine output, else one record
// per line after the provenance line.
Error outputSearchResults(cmdline::Command& cmd, const cli::rootFlags& flags, const std::vector<std::string>& hits,
                          int64_t limit, const cli::DataProvenance& provenance);

}  // namespace vl::commands::sync
