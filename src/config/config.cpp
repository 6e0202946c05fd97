/*
 * Builds one run's configuration in a fixed order: the configuration file, then the credentials
 * file, then a snapshot of those file values in fileConfig_, then environment tokens, then the
 * source labels. The snapshot and the envOverrides_ bits let a save write the file values in place
 * of tokens taken from the environment. SaveTokens and ClearTokens share one save path. They first
 * refuse when the file did not parse, then update the live record and the snapshot together, then
 * write or remove the credentials file, then rewrite config.toml and scrub any legacy file. Under
 * keeploft the credentials stay in config.toml, which is then written with every key.
 */
#include "config/config.h"

#include <sys/stat.h>

#include <fmt/core.h>

#include "cliutil/env.h"
#include "cliutil/paths.h"
#include "cliutil/private_file.h"
#include "cliutil/text.h"
#include "text/trim.h"

namespace vl::config {
namespace {

constexpr std::string_view kConfigKindLabel = "config-kind path";
constexpr std::string_view kLegacyLabel = "legacy config path";
constexpr std::string_view kProbeLabel = "credential probe";
constexpr std::string_view kKeeploft = "keeploft";
constexpr std::string_view kCredentialsFile = "credentials file";
constexpr std::string_view kApiTokenVar = "VELMORA_API_TOKEN";
constexpr std::string_view kBearerAuthVar = "VELMORA_BEARER_AUTH";

std::string envLabel(std::string_view var) { return fmt::format("env:{}", var); }

// Passes everything up to and including the last slash to cleanPath, so "/x.toml" gives
// cleanPath("/") rather than an empty path; a bare file name gives ".".
std::string dirName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return cliutil::cleanPath(path.substr(0, slash + 1));
}

// Any file-system entry named .keeploft-managed beside the configuration file.
bool keeploftMarkerBeside(const std::string& path) {
  // A successful stat is enough, so a directory or empty file of that name counts as the marker.
  struct stat st {};
  return ::stat(cliutil::joinPath(dirName(path), ".keeploft-managed").c_str(), &st) == 0;
}

// Fills the persisted fields that the document holds; the error is the reader's.
Error decodeConfig(std::string_view text, Config& cfg) {
  // Only keys present in the document overwrite fields, so values already in cfg survive; on a
  // wrongly typed key it returns at once, leaving the fields decoded before it set.
  auto doc = cliutil::TomlDocument::parse(text);
  if (!doc.ok()) return doc.error();
  const std::pair<std::string_view, std::string Config::*> strings[] = {
      {"base_url", &Config::BaseURL},          {"auth_header", &Config::AuthHeaderVal},
      {"access_token", &Config::AccessToken},  {"refresh_token", &Config::RefreshToken},
      {"client_id", &Config::ClientID},        {"client_secret", &Config::ClientSecret},
      {"api_token", &Config::VelmoraApiToken}, {"bearer_auth", &Config::VelmoraBearerAuth},
  };
  for (const auto& [key, field] : strings) {
    auto value = doc->string(key);
    if (!value.ok()) return value.error();
    if (*value) cfg.*field = std::move(**value);
  }
  auto expiry = doc->dateTime("token_expiry");
  if (!expiry.ok()) return expiry.error();
  if (*expiry) cfg.TokenExpiry = *expiry;
  auto headers = doc->stringTable("headers");
  if (!headers.ok()) return headers.error();
  if (*headers) {
    // Headers named in the document replace same-named entries; others already in cfg stay.
    for (auto& [name, value] : **headers) cfg.Headers.insert_or_assign(name, std::move(value));
  }
  return Error();
}

}  // namespace

Config::Config() : BaseURL(kDefaultBaseURL) {}
Config::Config(Config&&) noexcept = default;
Config& Config::operator=(Config&&) noexcept = default;
Config::~Config() = default;

// Deep-copies the snapshot so two records never share one; a null snapshot stays null.
Config::Config(const Config& other)
    : BaseURL(other.BaseURL),
      AuthHeaderVal(other.AuthHeaderVal),
      Headers(other.Headers),
      AuthSource(other.AuthSource),
      CredentialSource(other.CredentialSource),
      KeeploftManaged(other.KeeploftManaged),
      AccessToken(other.AccessToken),
      RefreshToken(other.RefreshToken),
      TokenExpiry(other.TokenExpiry),
      ClientID(other.ClientID),
      ClientSecret(other.ClientSecret),
      Path(other.Path),
      Environment(other.Environment),
      VelmoraApiToken(other.VelmoraApiToken),
      VelmoraBearerAuth(other.VelmoraBearerAuth),
      configOwner_(other.configOwner_),
      legacySourcePath_(other.legacySourcePath_),
      unparsedPath_(other.unparsedPath_),
      envOverrides_(other.envOverrides_),
      fileConfig_(other.fileConfig_ ? std::make_unique<Config>(*other.fileConfig_) : nullptr) {}

Config& Config::operator=(const Config& other) {
  // Builds a full copy, including the snapshot, then move-assigns it.
  if (this != &other) *this = Config(other);
  return *this;
}

// TokenExpiry alone does not count as a credential, although clearCredentialFields resets it.
bool Config::hasCredentialFields() const {
  return !AuthHeaderVal.empty() || !AccessToken.empty() || !RefreshToken.empty() || !ClientID.empty() ||
         !ClientSecret.empty() || !VelmoraApiToken.empty() || !VelmoraBearerAuth.empty();
}

void Config::clearCredentialFields() {
  AuthHeaderVal.clear();
  AccessToken.clear();
  RefreshToken.clear();
  TokenExpiry.reset();
  ClientID.clear();
  ClientSecret.clear();
  VelmoraApiToken.clear();
  VelmoraBearerAuth.clear();
}

void Config::markKeeploftManaged() {
  KeeploftManaged = true;
  CredentialSource = kKeeploft;
}

void Config::markEnvOverride(EnvField field) { envOverrides_ |= field; }

void Config::snapshotFileConfig() {
  // Load takes this after the files and before the environment, so the snapshot holds file values
  // only; its marks and nested snapshot are dropped.
  auto snapshot = std::make_unique<Config>(*this);
  snapshot->envOverrides_ = 0;
  snapshot->fileConfig_.reset();
  fileConfig_ = std::move(snapshot);
}

template <class T>
void Config::updateFileConfigField(T Config::*field, T value) {
  // Only the two token strings carry environment marks; clearing a mark means persistableCopy
  // saves the value set here rather than the snapshot's.
  if constexpr (std::is_same_v<T, std::string>) {
    if (field == &Config::VelmoraApiToken) envOverrides_ &= ~unsigned{kEnvApiToken};
    if (field == &Config::VelmoraBearerAuth) envOverrides_ &= ~unsigned{kEnvBearerAuth};
  }
  // The snapshot gets its copy before the value is moved into this record.
  if (fileConfig_) (*fileConfig_).*field = value;
  this->*field = std::move(value);
}

std::string Config::AuthHeader() {
  // Precedence is auth_header, api_token, bearer_auth, then the access token; an "env:" label is
  // replaced by "oauth2" only when both token fields are empty.
  if (!AuthHeaderVal.empty()) return AuthHeaderVal;
  if (!VelmoraApiToken.empty()) {
    if (AuthSource.empty()) AuthSource = envLabel(kApiTokenVar);
    return "Bearer " + VelmoraApiToken;
  }
  if (!VelmoraBearerAuth.empty()) {
    if (AuthSource.empty()) AuthSource = envLabel(kBearerAuthVar);
    return "Bearer " + VelmoraBearerAuth;
  }
  if (AccessToken.empty()) return "";
  if (AuthSource.empty() || AuthSource.starts_with("env:")) AuthSource = "oauth2";
  return "Bearer " + AccessToken;
}

bool Config::KeeploftManagedByExternalStore() const {
  if (KeeploftManaged || AuthSource == kKeeploft || CredentialSource == kKeeploft) return true;
  return !Path.empty() && keeploftMarkerBeside(Path);
}

Config Config::persistableCopy() const {
  // Each environment-marked token reverts to the snapshot's value, or to empty without a snapshot.
  // For example, VELMORA_API_TOKEN=abc over a file without api_token gives an empty api_token in
  // the copy, so the environment token is never written.
  Config copy(*this);
  const auto fromFile = [this](std::string Config::*field) {
    return fileConfig_ ? (*fileConfig_).*field : std::string();
  };
  if (envOverrides_ & kEnvApiToken) copy.VelmoraApiToken = fromFile(&Config::VelmoraApiToken);
  if (envOverrides_ & kEnvBearerAuth) copy.VelmoraBearerAuth = fromFile(&Config::VelmoraBearerAuth);
  copy.envOverrides_ = 0;
  copy.fileConfig_.reset();
  return copy;
}

Error Config::parseConfigData(std::string_view data, std::string_view label, const std::string& path) {
  // On failure, fields decoded before the bad key stay set in *this. configOwner_ is set only on
  // success, and settleSources later uses it as the CredentialSource.
  if (Error err = decodeConfig(data, *this)) {
    return Error::wrap(fmt::format("parsing {} {}: {}", label, path, err.message()), err);
  }
  configOwner_ = label;
  return Error();
}

Error Config::saveCredentialsFirst() {
  // Under keeploft nothing goes to the credentials file; save writes the credentials into
  // config.toml instead.
  if (KeeploftManagedByExternalStore()) {
    markKeeploftManaged();
    return Error();
  }
  // Environment tokens are swapped for file values before anything reaches the credentials file.
  const Config stored = persistableCopy();
  cliutil::Credentials creds;
  creds.AuthHeaderVal = stored.AuthHeaderVal;
  creds.AccessToken = stored.AccessToken;
  creds.RefreshToken = stored.RefreshToken;
  creds.TokenExpiry = stored.TokenExpiry;
  creds.ClientID = stored.ClientID;
  creds.ClientSecret = stored.ClientSecret;
  creds.VelmoraApiToken = stored.VelmoraApiToken;
  creds.VelmoraBearerAuth = stored.VelmoraBearerAuth;
  if (Error err = cliutil::SaveCredentials(Environment, creds)) return err;
  CredentialSource = kCredentialsFile;
  return Error();
}

Error Config::refuseToReplaceUnparsedFile() const {
  // Writing over a file that did not parse would lose whatever the user had in it.
  if (unparsedPath_.empty() || unparsedPath_ != Path) return Error();
  return Error::make(fmt::format("refusing to replace {}: it does not parse; fix or remove it first", Path));
}

Error Config::save() {
  // Without keeploft only base_url and headers are written, with mode 0600 and directories 0700.
  // The snapshot then takes the saved values, minus credentials when they went elsewhere.
  Config copy = persistableCopy();
  const bool keeploft = KeeploftManagedByExternalStore();
  auto text = encodeConfig(copy, keeploft);
  if (!text.ok()) return Error::context("marshaling config", text.error());
  if (Error err = cliutil::AtomicWritePrivateFile(Path, *text, 0600, 0700)) return err;
  // Runs only after the new file is written; its failures become warnings and never fail the save.
  scrubLegacyCredentials();
  if (!keeploft) copy.clearCredentialFields();
  fileConfig_ = std::make_unique<Config>(std::move(copy));
  return Error();
}

void Config::scrubLegacyCredentials() const {
  // Skipped when the record did not come from a legacy file, when that file is Path itself, or
  // under keeploft.
  if (legacySourcePath_.empty() || legacySourcePath_ == Path || KeeploftManagedByExternalStore()) return;
  const cliutil::WarningWriter& warnings = Environment.warnings();
  auto text = cliutil::readFile(legacySourcePath_);
  if (!text.ok()) {
    if (!cliutil::isNotExist(text.error())) {
      warnings.write(
          fmt::format("warning: cannot read legacy config to scrub credentials: {}\n", text.error().message()));
    }
    return;
  }
  // Re-encoded without the credential keys, so only base_url (the default when the file had none)
  // and headers are written back.
  Config legacy;
  if (Error err = decodeConfig(*text, legacy)) {
    warnings.write(fmt::format("warning: cannot parse legacy config to scrub credentials: {}\n", err.message()));
    return;
  }
  auto scrubbed = encodeConfig(legacy, false);
  if (!scrubbed.ok()) {
    warnings.write(fmt::format("warning: cannot marshal scrubbed legacy config: {}\n", scrubbed.error().message()));
    return;
  }
  if (Error err = cliutil::AtomicWritePrivateFile(legacySourcePath_, *scrubbed, 0600, 0700)) {
    warnings.write(fmt::format("warning: cannot write scrubbed legacy config: {}\n", err.message()));
  }
}

Error Config::SaveTokens(std::string clientID, std::string clientSecret, std::string accessToken,
                         std::string refreshToken, std::optional<DateTime> expiry) {
  // The refusal comes before any field changes, so a refused call leaves the record untouched. The
  // credentials file is written before config.toml; if it fails, config.toml is not rewritten.
  if (Error err = refuseToReplaceUnparsedFile()) return err;
  updateFileConfigField(&Config::ClientID, std::move(clientID));
  updateFileConfigField(&Config::ClientSecret, std::move(clientSecret));
  updateFileConfigField(&Config::AccessToken, std::move(accessToken));
  updateFileConfigField(&Config::RefreshToken, std::move(refreshToken));
  updateFileConfigField(&Config::TokenExpiry, std::move(expiry));
  if (Error err = saveCredentialsFirst()) return err;
  return save();
}

void Config::ClearStoredAPITokens() {
  // The snapshot is always blanked. The live field is blanked only when it did not come from the
  // environment, so an environment token stays usable this run while persistableCopy saves the
  // blank.
  const std::pair<std::string Config::*, EnvField> fields[] = {{&Config::VelmoraApiToken, kEnvApiToken},
                                                               {&Config::VelmoraBearerAuth, kEnvBearerAuth}};
  for (const auto& [field, mark] : fields) {
    if (fileConfig_) (*fileConfig_).*field = std::string();
    if (!(envOverrides_ & mark)) this->*field = std::string();
  }
}

Error Config::ClearTokens() {
  if (Error err = refuseToReplaceUnparsedFile()) return err;
  // Going through updateFileConfigField drops the environment marks, so the blanks are what
  // persistableCopy hands to the save.
  for (std::string Config::*field :
       {&Config::AuthHeaderVal, &Config::AccessToken, &Config::RefreshToken, &Config::ClientID, &Config::ClientSecret,
        &Config::VelmoraApiToken, &Config::VelmoraBearerAuth}) {
    updateFileConfigField(field, std::string());
  }
  updateFileConfigField(&Config::TokenExpiry, std::optional<DateTime>());
  // Under keeploft no file is removed and save writes the empty credential keys into config.toml;
  // otherwise a failed removal returns before saving.
  if (KeeploftManagedByExternalStore()) {
    markKeeploftManaged();
  } else if (Error err = cliutil::RemoveCredentials(Environment)) {
    return err;
  }
  return save();
}

Result<std::string> LegacyConfigPath(const cliutil::Env& env) {
  auto home = cliutil::userHomeDir(env);
  if (!home.ok()) return Error::context("resolve legacy config path", home.error());
  return cliutil::joinPath(cliutil::joinPath(cliutil::joinPath(*home, ".config"), "velmora-il-cli"), "config.toml");
}

namespace {

// The --config value when not blank (used as given), else VELMORA_CONFIG, else
// config.toml in the config directory.
struct ConfigPathChoice {
  // Where the configuration file is and whether it was named; a named file gets no legacy
  // fallback.
  std::string path;
  bool explicitlyNamed = false;
};

Result<ConfigPathChoice> resolveConfigPath(const cliutil::Env& env, std::string_view configFlag) {
  // A blank or all-space flag falls through to VELMORA_CONFIG; a non-blank one keeps its
  // surrounding spaces.
  if (!text::trimSpace(configFlag).empty()) return ConfigPathChoice{std::string(configFlag), true};
  if (auto fromEnv = env.nonEmpty("VELMORA_CONFIG")) return ConfigPathChoice{*fromEnv, true};
  auto dir = cliutil::ConfigDir(env);
  if (!dir.ok()) return dir.error();
  return ConfigPathChoice{cliutil::joinPath(*dir, "config.toml"), false};
}

}  // namespace

Error Config::readExplicitFile() {
  auto text = cliutil::readFile(Path);
  // A missing file is not an error: the record keeps its defaults and Path, so a later save
  // creates the file.
  if (!text.ok()) return cliutil::isNotExist(text.error()) ? Error() : text.error();
  return parseConfigData(*text, kConfigKindLabel, Path);
}

Error Config::readDefaultFile() {
  auto legacyPath = LegacyConfigPath(Environment);
  if (!legacyPath.ok()) return legacyPath.error();
  cliutil::LegacyRead read = cliutil::ReadFileWithLegacyFallback(Path, *legacyPath);
  if (read.error) return cliutil::isNotExist(read.error) ? Error() : read.error;
  // The path returned by the read tells which file was read.
  const bool fromLegacy = read.path == *legacyPath;
  // Parsing into a copy leaves this record untouched when a legacy file fails to parse. That case
  // only warns, and the unparsed path blocks later saves that would replace it.
  Config parsed(*this);
  if (Error err = parsed.parseConfigData(read.contents, fromLegacy ? kLegacyLabel : kConfigKindLabel, read.path)) {
    if (!fromLegacy) return err;
    Environment.warnings().write(
        fmt::format("warning: legacy config parse skipped for {}: {}\n", read.path, err.message()));
    unparsedPath_ = read.path;
    return Error();
  }
  // Recording the legacy source lets the first save scrub credentials out of it.
  if (fromLegacy) parsed.legacySourcePath_ = read.path;
  *this = std::move(parsed);
  return Error();
}

Error Config::applyCredentialsFile() {
  if (KeeploftManagedByExternalStore()) {
    markKeeploftManaged();
    return Error();
  }
  auto creds = cliutil::LoadCredentials(Environment);
  if (!creds.ok()) return creds.error();
  // An absent credentials file, or one without values, leaves the config.toml fields in place.
  if (!*creds || !(*creds)->HasValues()) return Error();
  const cliutil::Credentials& c = **creds;
  // Every credential field is replaced, empty ones included, so a credentials file with any value
  // overrides all credential fields from config.toml.
  AuthHeaderVal = c.AuthHeaderVal;
  AccessToken = c.AccessToken;
  RefreshToken = c.RefreshToken;
  TokenExpiry = c.TokenExpiry;
  ClientID = c.ClientID;
  ClientSecret = c.ClientSecret;
  VelmoraApiToken = c.VelmoraApiToken;
  VelmoraBearerAuth = c.VelmoraBearerAuth;
  AuthSource = "config";
  CredentialSource = kCredentialsFile;
  return Error();
}

void Config::applyEnvironment() {
  // The bearer token is checked second, so when both variables are set the labels name it, while
  // AuthHeader still prefers the API token.
  if (auto token = Environment.nonEmpty(kApiTokenVar)) {
    VelmoraApiToken = *token;
    markEnvOverride(kEnvApiToken);
    AuthSource = CredentialSource = envLabel(kApiTokenVar);
  }
  if (auto token = Environment.nonEmpty(kBearerAuthVar)) {
    VelmoraBearerAuth = *token;
    markEnvOverride(kEnvBearerAuth);
    AuthSource = CredentialSource = envLabel(kBearerAuthVar);
  }
}

void Config::settleSources() {
  // Credentials left from config.toml without a label get "config". CredentialSource names the
  // parsed file, or the legacy label when no file parsed. A marker beside Path then turns both
  // labels into keeploft.
  if (AuthSource.empty() && hasCredentialFields()) AuthSource = "config";
  if (CredentialSource.empty() && AuthSource == "config") {
    CredentialSource = configOwner_.empty() ? std::string(kLegacyLabel) : configOwner_;
  }
  if (AuthSource == "config" && keeploftMarkerBeside(Path)) {
    AuthSource = CredentialSource = kKeeploft;
    KeeploftManaged = true;
  }
}

Result<Config> Load(const cliutil::Env& env, std::string_view configFlag) {
  Config cfg;
  cfg.Environment = env;
  auto choice = resolveConfigPath(env, configFlag);
  if (!choice.ok()) return choice.error();
  cfg.Path = choice->path;
  if (Error err = choice->explicitlyNamed ? cfg.readExplicitFile() : cfg.readDefaultFile()) return err;
  if (Error err = cfg.applyCredentialsFile()) return err;
  // The snapshot must come after both files and before applyEnvironment, or persistableCopy would
  // save environment tokens.
  cfg.snapshotFileConfig();
  cfg.applyEnvironment();
  cfg.settleSources();
  if (auto baseURL = env.nonEmpty("VELMORA_BASE_URL")) cfg.BaseURL = *baseURL;
  return cfg;
}

Result<std::vector<cliutil::FileLock>> LockForUpdate(const cliutil::Env& env, std::string_view configFlag) {
  auto choice = resolveConfigPath(env, configFlag);
  if (!choice.ok()) return choice.error();
  auto credentials = cliutil::credentialsPath(env);
  if (!credentials.ok()) return credentials.error();
  std::vector<cliutil::FileLock> locks;
  // Always in this order, so that two updaters never wait for each other.
  for (const std::string& path : {choice->path, *credentials}) {
    Result<cliutil::FileLock> lock = cliutil::lockBeside(path);
    if (!lock) return lock.error();
    locks.push_back(std::move(*lock));
  }
  return locks;
}

Result<bool> FileHasCredentialFields(const std::string& path) {
  auto text = cliutil::readFile(path);
  if (!text.ok()) return text.error();
  Config probe;
  // The probe starts from defaults, so only credential fields present in this file count.
  if (Error err = probe.parseConfigData(*text, kProbeLabel, path)) return err;
  return probe.hasCredentialFields();
}

Result<std::string> encodeConfig(const Config& cfg, bool everyKey) {
  cliutil::TomlWriter out;
  out.string("base_url", cfg.BaseURL);
  if (everyKey) {
    out.string("auth_header", cfg.AuthHeaderVal);
    out.string("access_token", cfg.AccessToken);
    out.string("refresh_token", cfg.RefreshToken);
    out.dateTime("token_expiry", cfg.TokenExpiry);
    out.string("client_id", cfg.ClientID);
    out.string("client_secret", cfg.ClientSecret);
    out.string("api_token", cfg.VelmoraApiToken);
    out.string("bearer_auth", cfg.VelmoraBearerAuth);
  }
  // base_url is always written; the headers table only when non-empty.
  if (!cfg.Headers.empty()) out.table("headers", cfg.Headers);
  return std::move(out).finish();
}

}  // namespace vl::config
