#include "json/select.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "json/raw.h"
#include "json/raw_scan.h"
#include "json/tokens.h"

namespace vl::json {
namespace {

// A member --select keeps: all of its value, or (`deeper` set) what these paths select in it.
struct KeptMember {
  std::string_view name;
  std::string_view value;
  const std::vector<SelectPath>* deeper = nullptr;
};

// A member name as the paths see it: decoded, and the entry of the tables it matches.
struct NameMatch {
  std::string name;
  std::optional<std::string> segment;
};

// Hashes std::string keys and std::string_view lookups alike.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct SelectTables {
  std::set<std::string> whole;                            // one-segment paths
  std::map<std::string, std::vector<SelectPath>> deeper;  // first segment -> remaining paths
  // Name literal -> what it matches; the rows of a list repeat their names.
  std::unordered_map<std::string, NameMatch, TextHash, std::equal_to<>> matches{};
  // Lists reused row after row instead of allocated for each.
  std::vector<rawMemberView> members{};
  std::vector<KeptMember> kept{};

  bool has(const std::string& name) const { return whole.count(name) || deeper.count(name); }
};

SelectTables selectTables(const std::vector<SelectPath>& paths) {
  SelectTables t;
  for (const SelectPath& p : paths) {
    if (p.size() == 1) {
      t.whole.insert(p[0]);
    } else {
      t.deeper[p[0]].emplace_back(p.begin() + 1, p.end());
    }
  }
  return t;
}

// What a member's name literal matches: the first of its name's forms that is a table entry.
const NameMatch& matchSegment(std::string_view literal, SelectTables& tables, const NameForms& forms) {
  if (auto known = tables.matches.find(literal); known != tables.matches.end()) return known->second;
  NameMatch match{decodeRawName(literal), std::nullopt};
  for (std::string& form : forms(match.name)) {
    if (!tables.has(form)) continue;
    match.segment = std::move(form);
    break;
  }
  return tables.matches.emplace(std::string(literal), std::move(match)).first->second;
}

// Shapes a valid body for --select. An array is read once, element after element
// where they stand in the body, so that arrays within arrays are not read again
// at every level.
class Selector {
 public:
  explicit Selector(const NameForms& forms) : forms_(forms) {}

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

  size_t filterArray(std::string& out, std::string_view text, const std::vector<SelectPath>& paths) {
    // One set of tables serves every element.
    const std::unique_ptr<SelectTables> tables = tablesFor(paths);
    out += '[';
    bool first = true;
    const size_t end = forEachEntry(text, 0, [&](std::string_view, size_t at) {
      if (!first) out += ',';
      first = false;
      const std::string_view element = text.substr(at);
      return at + (element[0] == '{' ? filterObject(out, element, paths, *tables) : filter(out, element, paths));
    });
    out += ']';
    return end;
  }

  size_t filterObject(std::string& out, std::string_view text, const std::vector<SelectPath>& paths,
                      SelectTables& tables) {
    const std::vector<rawMemberView>& members = tables.members;
    std::vector<KeptMember>& kept = tables.kept;
    const size_t end = rawMemberViews(text, tables.members);
    kept.clear();
    for (const auto& [literal, value] : members) {
      const NameMatch& match = matchSegment(literal, tables, forms_);
      if (!match.segment) continue;
      kept.push_back(
          {match.name, value, tables.whole.count(*match.segment) ? nullptr : &tables.deeper.at(*match.segment)});
    }
    if (kept.empty()) {
      // Nothing matched here: look for the selection inside the array members.
      bool anyArray = std::any_of(members.begin(), members.end(), [](const auto& m) { return m.value[0] == '['; });
      if (!anyArray) {
        out += "{}";
        return end;
      }
      for (const auto& [literal, value] : members) {
        kept.push_back({matchSegment(literal, tables, forms_).name, value, value[0] == '[' ? &paths : nullptr});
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

  const NameForms& forms_;
};

}  // namespace

std::string selectRaw(std::string_view valid, const std::vector<SelectPath>& paths, const NameForms& forms) {
  std::string selected;
  Selector(forms).filter(selected, valid, paths);
  return selected;
}

}  // namespace vl::json
