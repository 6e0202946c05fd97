// One run's settings: config.toml, then credentials.toml, then the environment.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cliutil/credentials.h"
#include "cliutil/env.h"
#include "cliutil/private_file.h"
#include "cliutil/toml_file.h"

namespace vl::config {

using cliutil::DateTime;

// The service's API endpoint, used when nothing else names one.
inline constexpr std::string_view kDefaultBaseURL = "https://api.velmora.com";

class Config {
 public:
  Config();
  Config(const Config& other);
  Config& operator=(const Config& other);
  Config(Config&&) noexcept;
  Config& operator=(Config&&) noexcept;
  ~Config();

  // Persisted fields (TOML key in the comment).
  std::string BaseURL;                         // base_url
  std::string AuthHeaderVal;                   // auth_header: sent unchanged
  std::map<std::string, std::string> Headers;  // headers: extra request headers

  // Where the credential in use came from: "config", "keeploft",
  // "env:VELMORA_API_TOKEN", "env:VELMORA_BEARER_AUTH", "oauth2" or empty.
  std::string AuthSource;
  // Where the credentials are stored: "credentials file", "keeploft",
  // "config-kind path", "legacy config path", one of the "env:" labels or empty.
  std::string CredentialSource;
  bool KeeploftManaged = false;

  std::string AccessToken;              // access_token
  std::string RefreshToken;             // refresh_token
  std::optional<DateTime> TokenExpiry;  // token_expiry
  std::string ClientID;                 // client_id
  std::string ClientSecret;             // client_secret

  // The configuration file's path, whether or not it exists; saves write there.
  std::string Path;
  // The environment the record was loaded in: its variables override the files,
  // and the credentials file is found through it.
  cliutil::Env Environment;

  std::string VelmoraApiToken;    // api_token
  std::string VelmoraBearerAuth;  // bearer_auth

  // The Authorization value, empty without a credential. Fills an empty
  // AuthSource with the label of the credential it picks.
  std::string AuthHeader();

  // The external keeploft store holds the credentials (in config.toml).
  bool KeeploftManagedByExternalStore() const;

  // Stores the tokens in the credentials file (or, under keeploft, in
  // config.toml) and saves the configuration file.
  Error SaveTokens(std::string clientID, std::string clientSecret, std::string accessToken, std::string refreshToken,
                   std::optional<DateTime> expiry);

  // Blanks the stored api_token and bearer_auth (before a SaveTokens that makes
  // another token the one in effect); a value taken from the environment stays
  // in effect for this run but is still never saved.
  void ClearStoredAPITokens();

  // Empties every credential field, removes the credentials file unless keeploft
  // manages the credentials, and saves the configuration file. AuthSource stays.
  Error ClearTokens();

 private:
  friend Result<Config> Load(const cliutil::Env& env, std::string_view configFlag);
  friend Result<bool> FileHasCredentialFields(const std::string& path);

  enum EnvField : unsigned { kEnvApiToken = 1, kEnvBearerAuth = 2 };

  bool hasCredentialFields() const;
  void clearCredentialFields();
  void markKeeploftManaged();
  void markEnvOverride(EnvField field);
  void snapshotFileConfig();
  // Sets one credential field here and in the snapshot, dropping its env mark.
  template <class T>
  void updateFileConfigField(T Config::*field, T value);
  Error refuseToReplaceUnparsedFile() const;
  Error saveCredentialsFirst();
  Error save();
  void scrubLegacyCredentials() const;
  // The record as a save persists it: env-overridden tokens replaced by the
  // snapshot's values, no marks, no snapshot.
  Config persistableCopy() const;
  Error parseConfigData(std::string_view data, std::string_view label, const std::string& path);
  // The steps of Load.
  Error readExplicitFile();
  Error readDefaultFile();
  Error applyCredentialsFile();
  void applyEnvironment();
  void settleSources();

  std::string configOwner_;       // label of the file parsed successfully
  std::string legacySourcePath_;  // the legacy file when the record came from it
  // The file that only warned because it did not parse; a save never replaces it.
  std::string unparsedPath_;
  unsigned envOverrides_ = 0;           // EnvField bits whose value came from the environment
  std::unique_ptr<Config> fileConfig_;  // values as read from the files
};

// Builds the configuration from the file named by --config (or VELMORA_CONFIG, or
// config.toml in the config directory), the credentials file and the environment.
Result<Config> Load(const cliutil::Env& env, std::string_view configFlag);

// The locks of the configuration file Load would read and of the credentials
// file, for a command that loads the configuration to save it again: taken
// before Load and held past the save, so that concurrent updates keep each
// other's change.
Result<std::vector<cliutil::FileLock>> LockForUpdate(const cliutil::Env& env, std::string_view configFlag);

// ~/.config/velmora-il-cli/config.toml.
Result<std::string> LegacyConfigPath(const cliutil::Env& env);

// The file, parsed as a configuration, holds any credential field.
Result<bool> FileHasCredentialFields(const std::string& path);

// The TOML text of a save: base_url and headers only, or every persisted key
// when `everyKey` (the keeploft store manages the credentials).
Result<std::string> encodeConfig(const Config& cfg, bool everyKey);

}  // namespace vl::config
