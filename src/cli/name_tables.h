// Fixed tables of member names: sets to test a name against, and pairs to map one
// name to another. Each is a compile-time constant, so sync's worker tasks read
// them concurrently without locks and start-up pays nothing for them.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace vl::cli {

// A fixed set of member names, matched exactly (letter case counts).
template <size_t N>
class NameSet {
 public:
  constexpr explicit NameSet(std::array<std::string_view, N> names) : names_(names) {
    std::sort(names_.begin(), names_.end());
  }
  bool contains(std::string_view name) const { return std::binary_search(names_.begin(), names_.end(), name); }
  static constexpr size_t size() { return N; }
  // Sorted by bytes.
  constexpr auto begin() const { return names_.begin(); }
  constexpr auto end() const { return names_.end(); }

  // This set and `more` as one set, so that names two sets share are written once.
  template <size_t M>
  constexpr NameSet<N + M> with(const std::string_view (&more)[M]) const {
    std::array<std::string_view, N + M> all{};
    std::copy(names_.begin(), names_.end(), all.begin());
    std::copy(std::begin(more), std::end(more), all.begin() + N);
    return NameSet<N + M>(all);
  }

 private:
  std::array<std::string_view, N> names_;
};

struct NamePair {
  std::string_view key;
  std::string_view value;
};

// The value paired with `key` (exact match), or nullopt.
inline std::optional<std::string_view> lookupName(std::span<const NamePair> table, std::string_view key) {
  for (const NamePair& entry : table) {
    if (entry.key == key) return entry.value;
  }
  return std::nullopt;
}

}  // namespace vl::cli
