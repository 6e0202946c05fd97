#include "commands/resources/resource_rows.h"

namespace vl::cli {

namespace {

constexpr FlagRow kCreateFlags[] = {
    {.kind = FlagKind::boolean, .target = FlagTarget::body, .key = "archived",
     .usage = "mostra se está arquivado ou não"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "createdAt",
     .usage = "data de criação do campo"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "description",
     .usage = "descrição do campo"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "id", .usage = "id do campo"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "jsonName",
     .usage = "nome do arquivo JSON"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "name", .usage = "nome do campo"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "type", .usage = "Type"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "updatedAt",
     .usage = "data de atualização do campo"},
};

constexpr LeafRow kCreate{
    .name = "create",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/custom-field/workspace/{workspaceId}",
    .shortText = "Cria um novo campo personalizado",
    .flags = kCreateFlags,
};

constexpr FlagRow kGetFlags[] = {
    kPageFlag,
    kPageSizeFlag,
    listQueryFlag("query", "Filtro para os campos customizados"),
};

constexpr LeafRow kGet{
    .name = "get",
    .recipe = Recipe::paginatedGet,
    .path = "/v2/custom-field/workspace/{workspaceId}",
    .shortText = "Lista os campos customizados",
    .flags = kGetFlags,
    .noErrorPathProbe = true,
};

constexpr LeafRow kUpdate{
    .name = "update",
    .recipe = Recipe::bodyJSON,
    .path = "/v2/custom-field/{customfieldId}",
    .shortText = "Atualiza um campo customizado existente. O campo é identificado pelo seu ID.",
};

// Sent as archived=true or archived=false when given, so that a field can be
// unarchived; the body stays {} (or standard input).
constexpr FlagRow kUpdateCustomfieldFlags[] = {
    {.kind = FlagKind::boolean, .target = FlagTarget::query, .key = "archived",
     .usage = "Define se o campo deve ser arquivado (`true`) ou desarquivado (`false`)"},
};

constexpr LeafRow kUpdateCustomfield{
    .name = "update-customfield",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/custom-field/toggle-archive/{customfieldId}",
    .shortText = "Atualiza o status de arquivamento de um campo customizado existente.",
    .flags = kUpdateCustomfieldFlags,
};

constexpr const LeafRow* kLeaves[] = {&kCreate, &kGet, &kUpdate, &kUpdateCustomfield};

}  // namespace

constexpr GroupRow customFieldRow{.name = "custom-field", .leaves = kLeaves};

}  // namespace vl::cli
