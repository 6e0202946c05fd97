#include "cli/packed_rows.h"

namespace vl::cli {

UnpackedLeaf::UnpackedLeaf(const RowTables& tables, const PackedLeaf& leaf) {
  std::size_t args = 0;
  for (const PackedArg& arg : tables.args(leaf)) {
    args_[args++] = {.name = tables.text(arg.name), .fillsQuery = arg.fillsQuery};
  }
  std::size_t flags = 0;
  std::size_t allowed = 0;
  for (const PackedFlag& flag : tables.flags(leaf)) {
    const std::size_t firstAllowed = allowed;
    for (PackedText value : tables.allowed(flag)) allowed_[allowed++] = tables.text(value);
    flags_[flags++] = {.name = tables.text(flag.name),
                       .kind = flag.kind,
                       .target = flag.target,
                       .key = tables.text(flag.key),
                       .usage = tables.text(flag.usage),
                       .send = flag.send,
                       .required = flag.required,
                       .allowed = std::span(allowed_).subspan(firstAllowed, allowed - firstAllowed),
                       .defaultText = tables.text(flag.defaultText),
                       .defaultNumber = flag.defaultNumber,
                       .zeroIsCurrentYear = flag.zeroIsCurrentYear};
  }
  row_ = {.group = tables.text(leaf.group),
          .name = tables.text(leaf.name),
          .recipe = leaf.recipe,
          .method = tables.text(leaf.method),
          .path = tables.text(leaf.path),
          .args = std::span(args_).first(args),
          .shortText = tables.text(leaf.shortText),
          .example = tables.text(leaf.example),
          .flags = std::span(flags_).first(flags),
          .noErrorPathProbe = leaf.noErrorPathProbe,
          .responsePath = tables.text(leaf.responsePath),
          .changesState = leaf.changesState};
}

}  // namespace vl::cli
