// chats: from phone numbers to chats, one number at a time or many for a broadcast.
#pragma once

#include <string>
#include <string_view>

namespace vl::commands::insights {

// The phone without surrounding white space, plus signs, blanks, hyphens and round
// brackets; nothing else changes.
std::string normalizePhone(std::string_view phone);

}  // namespace vl::commands::insights
