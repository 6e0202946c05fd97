// The groups that act on one chat; `chat <chatId>` mounts them, so they are listed
// in its help.
#include "commands/resources/resource_rows.h"

namespace vl::cli {

namespace {

constexpr LeafRow kMessageDelete{
    .name = "delete",
    .recipe = Recipe::remove,
    .path = "/v2/chat/{chatId}/message/{messageId}",
    .shortText = "Remove uma mensagem de um canal específico.",
};

constexpr FlagRow kMessageUpdateFlags[] = {
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "message",
     .usage = "Novo conteúdo da mensagem"},
};

constexpr LeafRow kMessageUpdate{
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/chat/{chatId}/message/{messageId}",
    .shortText = "Edita uma mensagem em um canal específico.",
    .flags = kMessageUpdateFlags,
};

constexpr LeafRow kMessagesDelete{
    .name = "delete",
    .recipe = Recipe::remove,
    .path = "/v2/chat/{chatId}/messages",
    .shortText = "Limpar mensagens",
};

constexpr FlagRow kMessagesGetFlags[] = {kPageFlag, kPageSizeFlag};

// Reads and writes through under "messages", as `interaction messages get` does.
constexpr LeafRow kMessagesGet{
    .name = "get",
    .recipe = Recipe::paginatedGet,
    .path = "/v2/chat/{chatId}/messages",
    .shortText = "Lista as mensagens de um chat",
    .flags = kMessagesGetFlags,
    .noErrorPathProbe = true,
};

constexpr LeafRow kSendMessageCreate{
    .name = "create",
    .recipe = Recipe::bodyJSON,
    .path = "/v2/chat/{chatId}/send-message",
    .shortText = "Envia uma nova mensagem para o chat",
};

constexpr LeafRow kStartHumanUpdate{
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/chat/{chatId}/start-human",
    .shortText = "Marcar que um humano vai assumir o atendimento, IA para de responder o chat.",
};

constexpr LeafRow kStopHumanUpdate{
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/chat/{chatId}/stop-human",
    .shortText = "Encerrar atendimento humano, isso fará que a proxima interação do cliente, o agente volte a responder.",
};

constexpr const LeafRow* kMessageLeaves[] = {&kMessageDelete, &kMessageUpdate};
constexpr const LeafRow* kMessagesLeaves[] = {&kMessagesDelete, &kMessagesGet};
constexpr const LeafRow* kSendMessageLeaves[] = {&kSendMessageCreate};
constexpr const LeafRow* kStartHumanLeaves[] = {&kStartHumanUpdate};
constexpr const LeafRow* kStopHumanLeaves[] = {&kStopHumanUpdate};

constexpr GroupRow kMessage{.name = "message", .leaves = kMessageLeaves};
constexpr GroupRow kMessages{.name = "messages", .leaves = kMessagesLeaves};
constexpr GroupRow kSendMessage{.name = "send-message", .leaves = kSendMessageLeaves};
constexpr GroupRow kStartHuman{.name = "start-human", .leaves = kStartHumanLeaves};
constexpr GroupRow kStopHuman{.name = "stop-human", .leaves = kStopHumanLeaves};

constexpr const GroupRow* kChatGroups[] = {&kMessage, &kMessages, &kSendMessage, &kStartHuman, &kStopHuman};

}  // namespace

std::span<const GroupRow* const> chatGroupRows() { return kChatGroups; }

}  // namespace vl::cli
