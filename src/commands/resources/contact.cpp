/*
 * Describes the `contact` command tree as constant rows. Its two subgroups, `delete` and `update`,
 * each hold one leaf of the same name on a contact-specific path. The update leaf sends its flag
 * values in the body, and neither leaf has a required flag.
 */
#include "commands/resources/resource_rows.h"

namespace vl::commands::resources {

namespace {

constexpr cli::LeafRow kDeleteDelete{
    .name = "delete",
    .recipe = cli::Recipe::remove,
    .path = "/v2/contact/{contactId}/delete",
    .shortText = "Deleta um contato em específico",
};

// Every flag targets the body. `birthday` is an integer of milliseconds, `customFieldValues` takes
// JSON, and the rest are plain strings.
constexpr cli::FlagRow kUpdateUpdateFlags[] = {
    {.kind = cli::FlagKind::integer,
     .target = cli::FlagTarget::body,
     .key = "birthday",
     .usage = "Data de nascimento em milissegundos"},
    {.kind = cli::FlagKind::json,
     .target = cli::FlagTarget::body,
     .key = "customFieldValues",
     .usage = "Lista de campos customizados do contato"},
    {.kind = cli::FlagKind::string, .target = cli::FlagTarget::body, .key = "email", .usage = "Email do contato"},
    {.kind = cli::FlagKind::string, .target = cli::FlagTarget::body, .key = "gender", .usage = "Gênero do contato"},
    {.kind = cli::FlagKind::string, .target = cli::FlagTarget::body, .key = "id", .usage = "Id do contato"},
    {.kind = cli::FlagKind::string, .target = cli::FlagTarget::body, .key = "jobTitle", .usage = "Cargo"},
    {.kind = cli::FlagKind::string, .target = cli::FlagTarget::body, .key = "name", .usage = "Nome do contato"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "phone",
     .usage = "Número de telefone do contato"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "picture",
     .usage = "Link da imagem de perfil do contato"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "recipient",
     .usage = "Identificador único do chat dentro do canal"},
};

// Names `customFieldValues` as its responsePath, the only leaf in these rows to set one.
constexpr cli::LeafRow kUpdateUpdate{
    .name = "update",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/contact/{contactId}/update",
    .shortText = "Atualiza os dados de um contato em específico",
    .flags = kUpdateUpdateFlags,
    .responsePath = "customFieldValues",
};

constexpr const cli::LeafRow* kDeleteLeaves[] = {&kDeleteDelete};
constexpr const cli::LeafRow* kUpdateLeaves[] = {&kUpdateUpdate};
// Only the delete group gives its own short text; the update group has none.
constexpr cli::GroupRow kContactDelete{
    .name = "delete", .shortText = "Run delete operations for contact", .leaves = kDeleteLeaves};
constexpr cli::GroupRow kContactUpdate{.name = "update", .leaves = kUpdateLeaves};

// Both subgroups sit under `contact` with no direct leaves.
constexpr const cli::GroupRow* kContactSubGroups[] = {&kContactDelete, &kContactUpdate};

}  // namespace

constexpr cli::GroupRow contactRow{.name = "contact", .subGroups = kContactSubGroups};

}  // namespace vl::commands::resources
