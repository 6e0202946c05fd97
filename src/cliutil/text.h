// Small text helpers: integers, and the reading of an error body that the error
// classification shows in a hint.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl::cliutil {

// A base-10 64-bit integer with an optional sign ("+30", "-3") and nothing else.
std::optional<std::int64_t> parseInt64(std::string_view s);

// An HTTP 400 body that speaks of keys, tokens, credentials or authentication.
bool LooksLikeAuthError(std::string_view body);

// The body cut to 200 bytes where a character ends (then "..."), with API keys,
// bearer tokens and key=/token= values replaced by "[REDACTED]".
std::string SanitizeErrorBody(std::string_view body);

}  // namespace vl::cliutil
