/*
 * Removes surrounding white space and every plus sign, blank, hyphen and round bracket from a
 * phone number, keeping the other characters in order.
 */
#include "commands/insights/chats.h"

#include "text/trim.h"

namespace vl::commands::insights {

std::string normalizePhone(std::string_view phone) {
  std::string out;
  for (char c : text::trimSpace(phone)) {
    // For example, " +1 (555) 010-2000 " becomes "15550102000". Tabs and dots inside the number
    // are kept.
    if (c != '+' && c != ' ' && c != '-' && c != '(' && c != ')') out += c;
  }
  return out;
}

}  // namespace vl::commands::insights
