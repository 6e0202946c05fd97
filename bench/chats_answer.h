// The 20 MB `workspace chats get` answer of the large-answer benchmarks: 50,000
// chats, each with every member and none a long text.
#pragma once

#include <string>
#include <vector>

#include <fmt/core.h>

namespace vl::bench {

constexpr int kChats = 50000;

inline std::string chat(int i) {
  return fmt::format(
      R"({{"id":"chat_{:06d}","workspaceId":"ws_01","agentId":"agent_{:03d}","name":"Contato {}",)"
      R"("phone":"+55 11 9{:08d}","channel":"WHATSAPP","status":"{}","humanTalk":{},"unread":{},)"
      R"("lastMessage":"Olá, gostaria de saber o status do meu pedido número {}, obrigado & até logo <3",)"
      R"("tags":["cliente","pedido","{}"],)"
      R"("createdAt":"2025-01-{:02d}T09:{:02d}:00Z","updatedAt":"2025-02-{:02d}T18:{:02d}:30Z","score":{}.75}})",
      i, i % 40, i, i, i % 3 ? "OPEN" : "CLOSED", i % 7 == 0 ? "true" : "false", i % 9, 100000 + i,
      i % 2 ? "vip" : "novo", 1 + i % 28, i % 60, 1 + i % 28, i % 60, i % 100);
}

// The chats one by one, and the answer that lists them.
struct ChatsAnswer {
  std::vector<std::string> items;
  std::string body;
};

inline ChatsAnswer chatsAnswer() {
  ChatsAnswer a;
  a.body = "[";
  for (int i = 0; i < kChats; ++i) {
    a.items.push_back(chat(i));
    a.body += (i ? "," : "") + a.items.back();
  }
  a.body += "]";
  return a;
}

}  // namespace vl::bench
