#include "commands/resources/resource_rows.h"

namespace vl::cli {

namespace {

constexpr LeafRow kDeleteDelete{
    .name = "delete",
    .recipe = Recipe::remove,
    .path = "/v2/contact/{contactId}/delete",
    .shortText = "Deleta um contato em específico",
};

constexpr FlagRow kUpdateUpdateFlags[] = {
    {.kind = FlagKind::integer, .target = FlagTarget::body, .key = "birthday",
     .usage = "Data de nascimento em milissegundos"},
    {.kind = FlagKind::json, .target = FlagTarget::body, .key = "customFieldValues",
     .usage = "Lista de campos customizados do contato"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "email",
     .usage = "Email do contato"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "gender",
     .usage = "Gênero do contato"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "id", .usage = "Id do contato"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "jobTitle", .usage = "Cargo"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "name",
     .usage = "Nome do contato"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "phone",
     .usage = "Número de telefone do contato"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "picture",
     .usage = "Link da imagem de perfil do contato"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "recipient",
     .usage = "Identificador único do chat dentro do canal"},
};

constexpr LeafRow kUpdateUpdate{
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/contact/{contactId}/update",
    .shortText = "Atualiza os dados de um contato em específico",
    .flags = kUpdateUpdateFlags,
    .responsePath = "customFieldValues",
};

constexpr const LeafRow* kDeleteLeaves[] = {&kDeleteDelete};
constexpr const LeafRow* kUpdateLeaves[] = {&kUpdateUpdate};
constexpr GroupRow kDelete{.name = "delete", .shortText = "Run delete operations for contact", .leaves = kDeleteLeaves};
constexpr GroupRow kUpdate{.name = "update", .leaves = kUpdateLeaves};

constexpr const GroupRow* kSubGroups[] = {&kDelete, &kUpdate};

}  // namespace

constexpr GroupRow contactRow{.name = "contact", .subGroups = kSubGroups};

}  // namespace vl::cli
