// Credential masking: every known credential in a text becomes "****" and its
// last four bytes, also where it stands query- or path-escaped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vl::client {

struct credentialMask {
  std::string needle;
  std::string replacement;
};

// The masking rules for these credential values, longest needle first. A value
// holding a space ("Bearer <token>") also masks the part after the first space.
std::vector<credentialMask> credentialMasks(const std::vector<std::string>& values);

// `text` with every rule applied in order.
std::string applyCredentialMasks(std::string text, const std::vector<credentialMask>& masks);

// The error itself when masking leaves its message unchanged (its chain intact),
// else an error holding the masked message and, of the chain, only the kind of a
// transport failure.
Error maskErrorWith(const Error& err, const std::vector<credentialMask>& masks);

// "****" and the last four bytes of a value longer than four bytes, else "****".
std::string maskedTail(std::string_view value);

}  // namespace vl::client
