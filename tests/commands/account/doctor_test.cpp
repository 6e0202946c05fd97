// The doctor report, its text layout and its gate, run in-process on the real tree.
#include "commands/account/doctor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "cli/errors.h"
#include "cli/terminal_fixture.h"
#include "commands/account/account_fixture.h"
#include "store/store.h"
#include "text/timestamp.h"

namespace vl::commands::account {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeResponse;

// Builds a canned answer for the fake server. The content type defaults to text/html, which the
// challenge-page cases rely on, so JSON answers pass their type explicitly.
FakeResponse page(int status, std::string body, std::string contentType = "text/html") {
  FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

// doctorIndicator tries its wording rules in a fixed order, and the first match decides among OK,
// WARN, INFO and FAIL. "not configured" fails even though "configured" alone is OK. Unmatched
// wording such as "Error in capitals" falls through to OK.
TEST(DoctorIndicator, FirstMatchingRuleWins) {
  struct Case {
    std::string value;
    std::string_view indicator;
  };
  const Case cases[] = {
      {"ok", "OK"},
      {"error: parsing config-kind path x: y", "FAIL"},
      {"configured", "OK"},
      {"not configured", "FAIL"},
      {"OK 2/2 available", "OK"},
      {"OK VELMORA_BEARER_AUTH optional", "OK"},
      {"INFO VELMORA_API_TOKEN optional; VELMORA_BEARER_AUTH optional", "INFO"},
      {"normal operation", "OK"},
      {"INFO ACTIVE — live HTTP opt-in (mutating verbs dial out)", "INFO"},
      {"WARN paths: home override shadowed", "WARN"},
      {"reachable", "OK"},
      {"reachable (HTTP 404 at /)", "OK"},
      {"unreachable: GET /: connection refused", "FAIL"},
      {"client init error: x", "FAIL"},
      {"not configured (set base_url in config file)", "FAIL"},
      {"blocked by Cloudflare interstitial (HTTP 403) — the configured transport reached the wall.", "OK"},
      {"present, not verified. Run any read command to confirm the token works end-to-end.", "INFO"},
      {"skipped (API unreachable)", "FAIL"},  // the error words come before "skipped"
      {"ERROR boom", "FAIL"},
      {"optional extra", "INFO"},
      {"scope-limited token", "WARN"},
      {"not required", "OK"},
      {"token inferred", "WARN"},
      {"Error in capitals", "OK"},  // the tests are case-sensitive
  };
  // The streamed value names the failing case, because the expectation alone shows only the two
  // indicators.
  for (const Case& c : cases) EXPECT_EQ(doctorIndicator(c.value), c.indicator) << c.value;
}

// A service's answer reaches the report through error texts; it cannot drive the terminal.
TEST(DoctorRendering, ShowsControlsInServiceTextEscaped) {
  auto report = json::parse(R"({"api":"unreachable: HTTP 500: \u001b]0;pwned\u0007\nnext","auth_hint":"a\u009bb"})");
  ASSERT_TRUE(report.ok());
  std::ostringstream out;
  // Default root flags mean no colour, so each line holds only the indicator word, the label and
  // the escaped text.
  renderDoctorReport(out, *report, cli::rootFlags{});
  EXPECT_EQ(out.str(), "  FAIL API: unreachable: HTTP 500: \\x1b]0;pwned\\a\\nnext\n  hint: a\\u009bb\n");
}

// For each case, a report is built from top-level strings plus a cache object, and every gate is
// asked in turn. The gate either returns no error or the "--fail-on=<gate> triggered" error. An
// error-level mark trips all three gates, a WARN text trips only warn, and a stale cache trips
// only stale.
TEST(DoctorGate, MarksByWordingAndSectionStatus) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> texts;  // top-level texts
    std::string cacheStatus;
    // The gates are written space-separated and are tested by substring search, so "warn error
    // stale" trips every gate.
    std::string tripped;  // the --fail-on values that fail, of "warn", "error", "stale"
  };
  // "not configured" sets no mark here, although doctorIndicator shows it as FAIL, so the gate and
  // the indicator follow different rules. The path case shows that an error word anywhere in a
  // top-level text counts, even inside a file path.
  const Case cases[] = {
      {"clean", {{"config", "ok"}, {"api", "reachable"}}, "fresh", ""},
      {"not configured sets no mark", {{"auth", "not configured"}}, "unknown", ""},
      {"unreachable",
       {{"api", "unreachable: x"}, {"credentials", "skipped (API unreachable)"}},
       "fresh",
       "warn error stale"},
      {"a WARN text", {{"paths_warning", "WARN paths: home override shadowed"}}, "fresh", "warn"},
      {"stale mirror", {}, "stale", "stale"},
      {"cache error", {}, "error", "warn error stale"},
      {"a path holding an error word", {{"config_path", "/home/missing/config.toml"}}, "fresh", "warn error stale"},
      {"invalid", {{"config", "error: invalid TOML"}}, "unknown", "warn error stale"},
  };
  for (const Case& c : cases) {
    json::Value report = json::Value::object();
    for (const auto& [k, v] : c.texts) report.set(k, json::Value::string(v));
    json::Value cache = json::Value::object();
    cache.set("status", json::Value::string(c.cacheStatus));
    report.set("cache", std::move(cache));
    // The clean case carries this array and still trips nothing. Strings inside a list are
    // therefore not read by the gate.
    report.set("credentials_locations", json::Value::array({json::Value::string("WARN in a list is not looked at")}));
    for (std::string_view gate : {"warn", "error", "stale"}) {
      // Substring search: "stale" is found in "warn error stale" and in "stale", but not in
      // "warn".
      const bool trips = c.tripped.find(gate) != std::string::npos;
      Error err = doctorExitForFailOn(gate, report);
      EXPECT_EQ(static_cast<bool>(err), trips) << c.name << " / " << gate;
      if (err) {
        EXPECT_EQ(err.message(), fmt::format("doctor: --fail-on={} triggered", gate));
      }
    }
    // An empty --fail-on never fails, whatever the report holds. An unknown value fails even on a
    // clean report, and matching is case-sensitive, so "Warn" is rejected with the list of valid
    // values.
    EXPECT_FALSE(doctorExitForFailOn("", report)) << c.name;
    EXPECT_EQ(doctorExitForFailOn("Warn", report).message(),
              "doctor: unknown --fail-on value \"Warn\" (valid: stale, warn, error)");
  }
}

// looksLikeDoctorInterstitial returns a vendor name for a challenge page and an empty string
// otherwise. A title element is required: the same "Just a moment" wording without one, or inside
// JSON, yields nothing. Tag matching ignores case, as the upper-case TITLE case shows.
TEST(DoctorInterstitial, NamesTheVendorOfAChallengePage) {
  struct Case {
    std::string body;
    std::string vendor;
  };
  // 9000 spaces after the title push the vendor marker past the 8192-byte window.
  const std::string pad(9000, ' ');
  const Case cases[] = {
      {"", ""},
      {"<html><title>Just a moment...</title></html>", "Cloudflare"},
      {"<title>x</title><script src=\"https://challenges.cloudflare.com/t.js\">", "Cloudflare"},
      {"<TITLE>Attention Required! | Cloudflare</TITLE>", "Cloudflare"},
      {"<title>Access Denied</title> Reference from Akamai", "Akamai"},
      {"<title>t</title> x-vercel-mitigated: challenge", "Vercel"},
      {"<title>Vercel security checkpoint</title> challenge", "Vercel"},
      {"<title>403</title> Request blocked. AWS WAF", "AWS WAF"},
      {"<title>t</title> DataDome captcha", "DataDome"},
      {"<title>t</title><div id=\"px-captcha\">", "PerimeterX"},
      {"just a moment, no title element", ""},
      {"<title>Welcome</title>", ""},
      {"<title>x</title>" + pad + "perimeterx", ""},  // only the first 8192 bytes count
      {"{\"title\":\"Just a moment\"}", ""},
  };
  // Only the first 60 characters go into the failure message, so the padded body does not flood
  // the log.
  for (const Case& c : cases) EXPECT_EQ(looksLikeDoctorInterstitial(c.body), c.vendor) << c.body.substr(0, 60);
}

// suggestReadCommand walks the tree in name order and returns the command path of the first
// qualifying read leaf. The hidden group alpha sorts before zeta, but none of its leaves qualify
// at first: "get <id>" takes an argument, "list" is hidden, mid's first "get" has no endpoint
// annotation and its second demands exactly one argument. So "zeta list" is returned until a plain
// leaf is added under mid.
TEST(DoctorSuggestion, WalksVisibleReadLeavesInNameOrder) {
  cmdline::Command root("prog");
  // Each leaf is runnable through a no-op run, and it carries the endpoint annotation unless an
  // empty endpoint is passed.
  auto leaf = [](std::string use, bool hidden = false, std::string endpoint = "x.list") {
    auto c = std::make_unique<cmdline::Command>(std::move(use));
    c->run = [](cmdline::Command&, const cmdline::Args&) { return Error(); };
    c->hidden = hidden;
    if (!endpoint.empty()) c->annotations["il:endpoint"] = endpoint;
    return c;
  };
  auto zeta = std::make_unique<cmdline::Command>("zeta");
  zeta->addCommand(leaf("list"));
  auto alpha = std::make_unique<cmdline::Command>("alpha");
  alpha->hidden = true;  // hidden groups are walked
  alpha->addCommand(leaf("get <id>"));
  alpha->addCommand(leaf("list", true));
  alpha->addCommand(leaf("list-all"));
  alpha->addCommand(leaf("list [x]"));
  // addCommand returns a reference to the added child, so mid can still be filled after alpha owns
  // it.
  auto& inner = alpha->addCommand(std::make_unique<cmdline::Command>("mid"));
  inner.addCommand(leaf("get", false, ""));
  auto exact = leaf("get");
  exact->args = cmdline::ArgRule::exactly(1);
  inner.addCommand(std::move(exact));
  root.addCommand(std::move(zeta));
  root.addCommand(std::move(alpha));
  EXPECT_EQ(suggestReadCommand(root), "zeta list");
  // Once the new leaf exists under alpha mid, it comes before anything in zeta, so the suggestion
  // moves to it.
  root.findChild("alpha")->findChild("mid")->addCommand(leaf("GET"));
  EXPECT_EQ(suggestReadCommand(root), "alpha mid GET");
}

// Every run probes the fake server unless a test says otherwise: none reaches the network.
class DoctorTest : public AccountTest {
 protected:
  // Pointing the base URL at the fixture's server and answering GET / with an empty JSON object
  // makes every default probe reach a listener and report "reachable".
  DoctorTest() {
    env_.vars["VELMORA_BASE_URL"] = server_.url();
    serve(page(200, "{}", "application/json"));
  }
  // The probe always asks for "/", as the "HTTP 404 at /" text confirms, so this is the only route
  // doctor needs.
  void serve(FakeResponse r) { server_.on("GET", "/", std::move(r)); }

  // A mirror whose sync_state holds these rows (type, count, sync time or none).
  void mirror(const std::vector<std::tuple<std::string, int, std::optional<text::Duration>>>& rows) {
    // The mirror is opened through the store, which creates the database file at mirrorPath. Then
    // one sync_state row is inserted per tuple through a leased connection.
    auto s = store::Store::OpenWithContext(Context(), mirrorPath(), cliutil::WarningWriter());
    ASSERT_TRUE(s.ok()) << s.error().message();
    auto lease = (*s)->DB().acquire();
    ASSERT_TRUE(lease.ok());
    for (const auto& [type, count, age] : rows) {
      auto stmt = lease->conn().prepare(
          "INSERT INTO sync_state (resource_type, last_cursor, last_synced_at, total_count) VALUES (?, '', ?, ?)");
      ASSERT_TRUE(stmt.ok());
      stmt->bindText(1, type);
      if (age) {
        // The sync time is the current time minus the age, written as RFC 3339. A 7h age therefore
        // reads back as "7h0m0s" when doctor measures it.
        stmt->bindText(2, text::formatRFC3339(std::chrono::system_clock::now() - *age));
      } else {
        // A NULL last_synced_at marks a type that was never synced, which doctor reports with
        // staleness "never".
        stmt->bindNull(2);
      }
      stmt->bindInt(3, count);
      // run returns an Error that is false on success, so a failed insert stops the test.
      ASSERT_FALSE(stmt->run());
    }
  }
};

// With no config file and no token, every member still appears: values that do not apply read
// "<absent>" and the probe still runs. Doctor only inspects the mirror: it reports the database as
// not created and leaves no file behind.
TEST_F(DoctorTest, FreshInstallationWithoutConfiguration) {
  json::Value r = doctorReport();
  EXPECT_EQ(member(r, "config"), "ok");
  EXPECT_EQ(member(r, "config_path"), home(".config/velmora-il-cli/config.toml"));
  EXPECT_EQ(member(r, "auth"), "not configured");
  EXPECT_EQ(
      member(r, "auth_hint"),
      "Set one of: export VELMORA_API_TOKEN=\"your-token-here\" or export VELMORA_BEARER_AUTH=\"your-token-here\"");
  EXPECT_EQ(member(r, "env_vars"), "INFO VELMORA_API_TOKEN optional; VELMORA_BEARER_AUTH optional");
  EXPECT_EQ(member(r, "credentials_location"), "none");
  EXPECT_EQ(member(r, "keeploft"), "not detected (optional)");
  EXPECT_EQ(member(r, "api"), "reachable");
  EXPECT_EQ(member(r, "credentials"), "<absent>");
  EXPECT_EQ(member(r, "credentials_locations"), "<absent>");
  EXPECT_EQ(member(r, "verify_mode"), "normal operation");
  EXPECT_EQ(member(r, "version"), "1.0.0");
  // The cache section is a nested object, so its members are read through find.
  const json::Value& cache = *r.find("cache");
  EXPECT_EQ(member(cache, "status"), "unknown");
  EXPECT_EQ(member(cache, "hint"), "Database not created yet; run 'velmora-il-cli sync' to hydrate.");
  EXPECT_FALSE(test::pathExists(mirrorPath()));
  EXPECT_EQ(member(*r.find("paths"), "status"), "ok");
  // Keys come out sorted at every level.
  EXPECT_TRUE(out_.str().starts_with("{\n  \"api\": \"reachable\",\n  \"auth\": \"not configured\",\n")) << out_.str();
}

// A config file that does not parse turns "config" into an error text naming the file. Every
// member that depends on the loaded configuration becomes absent, while env_vars, which depends
// only on the environment, is still filled.
TEST_F(DoctorTest, ConfigurationThatDoesNotLoad) {
  test::writeTextFile(home("bad.toml"), "base_url = [");
  json::Value r = doctorReport({"--config", home("bad.toml")});
  EXPECT_TRUE(member(r, "config").starts_with("error: parsing config-kind path " + home("bad.toml")))
      << member(r, "config");
  for (const char* key :
       {"config_path", "base_url", "keeploft", "credentials_location", "auth", "api", "credentials"}) {
    EXPECT_EQ(member(r, key), "<absent>") << key;
  }
  EXPECT_EQ(member(r, "env_vars"), "INFO VELMORA_API_TOKEN optional; VELMORA_BEARER_AUTH optional");
}

// Each case either starts its own server or uses a port nothing listens on, and sets an API token.
// This lets the api text and the credentials text be checked together for each probe outcome.
TEST_F(DoctorTest, ProbeOutcomes) {
  struct Case {
    std::string name;
    std::optional<FakeResponse> answer;  // none: nothing listens
    std::string api;
    std::string credentials;
  };
  // Whenever the API is reached, even with a 404 or a challenge page, the token is only reported
  // present, never verified.
  const std::string generic = "present, not verified. Run any read command to confirm the token works end-to-end.";
  const Case cases[] = {
      {"normal answer", page(200, "{\"ok\":true}", "application/json"), "reachable", generic},
      {"root not found", page(404, "{}", "application/json"), "reachable (HTTP 404 at /)", generic},
      {"challenge page with an error status", page(403, "<html><head><title>Just a moment...</title>"),
       "blocked by Cloudflare interstitial (HTTP 403) — the configured transport reached the wall.", generic},
      {"challenge page answered with 200", page(200, "<title>x</title> DataDome captcha"),
       "blocked by DataDome interstitial — the configured transport reached the wall. Try a different network, wait "
       "for the IP-level rate limit to clear, or check that the browser-chrome transport is bound correctly.",
       generic},
      {"nothing listens", std::nullopt, "unreachable: ", "skipped (API unreachable)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server per case keeps one case's route from answering another.
    testsupport::FakeServer server;
    if (c.answer) server.on("GET", "/", *c.answer);
    const std::string url =
        c.answer ? server.url() : "http://127.0.0.1:" + std::to_string(testsupport::FakeServer::unusedPort());
    // Replacing the whole map drops the fixture's base URL. HOME is kept so that every path stays
    // in the temporary home.
    env_.vars = {{"HOME", env_.home.path()}, {"VELMORA_BASE_URL", url}, {"VELMORA_API_TOKEN", "secret-token-9"}};
    json::Value r = doctorReport();
    // Only prefixes are compared, because the unreachable text continues with the socket error,
    // and the 200 challenge text with advice.
    EXPECT_TRUE(member(r, "api").starts_with(c.api)) << member(r, "api");
    EXPECT_EQ(member(r, "credentials"), c.credentials);
    EXPECT_EQ(member(r, "auth_source"), "env:VELMORA_API_TOKEN");
    // With the API token set, env_vars names only the variable left unset.
    EXPECT_EQ(member(r, "env_vars"), "OK VELMORA_BEARER_AUTH optional");
    // The token's value must not appear anywhere in the printed report.
    EXPECT_EQ(out_.str().find("secret-token-9"), std::string::npos);
  }
}

// "reachable" means reached by this run: the probe never answers from the response
// cache (nor fills it); --dry-run sends nothing.
TEST_F(DoctorTest, ProbeBypassesTheResponseCache) {
  // Two identical runs both reach the server, and no HTTP cache directory is created. So the probe
  // neither answers from the response cache nor writes to it.
  EXPECT_EQ(member(doctorReport(), "api"), "reachable");
  EXPECT_EQ(member(doctorReport(), "api"), "reachable");
  EXPECT_EQ(server_.count("GET", "/"), 2u);
  EXPECT_FALSE(test::pathExists(home(".cache/velmora-il-cli/http")));
  // Under --dry-run the api member still reads "reachable", yet the request count stays at 2.
  EXPECT_EQ(member(doctorReport({"--dry-run"}), "api"), "reachable");
  EXPECT_EQ(server_.count("GET", "/"), 2u);
}

// With the environment variable removed and base_url empty in the config file, the API is not
// probed. credentials stays absent although a bearer token is set.
TEST_F(DoctorTest, EmptyBaseURLIsNotProbed) {
  env_.vars.erase("VELMORA_BASE_URL");
  test::writeTextFile(home(".config/velmora-il-cli/config.toml"), "base_url = ''\n");
  env_.vars["VELMORA_BEARER_AUTH"] = "b";
  json::Value r = doctorReport();
  EXPECT_EQ(member(r, "api"), "not configured (set base_url in config file)");
  EXPECT_EQ(member(r, "credentials"), "<absent>");
  EXPECT_EQ(member(r, "env_vars"), "OK VELMORA_API_TOKEN optional");
}

// Each case wipes the data directory and writes a fresh mirror, and stale_after is 6h. A 7h row
// makes the status stale with oldest_age "7h0m0s". A never-synced row also makes it stale, and
// oldest_age then comes from the only timed row ("1m0s"). An empty sync_state gives "unknown", its
// own hint and null resources.
TEST_F(DoctorTest, CacheSection) {
  struct Case {
    std::string name;
    std::vector<std::tuple<std::string, int, std::optional<text::Duration>>> rows;
    std::string status, oldest, hint;
  };
  const Case cases[] = {
      {"empty sync_state", {}, "unknown", "<absent>", "sync_state is empty; run 'velmora-il-cli sync' to hydrate."},
      {"all fresh", {{"agents", 3, 10min}}, "fresh", "<absent>", "<absent>"},
      {"one stale",
       {{"workspaces", 2, 7h}, {"agents", 5, 10min}},
       "stale",
       "7h0m0s",
       "Some resources are older than stale_after; run 'velmora-il-cli sync' to refresh."},
      {"never synced",
       {{"chats", 0, std::nullopt}, {"agents", 1, 1min}},
       "stale",
       "1m0s",
       "Some resources are older than stale_after; run 'velmora-il-cli sync' to refresh."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the data directory keeps the rows of the previous case out of this mirror.
    std::filesystem::remove_all(home(".local/share/velmora-il-cli"));
    mirror(c.rows);
    json::Value cache = *doctorReport().find("cache");
    EXPECT_EQ(member(cache, "status"), c.status);
    EXPECT_EQ(member(cache, "oldest_age"), c.oldest);
    EXPECT_EQ(member(cache, "hint"), c.hint);
    EXPECT_EQ(member(cache, "stale_after"), "6h0m0s");
    EXPECT_EQ(member(cache, "schema_version"), std::to_string(store::kSchemaVersion));
    // db_bytes must equal the file's size on disk, read after doctor has run.
    EXPECT_EQ(member(cache, "db_bytes"), std::to_string(std::filesystem::file_size(mirrorPath())));
    if (c.rows.empty()) {
      EXPECT_EQ(member(cache, "resources"), "null");
    } else {
      EXPECT_EQ(cache.find("resources")->items().size(), c.rows.size());
    }
  }
}

// Resources come out ordered by type, so chats precedes workspaces although it was inserted
// second. JSON members are written with sorted keys.
TEST_F(DoctorTest, CacheEntriesAndUnreadableMirrors) {
  mirror({{"workspaces", 4, 7h}, {"chats", 0, std::nullopt}});
  json::Value cache = *doctorReport().find("cache");
  const auto& rows = cache.find("resources")->items();
  ASSERT_EQ(rows.size(), 2u);
  // The whole object is compared, so a never-synced row holds exactly rows, staleness and type,
  // with no last_synced_at member.
  EXPECT_EQ(json::write(rows[0]), "{\"rows\":0,\"staleness\":\"never\",\"type\":\"chats\"}");
  EXPECT_EQ(member(rows[1], "type"), "workspaces");
  EXPECT_EQ(member(rows[1], "rows"), "4");
  EXPECT_EQ(member(rows[1], "staleness"), "7h0m0s");
  EXPECT_TRUE(text::parseRFC3339(member(rows[1], "last_synced_at")).has_value());

  std::filesystem::remove_all(home(".local/share/velmora-il-cli"));
  // Text at the mirror path cannot be opened as a database. Doctor reports status "error" with the
  // database driver's message and still gives the file's size.
  const std::string notADatabase = "this is not a database, but long enough to look like the header of one";
  test::writeTextFile(mirrorPath(), notADatabase);
  cache = *doctorReport().find("cache");
  EXPECT_EQ(member(cache, "status"), "error");
  EXPECT_NE(member(cache, "error").find("file is not a database"), std::string::npos) << member(cache, "error");
  EXPECT_EQ(member(cache, "db_bytes"), std::to_string(notADatabase.size()));
  // The file is left byte for byte as written, so doctor neither recreates nor rewrites a mirror
  // it cannot read.
  EXPECT_EQ(test::readTextFile(mirrorPath()), notADatabase);
}

// The relative VELMORA_CONFIG_DIR is skipped and recorded, so config falls back to the --home
// rung. The absolute VELMORA_DATA_DIR wins over --home for data, which doctor records as a note.
// paths_warning joins both facts behind one WARN prefix, separated by "; ".
TEST_F(DoctorTest, PathsSection) {
  env_.vars["VELMORA_CONFIG_DIR"] = "relative/cfg";
  env_.vars["VELMORA_DATA_DIR"] = home("data-here");
  env_.vars["VELMORA_CACHE_DIR"] = home("cache-here");
  json::Value r = doctorReport({"--home", home("h")});
  const json::Value& paths = *r.find("paths");
  EXPECT_EQ(member(paths, "skipped_relative_overrides"),
            "[{\"name\":\"VELMORA_CONFIG_DIR\",\"value\":\"relative/cfg\"}]");
  EXPECT_EQ(member(paths, "notes"), "[\"--home shadowed for data by VELMORA_DATA_DIR\"]");
  EXPECT_EQ(member(*paths.find("config"), "rung"), "--home");
  EXPECT_EQ(member(*paths.find("data"), "source"), "VELMORA_DATA_DIR");
  EXPECT_EQ(member(r, "paths_warning"),
            "WARN paths: relative override skipped: VELMORA_CONFIG_DIR; home override shadowed");
}

// A token in the credentials file and another in config.toml yield three members. The location
// that reads use, a list of both locations, and a WARN asking to consolidate.
TEST_F(DoctorTest, CredentialsStoredInMoreThanOnePlace) {
  test::writeTextFile(home(".local/share/velmora-il-cli/credentials.toml"), "api_token = 'a'\n");
  test::writeTextFile(home(".config/velmora-il-cli/config.toml"), "access_token = 'b'\n");
  json::Value r = doctorReport();
  EXPECT_EQ(member(r, "credentials_location"), "credentials file");
  EXPECT_EQ(member(r, "credentials_locations"),
            "[\"credentials file\",\"" + home(".config/velmora-il-cli/config.toml") + "\"]");
  EXPECT_EQ(member(r, "credentials_location_warning"),
            "WARN credentials stored in more than one location; current reads use credentials file; run auth "
            "set-token or auth logout to consolidate");

  // With --home the configuration lives elsewhere, and the default file is the legacy one.
  test::writeTextFile(home("h/data/credentials.toml"), "api_token = 'a'\n");
  // With --home, the credentials file under h/data is the current one and config.toml in the
  // default home is the legacy location. The warning then names that path and asks to remove the
  // legacy secrets.
  r = doctorReport({"--home", home("h")});
  EXPECT_EQ(member(r, "credentials_location_warning"),
            "WARN credentials stored in more than one location; legacy secrets remain at " +
                home(".config/velmora-il-cli/config.toml") +
                "; run auth set-token or auth logout to consolidate and remove legacy secrets");
  // The stored secret values never appear in either run's output.
  EXPECT_EQ(out_.str().find("'a'"), std::string::npos);
}

// IRONLEAF_VERIFY=1 switches verify_mode to the short-circuit text. Adding
// IRONLEAF_VERIFY_LIVE_HTTP=1 on top selects the live opt-in text instead. Both start with INFO,
// which doctorIndicator maps to INFO.
TEST_F(DoctorTest, VerifyMode) {
  EXPECT_EQ(member(doctorReport(), "verify_mode"), "normal operation");
  env_.vars["IRONLEAF_VERIFY"] = "1";
  EXPECT_EQ(member(doctorReport(), "verify_mode"),
            "INFO ACTIVE — mutating HTTP verbs short-circuit (IRONLEAF_VERIFY=1; no network calls for "
            "DELETE/POST/PUT/PATCH)");
  env_.vars["IRONLEAF_VERIFY_LIVE_HTTP"] = "1";
  EXPECT_EQ(member(doctorReport(), "verify_mode"), "INFO ACTIVE — live HTTP opt-in (mutating verbs dial out)");
}

// Text mode prints indicator lines for the checked sections, then plain key/value lines, then the
// cache and paths blocks indented two more spaces per level. The token itself never appears, only
// its source "env:VELMORA_API_TOKEN".
TEST_F(DoctorTest, TextLayout) {
  env_.vars["VELMORA_API_TOKEN"] = "t0k3n-value";
  mirror({{"agents", 12, 5min}});
  // runFresh returns an Error that is false on success, and the printed text is collected in out_.
  ASSERT_FALSE(runFresh({"doctor"}));
  const std::string db = mirrorPath();
  EXPECT_EQ(out_.str(),
            "  OK Config: ok\n"
            "  OK Auth: configured\n"
            "  OK Env Vars: OK VELMORA_BEARER_AUTH optional\n"
            "  OK Verify Mode: normal operation\n"
            "  OK API: reachable\n"
            "  INFO Credentials: present, not verified. Run any read command to confirm the token works end-to-end.\n"
            "  config_path: " +
                home(".config/velmora-il-cli/config.toml") +
                "\n"
                "  base_url: " +
                server_.url() +
                "\n"
                "  auth_source: env:VELMORA_API_TOKEN\n"
                "  credentials_location: env:VELMORA_API_TOKEN\n"
                "  version: 1.0.0\n"
                "  OK Cache: fresh\n"
                "    db_path: " +
                db +
                "\n"
                "    schema_version: " +
                std::to_string(store::kSchemaVersion) +
                "\n"
                "    db_bytes: " +
                std::to_string(std::filesystem::file_size(db)) +
                "\n"
                "    stale_after: 6h0m0s\n"
                "    resources:\n"
                "      - agents: 12 rows, 5m0s\n"
                "  Paths:\n"
                "    config: " +
                home(".config/velmora-il-cli") +
                " (platform-default)\n"
                "    data: " +
                home(".local/share/velmora-il-cli") +
                " (platform-default)\n"
                "    state: " +
                home(".local/state/velmora-il-cli") +
                " (platform-default)\n"
                "    cache: " +
                home(".cache/velmora-il-cli") + " (platform-default)\n");
}

// A relative state override holding a quote, together with an empty base_url, yields FAIL and WARN
// lines plus hints. The Paths line repeats WARN because the text keeps its own prefix after the
// indicator. The skipped value is printed quoted, with the inner quote escaped.
TEST_F(DoctorTest, TextLayoutOfWarningsAndHints) {
  env_.vars["VELMORA_STATE_DIR"] = "rel\"ative";
  env_.vars.erase("VELMORA_BASE_URL");
  test::writeTextFile(home(".config/velmora-il-cli/config.toml"), "base_url = ''\n");
  ASSERT_FALSE(runFresh({"doctor"}));
  const std::string text = out_.str();
  for (const char* line : {
           "  FAIL Auth: not configured\n",
           "  WARN Paths: WARN paths: relative override skipped: VELMORA_STATE_DIR\n",
           "  FAIL API: not configured (set base_url in config file)\n",
           "  base_url: \n",
           "  hint: Set one of: export VELMORA_API_TOKEN=\"your-token-here\" or export "
           "VELMORA_BEARER_AUTH=\"your-token-here\"\n",
           "  INFO Cache: unknown\n",
           "    hint: Database not created yet; run 'velmora-il-cli sync' to hydrate.\n",
           "    skipped_relative_overrides:\n      VELMORA_STATE_DIR=\"rel\\\"ative\"\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
  }
  // No blank line is ever emitted, not even after the empty base_url value.
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

// Colour only with --human-friendly and standard output at a terminal.
TEST_F(DoctorTest, IndicatorsAreColouredOnlyWhenAsked) {
  // Inside the block, standard output is redirected to the pty's terminal side. The redirect is
  // undone when the block ends, before the second run.
  cli::Pty pty;
  ASSERT_TRUE(pty.ok());
  {
    cli::StdoutRedirect onTerminal(pty.terminalFd());
    ASSERT_FALSE(runFresh({"doctor", "--human-friendly"}));
  }
  // ANSI colours wrap only the indicator word: 32 (green) for OK, 31 (red) for FAIL and 33
  // (yellow) for INFO, each followed by a reset.
  EXPECT_TRUE(out_.str().starts_with("  \x1b[32mOK\x1b[0m Config: ok\n  \x1b[31mFAIL\x1b[0m Auth: not configured\n"))
      << out_.str();
  EXPECT_NE(out_.str().find("  \x1b[33mINFO\x1b[0m Cache: unknown\n"), std::string::npos);
  // Without --human-friendly, the same report prints uncoloured.
  flags_.humanFriendly = false;
  ASSERT_FALSE(runFresh({"doctor"}));
  EXPECT_TRUE(out_.str().starts_with("  OK Config: ok\n")) << out_.str();
}

// The gate runs after the whole report was printed, in both modes.
TEST_F(DoctorTest, GateAfterTheReport) {
  // An unused port makes the API unreachable, which trips both the error and stale gates.
  env_.vars["VELMORA_BASE_URL"] = "http://127.0.0.1:" + std::to_string(testsupport::FakeServer::unusedPort());
  struct Case {
    cmdline::Args args;
    std::string message;
  };
  const Case cases[] = {
      {{"doctor", "--fail-on", "error"}, "doctor: --fail-on=error triggered"},
      {{"doctor", "--fail-on", "never"}, "doctor: unknown --fail-on value \"never\" (valid: stale, warn, error)"},
      {{"doctor", "--json", "--fail-on", "stale"}, "doctor: --fail-on=stale triggered"},
  };
  for (const Case& c : cases) {
    Error err = runFresh(c.args);
    EXPECT_EQ(err.message(), c.message);
    // Both a triggered gate and an unknown --fail-on value map to exit code 1.
    EXPECT_EQ(cli::exitCodeOf(err), 1);
    // The report was printed in full, up to the version member, even when the gate failed or its
    // value was unknown, in both text and JSON mode.
    EXPECT_NE(out_.str().find("unreachable: "), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("version"), std::string::npos);
  }
}

}  // namespace
}  // namespace vl::commands::account
