/*
 * Loads, saves and removes the credentials record, kept as TOML in the data directory. One table
 * of key names and member pointers drives both decoding and encoding, so the seven string keys are
 * read and written under the same names in the same order; token_expiry is read on its own and
 * never written. Loading turns an unreadable or unparsable file into an absent record after a
 * once-per-run warning, so only a path that cannot be resolved fails a caller. Saving goes through
 * the atomic private-file writer.
 */
#include "cliutil/credentials.h"

#include <unistd.h>
#include <cerrno>

#include <fmt/core.h>

#include "cliutil/env.h"
#include "cliutil/paths.h"
#include "cliutil/private_file.h"

namespace vl::cliutil {
namespace {

// The string keys in the order of the file.
const std::pair<std::string_view, std::string Credentials::*> kStringFields[] = {
    {"auth_header", &Credentials::AuthHeaderVal},     {"access_token", &Credentials::AccessToken},
    {"refresh_token", &Credentials::RefreshToken},    {"client_id", &Credentials::ClientID},
    {"client_secret", &Credentials::ClientSecret},    {"api_token", &Credentials::VelmoraApiToken},
    {"bearer_auth", &Credentials::VelmoraBearerAuth},
};

// A broken credentials file is reported once per run for each path and operation.
void warnOnce(const Env& env, std::string_view operation, const std::string& path, const Error& err) {
  // The NUL bytes separate the parts of the dedup key, so one path and operation pair cannot
  // produce the same key as another pair whose text merely runs together differently.
  env.warnings().writeOnce(std::string("credentials") + '\0' + path + '\0' + std::string(operation),
                           fmt::format("warning: credentials {} failed for {}: {}\n", operation, path, err.message()));
}

Error readString(const TomlDocument& doc, std::string_view key, std::string& field) {
  auto value = doc.string(key);
  if (!value.ok()) return value.error();
  // A missing key leaves the field as it was (empty in a fresh record); only a value of the wrong
  // type is an error.
  if (*value) field = **value;
  return Error();
}

Result<Credentials> decodeCredentials(std::string_view text) {
  auto doc = TomlDocument::parse(text);
  if (!doc.ok()) return doc.error();
  Credentials creds;
  for (const auto& [key, field] : kStringFields) {
    // The first failing key ends decoding, and the whole file then counts as unparsable.
    if (Error err = readString(*doc, key, creds.*field)) return err;
  }
  auto expiry = doc->dateTime("token_expiry");
  if (!expiry.ok()) return expiry.error();
  creds.TokenExpiry = *expiry;
  return creds;
}

}  // namespace

bool Credentials::HasValues() const {
  return !AuthHeaderVal.empty() || !AccessToken.empty() || !RefreshToken.empty() || !ClientID.empty() ||
         !ClientSecret.empty() || !VelmoraApiToken.empty() || !VelmoraBearerAuth.empty();
}

Result<std::string> credentialsPath(const Env& env) {
  auto dir = DataDir(env);
  if (!dir.ok()) return dir.error();
  return joinPath(*dir, "credentials.toml");
}

Result<std::optional<Credentials>> LoadCredentials(const Env& env) {
  auto path = credentialsPath(env);
  if (!path.ok()) return path.error();
  auto text = readFile(*path);
  if (!text.ok()) {
    // A missing file is silent; any other read failure warns and is still treated as no record.
    if (!isNotExist(text.error())) warnOnce(env, "read", *path, text.error());
    return std::optional<Credentials>();
  }
  auto creds = decodeCredentials(*text);
  if (!creds.ok()) {
    warnOnce(env, "parse", *path, creds.error());
    return std::optional<Credentials>();
  }
  return std::optional<Credentials>(std::move(*creds));
}

Result<bool> CredentialsFileHasValues(const Env& env) {
  auto creds = LoadCredentials(env);
  if (!creds.ok()) return creds.error();
  return *creds && (*creds)->HasValues();
}

Result<std::string> encodeCredentials(const Credentials& creds) {
  TomlWriter out;
  for (const auto& [key, field] : kStringFields) {
    // Empty strings are left out, and a missing key reads back as empty, so a saved record reloads
    // with the same strings.
    if (!(creds.*field).empty()) out.string(key, creds.*field);
  }
  return std::move(out).finish();
}

Error SaveCredentials(const Env& env, const Credentials& creds) {
  auto path = credentialsPath(env);
  if (!path.ok()) return path.error();
  auto text = encodeCredentials(creds);
  if (!text.ok()) return Error::context("marshaling credentials", text.error());
  return AtomicWritePrivateFile(*path, *text, 0600, 0700);
}

Error RemoveCredentials(const Env& env) {
  auto path = credentialsPath(env);
  if (!path.ok()) return path.error();
  // ENOENT means the file is already gone, which counts as success.
  if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
    return Error::context("removing credentials", sysError("remove", *path, errno));
  }
  return Error();
}

}  // namespace vl::cliutil
