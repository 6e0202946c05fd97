// The groups that act on one chat; `chat <chatId>` mounts them, so they are listed
// in its help.
#include "commands/resources/resources.h"

namespace vl::cli {

namespace {

constexpr ArgRow kChatIdArg[] = {{"chatId"}};
constexpr ArgRow kChatMessageArgs[] = {{"chatId"}, {"messageId"}};

constexpr LeafRow kMessageDelete{
    .group = "message",
    .name = "delete",
    .recipe = Recipe::remove,
    .method = "DELETE",
    .path = "/v2/chat/{chatId}/message/{messageId}",
    .args = kChatMessageArgs,
    .shortText = "Remove uma mensagem de um canal específico.",
    .example = "  velmora-il-cli chat message delete 550e8400-e29b-41d4-a716-446655440000 550e8400-e29b-41d4-a716-446655440000",
};

constexpr FlagRow kMessageUpdateFlags[] = {
    {.name = "message", .kind = FlagKind::string, .target = FlagTarget::body, .key = "message",
     .usage = "Novo conteúdo da mensagem"},
};

constexpr LeafRow kMessageUpdate{
    .group = "message",
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .method = "PUT",
    .path = "/v2/chat/{chatId}/message/{messageId}",
    .args = kChatMessageArgs,
    .shortText = "Edita uma mensagem em um canal específico.",
    .example = "  velmora-il-cli chat message update 550e8400-e29b-41d4-a716-446655440000 550e8400-e29b-41d4-a716-446655440000",
    .flags = kMessageUpdateFlags,
};

constexpr LeafRow kMessagesDelete{
    .group = "messages",
    .name = "delete",
    .recipe = Recipe::remove,
    .method = "DELETE",
    .path = "/v2/chat/{chatId}/messages",
    .args = kChatIdArg,
    .shortText = "Limpar mensagens",
    .example = "  velmora-il-cli chat messages delete 550e8400-e29b-41d4-a716-446655440000",
};

constexpr FlagRow kMessagesGetFlags[] = {kPageFlag, kPageSizeFlag};

// Reads and writes through under "messages", as `interaction messages get` does.
constexpr LeafRow kMessagesGet{
    .group = "messages",
    .name = "get",
    .recipe = Recipe::paginatedGet,
    .method = "GET",
    .path = "/v2/chat/{chatId}/messages",
    .args = kChatIdArg,
    .shortText = "Lista as mensagens de um chat",
    .example = "  velmora-il-cli chat messages get 550e8400-e29b-41d4-a716-446655440000",
    .flags = kMessagesGetFlags,
    .noErrorPathProbe = true,
};

constexpr LeafRow kSendMessageCreate{
    .group = "send-message",
    .name = "create",
    .recipe = Recipe::bodyJSON,
    .method = "POST",
    .path = "/v2/chat/{chatId}/send-message",
    .args = kChatIdArg,
    .shortText = "Envia uma nova mensagem para o chat",
    .example = "  velmora-il-cli chat send-message create 550e8400-e29b-41d4-a716-446655440000",
};

constexpr LeafRow kStartHumanUpdate{
    .group = "start-human",
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .method = "PUT",
    .path = "/v2/chat/{chatId}/start-human",
    .args = kChatIdArg,
    .shortText = "Marcar que um humano vai assumir o atendimento, IA para de responder o chat.",
    .example = "  velmora-il-cli chat start-human update 550e8400-e29b-41d4-a716-446655440000",
};

constexpr LeafRow kStopHumanUpdate{
    .group = "stop-human",
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .method = "PUT",
    .path = "/v2/chat/{chatId}/stop-human",
    .args = kChatIdArg,
    .shortText = "Encerrar atendimento humano, isso fará que a proxima interação do cliente, o agente volte a responder.",
    .example = "  velmora-il-cli chat stop-human update 550e8400-e29b-41d4-a716-446655440000",
};

constexpr const LeafRow* kMessageLeaves[] = {&kMessageDelete, &kMessageUpdate};
constexpr const LeafRow* kMessagesLeaves[] = {&kMessagesDelete, &kMessagesGet};
constexpr const LeafRow* kSendMessageLeaves[] = {&kSendMessageCreate};
constexpr const LeafRow* kStartHumanLeaves[] = {&kStartHumanUpdate};
constexpr const LeafRow* kStopHumanLeaves[] = {&kStopHumanUpdate};

constexpr GroupRow kMessage{
    .name = "message", .shortText = "Update and delete message for chat", .leaves = kMessageLeaves};
constexpr GroupRow kMessages{
    .name = "messages", .shortText = "Get and delete messages for chat", .leaves = kMessagesLeaves};
constexpr GroupRow kSendMessage{
    .name = "send-message", .shortText = "Create send message for chat", .leaves = kSendMessageLeaves};
constexpr GroupRow kStartHuman{
    .name = "start-human", .shortText = "Update start human for chat", .leaves = kStartHumanLeaves};
constexpr GroupRow kStopHuman{
    .name = "stop-human", .shortText = "Update stop human for chat", .leaves = kStopHumanLeaves};

constexpr const GroupRow* kChatGroups[] = {&kMessage, &kMessages, &kSendMessage, &kStartHuman, &kStopHuman};
// Packed as the sub-groups of a group of their own, whose texts go unused.
constexpr GroupRow kChatMounted{.name = "chat", .shortText = "", .subGroups = kChatGroups};

}  // namespace

std::span<const GroupRow* const> chatGroupRows() { return kChatGroups; }
RowTables chatMountedRows() { return packedRows<kChatMounted>; }

}  // namespace vl::cli
