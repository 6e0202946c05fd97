// The naming rules of the generated commands, as the row tests check them.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "cli/endpoint.h"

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

// A flag's name: its key in kebab case, a nested key's inner part joined to the
// outer as one more word; a body flag that names a placeholder of the path takes "-2".
inline std::string flagNameOf(const cli::FlagRow& flag, const cli::LeafRow& leaf) {
  std::string key(flag.key);
  if (size_t dot = key.find('.'); dot != std::string::npos) {
    key[dot + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[dot + 1])));
    key.erase(dot, 1);
  }
  std::string name = kebab(key);
  for (const std::string& placeholder : placeholdersOf(leaf.path)) {
    if (flag.target == cli::FlagTarget::body && kebab(placeholder) == name) return name + "-2";
  }
  return name;
}

// How the texts of the groups spell a command's name.
inline std::string wordsOf(std::string_view name) {
  std::string words = name == "mcp" ? "MCP" : std::string(name);
  std::replace(words.begin(), words.end(), '-', ' ');
  return words;
}

// "Get, create, and update <words>[ for <parent's words>]" from the leaves' verbs, or
// "Manage <words> command groups" for a group of sub-groups only.
inline std::string groupTextOf(const cli::GroupRow& group, std::string_view parentName) {
  if (group.leaves.empty()) return "Manage " + wordsOf(group.name) + " command groups";
  std::vector<std::string> verbs;
  for (std::string_view verb : {"get", "create", "update", "delete"}) {
    for (const cli::LeafRow* leaf : group.leaves) {
      if (leaf->name.starts_with(verb)) {
        verbs.emplace_back(verb);
        break;
      }
    }
  }
  std::string list;
  for (size_t i = 0; i < verbs.size(); ++i) {
    if (i > 0) list += verbs.size() == 2 ? " and " : (i + 1 == verbs.size() ? ", and " : ", ");
    list += verbs[i];
  }
  list[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(list[0])));
  std::string text = list + " " + wordsOf(group.name);
  return parentName.empty() ? text : text + " for " + wordsOf(parentName);
}

}  // namespace vl::test
