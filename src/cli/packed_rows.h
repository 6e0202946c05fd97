// Endpoint rows packed for the program: every text an offset into one text pool
// and every list a range of a table, so that the tables hold no pointers. A
// position-independent program loads such tables as they are, where rows of
// views and spans would be relocated, page by page, at every start.
//
// A family writes its rows as endpoint.h shows and packs its top group at
// compile time with `packedRows<row>`; the builder reads the packed tables
// through RowTables and reads a leaf back as a LeafRow (UnpackedLeaf) when it
// builds or runs that leaf.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "cli/endpoint.h"

namespace vl::cli {

// A text in the pool: where it starts and how long it is.
struct PackedText {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// Entries of one of the tables.
struct PackedRange {
  std::uint16_t first = 0;
  std::uint16_t count = 0;
};

struct PackedFlag {
  PackedText name, key, usage, defaultText;
  PackedRange allowed;  // of RowTables::allowedTexts
  std::int64_t defaultNumber = 0;
  FlagKind kind{};
  FlagTarget target{};
  SendRule send{};
  bool required = false;
  bool zeroIsCurrentYear = false;
};

struct PackedArg {
  PackedText name;
  bool fillsQuery = false;
};

struct PackedLeaf {
  PackedText group, name, method, path, shortText, example, responsePath;
  PackedRange args, flags;
  Recipe recipe{};
  bool noErrorPathProbe = false;
  bool changesState = false;
};

struct PackedGroup {
  PackedText name, shortText;
  PackedRange leaves, subGroups;  // a group's sub-groups stand together, after the group
  bool hidden = false;
};

// The most a leaf holds; packing refuses larger rows, reading one back keeps
// them in fixed room.
inline constexpr std::size_t kMaxLeafArgs = 4;
inline constexpr std::size_t kMaxLeafFlags = 24;
inline constexpr std::size_t kMaxLeafAllowed = 32;

// A group's tree packed into growing tables: the one pass of packing, run at
// compile time for the program and at run time by tests.
struct PackedVectors {
  std::vector<char> text;
  std::vector<PackedGroup> groups;  // [0] is the top group
  std::vector<PackedLeaf> leaves;
  std::vector<PackedFlag> flags;
  std::vector<PackedArg> args;
  std::vector<PackedText> allowed;
};

namespace packing {

constexpr void require(bool holds, const char* why) {
  if (!holds) throw why;  // at compile time: the packed rows do not compile
}

constexpr PackedRange rangeOf(std::size_t first, std::size_t count) {
  require(first + count <= 0xffff, "a table of packed rows outgrew its 16-bit indices");
  return {static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(count)};
}

constexpr PackedText textOf(PackedVectors& p, std::string_view text) {
  require(p.text.size() + text.size() <= 0xffffffff, "the text pool outgrew its 32-bit offsets");
  PackedText packed{static_cast<std::uint32_t>(p.text.size()), static_cast<std::uint32_t>(text.size())};
  p.text.insert(p.text.end(), text.begin(), text.end());
  return packed;
}

constexpr PackedFlag flagOf(PackedVectors& p, const FlagRow& row) {
  require(row.allowed.size() <= kMaxLeafAllowed, "a flag allows more values than a leaf can hold");
  PackedFlag flag{.name = textOf(p, row.name),
                  .key = textOf(p, row.key),
                  .usage = textOf(p, row.usage),
                  .defaultText = textOf(p, row.defaultText),
                  .allowed = rangeOf(p.allowed.size(), row.allowed.size()),
                  .defaultNumber = row.defaultNumber,
                  .kind = row.kind,
                  .target = row.target,
                  .send = row.send,
                  .required = row.required,
                  .zeroIsCurrentYear = row.zeroIsCurrentYear};
  for (std::string_view value : row.allowed) p.allowed.push_back(textOf(p, value));
  return flag;
}

constexpr PackedLeaf leafOf(PackedVectors& p, const LeafRow& row) {
  require(row.args.size() <= kMaxLeafArgs, "a leaf has more arguments than kMaxLeafArgs");
  require(row.flags.size() <= kMaxLeafFlags, "a leaf has more flags than kMaxLeafFlags");
  std::size_t allowed = 0;
  for (const FlagRow& flag : row.flags) allowed += flag.allowed.size();
  require(allowed <= kMaxLeafAllowed, "a leaf's flags allow more values than kMaxLeafAllowed");
  PackedLeaf leaf{.group = textOf(p, row.group),
                  .name = textOf(p, row.name),
                  .method = textOf(p, row.method),
                  .path = textOf(p, row.path),
                  .shortText = textOf(p, row.shortText),
                  .example = textOf(p, row.example),
                  .responsePath = textOf(p, row.responsePath),
                  .args = rangeOf(p.args.size(), row.args.size()),
                  .flags = rangeOf(p.flags.size(), row.flags.size()),
                  .recipe = row.recipe,
                  .noErrorPathProbe = row.noErrorPathProbe,
                  .changesState = row.changesState};
  for (const ArgRow& arg : row.args) p.args.push_back({.name = textOf(p, arg.name), .fillsQuery = arg.fillsQuery});
  for (const FlagRow& flag : row.flags) p.flags.push_back(flagOf(p, flag));
  return leaf;
}

// Breadth first, so that the sub-groups of each group stand together.
constexpr PackedVectors pack(const GroupRow& top) {
  PackedVectors p;
  std::vector<const GroupRow*> sources{&top};
  p.groups.emplace_back();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const GroupRow& row = *sources[i];
    PackedGroup group{.name = textOf(p, row.name),
                      .shortText = textOf(p, row.shortText),
                      .leaves = rangeOf(p.leaves.size(), row.leaves.size()),
                      .subGroups = rangeOf(sources.size(), row.subGroups.size()),
                      .hidden = row.hidden};
    for (const LeafRow* leaf : row.leaves) p.leaves.push_back(leafOf(p, *leaf));
    for (const GroupRow* sub : row.subGroups) {
      sources.push_back(sub);
      p.groups.emplace_back();
    }
    p.groups[i] = group;
  }
  return p;
}

// The table sizes of a packed tree, which make the type of its fixed tables.
struct Sizes {
  std::size_t text, groups, leaves, flags, args, allowed;
};

consteval Sizes sizesOf(const GroupRow& top) {
  const PackedVectors p = pack(top);
  return {p.text.size(), p.groups.size(), p.leaves.size(), p.flags.size(), p.args.size(), p.allowed.size()};
}

}  // namespace packing

// A packed tree in tables of its own sizes, made at compile time.
template <packing::Sizes S>
struct PackedRows {
  std::array<char, S.text> text{};
  std::array<PackedGroup, S.groups> groups{};
  std::array<PackedLeaf, S.leaves> leaves{};
  std::array<PackedFlag, S.flags> flags{};
  std::array<PackedArg, S.args> args{};
  std::array<PackedText, S.allowed> allowed{};
};

namespace packing {

template <typename T, std::size_t N>
constexpr std::array<T, N> fixed(const std::vector<T>& from) {
  std::array<T, N> to{};
  for (std::size_t i = 0; i < N; ++i) to[i] = from[i];
  return to;
}

template <Sizes S>
consteval PackedRows<S> packFixed(const GroupRow& top) {
  const PackedVectors p = pack(top);
  return {fixed<char, S.text>(p.text),     fixed<PackedGroup, S.groups>(p.groups),
          fixed<PackedLeaf, S.leaves>(p.leaves), fixed<PackedFlag, S.flags>(p.flags),
          fixed<PackedArg, S.args>(p.args),  fixed<PackedText, S.allowed>(p.allowed)};
}

}  // namespace packing

// The group `Top` and everything below it, packed.
template <const GroupRow& Top>
inline constexpr auto packedRows = packing::packFixed<packing::sizesOf(Top)>(Top);

// A view of packed tables, fixed or growing.
class RowTables {
 public:
  template <packing::Sizes S>
  RowTables(const PackedRows<S>& rows)  // NOLINT: implicit by design
      : RowTables({rows.text.data(), rows.text.size()}, rows.groups, rows.leaves, rows.flags, rows.args,
                  rows.allowed) {}
  explicit RowTables(const PackedVectors& p)
      : RowTables({p.text.data(), p.text.size()}, p.groups, p.leaves, p.flags, p.args, p.allowed) {}

  std::string_view text(PackedText t) const { return pool_.substr(t.offset, t.size); }
  const PackedGroup& top() const { return groups_.front(); }
  std::span<const PackedGroup> subGroups(const PackedGroup& group) const { return slice(groups_, group.subGroups); }
  std::span<const PackedLeaf> leaves(const PackedGroup& group) const { return slice(leaves_, group.leaves); }
  std::span<const PackedFlag> flags(const PackedLeaf& leaf) const { return slice(flags_, leaf.flags); }
  std::span<const PackedArg> args(const PackedLeaf& leaf) const { return slice(args_, leaf.args); }
  std::span<const PackedText> allowed(const PackedFlag& flag) const { return slice(allowed_, flag.allowed); }

 private:
  RowTables(std::string_view pool, std::span<const PackedGroup> groups, std::span<const PackedLeaf> leaves,
            std::span<const PackedFlag> flags, std::span<const PackedArg> args, std::span<const PackedText> allowed)
      : pool_(pool), groups_(groups), leaves_(leaves), flags_(flags), args_(args), allowed_(allowed) {}

  template <typename T>
  static std::span<const T> slice(std::span<const T> table, PackedRange range) {
    return table.subspan(range.first, range.count);
  }

  std::string_view pool_;
  std::span<const PackedGroup> groups_;
  std::span<const PackedLeaf> leaves_;
  std::span<const PackedFlag> flags_;
  std::span<const PackedArg> args_;
  std::span<const PackedText> allowed_;
};

// A leaf read back as the row it was packed from; its texts are views of the
// pool, its lists are held here.
class UnpackedLeaf {
 public:
  UnpackedLeaf(const RowTables& tables, const PackedLeaf& leaf);
  UnpackedLeaf(const UnpackedLeaf&) = delete;
  UnpackedLeaf& operator=(const UnpackedLeaf&) = delete;

  const LeafRow& row() const { return row_; }

 private:
  std::array<ArgRow, kMaxLeafArgs> args_{};
  std::array<FlagRow, kMaxLeafFlags> flags_{};
  std::array<std::string_view, kMaxLeafAllowed> allowed_{};
  LeafRow row_{};
};

}  // namespace vl::cli
