#include "json/select.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

#include "json/raw.h"
#include "json/raw_scan.h"
#include "json/tokens.h"
#include "text/case.h"
#include "text/split.h"
#include "text/trim.h"

namespace vl::json {
namespace {

using SelectPath = std::vector<std::string>;

std::vector<SelectPath> parseSelection(std::string_view selection) {
  std::vector<SelectPath> paths;
  for (std::string_view entry : text::split(selection, ',')) {
    entry = text::trimASCIISpace(entry);
    if (entry.empty()) continue;
    SelectPath path;
    for (std::string_view segment : text::split(entry, '.')) path.push_back(text::toLowerUnicode(segment));
    paths.push_back(std::move(path));
  }
  return paths;
}

// What --select does with a member of some name: nothing, keep its value whole,
// or (`deeper` set) keep what these paths select in it.
struct NameMatch {
  std::string name;  // decoded
  bool kept = false;
  const std::vector<SelectPath>* deeper = nullptr;
};

// A member --select keeps.
struct KeptMember {
  std::string_view name;
  std::string_view value;
  const std::vector<SelectPath>* deeper;
};

struct SelectTables {
  // First segment -> the rest of each path that starts with it (none of a one-segment path).
  std::map<std::string, std::vector<SelectPath>> paths;
  // Name literal -> what it matches; the rows of a list repeat their names.
  std::unordered_map<std::string, NameMatch> matches{};
  // Lists reused row after row instead of allocated for each.
  std::vector<rawMemberView> members{};
  std::vector<KeptMember> kept{};
};

SelectTables selectTables(const std::vector<SelectPath>& paths) {
  SelectTables t;
  for (const SelectPath& p : paths) t.paths[p[0]].emplace_back(p.begin() + 1, p.end());
  return t;
}

// A name matches a path's segment lower-cased, else hyphenated; the first form
// that a path names counts.
const NameMatch& matchOf(std::string_view literal, SelectTables& tables) {
  auto [it, added] = tables.matches.try_emplace(std::string(literal));
  NameMatch& match = it->second;
  if (!added) return match;
  match.name = decodeRawName(literal);
  for (const std::string& form : {text::toLowerUnicode(match.name), text::camelToKebab(match.name)}) {
    auto found = tables.paths.find(form);
    if (found == tables.paths.end()) continue;
    // A path that ends here keeps the whole value, whatever longer ones select in it.
    const std::vector<SelectPath>& rest = found->second;
    match.kept = true;
    if (std::none_of(rest.begin(), rest.end(), [](const SelectPath& p) { return p.empty(); })) match.deeper = &rest;
    break;
  }
  return match;
}

// Shapes a valid body for --select. An array is read once, element after element
// where they stand in the body, so that arrays within arrays are not read again
// at every level.
class Selector {
 public:
  // Appends the compact selection of the value that starts `text`; gives the index just past that value.
  size_t filter(std::string& out, std::string_view text, const std::vector<SelectPath>& paths) {
    size_t end;
    if (text[0] == '[') {
      end = filterArray(out, text, paths);
    } else if (text[0] == '{') {
      end = filterObject(out, text, paths, *tablesFor(paths));
    } else {
      end = rawValueEnd(text);
      const std::string_view scalar = text.substr(0, end);
      if (scalar == "null") {
        out += "[]";
      } else {
        appendCompact(out, scalar);
      }
    }
    return end;
  }

 private:
  // On the heap: a deep body nests them once per level, and a stack is small.
  static std::unique_ptr<SelectTables> tablesFor(const std::vector<SelectPath>& paths) {
    return std::make_unique<SelectTables>(selectTables(paths));
  }

  // Steps over the elements itself rather than through forEachEntry's callback:
  // arrays within arrays come back here once per level, and a body as deep as a
  // valid one goes must not run out of stack on the frames in between.
  size_t filterArray(std::string& out, std::string_view text, const std::vector<SelectPath>& paths) {
    // One set of tables serves every element.
    const std::unique_ptr<SelectTables> tables = tablesFor(paths);
    out += '[';
    size_t at = skipJSONSpace(text, 1);
    for (bool first = true; at < text.size() && text[at] != ']'; first = false) {
      if (!first) out += ',';
      const std::string_view element = text.substr(at);
      at = skipJSONSpace(
          text, at + (element[0] == '{' ? filterObject(out, element, paths, *tables) : filter(out, element, paths)));
      if (at < text.size() && text[at] == ',') at = skipJSONSpace(text, at + 1);
    }
    out += ']';
    return std::min(at + 1, text.size());
  }

  size_t filterObject(std::string& out, std::string_view text, const std::vector<SelectPath>& paths,
                      SelectTables& tables) {
    const std::vector<rawMemberView>& members = tables.members;
    std::vector<KeptMember>& kept = tables.kept;
    const size_t end = rawMemberViews(text, tables.members);
    kept.clear();
    for (const auto& [literal, value] : members) {
      const NameMatch& match = matchOf(literal, tables);
      if (match.kept) kept.push_back({match.name, value, match.deeper});
    }
    if (kept.empty()) {
      // Nothing matched here: look for the selection inside the array members.
      bool anyArray = std::any_of(members.begin(), members.end(), [](const auto& m) { return m.value[0] == '['; });
      if (!anyArray) {
        out += "{}";
        return end;
      }
      for (const auto& [literal, value] : members) {
        kept.push_back({matchOf(literal, tables).name, value, value[0] == '[' ? &paths : nullptr});
      }
    }
    writeKept(out, kept);
    return end;
  }

  // The kept members as the decoded object would be written.
  void writeKept(std::string& out, std::vector<KeptMember>& kept) {
    kept.erase(kept.begin(), sortKeepingLast(kept.begin(), kept.end(), [](const KeptMember& k) { return k.name; }));
    out += '{';
    for (size_t i = 0; i < kept.size(); ++i) {
      if (i > 0) out += ',';
      appendQuoted(out, kept[i].name);
      out += colon(false);
      if (kept[i].deeper) {
        filter(out, kept[i].value, *kept[i].deeper);
      } else {
        appendCompact(out, kept[i].value);
      }
    }
    out += '}';
  }
};

}  // namespace

std::string selectFields(std::string_view body, std::string_view selection) {
  const std::vector<SelectPath> paths = parseSelection(selection);
  const std::string_view value = trimJSONSpace(body);
  const bool selects = !value.empty() && (value[0] == '[' || value[0] == '{' || value == "null");
  if (paths.empty() || !selects || !valid(value)) return std::string(body);
  std::string selected;
  Selector().filter(selected, value, paths);
  return selected;
}

}  // namespace vl::json
