// Small encoders the client needs: digests, Base64, URL escaping, header names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vl::client {

// Lower-case hexadecimal SHA-256 digest (64 digits).
std::string sha256Hex(std::string_view data);

// Standard Base64 with padding.
std::string base64Encode(std::string_view data);
// Strict standard Base64 with padding; nullopt for any other text.
std::optional<std::string> base64Decode(std::string_view text);

// Query escaping: everything but letters, digits and "-_.~" as %XX, space as "+".
std::string queryEscape(std::string_view s);
// Path-segment escaping: as queryEscape, but "$&+:=@" stay and space is %20.
std::string pathEscape(std::string_view s);
// Reverses queryEscape ("+" is a space); nullopt for a malformed escape.
std::optional<std::string> queryUnescape(std::string_view s);
// Reverses pathEscape ("+" stays); nullopt for a malformed escape.
std::optional<std::string> pathUnescape(std::string_view s);

// The canonical form of a header name: "content-type" -> "Content-Type". Names
// holding characters outside the token set are returned unchanged.
std::string canonicalHeaderKey(std::string_view name);

}  // namespace vl::client
