// The auth commands through the binary: their texts, JSON and exit codes, and what
// set-token and logout leave in the credentials and configuration files.
#include <gtest/gtest.h>

#include "e2e/account_fixture.h"
#include "json/json.h"

namespace vl {
namespace {

using test::AccountHome;
using test::RunResult;

// The two variable assignments that close every "Set one of:" help text; the setup and status rows
// append this one copy after their own lines.
constexpr const char* kExports =
    "  export VELMORA_API_TOKEN=\"your-token-here\"\n"
    "  export VELMORA_BEARER_AUTH=\"your-token-here\"\n";

// One row of the AuthCommands table: the arguments and environment for a single run, and the exact
// exit code, standard output and standard error expected back.
struct AuthCase {
  std::string name;
  std::vector<std::string> args;
  // Assigned over the fixture's env before the run, so a row sets only the variables listed here;
  // the empty rows set no credential variable.
  std::map<std::string, std::string> env;
  int exitCode;
  std::string out;  // "{home}" stands for the home directory
  std::string err;
  // Defaults to empty so most rows can stop after err. An empty value writes no credentials file
  // at all, which is how the status rows reach "Not authenticated".
  std::string credentials = "";  // credentials.toml before the run, when not empty
};

// gtest prints a parameter through this, so a failing row is reported by its name and not as raw
// bytes.
void PrintTo(const AuthCase& c, std::ostream* os) { *os << c.name; }

// Carries no state of its own; it exists only to hand each AuthCase to the test body.
class AuthCommands : public ::testing::TestWithParam<AuthCase> {};

TEST_P(AuthCommands, PrintAndExit) {
  const AuthCase& c = GetParam();
  // Each row gets a fresh AccountHome, so no file left by one row is seen by the next.
  AccountHome h;
  h.env = c.env;
  // The credentials are written before the run. This is how status_stored_json finds a stored
  // token and reports source "config".
  if (!c.credentials.empty()) test::writeTextFile(h.credentialsFile(), c.credentials);
  RunResult r = h.run(c.args);
  // The error text is streamed on failure, so a wrong exit code shows its cause.
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  // Both streams pass through expand, so "{home}" inside kConfigFile matches the directory this
  // fixture created.
  EXPECT_EQ(r.out, h.expand(c.out));
  EXPECT_EQ(r.err, h.expand(c.err));
}

// The default configuration path, with "{home}" still unexpanded. The status rows expect it even
// though none of them writes a configuration file.
const std::string kConfigFile = "{home}/.config/velmora-il-cli/config.toml";

// The rows pin these exit codes: 0 for success, 1 for a surplus argument, 2 for an empty token or
// a missing subcommand, and 4 for status without credentials. Under --json, group_json puts the
// error object on standard output and the plain error on standard error.
INSTANTIATE_TEST_SUITE_P(
    Table, AuthCommands,
    ::testing::Values(
        AuthCase{
            "setup",
            {"auth", "setup"},
            {},
            0,
            std::string("No setup URL is configured for this CLI; check the API's docs.\n\nSet one of:\n") + kExports,
            ""},
        AuthCase{
            "setup_launch",
            {"auth", "setup", "--launch", "ignored"},
            {},
            0,
            std::string("No setup URL is configured for this CLI; check the API's docs.\n\nSet one of:\n") + kExports,
            "no setup URL configured; cannot launch\n"},
        AuthCase{"status_nothing",
                 {"auth", "status"},
                 {},
                 4,
                 std::string("Not authenticated\n\nSet one of:\n\nOptional request credentials:\n") + kExports,
                 "Error: no credentials configured\n"},
        AuthCase{"status_nothing_json",
                 {"auth", "status", "--json"},
                 {},
                 4,
                 "{\n  \"authenticated\": false,\n  \"config\": \"" + kConfigFile +
                     "\",\n  \"source\": \"\",\n  \"verified\": false\n}\n",
                 "Error: no credentials configured\n"},
        AuthCase{
            "status_bearer_env",
            {"auth", "status"},
            {{"VELMORA_BEARER_AUTH", "bearer-secret-1"}},
            0,
            "Credentials present (not verified)\n  Source: env:VELMORA_BEARER_AUTH\n  Config: " + kConfigFile + "\n",
            ""},
        AuthCase{"status_stored_json",
                 {"auth", "status", "--json"},
                 {},
                 0,
                 "{\n  \"authenticated\": true,\n  \"config\": \"" + kConfigFile +
                     "\",\n  \"source\": \"config\",\n  \"verified\": false\n}\n",
                 "",
                 "api_token = \"stored-secret-1\"\n"},
        AuthCase{"set_token_empty_stdin", {"auth", "set-token"}, {}, 2, "", "Error: token must not be empty\n"},
        AuthCase{"set_token_two_arguments",
                 {"auth", "set-token", "a", "b"},
                 {},
                 1,
                 "",
                 "Error: accepts at most 1 arg(s), received 2\n"},
        AuthCase{"set_token_blank", {"auth", "set-token", " "}, {}, 2, "", "Error: token must not be empty\n"},
        AuthCase{"logout_nothing_stored", {"auth", "logout"}, {}, 0, "Logged out. Credentials cleared.\n", ""},
        AuthCase{"logout_env_still_set_json",
                 {"auth", "logout", "--json"},
                 {{"VELMORA_API_TOKEN", "env-secret-1"}},
                 0,
                 "{\n  \"cleared\": true,\n  \"note\": \"VELMORA_API_TOKEN env var is still set\"\n}\n",
                 ""},
        AuthCase{"group_json",
                 {"auth", "--json"},
                 {},
                 2,
                 "{\"error\":\"subcommand "
                 "required\",\"valid_subcommands\":[\"logout\",\"set-token\",\"setup\",\"status\"]}\n",
                 "Error: subcommand required for \"velmora-il-cli auth\"\n"}));

// The line of standard error that carries the command's failure.
std::string errorLine(const std::string& err) {
  // Returns the text from the first "Error: " up to the next newline, which drops any warnings
  // printed before it. With no newline after it, find yields npos and substr takes the rest. With
  // no "Error: " at all the result is "", which no non-empty prefix matches.
  size_t at = err.find("Error: ");
  return at == std::string::npos ? "" : err.substr(at, err.find('\n', at) - at);
}

// A configuration that cannot be loaded or replaced, or files that cannot be written:
// exit 10 with the cause, and nothing changed on disk.
TEST(AuthFailures, ConfigurationErrorsExitTenAndChangeNothing) {
  // A command and the start of its error line. Only the prefix is compared, so the detail after it
  // is not pinned.
  struct Case {
    std::vector<std::string> args;
    std::string errPrefix;
  };
  // A valid credentials file that every failing run must leave byte for byte.
  const std::string stored = "api_token = \"kept-secret-1\"\n";
  // With --config, all three commands fail while parsing the explicit file. On the default file,
  // only set-token and logout are listed, because they fail when asked to replace a file that does
  // not parse.
  const Case cases[] = {
      {{"auth", "status", "--config", "{home}/explicit.toml"},
       "Error: parsing config-kind path {home}/explicit.toml: "},
      {{"auth", "set-token", "new-secret-1", "--config", "{home}/explicit.toml"}, "Error: parsing config-kind path "},
      {{"auth", "logout", "--config", "{home}/explicit.toml"}, "Error: parsing config-kind path "},
      // The default file only warns on reading, but is never replaced.
      {{"auth", "set-token", "new-secret-1"},
       "Error: saving token: refusing to replace {home}/.config/velmora-il-cli/config.toml: it does not parse"},
      {{"auth", "logout"}, "Error: clearing tokens: refusing to replace "},
  };
  // A file cut short, and one that is not UTF-8.
  for (const std::string broken : {"base_url = \"unterminated\n", "base_url = \"caf\xE9\"\n"}) {
    // Every case runs once per broken content, 2 × 5 = 10 runs, each in a fresh home.
    for (const Case& c : cases) {
      AccountHome h;
      // The default file and the explicit file both get the broken text, so a command fails
      // whichever of the two it reads.
      for (const std::string& file : {h.configFile(), h.home.sub("explicit.toml")}) test::writeTextFile(file, broken);
      test::writeTextFile(h.credentialsFile(), stored);
      std::vector<std::string> args;
      // "{home}" in the arguments is expanded before the run, just as the error prefix is expanded
      // in the check.
      for (const std::string& a : c.args) args.push_back(h.expand(a));
      RunResult r = h.run(args);
      EXPECT_EQ(r.exitCode, 10) << r.err;
      EXPECT_TRUE(errorLine(r.err).starts_with(h.expand(c.errPrefix))) << r.err;
      // A failed command must neither rewrite the default configuration nor touch the stored
      // credentials.
      EXPECT_EQ(test::readTextFile(h.configFile()), broken);
      EXPECT_EQ(test::readTextFile(h.credentialsFile()), stored);
    }
  }
  // A directory where the configuration file belongs cannot be read at all.
  for (const char* command : {"status", "logout"}) {
    // A fresh home for each command, so logout is not affected by what status did.
    AccountHome h;
    // Writing a file beneath configFile() turns that path into a directory.
    test::writeTextFile(h.configFile() + "/keep", "x");
    RunResult r = h.run({"auth", command});
    EXPECT_EQ(r.exitCode, 10) << r.err;
    EXPECT_TRUE(errorLine(r.err).starts_with("Error: read " + h.configFile() + ": is a directory")) << r.err;
  }
}

// One home serves both runs: set-token fails first, then logout meets the same directory.
TEST(AuthFailures, UnwritableFilesExitTen) {
  AccountHome h;
  // A directory where the credentials file belongs cannot be replaced or removed.
  test::writeTextFile(h.credentialsFile() + "/keep", "x");
  RunResult r = h.run({"auth", "set-token", "new-secret-1"});
  EXPECT_EQ(r.exitCode, 10);
  EXPECT_TRUE(errorLine(r.err).starts_with("Error: saving token: publishing private file: ")) << r.err;
  r = h.run({"auth", "logout"});
  EXPECT_EQ(r.exitCode, 10);
  EXPECT_TRUE(errorLine(r.err).starts_with("Error: clearing tokens: removing credentials: ")) << r.err;
  // The placeholder file inside the directory survives both commands.
  EXPECT_EQ(test::readTextFile(h.credentialsFile() + "/keep"), "x");
  // Neither failing command creates the configuration file.
  EXPECT_FALSE(test::pathExists(h.configFile()));
}

// A credentials file that is empty, cut short or not UTF-8 holds no credential: status
// says why and leaves it alone; set-token replaces it, as it replaces every key such a
// file can hold.
TEST(AuthFailures, DamagedCredentialsFile) {
  // The contents to write, and the warning expected before the error. "{file}" in the warning
  // stands for the credentials path.
  struct Case {
    std::string contents;
    std::string warning;
  };
  // The empty file gets the error with no warning. The two damaged files each name the column
  // where parsing stopped.
  const Case cases[] = {
      {"", ""},
      {"api_token = 'sk-SECRET", "warning: credentials parse failed for {file}: invalid TOML at line 1, column 23\n"},
      {"api_token = 'caf\xE9'\n", "warning: credentials parse failed for {file}: invalid TOML at line 1, column 16\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    AccountHome h;
    test::writeTextFile(h.credentialsFile(), c.contents);
    std::string warning = c.warning;
    // Replaces the first "{file}"; 6 is the length of "{file}". The empty case has no placeholder
    // and stays "".
    if (size_t at = warning.find("{file}"); at != std::string::npos) warning.replace(at, 6, h.credentialsFile());
    RunResult r = h.run({"auth", "status"});
    EXPECT_EQ(r.exitCode, 4);
    // The warning must appear exactly once, directly before the error.
    EXPECT_EQ(r.err, warning + "Error: no credentials configured\n");
    EXPECT_EQ(test::readTextFile(h.credentialsFile()), c.contents);
    // This is an ASSERT because the file check that follows means nothing if set-token failed.
    ASSERT_EQ(h.run({"auth", "set-token", "fresh-secret-1"}).exitCode, 0);
    // The rewritten file holds only the single-quoted access_token, whatever the damaged file held
    // before.
    EXPECT_EQ(test::readTextFile(h.credentialsFile()), "access_token = 'fresh-secret-1'\n");
  }
}

// set-token makes the new token the one in effect: stored API and bearer tokens and an
// authorization header give way, and a credential variable that still wins is named.
TEST(AuthSetToken, NewTokenIsTheOneInEffect) {
  AccountHome h;
  // All three stored kinds are present, so the check below sees each one removed.
  test::writeTextFile(h.credentialsFile(),
                      "api_token = \"old-api-1\"\nbearer_auth = \"old-bearer-1\"\nauth_header = \"Basic old\"\n");
  // The configuration holds a second old token next to a setting that must survive.
  test::writeTextFile(h.configFile(), "base_url = \"http://127.0.0.1:9\"\napi_token = \"old-api-2\"\n");
  RunResult r = h.run({"auth", "set-token", "fresh-secret-1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Token saved to " + h.credentialsFile() + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test::readTextFile(h.credentialsFile()), "access_token = 'fresh-secret-1'\n");
  // api_token is gone from the configuration, and base_url is kept but re-quoted with single
  // quotes.
  EXPECT_EQ(test::readTextFile(h.configFile()), "base_url = 'http://127.0.0.1:9'\n");

  r = h.run({"auth", "status"});
  EXPECT_EQ(r.exitCode, 0);
  // The saved token is reported as coming from "config", and its value never appears in the
  // output.
  EXPECT_NE(r.out.find("  Source: config\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("fresh-secret-1"), std::string::npos);

  // From here on, both credential variables are set for every run.
  h.env = {{"VELMORA_API_TOKEN", "env-secret-1"}, {"VELMORA_BEARER_AUTH", "env-secret-2"}};
  r = h.run({"auth", "set-token", "fresh-secret-2", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"config_path\": \"" + h.configFile() + "\",\n  \"credentials_path\": \"" +
                       h.credentialsFile() + "\",\n  \"saved\": true\n}\n");
  // set-token still succeeds, and prints one warning per set variable, in this order.
  EXPECT_EQ(r.err,
            "warning: VELMORA_API_TOKEN is set and will still override the saved token\n"
            "warning: VELMORA_BEARER_AUTH is set and will still override the saved token\n");
  // The variables' values are never written to the files.
  EXPECT_EQ(test::readTextFile(h.credentialsFile()), "access_token = 'fresh-secret-2'\n");
  r = h.run({"auth", "status"});
  // The bearer variable is named as the source, ahead of VELMORA_API_TOKEN and the saved token.
  EXPECT_NE(r.out.find("  Source: env:VELMORA_BEARER_AUTH\n"), std::string::npos) << r.out;
}

// A token read from standard input, without an argument or with "-", is saved
// trimmed; one of blanks alone is refused and the stored token kept.
TEST(AuthSetToken, ReadsTheTokenFromStandardInput) {
  // One home across all runs, so each save replaces the last one and the refused run can be
  // checked against the final token.
  AccountHome h;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"auth", "set-token"}, {"auth", "set-token", "-"}}) {
    // The argument count tells the two tokens apart: "piped-secret-2" without "-" and
    // "piped-secret-3" with it.
    const std::string token = "piped-secret-" + std::to_string(args.size());
    // The leading spaces, the trailing space and the CRLF are all trimmed from the stored token.
    RunResult r = h.run(args, "  " + token + " \r\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Token saved to " + h.credentialsFile() + "\n");
    EXPECT_EQ(test::readTextFile(h.credentialsFile()), "access_token = '" + token + "'\n");
  }
  // Spaces, tabs and newlines alone trim to nothing and are refused with exit 2.
  RunResult r = h.run({"auth", "set-token", "-"}, " \n\t\n");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "Error: token must not be empty\n");
  // The refused run leaves the previous token in place.
  EXPECT_EQ(test::readTextFile(h.credentialsFile()), "access_token = 'piped-secret-3'\n");
}

// Under the keeploft store the token lives in the configuration file: no credentials
// file is written, set-token names no path for it, and doctor names the store.
TEST(AuthKeeploft, TokenStaysInTheConfigurationFile) {
  AccountHome h;
  // Only an empty marker file in the configuration directory is created; no other keeploft setup
  // is made.
  test::writeTextFile(h.configDir() + "/.keeploft-managed", "");
  h.env = {{"VELMORA_BASE_URL", "http://127.0.0.1:9"}};
  RunResult r = h.run({"auth", "set-token", "fresh-secret-1", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The answer carries no credentials_path, unlike the plain store.
  EXPECT_EQ(r.out, "{\n  \"config_path\": \"" + h.configFile() + "\",\n  \"saved\": true\n}\n");
  // find is used because the configuration holds other keys besides the token.
  EXPECT_NE(test::readTextFile(h.configFile()).find("access_token = 'fresh-secret-1'\n"), std::string::npos);
  r = h.run({"auth", "status"});
  EXPECT_NE(r.out.find("  Source: keeploft\n"), std::string::npos) << r.out;
  r = h.run({"doctor", "--json"});
  Result<json::Value> report = json::parse(r.out);
  ASSERT_TRUE(report.ok()) << r.out;
  EXPECT_EQ(report->find("keeploft")->asString(), "detected (managing credentials)");
  EXPECT_EQ(report->find("credentials_location")->asString(), "keeploft");
  // Under keeploft, doctor reports one location and omits the plural member entirely.
  EXPECT_EQ(report->find("credentials_locations"), nullptr);
  // Doctor output never carries the token value.
  EXPECT_EQ(r.out.find("fresh-secret-1"), std::string::npos);
  ASSERT_EQ(h.run({"auth", "logout"}).exitCode, 0);
  // logout empties the token in the configuration instead of deleting the key.
  EXPECT_NE(test::readTextFile(h.configFile()).find("access_token = ''\n"), std::string::npos);
  // No credentials file was created at any point.
  EXPECT_FALSE(test::pathExists(h.credentialsFile()));
}

TEST(AuthLogout, RemovesStoredCredentialsAndRewritesTheConfiguration) {
  AccountHome h;
  test::writeTextFile(h.credentialsFile(), "api_token = \"stored-secret-1\"\n");
  // Only the environment supplies the base URL. No configuration file exists before logout.
  h.env = {{"VELMORA_API_TOKEN", "env-secret-1"}, {"VELMORA_BASE_URL", "http://127.0.0.1:9"}};
  RunResult r = h.run({"auth", "logout"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The text differs from the plain "Logged out" message when a credential variable remains set.
  EXPECT_EQ(r.out, "Config cleared. Note: VELMORA_API_TOKEN env var is still set.\n");
  EXPECT_FALSE(test::pathExists(h.credentialsFile()));
  // logout writes the configuration holding only the base URL taken from VELMORA_BASE_URL.
  EXPECT_EQ(test::readTextFile(h.configFile()), "base_url = 'http://127.0.0.1:9'\n");
  r = h.run({"auth", "status"});
  // After logout the variable is what status reports as the source.
  EXPECT_NE(r.out.find("  Source: env:VELMORA_API_TOKEN\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vl
