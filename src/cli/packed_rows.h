// Endpoint rows packed for the program: every text an offset into one text pool
// and every list a range of a table, so that the tables hold no pointers. A
// position-independent program loads such tables as they are, where rows of
// views and spans would be relocated, page by page, at every start.
//
// A packed row is its row type of endpoint.h over PackedForm, so packing and
// reading back walk the fields that the type's fields() names, whatever they are.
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
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "cli/endpoint.h"

namespace vl::cli {

// A text in the pool: where it starts and how long it is.
struct PackedText {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// Entries of the table of T.
template <typename T>
struct PackedList {
  std::uint16_t first = 0;
  std::uint16_t count = 0;
};

struct PackedForm {
  using Text = PackedText;
  template <typename T>
  using List = PackedList<T>;
  template <typename T>
  using Refs = PackedList<T>;  // the rows themselves, where written rows point at them
};

using PackedFlag = BasicFlagRow<PackedForm>;
using PackedArg = BasicArgRow<PackedForm>;
using PackedLeaf = BasicLeafRow<PackedForm>;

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

  // The table that a list indexes.
  constexpr std::vector<PackedGroup>& table(PackedList<PackedGroup>) { return groups; }
  constexpr std::vector<PackedLeaf>& table(PackedList<PackedLeaf>) { return leaves; }
  constexpr std::vector<PackedFlag>& table(PackedList<PackedFlag>) { return flags; }
  constexpr std::vector<PackedArg>& table(PackedList<PackedArg>) { return args; }
  constexpr std::vector<PackedText>& table(PackedList<PackedText>) { return allowed; }
};

namespace packing {

constexpr void require(bool holds, const char* why) {
  if (!holds) throw why;  // at compile time: the packed rows do not compile
}

// Converts to any field's type; only ever named in unevaluated checks.
struct AnyField {
  template <typename T>
  operator T() const;
};

// How many fields the aggregate Row has: the most initializers it takes.
template <typename Row, typename... Given>
consteval std::size_t fieldCount() {
  if constexpr (requires { Row{Given{}..., AnyField{}}; }) {
    return fieldCount<Row, Given..., AnyField>();
  } else {
    return sizeof...(Given);
  }
}

template <typename Row>
inline constexpr bool namesEveryField =
    fieldCount<Row>() == std::tuple_size_v<decltype(Row::fields(std::declval<Row&>()))>;

// Calls visit(field of `from`, the same field of `to`) for every field, in order:
// one row type in two forms, or in one.
template <typename From, typename To, typename Visit>
constexpr void eachFieldPair(const From& from, To& to, Visit&& visit) {
  static_assert(namesEveryField<From> && namesEveryField<To>, "a row type's fields() leaves out a field");
  auto sources = From::fields(from);
  auto targets = To::fields(to);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (visit(std::get<I>(sources), std::get<I>(targets)), ...);
  }(std::make_index_sequence<std::tuple_size_v<decltype(sources)>>());
}

template <typename T>
constexpr const T& entryOf(const T& entry) {
  return entry;
}
template <typename T>
constexpr const T& entryOf(const T* entry) {
  return *entry;
}

// Written rows into growing tables, field by field.
class Packer {
 public:
  explicit constexpr Packer(PackedVectors& tables) : p_(tables) {}

  constexpr void put(std::string_view from, PackedText& to) {
    require(p_.text.size() + from.size() <= 0xffffffff, "the text pool outgrew its 32-bit offsets");
    to = {static_cast<std::uint32_t>(p_.text.size()), static_cast<std::uint32_t>(from.size())};
    p_.text.insert(p_.text.end(), from.begin(), from.end());
  }

  template <typename T>
    requires std::is_scalar_v<T>
  constexpr void put(T from, T& to) {
    to = from;
  }

  // The entries of a list stand together, though they hold lists of their own kind.
  template <typename Written, typename Packed>
  constexpr void put(std::span<Written> from, PackedList<Packed>& to) {
    std::vector<Packed>& table = p_.table(to);
    require(table.size() + from.size() <= 0xffff, "a table of packed rows outgrew its 16-bit indices");
    to = {static_cast<std::uint16_t>(table.size()), static_cast<std::uint16_t>(from.size())};
    table.resize(table.size() + from.size());
    for (std::size_t i = 0; i < from.size(); ++i) {
      Packed entry{};
      put(entryOf(from[i]), entry);
      table[to.first + i] = entry;  // `table` may have grown meanwhile: indexed only now
    }
  }

  template <template <typename> class Row>
  constexpr void put(const Row<WrittenForm>& from, Row<PackedForm>& to) {
    if constexpr (std::is_same_v<Row<WrittenForm>, LeafRow>) requireRoom(from);
    eachFieldPair(from, to, [this](const auto& source, auto& target) { this->put(source, target); });
  }

 private:
  static constexpr void requireRoom(const LeafRow& leaf) {
    require(leaf.args.size() <= kMaxLeafArgs, "a leaf has more arguments than kMaxLeafArgs");
    require(leaf.flags.size() <= kMaxLeafFlags, "a leaf has more flags than kMaxLeafFlags");
    std::size_t allowed = 0;
    for (const FlagRow& flag : leaf.flags) allowed += flag.allowed.size();
    require(allowed <= kMaxLeafAllowed, "a leaf's flags allow more values than kMaxLeafAllowed");
    require(!methodOf(leaf).empty(), "a leaf that sends a body is named neither create... nor update...");
  }

  PackedVectors& p_;
};

constexpr PackedVectors pack(const GroupRow& top) {
  PackedVectors p;
  p.groups.emplace_back();
  PackedGroup group{};
  Packer(p).put(top, group);
  p.groups[0] = group;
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
  template <typename T>
  std::span<const T> list(PackedList<T> range) const {
    return table(range).subspan(range.first, range.count);
  }

 private:
  RowTables(std::string_view pool, std::span<const PackedGroup> groups, std::span<const PackedLeaf> leaves,
            std::span<const PackedFlag> flags, std::span<const PackedArg> args, std::span<const PackedText> allowed)
      : pool_(pool), groups_(groups), leaves_(leaves), flags_(flags), args_(args), allowed_(allowed) {}

  std::span<const PackedGroup> table(PackedList<PackedGroup>) const { return groups_; }
  std::span<const PackedLeaf> table(PackedList<PackedLeaf>) const { return leaves_; }
  std::span<const PackedFlag> table(PackedList<PackedFlag>) const { return flags_; }
  std::span<const PackedArg> table(PackedList<PackedArg>) const { return args_; }
  std::span<const PackedText> table(PackedList<PackedText>) const { return allowed_; }

  std::string_view pool_;
  std::span<const PackedGroup> groups_;
  std::span<const PackedLeaf> leaves_;
  std::span<const PackedFlag> flags_;
  std::span<const PackedArg> args_;
  std::span<const PackedText> allowed_;
};

// Fixed room for the entries of read-back lists.
template <typename T, std::size_t N>
struct Room {
  std::array<T, N> entries{};
  std::size_t used = 0;

  std::span<T> take(std::size_t count) {
    std::span<T> taken = std::span(entries).subspan(used, count);
    used += count;
    return taken;
  }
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
  friend class LeafReader;

  Room<ArgRow, kMaxLeafArgs> args_{};
  Room<FlagRow, kMaxLeafFlags> flags_{};
  Room<std::string_view, kMaxLeafAllowed> allowed_{};
  LeafRow row_{};
};

}  // namespace vl::cli
