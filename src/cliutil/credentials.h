// The credentials file (credentials.toml in the data directory) and the record it holds.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "cliutil/env.h"
#include "cliutil/toml_file.h"

namespace vl::cliutil {

// The stored credentials; every key is left out of the file when empty.
struct Credentials {
  std::string AuthHeaderVal;            // auth_header
  std::string AccessToken;              // access_token
  std::string RefreshToken;             // refresh_token
  std::optional<DateTime> TokenExpiry;  // token_expiry: read, never written
  std::string ClientID;                 // client_id
  std::string ClientSecret;             // client_secret
  std::string VelmoraApiToken;          // api_token
  std::string VelmoraBearerAuth;        // bearer_auth

  // Any of the seven strings is set (the expiry does not count).
  bool HasValues() const;
};

// The data directory joined with credentials.toml.
Result<std::string> credentialsPath(const Env& env);

// The record when the file holds one. A missing file is silently absent; an
// unreadable or unparsable one warns once per process and counts as absent.
// The only error is an unresolvable data directory.
Result<std::optional<Credentials>> LoadCredentials(const Env& env);

// The file holds any credential; an error only when its path cannot be resolved.
Result<bool> CredentialsFileHasValues(const Env& env);

// Writes the non-empty keys atomically with mode 0600 (directory 0700).
Error SaveCredentials(const Env& env, const Credentials& creds);

// Deletes the file; a missing file is fine.
Error RemoveCredentials(const Env& env);

// The TOML text SaveCredentials writes.
Result<std::string> encodeCredentials(const Credentials& creds);

}  // namespace vl::cliutil
