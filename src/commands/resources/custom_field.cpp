/*
 * Describes the `custom-field` command as four leaves directly under its group. Create and get
 * share the workspace path, update sends a whole JSON body, and update-customfield changes
 * archiving through a query flag on the toggle-archive path.
 */
#include "commands/resources/resource_rows.h"

namespace vl::commands::resources {

namespace {

// All eight are optional body fields, even `id`, `createdAt` and `updatedAt`. Only `archived` is
// boolean.
constexpr cli::FlagRow kCustomFieldCreateFlags[] = {
    {.kind = cli::FlagKind::boolean,
     .target = cli::FlagTarget::body,
     .key = "archived",
     .usage = "mostra se está arquivado ou não"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "createdAt",
     .usage = "data de criação do campo"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "description",
     .usage = "descrição do campo"},
    {.kind = cli::FlagKind::string, .target = cli::FlagTarget::body, .key = "id", .usage = "id do campo"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "jsonName",
     .usage = "nome do arquivo JSON"},
    {.kind = cli::FlagKind::string, .target = cli::FlagTarget::body, .key = "name", .usage = "nome do campo"},
    {.kind = cli::FlagKind::string, .target = cli::FlagTarget::body, .key = "type", .usage = "Type"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "updatedAt",
     .usage = "data de atualização do campo"},
};

// Shares its path with the listing; the recipe decides between creating and reading.
constexpr cli::LeafRow kCustomFieldCreate{
    .name = "create",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/custom-field/workspace/{workspaceId}",
    .shortText = "Cria um novo campo personalizado",
    .flags = kCustomFieldCreateFlags,
};

// Adds a free-text filter to the shared paging flags.
constexpr cli::FlagRow kGetFlags[] = {
    cli::kPageFlag,
    cli::kPageSizeFlag,
    cli::listQueryFlag("query", "Filtro para os campos customizados"),
};

constexpr cli::LeafRow kGet{
    .name = "get",
    .recipe = cli::Recipe::paginatedGet,
    .path = "/v2/custom-field/workspace/{workspaceId}",
    .shortText = "Lista os campos customizados",
    .flags = kGetFlags,
    .noErrorPathProbe = true,
};

// Takes no flags; the whole update body is supplied as JSON.
constexpr cli::LeafRow kCustomFieldUpdate{
    .name = "update",
    .recipe = cli::Recipe::bodyJSON,
    .path = "/v2/custom-field/{customfieldId}",
    .shortText = "Atualiza um campo customizado existente. O campo é identificado pelo seu ID.",
};

// Sent as archived=true or archived=false when given, so that a field can be
// unarchived; the body stays {} (or standard input).
constexpr cli::FlagRow kUpdateCustomfieldFlags[] = {
    {.kind = cli::FlagKind::boolean,
     .target = cli::FlagTarget::query,
     .key = "archived",
     .usage = "Define se o campo deve ser arquivado (`true`) ou desarquivado (`false`)"},
};

// Its only flag goes to the query string, not the body.
constexpr cli::LeafRow kUpdateCustomfield{
    .name = "update-customfield",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/custom-field/toggle-archive/{customfieldId}",
    .shortText = "Atualiza o status de arquivamento de um campo customizado existente.",
    .flags = kUpdateCustomfieldFlags,
};

// All four leaves sit directly under the group, which has no subgroups.
constexpr const cli::LeafRow* kCustomFieldLeaves[] = {&kCustomFieldCreate, &kGet, &kCustomFieldUpdate,
                                                      &kUpdateCustomfield};

}  // namespace

constexpr cli::GroupRow customFieldRow{.name = "custom-field", .leaves = kCustomFieldLeaves};

}  // namespace vl::commands::resources
