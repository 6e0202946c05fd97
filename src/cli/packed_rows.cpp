/*
 * Reads a packed leaf back into a LeafRow, field by field through eachFieldPair. Texts become
 * views of the tables' pool and scalars are copied. Each list's entries are read one by one into
 * fixed room held by the UnpackedLeaf, and nested rows recurse the same way.
 */
#include "cli/packed_rows.h"

namespace vl::cli {

// A packed leaf back into its written form, field by field; lists into the leaf's room.
class LeafReader {
 public:
  LeafReader(const RowTables& tables, UnpackedLeaf& leaf) : tables_(tables), leaf_(leaf) {}

  void get(PackedText from, std::string_view& to) { to = tables_.text(from); }

  template <typename T>
    requires std::is_scalar_v<T>
  void get(T from, T& to) {
    to = from;
  }

  template <typename Packed, typename Written>
  void get(PackedList<Packed> from, std::span<const Written>& to) {
    // Each list takes the next unused entries of its room. Every flag's allowed values draw on the
    // one shared allowed room, so its used count adds up across the leaf's flags, which packing
    // keeps within kMaxLeafAllowed.
    std::span<Written> entries = roomFor(to).take(from.count);
    std::span<const Packed> packed = tables_.list(from);
    for (std::size_t i = 0; i < entries.size(); ++i) get(packed[i], entries[i]);
    to = entries;
  }

  template <template <typename> class Row>
  void get(const Row<PackedForm>& from, Row<WrittenForm>& to) {
    packing::eachFieldPair(from, to, [this](const auto& source, auto& target) { this->get(source, target); });
  }

 private:
  Room<ArgRow, kMaxLeafArgs>& roomFor(std::span<const ArgRow>) { return leaf_.args_; }
  Room<FlagRow, kMaxLeafFlags>& roomFor(std::span<const FlagRow>) { return leaf_.flags_; }
  Room<std::string_view, kMaxLeafAllowed>& roomFor(std::span<const std::string_view>) { return leaf_.allowed_; }

  const RowTables& tables_;
  UnpackedLeaf& leaf_;
};

UnpackedLeaf::UnpackedLeaf(const RowTables& tables, const PackedLeaf& leaf) {
  // The leaf's lists end up as spans into this object's rooms, which is why copying is deleted.
  LeafReader(tables, *this).get(leaf, row_);
}

}  // namespace vl::cli
