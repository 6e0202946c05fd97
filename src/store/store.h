// The local SQLite mirror of the workspace.
//
// A Store owns a pool of at most two connections to one database file. Every
// write holds the store's write lock for its whole duration, so the sync workers
// may share one Store; reads take no lock and run beside a write on the second
// connection. Other Stores and other processes meet through SQLite's locking
// (WAL, 5000 ms busy timeout).
//
// Storage ids may contain a zero byte (identifier, NUL, parent value): every id
// parameter and result is a byte string with its full length.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "cliutil/warnings.h"
#include "store/sqlite.h"

namespace vl::store {

struct TypedTable;

inline constexpr int kSchemaVersion = 4;

struct SyncState {
  std::string cursor;                                  // empty when none
  std::optional<std::chrono::sys_seconds> lastSynced;  // empty when never saved
  int64_t totalCount = 0;
};

// Where a generic row stands in List's order: a later updated_at first, and within
// one timestamp the row inserted later.
struct ListPosition {
  std::string updatedAt;
  int64_t rowid = 0;
  // True when this row comes before `other` in List.
  bool listsBefore(const ListPosition& other) const {
    return updatedAt != other.updatedAt ? updatedAt > other.updatedAt : rowid > other.rowid;
  }
};

// A full-text hit and the generic row it came from. The position's updatedAt is
// empty on a mirror without that column.
struct SearchHit {
  std::string resourceType;
  std::string storageID;
  std::string data;
  ListPosition position;
};

// Field name to value text, one per distinct combination (ListFieldSets).
using FieldSet = std::map<std::string, std::string>;

// What UpsertBatch did: items whose generic row was written, decodable items
// without identifier, and the error that ended the batch.
struct [[nodiscard]] BatchResult {
  int stored = 0;
  int withoutID = 0;
  Error error;
};

// Carried by the error of a mirror that needs a migration and cannot be written:
// syncing it again cannot help.
struct ReadOnlyMirrorDetail : ErrorDetail {};

class Store {
 public:
  using WallClock = std::function<std::chrono::system_clock::time_point()>;

  // Creates the directory (0700) and the file when missing, applies the connection
  // settings and migrates the schema to kSchemaVersion. `ctx` bounds the busy waits;
  // the store's warnings, from the migration on, go to `warnings`.
  static Result<std::unique_ptr<Store>> OpenWithContext(const Context& ctx, const std::string& path,
                                                        cliutil::WarningWriter warnings);
  // Opens an existing file read-only: no directory, no file, no migration, no writes.
  static Result<std::unique_ptr<Store>> OpenReadOnlyContext(const Context& ctx, const std::string& path,
                                                            cliutil::WarningWriter warnings);
  // For commands that only read: OpenWithContext, or OpenReadOnlyContext when the
  // file cannot be written and needs no migration; one that needs it fails with a
  // ReadOnlyMirrorDetail.
  static Result<std::unique_ptr<Store>> OpenReaderContext(const Context& ctx, const std::string& path,
                                                          cliutil::WarningWriter warnings);

  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store();

  Error Close();
  Result<int> SchemaVersion();
  // The pool itself, for read statements of callers (diagnostics, staleness hints).
  Database& DB() { return *db_; }

  // --- generic rows and full-text search ---
  Error Upsert(std::string_view resourceType, std::string_view storageID, std::string_view json);
  // ErrNoRows() when there is no such row.
  Result<std::string> Get(std::string_view resourceType, std::string_view storageID);
  // The row of the object the API knows as `id`: stored under `id` itself, else
  // under `id`, NUL and any parent; of several parents, the row made last.
  // ErrNoRows() when there is none.
  Result<std::string> GetByAPIID(std::string_view resourceType, std::string_view id);
  // Newest updated_at first; limit <= 0 means every row.
  Result<std::vector<std::string>> List(std::string_view resourceType, int limit);
  // Every row of the type streamed in no particular order, each with its place in
  // List's order: a reader that keeps a few rows neither holds nor sorts them all.
  // The data view lasts until `visit` returns.
  Error ScanRows(std::string_view resourceType,
                 const std::function<void(std::string_view data, const ListPosition& position)>& visit);
  Result<int64_t> Count(std::string_view resourceType);
  Result<std::map<std::string, int64_t>> Status();
  // The data of every row of the type, one at a time in storage order, so that a
  // caller folding the rows never holds them all; ends at the visitor's first error.
  Error ScanRows(std::string_view resourceType, const std::function<Error(std::string_view data)>& visit);
  // Best match first; limit <= 0 means kDefaultSearchLimit; only the first resource type filters.
  static constexpr int kDefaultSearchLimit = 50;
  Result<std::vector<std::string>> Search(std::string_view text, int limit,
                                          const std::vector<std::string>& resourceTypes = {});
  // Search without a type filter, each hit with its row.
  Result<std::vector<SearchHit>> SearchHits(std::string_view text, int limit);
  Result<std::vector<std::string>> SearchCustomField(std::string_view text, int limit);

  // --- sync bookkeeping and field queries ---
  Error SaveSyncState(std::string_view resourceType, std::string_view cursor, int64_t totalCount);
  Result<SyncState> GetSyncState(std::string_view resourceType);
  // When the type was last synced; a blank type asks for the oldest sync of all
  // types. Empty when no time is recorded; a mirror without sync_state fails with
  // SQLite's "no such table".
  Result<std::optional<std::chrono::sys_seconds>> LastSyncedAt(std::string_view resourceType);
  Result<std::vector<std::string>> ListIDs(std::string_view resourceType);
  Result<std::vector<std::string>> ListField(std::string_view resourceType, std::string_view field);
  Result<std::vector<FieldSet>> ListFieldSets(std::string_view resourceType, const std::vector<std::string>& fields);

  // Bulk write of one page of items (defined with the typed tables, in batch.cpp).
  BatchResult UpsertBatch(std::string_view resourceType, const std::vector<std::string>& items);
  // The typed upserts: one object into the generic table and the typed table of
  // exactly this resource type, in one transaction, both or neither (defined in
  // typed_tables.cpp). The named forms below are the ones callers use.
  Error UpsertTyped(const TypedTable& table, std::string_view json);
  Error UpsertTyped(std::string_view resourceType, std::string_view json);

  Error UpsertAgent(std::string_view json) { return UpsertTyped("agent", json); }
  Error UpsertActive(std::string_view json) { return UpsertTyped("active", json); }
  Error UpsertAddMessage(std::string_view json) { return UpsertTyped("add_message", json); }
  Error UpsertConversation(std::string_view json) { return UpsertTyped("conversation", json); }
  Error UpsertAgentCreateChannel(std::string_view json) { return UpsertTyped("agent_create_channel", json); }
  Error UpsertCreditsSpent(std::string_view json) { return UpsertTyped("credits_spent", json); }
  Error UpsertIdleActions(std::string_view json) { return UpsertTyped("idle_actions", json); }
  Error UpsertInactive(std::string_view json) { return UpsertTyped("inactive", json); }
  Error UpsertIntentions(std::string_view json) { return UpsertTyped("intentions", json); }
  Error UpsertListBehaviorHistory(std::string_view json) { return UpsertTyped("list_behavior_history", json); }
  Error UpsertAgentMcp(std::string_view json) { return UpsertTyped("agent_mcp", json); }
  Error UpsertAgentSearch(std::string_view json) { return UpsertTyped("agent_search", json); }
  Error UpsertSettings(std::string_view json) { return UpsertTyped("settings", json); }
  Error UpsertTrainings(std::string_view json) { return UpsertTyped("trainings", json); }
  Error UpsertTransferRules(std::string_view json) { return UpsertTyped("transfer_rules", json); }
  Error UpsertWebhooks(std::string_view json) { return UpsertTyped("webhooks", json); }
  Error UpsertAssistantCreateChannel(std::string_view json) { return UpsertTyped("assistant_create_channel", json); }
  Error UpsertChannel(std::string_view json) { return UpsertTyped("channel", json); }
  Error UpsertConfig(std::string_view json) { return UpsertTyped("config", json); }
  Error UpsertQrCode(std::string_view json) { return UpsertTyped("qr_code", json); }
  Error UpsertStartConversation(std::string_view json) { return UpsertTyped("start_conversation", json); }
  Error UpsertWidgetLinks(std::string_view json) { return UpsertTyped("widget_links", json); }
  Error UpsertWidgetSettings(std::string_view json) { return UpsertTyped("widget_settings", json); }
  Error UpsertMessage(std::string_view json) { return UpsertTyped("message", json); }
  Error UpsertChatMessages(std::string_view json) { return UpsertTyped("chat_messages", json); }
  Error UpsertSendMessage(std::string_view json) { return UpsertTyped("send_message", json); }
  Error UpsertStartHuman(std::string_view json) { return UpsertTyped("start_human", json); }
  Error UpsertStopHuman(std::string_view json) { return UpsertTyped("stop_human", json); }
  Error UpsertDelete(std::string_view json) { return UpsertTyped("delete", json); }
  Error UpsertUpdate(std::string_view json) { return UpsertTyped("update", json); }
  Error UpsertCustomField(std::string_view json) { return UpsertTyped("custom-field", json); }
  Error UpsertIntention(std::string_view json) { return UpsertTyped("intention", json); }
  Error UpsertInteractionMessages(std::string_view json) { return UpsertTyped("interaction_messages", json); }
  Error UpsertMcp(std::string_view json) { return UpsertTyped("mcp", json); }
  Error UpsertSyncTools(std::string_view json) { return UpsertTyped("sync_tools", json); }
  Error UpsertTool(std::string_view json) { return UpsertTyped("tool", json); }
  Error UpsertTools(std::string_view json) { return UpsertTyped("tools", json); }
  Error UpsertTraining(std::string_view json) { return UpsertTyped("training", json); }
  Error UpsertAgents(std::string_view json) { return UpsertTyped("agents", json); }
  Error UpsertChannels(std::string_view json) { return UpsertTyped("channels", json); }
  Error UpsertChats(std::string_view json) { return UpsertTyped("chats", json); }
  Error UpsertWorkspaceContact(std::string_view json) { return UpsertTyped("workspace_contact", json); }
  Error UpsertWorkspaceCreateChannel(std::string_view json) { return UpsertTyped("workspace_create_channel", json); }
  Error UpsertCredits(std::string_view json) { return UpsertTyped("credits", json); }
  Error UpsertExport(std::string_view json) { return UpsertTyped("export", json); }
  Error UpsertInteractions(std::string_view json) { return UpsertTyped("interactions", json); }
  Error UpsertWorkspaceSearch(std::string_view json) { return UpsertTyped("workspace_search", json); }
  Error UpsertWorkspaces(std::string_view json) { return UpsertTyped("workspaces", json); }

  // --- the seam for the store's own writers (batch and typed upserts) ---

  // The write lock and one pooled connection, held together until destroyed.
  // Begin a Transaction on conn(); never call back into another Store method
  // that writes while holding it.
  class WriteSession {
   public:
    Conn conn() const { return lease_.conn(); }

   private:
    friend class Store;
    WriteSession(std::unique_lock<std::mutex> lock, Database::Lease lease)
        : lock_(std::move(lock)), lease_(std::move(lease)) {}
    std::unique_lock<std::mutex> lock_;
    Database::Lease lease_;
  };
  Result<WriteSession> beginWrite();

  // Writes the generic row and its full-text row inside the caller's transaction;
  // the caller holds a WriteSession. Full-text failures only warn.
  Error upsertGenericResourceTx(Conn tx, std::string_view resourceType, std::string_view storageID,
                                std::string_view json);

  // The statements of upsertGenericResourceTx prepared once on a transaction, for
  // writers of many rows (UpsertBatch). A statement that fails to prepare fails
  // each of its uses as its execution would.
  class GenericRowWriter {
   public:
    GenericRowWriter(Conn tx, cliutil::WarningWriter warnings);
    // The resources row; its error is returned unchanged.
    Error upsertRow(std::string_view resourceType, std::string_view storageID, std::string_view json,
                    std::string_view syncedAt, std::string_view updatedAt);
    // Replaces the row's full-text row with `content` (searchableResourceContent of
    // its data); failures only warn.
    void upsertFTSRow(std::string_view resourceType, std::string_view storageID, std::string_view content);

   private:
    Result<Stmt> upsert_, ftsDelete_, ftsInsert_;
    cliutil::WarningWriter warnings_;
  };

  // The current time in UTC as RFC 3339 with whole seconds (2025-01-31T09:05:00Z).
  std::string timestamp() const;
  // Tests replace the wall clock that timestamps come from.
  void setClock(WallClock clock) { clock_ = std::move(clock); }

 private:
  Store(std::unique_ptr<Database> db, std::string path, cliutil::WarningWriter warnings);
  // A Store on a pool with these settings, the driver initialised.
  static Result<std::unique_ptr<Store>> openPool(const Context& ctx, ConnectionSettings settings,
                                                 cliutil::WarningWriter warnings);

  std::unique_ptr<Database> db_;
  std::mutex writeMu_;
  // The batches' savepoint statements, used under writeMu_; cleared before db_ closes.
  StatementCache savepointStatements_;
  std::string path_;
  WallClock clock_;
  cliutil::WarningWriter warnings_;
};

}  // namespace vl::store
