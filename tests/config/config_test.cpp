/*
 * Exercises loading and saving of the CLI configuration through a fake environment that supplies a
 * temporary HOME, variables and a sink for warnings. Load merges the config file, the credentials
 * file, environment variables and the --config flag, and records in Config which source supplied
 * the credentials. The save methods SaveTokens, ClearTokens and ClearStoredAPITokens decide which
 * of the two files receives each key, never persist environment values, and refuse to overwrite a
 * default file that does not parse. Other tests check parse errors, file modes, TOML quoting on
 * write and the credential probe on a single file.
 */
#include "config/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "cliutil/paths.h"
#include "support/fake_env.h"
#include "support/run_binary.h"

namespace vl::config {
namespace {

using test::pathExists;
using test::readTextFile;
using test::writeTextFile;

// A std::string copy of the default base URL, so it can be concatenated into expected file text.
const std::string kDefault(kDefaultBaseURL);

// A temporary HOME with the default directories, behind a fake environment.
class ConfigTest : public ::testing::Test {
 protected:
  // With default directories the configuration file is also the legacy path.
  std::string defaultConfig() const { return home_.sub(".config/velmora-il-cli/config.toml"); }
  // The credentials file sits under the data directory, apart from the config file.
  std::string credentialsFile() const { return home_.sub(".local/share/velmora-il-cli/credentials.toml"); }

  // On failure the test is marked failed and a default Config is returned so the test can
  // continue; gtest evaluates the streamed message, and so error(), only when the check fails.
  Config load(std::string_view flag = "") {
    Result<Config> cfg = Load(env_.env(), flag);
    EXPECT_TRUE(cfg.ok()) << cfg.error().message();
    return cfg.ok() ? std::move(cfg).value() : Config();
  }

  // Keeps the permission bits together with the setuid, setgid and sticky bits; it returns 0 when
  // stat fails, so a missing path never matches an expected 0600 or 0700.
  static mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }

  test::FakeEnv env_;
  // A reference into env_, which is declared first and is therefore constructed before it.
  const test::TempDir& home_ = env_.home;
};

TEST_F(ConfigTest, Precedence) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;  // relative to HOME
    std::map<std::string, std::string> vars;
    // An empty flag stands for no --config; a leading @ in the flag or in a variable is replaced
    // by the home path.
    std::string flag;
    std::string baseURL, header, authSource, credentialSource;
    // Cases that omit the trailing fields get empty strings and false.
    bool keeploft = false;
  };
  const std::string cfgFile = ".config/velmora-il-cli/config.toml";
  const std::string credFile = ".local/share/velmora-il-cli/credentials.toml";
  // Each case shows a rule of Load. A credentials file with values replaces every credential from
  // the config file, variables beat file tokens, a stored auth_header beats the variables, and
  // VELMORA_BASE_URL applies last. --config beats VELMORA_CONFIG, while a blank flag counts as
  // absent. A keeploft marker, whether file or directory, skips the credentials file, and an
  // unparsable credentials file counts as absent. When both variables are set, the header comes
  // from the API token but the labels name the bearer variable.
  const Case cases[] = {
      {"nothing at all", {}, {}, "", kDefault, "", "", ""},
      {"default file is the legacy path",
       {{cfgFile, "base_url = 'https://x.test'\naccess_token = 'acc'\n"}},
       {},
       "",
       "https://x.test",
       "Bearer acc",
       "config",
       "legacy config path"},
      {"config dir variable gives a config-kind file",
       {{"cfg/config.toml", "api_token = 'tok'\n"}},
       {{"VELMORA_CONFIG_DIR", "~/cfg"}},
       "",
       kDefault,
       "Bearer tok",
       "config",
       "config-kind path"},
      {"credentials file replaces every credential of the config file",
       {{cfgFile, "access_token = 'acc'\nauth_header = 'Basic x'\n"}, {credFile, "api_token = 'tok'\n"}},
       {},
       "",
       kDefault,
       "Bearer tok",
       "config",
       "credentials file"},
      {"credentials file without values is ignored",
       {{cfgFile, "access_token = 'acc'\n"}, {credFile, "other = 'x'\n"}},
       {},
       "",
       kDefault,
       "Bearer acc",
       "config",
       "legacy config path"},
      {"api token variable, used untrimmed",
       {},
       {{"VELMORA_API_TOKEN", " env "}},
       "",
       kDefault,
       "Bearer  env ",
       "env:VELMORA_API_TOKEN",
       "env:VELMORA_API_TOKEN"},
      {"both variables: labels name the bearer variable",
       {},
       {{"VELMORA_API_TOKEN", "a"}, {"VELMORA_BEARER_AUTH", "b"}},
       "",
       kDefault,
       "Bearer a",
       "env:VELMORA_BEARER_AUTH",
       "env:VELMORA_BEARER_AUTH"},
      {"variables beat the files' tokens",
       {{credFile, "api_token = 'file'\n"}},
       {{"VELMORA_API_TOKEN", "env"}},
       "",
       kDefault,
       "Bearer env",
       "env:VELMORA_API_TOKEN",
       "env:VELMORA_API_TOKEN"},
      {"a stored auth_header beats the variables",
       {{cfgFile, "auth_header = 'Token  raw '\n"}},
       {{"VELMORA_BEARER_AUTH", "b"}},
       "",
       kDefault,
       "Token  raw ",
       "env:VELMORA_BEARER_AUTH",
       "env:VELMORA_BEARER_AUTH"},
      {"base URL variable applies last",
       {{cfgFile, "base_url = 'https://file.test'\n"}},
       {{"VELMORA_BASE_URL", "https://env.test/"}},
       "",
       "https://env.test/",
       "",
       "",
       ""},
      {"an explicit empty base_url", {{cfgFile, "base_url = ''\n"}}, {}, "", "", "", "", ""},
      {"--config beats VELMORA_CONFIG",
       {{"a.toml", "access_token = 'a'\n"}, {"b.toml", "access_token = 'b'\n"}},
       {{"VELMORA_CONFIG", "@/b.toml"}},
       "@/a.toml",
       kDefault,
       "Bearer a",
       "config",
       "config-kind path"},
      {"VELMORA_CONFIG names the file",
       {{"b.toml", "access_token = 'b'\n"}, {cfgFile, "access_token = 'c'\n"}},
       {{"VELMORA_CONFIG", "@/b.toml"}},
       "",
       kDefault,
       "Bearer b",
       "config",
       "config-kind path"},
      {"a blank --config is not given",
       {{cfgFile, "access_token = 'c'\n"}},
       {},
       "   ",
       kDefault,
       "Bearer c",
       "config",
       "legacy config path"},
      {"a missing explicit file keeps the defaults", {}, {}, "@/missing.toml", kDefault, "", "", ""},
      {"keeploft marker: the credentials file is not read",
       {{cfgFile, "access_token = 'acc'\n"},
        {".config/velmora-il-cli/.keeploft-managed", ""},
        {credFile, "api_token = 'tok'\n"}},
       {},
       "",
       kDefault,
       "Bearer acc",
       "keeploft",
       "keeploft",
       true},
      {"keeploft marker that is a directory",
       {{cfgFile, "access_token = 'acc'\n"}, {".config/velmora-il-cli/.keeploft-managed/x", ""}},
       {},
       "",
       kDefault,
       "Bearer acc",
       "keeploft",
       "keeploft",
       true},
      {"an unparsable credentials file counts as absent",
       {{cfgFile, "access_token = 'acc'\n"}, {credFile, "api_token = \n"}},
       {},
       "",
       kDefault,
       "Bearer acc",
       "config",
       "legacy config path"},
  };
  // Each case builds its own FakeEnv, so files written by one case never reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeEnv env;
    const test::TempDir& home = env.home;
    // For example "@/a.toml" becomes the home path followed by "/a.toml"; any other string is
    // returned as it is.
    const auto expand = [&](std::string s) {
      if (s.starts_with("@")) s = home.path() + s.substr(1);
      return s;
    };
    for (const auto& [name, value] : c.vars) env.vars[name] = expand(value);
    for (const auto& [path, text] : c.files) writeTextFile(home.sub(path), text);
    Result<Config> cfg = Load(env.env(), expand(c.flag));
    ASSERT_TRUE(cfg.ok()) << cfg.error().message();
    EXPECT_EQ(cfg->BaseURL, c.baseURL);
    EXPECT_EQ(cfg->AuthHeader(), c.header);
    EXPECT_EQ(cfg->AuthSource, c.authSource);
    EXPECT_EQ(cfg->CredentialSource, c.credentialSource);
    EXPECT_EQ(cfg->KeeploftManaged, c.keeploft);
  }
}

// Path is reported even when no file exists there, and Load creates nothing, so a path in a
// missing directory is still accepted.
TEST_F(ConfigTest, PathChoice) {
  EXPECT_EQ(load().Path, defaultConfig());
  // A blank flag falls back to the default path, just like an empty one.
  EXPECT_EQ(load(" ").Path, defaultConfig());
  env_.vars["VELMORA_CONFIG"] = "/etc/x.toml";
  EXPECT_EQ(load().Path, "/etc/x.toml");
  EXPECT_EQ(load("/tmp/nonexistent-dir-vl/y.toml").Path, "/tmp/nonexistent-dir-vl/y.toml");
}

// Every key is read, an unknown key is ignored, and a quoted table key such as 'X Two' keeps its
// space.
TEST_F(ConfigTest, ReadsEveryPersistedKey) {
  writeTextFile(defaultConfig(),
                "base_url = \"https://b.test\"\nauth_header = 'h'\naccess_token = 'a'\nrefresh_token = 'r'\n"
                "token_expiry = 2030-01-02T03:04:05.5+01:00\nclient_id = 'i'\nclient_secret = 's'\n"
                "api_token = 't'\nbearer_auth = 'ba'\nunknown = 1\n\n[headers]\nX-One = '1'\n'X Two' = \"2\"\n");
  Config cfg = load();
  EXPECT_EQ(cfg.BaseURL, "https://b.test");
  EXPECT_EQ(cfg.AuthHeaderVal, "h");
  EXPECT_EQ(cfg.AccessToken, "a");
  EXPECT_EQ(cfg.RefreshToken, "r");
  EXPECT_EQ(cfg.ClientID, "i");
  EXPECT_EQ(cfg.ClientSecret, "s");
  EXPECT_EQ(cfg.VelmoraApiToken, "t");
  EXPECT_EQ(cfg.VelmoraBearerAuth, "ba");
  // std::map compares in sorted order, so the order of the headers in the file does not matter.
  EXPECT_EQ((std::map<std::string, std::string>{{"X Two", "2"}, {"X-One", "1"}}), cfg.Headers);
  ASSERT_TRUE(cfg.TokenExpiry);
  // The expiry is normalized to UTC: 03:04:05.5 at +01:00 becomes 02:04:05.5Z, keeping the
  // fraction.
  EXPECT_EQ(cliutil::formatDateTime(cfg.TokenExpiry), "2030-01-02T02:04:05.5Z");
}

// An explicit file that fails to parse fails the load, with a message naming the file's kind
// label, its path, and a reason giving a line or a line and column.
TEST_F(ConfigTest, BadFiles) {
  struct Case {
    const char* name;
    std::string text;
    std::string reason;  // after "parsing <label> <path>: "
  };
  const Case cases[] = {
      {"syntax", "access_token = 'sk-SECRET\n", "invalid TOML at line 1, column 26"},
      {"syntax after a secret", "api_token = 'sk-SECRET'\nbad line SECRET2\n", "invalid TOML at line 2, column 5"},
      {"base_url not a string", "base_url = 5\n", "line 1: base_url must be a string"},
      {"token not a string", "\n\napi_token = [1]\n", "line 3: api_token must be a string"},
      {"headers not a table", "headers = 'x'\n", "line 1: headers must be a table"},
      {"header value not a string", "[headers]\nA = 'ok'\nB = 2\n", "line 3: headers values must be strings"},
      {"expiry not a date-time", "token_expiry = 'tomorrow'\n", "line 1: token_expiry must be a date-time"},
      {"expiry a bare date", "token_expiry = 2030-01-01\n", "line 1: token_expiry must be a date-time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same path is rewritten for each case.
    const std::string explicitFile = home_.sub("explicit.toml");
    writeTextFile(explicitFile, c.text);
    Result<Config> failed = Load(env_.env(), explicitFile);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "parsing config-kind path " + explicitFile + ": " + c.reason);

    // The legacy file (here the default file) only warns, and its values are not used.
    writeTextFile(defaultConfig(), "base_url = 'https://kept.test'\n" + c.text);
    // Cleared so each case checks only its own warning.
    env_.warnings.clear();
    Result<Config> loaded = Load(env_.env(), "");
    ASSERT_TRUE(loaded.ok()) << loaded.error().message();
    EXPECT_EQ(loaded->BaseURL, kDefault);
    EXPECT_TRUE(env_.warnings.starts_with("warning: legacy config parse skipped for " + defaultConfig() +
                                          ": parsing legacy config path " + defaultConfig() + ": "))
        << env_.warnings;
    // The warning must not repeat the values from the file; the check looks for the marker word
    // that the cases plant in them.
    EXPECT_EQ(env_.warnings.find("SECRET"), std::string::npos) << env_.warnings;
  }
}

TEST_F(ConfigTest, UnparsableConfigKindFileFailsTheLoad) {
  // VELMORA_HOME moves the primary file to vh/config/config.toml, where a parse failure is a hard
  // error, unlike in the legacy file.
  env_.vars["VELMORA_HOME"] = home_.sub("vh");
  writeTextFile(home_.sub("vh/config/config.toml"), "= nope\n");
  writeTextFile(defaultConfig(), "access_token = 'legacy'\n");  // not consulted: the primary exists
  Result<Config> cfg = Load(env_.env(), "");
  ASSERT_FALSE(cfg.ok());
  EXPECT_TRUE(cfg.error().message().starts_with("parsing config-kind path " + home_.sub("vh/config/config.toml")))
      << cfg.error().message();
}

// The default file only warns when it does not parse, but no save replaces it: the
// user's text would be lost, and with it every setting it held.
TEST_F(ConfigTest, SavesNeverReplaceAnUnparsedDefaultFile) {
  // A table header that is never closed keeps the file from parsing, while its first line would be
  // valid on its own.
  const std::string broken = "base_url = 'https://kept.test'\n[headers\n";
  writeTextFile(credentialsFile(), "api_token = 'kept'\n");
  // Both the save path and the logout path must refuse; the file is rewritten on each pass so both
  // start from the same text.
  for (const bool logout : {false, true}) {
    writeTextFile(defaultConfig(), broken);
    Config cfg = load();
    Error err = logout ? cfg.ClearTokens() : cfg.SaveTokens("", "", "new", "", std::nullopt);
    EXPECT_EQ(err.message(), "refusing to replace " + defaultConfig() + ": it does not parse; fix or remove it first");
    EXPECT_EQ(readTextFile(defaultConfig()), broken);
    // The credentials file is untouched too, so the refusal happens before either file is written.
    EXPECT_EQ(readTextFile(credentialsFile()), "api_token = 'kept'\n");
  }
}

// A directory where the file should be is an error, unlike a missing file, both for an explicit
// path and for the default one.
TEST_F(ConfigTest, UnreadableConfigFileFailsTheLoad) {
  writeTextFile(home_.sub("dir.toml/x"), "");
  EXPECT_FALSE(Load(env_.env(), home_.sub("dir.toml")).ok());
  writeTextFile(home_.sub(".config/velmora-il-cli/config.toml/x"), "");
  EXPECT_FALSE(Load(env_.env(), "").ok());
}

// Two loads and a probe of the same broken file produce a single warning line, and the probe
// returns without an error.
TEST_F(ConfigTest, BrokenCredentialsFileWarnsOncePerProcess) {
  writeTextFile(credentialsFile(), "api_token = 'sk-SECRET\n");
  load();
  load();
  EXPECT_TRUE(cliutil::CredentialsFileHasValues(env_.env()).ok());
  EXPECT_EQ(env_.warnings,
            "warning: credentials parse failed for " + credentialsFile() + ": invalid TOML at line 1, column 23\n");
}

// Without HOME the legacy path cannot be resolved, but Load still succeeds while VELMORA_CONFIG
// and VELMORA_DATA_DIR name every location it needs.
TEST_F(ConfigTest, MissingHome) {
  env_.vars.erase("HOME");
  env_.vars["VELMORA_CONFIG"] = "/nonexistent/c.toml";
  env_.vars["VELMORA_DATA_DIR"] = home_.sub("data");
  Result<std::string> legacy = LegacyConfigPath(env_.env());
  ASSERT_FALSE(legacy.ok());
  EXPECT_TRUE(legacy.error().message().starts_with("resolve legacy config path: ")) << legacy.error().message();
  // An explicit file and a data directory of its own need no home.
  EXPECT_TRUE(Load(env_.env(), "").ok());
  env_.vars.erase("VELMORA_CONFIG");
  // Without VELMORA_CONFIG the default config path needs HOME, so the load fails.
  EXPECT_FALSE(Load(env_.env(), "").ok());
}

// AuthHeader takes the first non-empty credential in the order stored header, API token, bearer
// credential, access token, and it also sets AuthSource. An empty source gets the variable's
// label; an access token replaces an environment label with oauth2 but keeps config. A stored
// header leaves the source as it was.
TEST(AuthHeaderTest, PicksTheFirstCredentialAndFillsTheSource) {
  struct Case {
    const char* name;
    std::string authHeader, apiToken, bearer, access, sourceBefore;
    std::string header, sourceAfter;
  };
  const Case cases[] = {
      {"nothing", "", "", "", "", "", "", ""},
      {"stored header unchanged", "Basic abc", "t", "b", "a", "", "Basic abc", ""},
      {"api token", "", "t", "b", "a", "", "Bearer t", "env:VELMORA_API_TOKEN"},
      {"bearer credential", "", "", "b", "a", "", "Bearer b", "env:VELMORA_BEARER_AUTH"},
      {"access token", "", "", "", "a", "", "Bearer a", "oauth2"},
      {"access token after an env label", "", "", "", "a", "env:VELMORA_API_TOKEN", "Bearer a", "oauth2"},
      {"access token keeps config", "", "", "", "a", "config", "Bearer a", "config"},
      {"api token keeps a label", "", "t", "", "", "config", "Bearer t", "config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config cfg;
    cfg.AuthHeaderVal = c.authHeader;
    cfg.VelmoraApiToken = c.apiToken;
    cfg.VelmoraBearerAuth = c.bearer;
    cfg.AccessToken = c.access;
    cfg.AuthSource = c.sourceBefore;
    EXPECT_EQ(cfg.AuthHeader(), c.header);
    EXPECT_EQ(cfg.AuthSource, c.sourceAfter);
  }
}

// The credentials file gets only the non-empty values, with its keys sorted; in this call the
// first argument becomes client_id and the third becomes access_token. The config file keeps only
// base_url and the headers, now sorted, so the old access_token is gone.
TEST_F(ConfigTest, SaveTokensWritesTheCredentialsFileAndOnlyBaseURLAndHeaders) {
  writeTextFile(defaultConfig(),
                "base_url = 'https://b.test'\naccess_token = 'old'\n[headers]\nX-B = '2'\nX-A = '1'\n");
  Config cfg = load();
  ASSERT_FALSE(cfg.SaveTokens("cid", "", "new-token", "", std::nullopt));
  EXPECT_EQ(cfg.CredentialSource, "credentials file");
  EXPECT_EQ(readTextFile(credentialsFile()), "access_token = 'new-token'\nclient_id = 'cid'\n");
  EXPECT_EQ(readTextFile(defaultConfig()), "base_url = 'https://b.test'\n\n[headers]\nX-A = '1'\nX-B = '2'\n");
  // Both files are private at 0600, and every directory created for them is 0700, including
  // .local/share.
  EXPECT_EQ(modeOf(credentialsFile()), 0600u);
  EXPECT_EQ(modeOf(defaultConfig()), 0600u);
  EXPECT_EQ(modeOf(home_.sub(".local/share/velmora-il-cli")), 0700u);
  EXPECT_EQ(modeOf(home_.sub(".local/share")), 0700u);

  // A reload now finds the token in the credentials file.
  Config again = load();
  EXPECT_EQ(again.AuthHeader(), "Bearer new-token");
  EXPECT_EQ(again.CredentialSource, "credentials file");
}

// Values that came from the environment are never persisted, while the api_token already in the
// file is kept.
TEST_F(ConfigTest, SavesNeverWriteEnvironmentValues) {
  writeTextFile(credentialsFile(), "api_token = 'from-file'\n");
  env_.vars["VELMORA_API_TOKEN"] = "from-env";
  env_.vars["VELMORA_BEARER_AUTH"] = "bearer-env";
  env_.vars["VELMORA_BASE_URL"] = "https://env.test";
  Config cfg = load();
  ASSERT_FALSE(cfg.SaveTokens("", "", "acc", "", std::nullopt));
  EXPECT_EQ(readTextFile(credentialsFile()), "access_token = 'acc'\napi_token = 'from-file'\n");
  // The base URL in effect is written, also when it came from the environment.
  EXPECT_EQ(readTextFile(defaultConfig()), "base_url = 'https://env.test'\n");
  EXPECT_EQ(cfg.VelmoraApiToken, "from-env");  // still in effect for this run
}

// ClearStoredAPITokens empties only the stored API and bearer tokens, so the next save writes no
// api_token or bearer_auth.
TEST_F(ConfigTest, ClearStoredAPITokensBeforeSettingAToken) {
  writeTextFile(credentialsFile(), "api_token = 'stored-api'\nbearer_auth = 'stored-bearer'\n");
  env_.vars["VELMORA_API_TOKEN"] = "from-env";
  Config cfg = load();
  cfg.ClearStoredAPITokens();
  EXPECT_EQ(cfg.AuthHeader(), "Bearer from-env");  // the variable still overrides this run
  ASSERT_FALSE(cfg.SaveTokens("", "", "new", "", std::nullopt));
  EXPECT_EQ(readTextFile(credentialsFile()), "access_token = 'new'\n");
  env_.vars.erase("VELMORA_API_TOKEN");
  EXPECT_EQ(load().AuthHeader(), "Bearer new");
}

// Under keeploft no credentials file is written. Every key goes into the config file in a fixed
// order, with empty strings and a zero expiry for unset values. A value holding a single quote is
// written in double quotes, and the bearer value taken only from the environment stays empty.
TEST_F(ConfigTest, KeeploftSaveWritesEveryKeyIntoTheConfigFile) {
  writeTextFile(home_.sub(".config/velmora-il-cli/.keeploft-managed"), "");
  writeTextFile(defaultConfig(), "base_url = 'https://b.test'\n[headers]\nX = 'y'\n");
  env_.vars["VELMORA_BEARER_AUTH"] = "env-only";
  Config cfg = load();
  ASSERT_TRUE(cfg.KeeploftManagedByExternalStore());
  ASSERT_FALSE(cfg.SaveTokens("", "", "it's", "", std::nullopt));
  EXPECT_FALSE(pathExists(credentialsFile()));
  EXPECT_EQ(readTextFile(defaultConfig()),
            "base_url = 'https://b.test'\nauth_header = ''\naccess_token = \"it's\"\nrefresh_token = ''\n"
            "token_expiry = 0001-01-01T00:00:00Z\nclient_id = ''\nclient_secret = ''\napi_token = ''\n"
            "bearer_auth = ''\n\n[headers]\nX = 'y'\n");

  // The second member 120000000 is written as .12, with trailing zeros dropped, and reads back
  // equal.
  const cliutil::DateTime expiry{std::chrono::sys_days(std::chrono::year(2031) / 5 / 6) + std::chrono::hours(7),
                                 120000000};
  ASSERT_FALSE(cfg.SaveTokens("", "", "t", "", expiry));
  EXPECT_NE(readTextFile(defaultConfig()).find("token_expiry = 2031-05-06T07:00:00.12Z\n"), std::string::npos);
  Config again = load();
  EXPECT_EQ(again.TokenExpiry, expiry);
  // Reloaded, the source comes from the bearer variable, which is still set.
  EXPECT_EQ(again.AuthSource, "env:VELMORA_BEARER_AUTH");
  EXPECT_EQ(again.AccessToken, "t");
}

// ClearTokens deletes the credentials file and rewrites the config file with an explicit base_url
// plus the headers. AuthSource stays "config" in memory, and only a reload shows it empty.
TEST_F(ConfigTest, ClearTokensRemovesEveryCredential) {
  writeTextFile(defaultConfig(), "access_token = 'a'\n[headers]\nX = 'y'\n");
  writeTextFile(credentialsFile(), "api_token = 't'\nrefresh_token = 'r'\n");
  Config cfg = load();
  ASSERT_EQ(cfg.AuthSource, "config");
  ASSERT_FALSE(cfg.ClearTokens());
  EXPECT_EQ(cfg.AuthSource, "config");
  EXPECT_EQ(cfg.AuthHeader(), "");
  EXPECT_FALSE(pathExists(credentialsFile()));
  EXPECT_EQ(readTextFile(defaultConfig()), "base_url = '" + kDefault + "'\n\n[headers]\nX = 'y'\n");
  Config again = load();
  EXPECT_EQ(again.AuthHeader(), "");
  EXPECT_EQ(again.AuthSource, "");
  // Clearing twice is fine: the missing credentials file is not an error.
  EXPECT_FALSE(again.ClearTokens());
}

// The file is read from the legacy path, and the first save writes the same scrubbed text to both
// the primary and the legacy path. The token goes to data/credentials.toml under the override
// home, the new config directory is 0700, and no warning is printed.
TEST(LegacyConfigTest, FirstSaveScrubsTheLegacyFile) {
  // With --home or VELMORA_HOME the primary file lies elsewhere and is missing, so
  // the legacy file is read.
  for (const bool viaFlag : {true, false}) {
    SCOPED_TRACE(viaFlag ? "--home" : "VELMORA_HOME");
    test::FakeEnv env;
    const std::string home = env.home.sub("vh");
    if (viaFlag) {
      env.homeOverride = home;
    } else {
      env.vars["VELMORA_HOME"] = home;
    }
    const std::string legacy = env.home.sub(".config/velmora-il-cli/config.toml");
    writeTextFile(legacy, "base_url = 'https://legacy.test'\naccess_token = 'secret'\n[headers]\nX = 'y'\n");
    Result<Config> cfg = Load(env.env(), "");
    ASSERT_TRUE(cfg.ok()) << cfg.error().message();
    EXPECT_EQ(cfg->Path, home + "/config/config.toml");
    EXPECT_EQ(cfg->CredentialSource, "legacy config path");
    EXPECT_EQ(cfg->AuthHeader(), "Bearer secret");
    ASSERT_FALSE(cfg->SaveTokens("", "", "secret", "", std::nullopt));
    const std::string clean = "base_url = 'https://legacy.test'\n\n[headers]\nX = 'y'\n";
    EXPECT_EQ(readTextFile(home + "/config/config.toml"), clean);
    EXPECT_EQ(readTextFile(legacy), clean);
    EXPECT_EQ(readTextFile(home + "/data/credentials.toml"), "access_token = 'secret'\n");
    struct stat st {};
    ASSERT_EQ(::stat((home + "/config").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(env.warnings, "");
  }
}

// A directory at the credentials path makes the publish fail; the error is returned and the config
// file keeps its old text.
TEST_F(ConfigTest, AFailedWriteIsReportedAndLeavesTheOldFile) {
  writeTextFile(defaultConfig(), "access_token = 'a'\n");
  writeTextFile(home_.sub(".local/share/velmora-il-cli/credentials.toml/x"), "");  // a directory in the way
  Config cfg = load();
  Error err = cfg.SaveTokens("", "", "b", "", std::nullopt);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.message().starts_with("publishing private file: ")) << err.message();
  EXPECT_EQ(readTextFile(defaultConfig()), "access_token = 'a'\n");
}

// A value that is not UTF-8 stops the save before anything is written, and the error names the
// file kind and the key.
TEST_F(ConfigTest, ValuesThatTOMLCannotHoldAreNotWritten) {
  writeTextFile(defaultConfig(), "base_url = 'https://b.test'\n");
  Config cfg = load();
  Error err = cfg.SaveTokens("", "", "bad\xff", "", std::nullopt);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "marshaling credentials: access_token: invalid UTF-8");
  EXPECT_FALSE(pathExists(credentialsFile()));
  cfg.Headers["X"] = "\xc3";
  // Cleared so that only the header value is invalid.
  cfg.AccessToken.clear();
  err = cfg.ClearTokens();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "marshaling config: headers: invalid UTF-8");
  EXPECT_EQ(readTextFile(defaultConfig()), "base_url = 'https://b.test'\n");
}

TEST(EncodeConfigTest, QuotingAndLayout) {
  Config cfg;
  cfg.BaseURL = "https://b.test/it's";
  cfg.Headers = {{"X-Tab", "a\tb"},
                 {"X-Line", "a\nb\r"},
                 {"X-Ctl", std::string("\x01\x7f", 2)},
                 {"Has Space", "plain \"dq\" \\ ü"},
                 {"", "empty key"}};
  Result<std::string> text = encodeConfig(cfg, false);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            "base_url = \"https://b.test/it's\"\n"
            "\n[headers]\n"
            "'' = 'empty key'\n"
            "'Has Space' = 'plain \"dq\" \\ ü'\n"
            "X-Ctl = \"\\u0001\\u007F\"\n"
            "X-Line = \"a\\nb\\r\"\n"
            "X-Tab = \"a\\tb\"\n");
  // What is written reads back the same.
  test::FakeEnv env;
  test::writeTextFile(env.home.sub("c.toml"), *text);
  Result<Config> back = Load(env.env(), env.home.sub("c.toml"));
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(back->BaseURL, cfg.BaseURL);
  EXPECT_EQ(back->Headers, cfg.Headers);
}

// The probe is true only when some credential field is a non-empty string, so base_url and
// token_expiry do not count. A parse error or a missing file is an error whose message contains
// the path, marked @ in the table.
TEST_F(ConfigTest, FileHasCredentialFields) {
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nullopt: no file
    bool want;
    std::string error;
  };
  const Case cases[] = {
      {"a token", "refresh_token = 'r'\n", true, ""},
      {"only base URL and expiry", "base_url = 'x'\ntoken_expiry = 2030-01-01T00:00:00Z\n", false, ""},
      {"empty strings", "api_token = ''\n", false, ""},
      {"unparsable", "x = \n", false, "parsing credential probe @: invalid TOML at line 1, column 5"},
      {"missing", std::nullopt, false, "@"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own file, named after the case.
    const std::string path = home_.sub(std::string(c.name) + ".toml");
    if (c.text) writeTextFile(path, *c.text);
    Result<bool> has = FileHasCredentialFields(path);
    if (c.error.empty()) {
      ASSERT_TRUE(has.ok()) << has.error().message();
      EXPECT_EQ(*has, c.want);
      continue;
    }
    ASSERT_FALSE(has.ok());
    std::string want = c.error;
    // The @ is replaced by the case's real path before the substring check.
    want.replace(want.find('@'), 1, path);
    EXPECT_NE(has.error().message().find(want), std::string::npos) << has.error().message();
  }
}

}  // namespace
}  // namespace vl::config
