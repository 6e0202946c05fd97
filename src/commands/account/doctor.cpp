/*
 * Implements doctor, which builds one JSON report object from a fixed sequence of checks and then
 * renders it. collectReport adds paths, then configuration and credential locations, then auth,
 * the credential variables, a live probe of the base URL, cache, verify mode and version. A failed
 * config load skips auth and the probe, but the other sections still run. The report is printed as
 * sorted JSON or rendered as text, and doctorExitForFailOn then turns it into the exit result for
 * --fail-on. The path, credential-location, interstitial and read-command helpers after the
 * anonymous namespace are not file-local.
 */
#include "commands/account/doctor.h"

#include <algorithm>
#include <array>
#include <ostream>

#include <fmt/format.h>

#include "cli/client_factory.h"
#include "cli/root.h"
#include "client/client.h"
#include "cliutil/credentials.h"
#include "cliutil/paths.h"
#include "cliutil/verify_env.h"
#include "commands/account/shared.h"
#include "text/case.h"

namespace vl::commands::account {
namespace {

using cmdline::Args;
using cmdline::Command;

json::Value text(std::string s) { return json::Value::string(std::move(s)); }

json::Value kindEntry(const cliutil::PathResolution& r) {
  json::Value entry = json::Value::object();
  entry.set("dir", text(r.Dir));
  entry.set("rung", text(r.Rung));
  entry.set("source", text(r.Source));
  return entry;
}

// Compares by both name and value, so the same ignored override reported by several path kinds is
// listed once. This relies on every entry already in the array having name and value members,
// which collectPathsReport always sets.
bool alreadyListed(const json::Value& overrides, const cliutil::PathIgnoredOverride& o) {
  return std::any_of(overrides.items().begin(), overrides.items().end(), [&](const json::Value& v) {
    return v.find("name")->asString() == o.Name && v.find("value")->asString() == o.Value;
  });
}

// The paths section and its warning.
void addPaths(json::Value& report, const cliutil::Env& env) {
  // The warning is computed before paths is moved into the report. An empty warning means no
  // paths_warning key is added.
  json::Value paths = collectPathsReport(env);
  const std::string warning = pathsWarning(paths);
  report.set("paths", std::move(paths));
  if (!warning.empty()) report.set("paths_warning", text("WARN paths: " + warning));
}

// Whether an Authorization header can be formed.
bool addAuth(json::Value& report, config::Config& cfg) {
  if (cfg.AuthHeader().empty()) {
    report.set("auth", text("not configured"));
    report.set("auth_hint", text("Set one of: export VELMORA_API_TOKEN=\"your-token-here\" or export "
                                 "VELMORA_BEARER_AUTH=\"your-token-here\""));
    return false;
  }
  report.set("auth", text("configured"));
  report.set("auth_source", text(cfg.AuthSource));
  return true;
}

// Which credential variables are set.
std::string envVarsLine(const cliutil::Env& env, bool authConfigured) {
  // A missing variable is never counted as a failure. The prefix is OK when the config still
  // yields a credential and INFO when it does not.
  std::vector<std::string> missing;
  for (std::string_view var : kCredentialVars) {
    if (!env.nonEmpty(var)) missing.push_back(fmt::format("{} optional", var));
  }
  if (missing.empty()) return fmt::format("OK {}/{} available", kCredentialVars.size(), kCredentialVars.size());
  return fmt::format("{}{}", authConfigured ? "OK " : "INFO ", fmt::join(missing, "; "));
}

// ran and answered decide, in collectReport and credentialsCheck, whether a credentials line is
// written and what it says.
struct probeOutcome {
  bool ran = false;       // a base URL was set and the client was built
  bool answered = false;  // a success or an HTTP error status
  std::string text;
};

// A success, or an HTTP error whose body looks like a challenge page, is reported as blocked by
// that vendor. Any other HTTP status still counts as reachable, because the service answered; for
// example, a 404 gives "reachable (HTTP 404 at /)". Only failures that are not HTTP errors are
// reported as unreachable.
std::string describeProbe(const Result<std::string>& answer) {
  if (answer) {
    const std::string vendor = looksLikeDoctorInterstitial(*answer);
    if (vendor.empty()) return "reachable";
    return fmt::format(
        "blocked by {} interstitial — the configured transport reached the wall. Try a different network, wait for the "
        "IP-level rate limit to clear, or check that the browser-chrome transport is bound correctly.",
        vendor);
  }
  const client::APIError* api = answer.error().as<client::APIError>();
  if (!api) return fmt::format("unreachable: {}", answer.error().message());
  const std::string vendor = looksLikeDoctorInterstitial(api->Body);
  if (vendor.empty()) return fmt::format("reachable (HTTP {} at /)", api->StatusCode);
  return fmt::format("blocked by {} interstitial (HTTP {}) — the configured transport reached the wall.", vendor,
                     api->StatusCode);
}

// One GET of the base URL's root. It never reads the response cache, so
// "reachable" means the service answered during this run.
probeOutcome probeAPI(const config::Config& cfg, const cli::rootFlags& flags) {
  // Without a base URL no client is built and ran stays false, which also keeps the credentials
  // line out of the report.
  if (cfg.BaseURL.empty()) return {false, false, "not configured (set base_url in config file)"};
  Result<std::unique_ptr<client::Client>> c = cli::newClient(flags);
  if (!c) return {false, false, fmt::format("client init error: {}", c.error().message())};
  (*c)->NoCache = true;
  auto [ctx, cancel] = cli::boundCtx(Context(), &flags);
  Result<std::string> answer = (*c)->Get(ctx, "/");
  cancel();
  // answered is also true for a blocked interstitial, since that arrives as an HTTP response or a
  // success.
  const bool answered = answer.ok() || answer.error().as<client::APIError>() != nullptr;
  return {true, answered, describeProbe(answer)};
}

// A present credential is never verified here; the report says how to.
std::string credentialsCheck(const probeOutcome& probe, const Command& cmd) {
  // Only a probe that got no HTTP answer reports skipped. Otherwise the report suggests the first
  // suitable read command, or a generic hint when the tree has none.
  if (!probe.answered) return "skipped (API unreachable)";
  const std::string path = suggestReadCommand(cmd.root());
  if (path.empty()) return "present, not verified. Run any read command to confirm the token works end-to-end.";
  return fmt::format("present, not verified. Run `velmora-il-cli {}` to confirm the token works end-to-end.", path);
}

// The configuration and where credentials are stored.
Result<config::Config> addConfiguration(json::Value& report, const cli::rootFlags& flags) {
  // On failure the error text goes into the report, and the failed result is returned so that
  // collectReport skips auth and the probe.
  Result<config::Config> cfg = config::Load(flags.env, flags.configPath);
  if (!cfg) {
    report.set("config", text(fmt::format("error: {}", cfg.error().message())));
    return cfg;
  }
  report.set("config", text("ok"));
  report.set("config_path", text(cfg->Path));
  report.set("base_url", text(cfg->BaseURL));
  report.set("keeploft",
             text(cfg->AuthSource == "keeploft" ? "detected (managing credentials)" : "not detected (optional)"));
  collectCredentialsLocationReport(report, *cfg);
  return cfg;
}

std::string verifyModeText(const cliutil::Env& env) {
  if (!cliutil::IsVerifyEnv(env)) return "normal operation";
  if (cliutil::IsVerifyLiveHTTPEnv(env)) return "INFO ACTIVE — live HTTP opt-in (mutating verbs dial out)";
  return "INFO ACTIVE — mutating HTTP verbs short-circuit (IRONLEAF_VERIFY=1; no network calls for "
         "DELETE/POST/PUT/PATCH)";
}

json::Value collectReport(const cli::rootFlags& flags, const Command& cmd) {
  json::Value report = json::Value::object();
  addPaths(report, flags.env);
  Result<config::Config> cfg = addConfiguration(report, flags);
  // Because of the short-circuit, addAuth runs only when the config loaded, so neither auth nor
  // auth_hint appears after a config error.
  const bool authConfigured = cfg && addAuth(report, *cfg);
  report.set("env_vars", text(envVarsLine(flags.env, authConfigured)));
  if (cfg) {
    probeOutcome probe = probeAPI(*cfg, flags);
    report.set("api", text(probe.text));
    // credentials is written only when the probe actually ran and a header can be formed.
    if (probe.ran && authConfigured) report.set("credentials", text(credentialsCheck(probe, cmd)));
  }
  report.set("cache", collectCacheReport(Context(), flags.env, "", std::chrono::system_clock::now()));
  report.set("verify_mode", text(verifyModeText(flags.env)));
  report.set("version", text(std::string(cli::kVersion)));
  return report;
}

Error runDoctor(Command& cmd, const cli::rootFlags& flags, const std::string& failOn) {
  const json::Value report = collectReport(flags, cmd);
  if (flags.asJSON) {
    if (Error err = printSortedJSON(cmd.out(), report, flags)) return err;
  } else {
    renderDoctorReport(cmd.out(), report, flags);
  }
  // The exit result is decided after the report is printed, so the report is always shown, even
  // when --fail-on turns it into a failure.
  return doctorExitForFailOn(failOn, report);
}

// In all, an empty slot is no condition. In oneOf, at least one non-empty entry must appear, and a
// rule whose oneOf slots are all empty needs only its all entries. The rules are tried in table
// order, and the first rule that holds names the vendor. Needles are lowercase, so the page must
// be lowercased first.
struct interstitialRule {
  std::string_view vendor;
  std::array<std::string_view, 2> all;    // every one must appear ("" is no condition)
  std::array<std::string_view, 3> oneOf;  // at least one must appear (none listed: no condition)
};

// Tried in order; the first rule that holds names the vendor.
constexpr interstitialRule kInterstitialRules[] = {
    {"Cloudflare", {}, {"<title>just a moment", "challenges.cloudflare.com"}},
    {"Cloudflare", {"attention required", "cloudflare"}, {}},
    {"Akamai", {"akamai"}, {"request unsuccessful", "access denied"}},
    {"Vercel", {}, {"x-vercel-mitigated", "x-vercel-challenge-token"}},
    {"Vercel", {"vercel", "challenge"}, {}},
    {"AWS WAF", {"request blocked", "aws waf"}, {}},
    {"DataDome", {"datadome"}, {"blocked", "captcha", "challenge"}},
    {"PerimeterX", {}, {"perimeterx", "px-captcha"}},
};

// For example, a rule with all {"akamai"} and oneOf {"request unsuccessful", "access denied"}
// holds for a page containing "akamai" and "access denied". It does not hold for "akamai" alone.
bool ruleHolds(const interstitialRule& rule, std::string_view page) {
  const auto contains = [&](std::string_view needle) { return page.find(needle) != std::string_view::npos; };
  const bool all =
      std::all_of(rule.all.begin(), rule.all.end(), [&](std::string_view w) { return w.empty() || contains(w); });
  const bool anyListed =
      std::any_of(rule.oneOf.begin(), rule.oneOf.end(), [](std::string_view w) { return !w.empty(); });
  const bool one = !anyListed || std::any_of(rule.oneOf.begin(), rule.oneOf.end(),
                                             [&](std::string_view w) { return !w.empty() && contains(w); });
  return all && one;
}

// Depth-first in name order; the path of names from the root's child down.
bool findReadLeaf(const Command& cmd, std::vector<std::string>& path) {
  // Each name is pushed before its child is tested and popped when the test fails. So on success
  // the path holds exactly the names from just below the root down to the first suitable leaf in
  // name order.
  for (const Command* child : cmd.sortedChildren()) {
    path.emplace_back(child->name());
    if (isSuggestableReadLeaf(*child) || findReadLeaf(*child, path)) return true;
    path.pop_back();
  }
  return false;
}

}  // namespace

// On a resolution error the object holds only status and detail. Otherwise each path kind gets an
// entry keyed by its KindName.
json::Value collectPathsReport(const cliutil::Env& env) {
  json::Value paths = json::Value::object();
  Result<std::vector<cliutil::PathResolution>> all = cliutil::AllPathResolutions(env);
  if (!all) {
    paths.set("status", text("error"));
    paths.set("detail", text(all.error().message()));
    return paths;
  }
  paths.set("status", text("ok"));
  json::Value overrides = json::Value::array();
  json::Value notes = json::Value::array();
  for (const cliutil::PathResolution& r : *all) {
    paths.set(r.KindName, kindEntry(r));
    for (const cliutil::PathIgnoredOverride& o : r.IgnoredOverrides) {
      if (alreadyListed(overrides, o)) continue;
      json::Value entry = json::Value::object();
      entry.set("name", text(o.Name));
      entry.set("value", text(o.Value));
      overrides.push(std::move(entry));
    }
    const bool shadowable = r.Kind == cliutil::PathKind::Config || r.Kind == cliutil::PathKind::Data;
    // A note is added only when a home override was given and a config or data directory came from
    // its per-kind environment variable instead.
    if (!env.homeOverride().empty() && shadowable && r.Rung == "per-kind-env") {
      notes.push(text(fmt::format("--home shadowed for {} by {}", r.KindName, r.Source)));
    }
  }
  // Empty arrays are left out, so the keys appear only when there is something to report.
  if (!overrides.items().empty()) paths.set("skipped_relative_overrides", std::move(overrides));
  if (!notes.items().empty()) paths.set("notes", std::move(notes));
  return paths;
}

// Returns an empty string when there is nothing to warn about. For example, skipped overrides
// named X and Y plus any note give "relative override skipped: X, Y; home override shadowed".
std::string pathsWarning(const json::Value& paths) {
  std::vector<std::string> parts;
  if (const json::Value* overrides = paths.find("skipped_relative_overrides");
      overrides && !overrides->items().empty()) {
    std::vector<std::string> names;
    for (const json::Value& o : overrides->items()) names.emplace_back(o.find("name")->asString());
    parts.push_back(fmt::format("relative override skipped: {}", fmt::join(names, ", ")));
  }
  if (const json::Value* notes = paths.find("notes"); notes && !notes->items().empty()) {
    parts.push_back("home override shadowed");
  }
  return fmt::format("{}", fmt::join(parts, "; "));
}

// The legacy path is added only when it resolves, is non-empty and differs from the config path,
// so the same file is never probed twice.
std::vector<std::string> legacyCredentialProbePaths(const config::Config& cfg) {
  std::vector<std::string> paths;
  if (!cfg.Path.empty()) paths.push_back(cfg.Path);
  Result<std::string> legacy = config::LegacyConfigPath(cfg.Environment);
  if (legacy && !legacy->empty() && (paths.empty() || *legacy != paths.front())) paths.push_back(*legacy);
  return paths;
}

// A resolution or read error in either check is treated as no credentials at that location.
void collectCredentialsLocationReport(json::Value& report, const config::Config& cfg) {
  report.set("credentials_location", text(cfg.CredentialSource.empty() ? "none" : cfg.CredentialSource));
  if (cfg.KeeploftManagedByExternalStore()) return;
  json::Value locations = json::Value::array();
  Result<bool> inCredentialsFile = cliutil::CredentialsFileHasValues(cfg.Environment);
  const bool credentialsFile = inCredentialsFile && *inCredentialsFile;
  if (credentialsFile) locations.push(text("credentials file"));
  std::string legacyLocation;
  for (const std::string& path : legacyCredentialProbePaths(cfg)) {
    Result<bool> holds = config::FileHasCredentialFields(path);
    if (!holds || !*holds) continue;
    locations.push(text(path));
    if (path != cfg.Path) legacyLocation = path;
  }
  const size_t count = locations.items().size();
  // With no locations, the credentials_locations key is left out entirely.
  if (count == 0) return;
  report.set("credentials_locations", std::move(locations));
  // A warning needs the credentials file plus at least one other location. It names the last
  // probed path that holds credentials and is not the config path; when there is none, it uses the
  // generic wording.
  if (!credentialsFile || count < 2) return;
  report.set("credentials_location_warning",
             text(legacyLocation.empty()
                      ? "WARN credentials stored in more than one location; current reads use credentials file; run "
                        "auth set-token or auth logout to consolidate"
                      : fmt::format("WARN credentials stored in more than one location; legacy secrets remain at "
                                    "{}; run auth set-token or auth logout to consolidate and remove legacy secrets",
                                    legacyLocation)));
}

// Only the first 8192 bytes are lowercased and scanned. A body with no "<title" tag never matches,
// so plain API error bodies are not taken for interstitials.
std::string looksLikeDoctorInterstitial(std::string_view body) {
  if (body.empty()) return "";
  const std::string page = text::asciiLower(body.substr(0, 8192));
  if (page.find("<title") == std::string::npos) return "";
  for (const interstitialRule& rule : kInterstitialRules) {
    if (ruleHolds(rule, page)) return std::string(rule.vendor);
  }
  return "";
}

// A command qualifies only when it is visible, has no children, is runnable, has a non-empty
// il:endpoint annotation, has a use line starting with list or get in any case with no < or [
// placeholder, and accepts zero arguments. For example, "list" qualifies and "get <id>" does not.
bool isSuggestableReadLeaf(const Command& cmd) {
  if (cmd.hidden || cmd.hasChildren() || !cmd.runnable()) return false;
  auto endpoint = cmd.annotations.find("il:endpoint");
  if (endpoint == cmd.annotations.end() || endpoint->second.empty()) return false;
  const std::string verb = text::asciiLower(cmd.use.substr(0, cmd.use.find(' ')));
  if (verb != "list" && verb != "get") return false;
  if (cmd.use.find_first_of("<[") != std::string::npos) return false;
  return !cmd.args || cmd.args->acceptsZero();
}

// Returns the names joined by spaces, such as "items list", or an empty string when no command
// qualifies.
std::string suggestReadCommand(const Command& root) {
  std::vector<std::string> path;
  if (!findReadLeaf(root, path)) return "";
  return fmt::format("{}", fmt::join(path, " "));
}

std::unique_ptr<Command> newDoctorCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<Command>("doctor", "Check CLI health");
  cmd->example =
      "  velmora-il-cli doctor\n  velmora-il-cli doctor --json\n  velmora-il-cli doctor --fail-on warn\n"
      "  velmora-il-cli doctor --fail-on stale";
  cmdline::Flag& failOn =
      cmd->localFlags().stringVar(nullptr, "fail-on", "",
                                  "Exit non-zero for selected health gates. stale: cache freshness plus errors; warn: "
                                  "credential/path warnings plus errors; error: errors only. Default is never.");
  // Only these three values are accepted. The empty default is not among them, and the usage text
  // calls it never.
  failOn.setChoices({"stale", "warn", "error"});
  cmd->run = [&flags, &failOn](Command& c, const Args&) { return runDoctor(c, flags, failOn.stringValue()); };
  return cmd;
}

}  // namespace vl::commands::account
