// The groups that act on one chat; `chat <chatId>` mounts them, so they are listed
// in its help.
#include "commands/resources/resource_rows.h"

namespace vl::commands::resources {

namespace {

// Needs both chatId and messageId in the path, so it targets one message within one chat.
constexpr cli::LeafRow kMessageDelete{
    .name = "delete",
    .recipe = cli::Recipe::remove,
    .path = "/v2/chat/{chatId}/message/{messageId}",
    .shortText = "Remove uma mensagem de um canal específico.",
};

// The new text is the only field; it is sent in the body.
constexpr cli::FlagRow kMessageUpdateFlags[] = {
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "message",
     .usage = "Novo conteúdo da mensagem"},
};

constexpr cli::LeafRow kMessageUpdate{
    .name = "update",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/chat/{chatId}/message/{messageId}",
    .shortText = "Edita uma mensagem em um canal específico.",
    .flags = kMessageUpdateFlags,
};

// Shares its path with the messages listing; the remove recipe turns it into a delete of the
// chat's messages.
constexpr cli::LeafRow kMessagesDelete{
    .name = "delete",
    .recipe = cli::Recipe::remove,
    .path = "/v2/chat/{chatId}/messages",
    .shortText = "Limpar mensagens",
};

// The shared page and page-size flags are the only options for the listing.
constexpr cli::FlagRow kMessagesGetFlags[] = {cli::kPageFlag, cli::kPageSizeFlag};

// Reads and writes through under "messages", as `interaction messages get` does.
constexpr cli::LeafRow kChatMessagesGet{
    .name = "get",
    .recipe = cli::Recipe::paginatedGet,
    .path = "/v2/chat/{chatId}/messages",
    .shortText = "Lista as mensagens de um chat",
    .flags = kMessagesGetFlags,
    .noErrorPathProbe = true,
};

// bodyJSON with no flag rows, so the message body is supplied whole as JSON.
constexpr cli::LeafRow kSendMessageCreate{
    .name = "create",
    .recipe = cli::Recipe::bodyJSON,
    .path = "/v2/chat/{chatId}/send-message",
    .shortText = "Envia uma nova mensagem para o chat",
};

// A field-flag leaf with no flag rows, so no fields are filled from flags.
constexpr cli::LeafRow kStartHumanUpdate{
    .name = "update",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/chat/{chatId}/start-human",
    .shortText = "Marcar que um humano vai assumir o atendimento, IA para de responder o chat.",
};

// Mirrors start-human on the stop-human path, also without flag rows.
constexpr cli::LeafRow kStopHumanUpdate{
    .name = "update",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/chat/{chatId}/stop-human",
    .shortText =
        "Encerrar atendimento humano, isso fará que a proxima interação do cliente, o agente volte a responder.",
};

constexpr const cli::LeafRow* kMessageLeaves[] = {&kMessageDelete, &kMessageUpdate};
// The `messages` group holds both the clear and list leaves for the same path.
constexpr const cli::LeafRow* kChatMessagesLeaves[] = {&kMessagesDelete, &kChatMessagesGet};
constexpr const cli::LeafRow* kSendMessageLeaves[] = {&kSendMessageCreate};
constexpr const cli::LeafRow* kStartHumanLeaves[] = {&kStartHumanUpdate};
constexpr const cli::LeafRow* kStopHumanLeaves[] = {&kStopHumanUpdate};

constexpr cli::GroupRow kMessage{.name = "message", .leaves = kMessageLeaves};
constexpr cli::GroupRow kChatMessages{.name = "messages", .leaves = kChatMessagesLeaves};
constexpr cli::GroupRow kSendMessage{.name = "send-message", .leaves = kSendMessageLeaves};
constexpr cli::GroupRow kStartHuman{.name = "start-human", .leaves = kStartHumanLeaves};
constexpr cli::GroupRow kStopHuman{.name = "stop-human", .leaves = kStopHumanLeaves};

// Five groups and no leaves. They are returned as a list rather than wrapped in a GroupRow, so the
// mounting command decides where they appear.
constexpr const cli::GroupRow* kChatGroups[] = {&kMessage, &kChatMessages, &kSendMessage, &kStartHuman, &kStopHuman};

}  // namespace

// The span views a constexpr array, so it stays valid for the program's lifetime.
std::span<const cli::GroupRow* const> chatGroupRows() { return kChatGroups; }

}  // namespace vl::commands::resources
