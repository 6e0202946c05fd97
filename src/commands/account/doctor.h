// `doctor`: checks one installation from end to end (directories, configuration,
// credentials, the service's reachability, the local mirror, verify mode) and prints
// the findings as JSON or as a text layout; --fail-on turns findings into a failure.
//
// The report is a JSON object whose members are texts, the `paths` and `cache`
// sections (objects) and lists, in the order the checks fill them.
#pragma once

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "cliutil/env.h"
#include "cmdline/command.h"
#include "config/config.h"
#include "json/json.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::account {

std::unique_ptr<cmdline::Command> newDoctorCmd(cli::rootFlags& flags);

// ---- The report ----

// How the four directories were resolved.
json::Value collectPathsReport(const cliutil::Env& env);
// "relative override skipped: ..." and "home override shadowed" joined by "; ", or "".
std::string pathsWarning(const json::Value& paths);

// credentials_location, and unless the keeploft store manages the credentials,
// credentials_locations and credentials_location_warning.
void collectCredentialsLocationReport(json::Value& report, const config::Config& cfg);
// The configuration files that may hold credentials: the configuration's own and
// the legacy one, when different.
std::vector<std::string> legacyCredentialProbePaths(const config::Config& cfg);

// The bot-protection vendor whose page `body` is, or "".
std::string looksLikeDoctorInterstitial(std::string_view body);

// The first visible list or get command without positional arguments, as a path of
// names below the root ("chat list"), or "" when there is none.
std::string suggestReadCommand(const cmdline::Command& root);
bool isSuggestableReadLeaf(const cmdline::Command& cmd);

// The mirror at its default path: size, schema version and sync_state freshness.
// `threshold` is a duration text replacing the 6-hour default ("" keeps it).
json::Value collectCacheReport(const Context& ctx, const cliutil::Env& env, std::string_view threshold,
                               std::chrono::system_clock::time_point now);

// ---- Rendering and the gate ----

// OK, INFO, WARN or FAIL for a status line's value.
std::string_view doctorIndicator(std::string_view value);
void renderDoctorReport(std::ostream& out, const json::Value& report, const cli::rootFlags& flags);
void renderCacheReport(std::ostream& out, const json::Value& cache, const cli::rootFlags& flags);
void renderPathsReport(std::ostream& out, const json::Value& paths);
// Success unless the report trips the gate named by --fail-on ("" never trips).
Error doctorExitForFailOn(std::string_view failOn, const json::Value& report);

}  // namespace vl::commands::account
