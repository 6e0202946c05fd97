// Refusal of credentials that are still the sample text of the documentation.
#pragma once

#include <string_view>

#include "base/error.h"

namespace vl::config {
class Config;
}

namespace vl::client {

// "auth placeholder credential": every placeholder refusal wraps it.
const Error& ErrAuthPlaceholderCredential();

// How the client tells the user to set a real credential.
inline constexpr std::string_view kPlaceholderSetupHint =
    "export VELMORA_API_TOKEN=<your-token> or velmora-il-cli auth set-token <token>";

// "<sentinel> configured in <config path>; set a real token with: <setup>".
Error authPlaceholderCredentialErrorWithSetup(const config::Config* cfg, std::string_view setup);

// A whole Authorization value ("Bearer <your-token>", Basic credentials...).
bool authHeaderLooksLikePlaceholderCredential(std::string_view value);

// One credential text such as <your-token> or <YOUR_API_KEY>.
bool looksLikeCredentialPlaceholder(std::string_view value);

}  // namespace vl::client
