// Rows packed into a text pool and index tables read back as the rows they were
// packed from, whether packed at compile time (as the program's are) or at run
// time: empty texts, the texts at both ends of the pool, lists of allowed values
// side by side, and sub-groups two levels down.
#include <gtest/gtest.h>

#include <string_view>
#include <tuple>

#include "cli/packed_rows.h"
#include "support/packed_rows_checks.h"

namespace vl::cli {
namespace {

constexpr std::string_view kColours[] = {"red", "green"};
constexpr std::string_view kSizes[] = {"S", "M", "L"};
constexpr std::string_view kLastValues[] = {"", "XL"};
constexpr ArgRow kShopArgs[] = {{"shopId"}, {.name = "q", .fillsQuery = true}};

constexpr FlagRow kPaintFlags[] = {
    {.name = "colour", .kind = FlagKind::string, .target = FlagTarget::body, .key = "paint.colour",
     .usage = "Colour", .allowed = kColours, .defaultText = "red"},
    {.name = "size", .kind = FlagKind::string, .target = FlagTarget::query, .key = "size", .usage = "",
     .send = SendRule::always, .required = true, .allowed = kSizes},
    {.name = "year", .kind = FlagKind::integer, .target = FlagTarget::query, .key = "year", .usage = "Year",
     .defaultNumber = -7, .zeroIsCurrentYear = true},
    {.name = "shop-id-2", .kind = FlagKind::json, .target = FlagTarget::path, .key = "shopId", .usage = "Shop"},
};
constexpr FlagRow kLastFlags[] = {
    {.name = "fit", .kind = FlagKind::commaList, .target = FlagTarget::body, .key = "fit", .usage = "Fit",
     .allowed = kLastValues},
};

constexpr LeafRow kPaint{.name = "update-paint", .recipe = Recipe::fieldFlags, .path = "/v2/shop/{shopId}",
                         .args = kShopArgs, .shortText = "Paints a shop", .exampleFlags = "--colour red",
                         .flags = kPaintFlags, .noErrorPathProbe = true, .responsePath = "data.items",
                         .changesState = true};
constexpr LeafRow kBare{.name = "", .recipe = Recipe::remove, .path = "", .args = {}, .shortText = ""};
constexpr LeafRow kCount{.name = "count", .recipe = Recipe::singleGet, .path = "/v2/stock", .args = {},
                         .shortText = "Counts"};
// Packed last of all: its last allowed value ends the pool.
constexpr LeafRow kLast{.name = "create-last", .recipe = Recipe::bodyJSON, .path = "/v2/rota", .args = {},
                        .shortText = "Last", .flags = kLastFlags};

constexpr const LeafRow* kCountLeaf[] = {&kCount};
constexpr const LeafRow* kLastLeaf[] = {&kLast};
constexpr GroupRow kAudit{.name = "audit", .shortText = ""};
constexpr const GroupRow* kAuditGroup[] = {&kAudit};
constexpr GroupRow kStock{.name = "stock", .shortText = "Stock", .leaves = kCountLeaf, .subGroups = kAuditGroup};
constexpr GroupRow kRota{.name = "rota", .shortText = "Rota", .leaves = kLastLeaf, .hidden = true};
constexpr const GroupRow* kRotaGroup[] = {&kRota};
constexpr GroupRow kStaff{.name = "staff", .shortText = "Staff", .subGroups = kRotaGroup};
constexpr const LeafRow* kShopLeaves[] = {&kPaint, &kBare};
constexpr const GroupRow* kShopGroups[] = {&kStock, &kStaff};
constexpr GroupRow kShop{.name = "shop", .shortText = "Shops", .leaves = kShopLeaves, .hidden = true,
                         .subGroups = kShopGroups};

TEST(PackedRows, ReadBackAsTheirSourceRows) {
  const PackedVectors packedAtRunTime = packing::pack(kShop);
  const RowTables tables[] = {RowTables(packedRows<kShop>), RowTables(packedAtRunTime)};
  for (const RowTables& t : tables) test::expectSameGroup(kShop, t, t.top());
}

TEST(PackedRows, TheFirstAndLastTextsSpanThePool) {
  const auto& rows = packedRows<kShop>;
  const RowTables tables(rows);
  const std::string_view pool(rows.text.data(), rows.text.size());
  EXPECT_EQ(tables.text(tables.top().name).data(), pool.data());
  const PackedGroup& staff = tables.list(tables.top().subGroups)[1];
  const PackedGroup& rota = tables.list(staff.subGroups)[0];
  const UnpackedLeaf last(tables, tables.list(rota.leaves)[0]);
  const std::string_view xl = last.row().flags[0].allowed[1];
  EXPECT_EQ(xl, "XL");
  EXPECT_EQ(xl.data() + xl.size(), pool.data() + pool.size());
}

constexpr ArgRow kFiveArgs[] = {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}};
constexpr LeafRow kWide{.name = "wide", .recipe = Recipe::singleGet, .path = "/", .args = kFiveArgs, .shortText = ""};
constexpr const LeafRow* kWideLeaf[] = {&kWide};
constexpr GroupRow kTooWide{.name = "g", .shortText = "", .leaves = kWideLeaf};
// A body sent by a leaf whose name says neither create nor update: no method follows.
constexpr LeafRow kPaintOnly{.name = "paint", .recipe = Recipe::fieldFlags, .path = "/", .args = {}, .shortText = ""};
constexpr const LeafRow* kPaintOnlyLeaf[] = {&kPaintOnly};
constexpr GroupRow kNoMethod{.name = "g", .shortText = "", .leaves = kPaintOnlyLeaf};

// The same checks keep such rows from compiling in the program.
TEST(PackedRows, RefuseLeavesLargerThanTheirRoomOrWithoutAMethod) {
  EXPECT_THROW(packing::pack(kTooWide), const char*);
  EXPECT_THROW(packing::pack(kNoMethod), const char*);
}

// Packing and reading back walk a row type's fields(); a type whose list leaves a
// field out would lose that field without a word.
struct TwoFieldsOneNamed {
  int a;
  int b;
  static constexpr auto fields(auto& row) { return std::tie(row.a); }
};
static_assert(!packing::namesEveryField<TwoFieldsOneNamed>);
static_assert(packing::namesEveryField<FlagRow> && packing::namesEveryField<ArgRow> &&
              packing::namesEveryField<LeafRow> && packing::namesEveryField<GroupRow>);
static_assert(packing::namesEveryField<PackedFlag> && packing::namesEveryField<PackedLeaf>);

}  // namespace
}  // namespace vl::cli
