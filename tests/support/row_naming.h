// The naming rules of the generated commands, as the row tests check them.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace vl::test {

// The key cut before each capital letter, the pieces lower-cased and joined by hyphens.
inline std::string kebab(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (std::isupper(static_cast<unsigned char>(c))) {
      if (!out.empty()) out += '-';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  return out;
}

// The names in braces of a path template, in order.
inline std::vector<std::string> placeholdersOf(std::string_view path) {
  std::vector<std::string> names;
  for (size_t open = path.find('{'); open != std::string_view::npos; open = path.find('{', open + 1)) {
    names.emplace_back(path.substr(open + 1, path.find('}', open) - open - 1));
  }
  return names;
}

}  // namespace vl::test
