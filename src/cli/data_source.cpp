#include "cli/data_source.h"

#include <sys/stat.h>
#include <array>
#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include <fmt/core.h>

#include "cli/envelope_keys.h"
#include "cli/mirror_read.h"
#include "cli/root.h"
#include "cli/sync_hint.h"
#include "client/encoding.h"
#include "client/transport.h"
#include "cliutil/env.h"
#include "cliutil/paths.h"
#include "cliutil/private_file.h"
#include "cliutil/text.h"
#include "json/json.h"
#include "json/raw.h"
#include "store/resource_id.h"
#include "text/case.h"
#include "text/quote.h"
#include "text/trim.h"

namespace vl::cli {
namespace {

constexpr std::array<std::string_view, 14> writeThroughListKeys = {
    "data", "results", "items", "records", "nodes", "entries", "features",
    "Data", "Results", "Items", "Records", "Nodes", "Entries", "Features",
};
constexpr std::array<std::string_view, 4> writeThroughWrapperKeys = {"data", "Data", "result", "Result"};

using liveFetch = std::function<Result<std::string>()>;

vl::Context storeContext(const vl::Context& ctx) {
  auto deadline = ctx.deadline();
  return deadline ? vl::Context().withDeadline(*deadline) : vl::Context();
}

strategyRead liveAnswer(std::string body) { return {std::move(body), DataProvenance{.Source = "live"}}; }

// The strategy's choice between the service and the mirror, shared by single and list reads.
Result<strategyRead> chooseSource(const vl::Context& ctx, const rootFlags& flags, std::string_view strategy,
                                  const mirrorRead& mirror, bool listMode, std::string_view path,
                                  const client::Params& params, std::ostream* hints, std::ostream& processErr,
                                  const liveFetch& fetch) {
  if (Error err = validateDataSourceStrategy(flags, strategy)) return err;
  auto local = [&](std::string_view reason) {
    return resolveLocal(ctx, flags, hints, mirror, listMode, params, path, reason, processErr);
  };
  auto liveOnly = [&]() -> Result<strategyRead> {
    Result<std::string> body = fetch();
    if (!body) return body.error();
    return liveAnswer(std::move(*body));
  };
  if (strategy == "local") return local("strategy_local");
  if (strategy == "live" || flags.dataSource == "live") return liveOnly();
  if (flags.dataSource == "local") return local("user_requested");

  Result<std::string> body = fetch();
  if (body) {
    // A dry run's answer is the request shown, no object of the service.
    if (!flags.dryRun) writeThroughCache(ctx, flags.env, mirror, *body);
    return liveAnswer(std::move(*body));
  }
  if (!isNetworkError(body.error())) return body.error();
  Result<strategyRead> fallback = local("api_unreachable");
  if (fallback) {
    if (const auto* failed = body.error().as<client::TransportError>())
      fallback->provenance.FailedProxy = failed->failedProxy;
    return fallback;
  }
  const Error& networkErr = body.error();
  return Error::wrap(fmt::format("API unreachable and no local data. Run 'velmora-il-cli sync' to enable offline "
                                 "access.\n\nOriginal error: {}",
                                 networkErr.message()),
                     networkErr);
}

// ---- Local reads ----

Error noLocalData() { return Error::make("no local data. Run 'velmora-il-cli sync' first"); }

bool isEmptyStoredObject(std::string_view text) {
  std::string_view t = text::trimSpace(text);
  return t.empty() || t == "null" || t == "[]" || t == "{}";
}

// The types a local read looks in, in order: the command's own, then the one
// sync keeps the same objects under.
std::vector<std::string_view> lookupTypes(const mirrorRead& mirror) {
  std::vector<std::string_view> types{mirror.resourceType};
  if (!mirror.syncType.empty() && mirror.syncType != mirror.resourceType) types.push_back(mirror.syncType);
  return types;
}

// A local read's body and the type it came from; when none answered, the last
// type looked in.
struct localAnswer {
  Result<std::string> body;
  std::string_view type;
};

// The stored objects of the type as one array; empty when none is usable.
Result<std::string> localArray(store::Store& s, std::string_view type) {
  auto rows = s.List(type, 0);
  if (!rows) return Error::context("querying local store", rows.error());
  std::string array;
  for (const std::string& row : *rows) {
    if (isEmptyStoredObject(row)) continue;
    auto compact = json::compactRaw(row);
    if (!compact) return Error::context("marshaling local data", compact.error());
    array += array.empty() ? '[' : ',';
    array += *compact;
  }
  return array.empty() ? array : array + "]";
}

localAnswer localList(store::Store& s, const mirrorRead& mirror) {
  localAnswer answer{std::string(), mirror.resourceType};
  for (std::string_view type : lookupTypes(mirror)) {
    answer.type = type;
    answer.body = localArray(s, type);
    if (!answer.body || !answer.body->empty()) return answer;
  }
  answer.body = Error::make(
      fmt::format("no local data for {}. Run 'velmora-il-cli sync' first", text::quote(mirror.resourceType)));
  return answer;
}

// The identifier a single read asks for: the last segment of the filled path,
// unescaped as the service reads it (a malformed escape stands as it is).
std::string lastPathSegment(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return client::pathUnescape(segment).value_or(std::string(segment));
}

// The object under its own id in each type in turn, whatever parent its storage id names.
localAnswer localSingle(store::Store& s, const mirrorRead& mirror, std::string_view path) {
  const std::string id = lastPathSegment(path);
  localAnswer answer{std::string(), mirror.resourceType};
  for (std::string_view type : lookupTypes(mirror)) {
    answer.type = type;
    answer.body = s.GetByAPIID(type, id);
    if (answer.body) return answer;
    if (!answer.body.error().is(store::ErrNoRows())) {
      answer.body = Error::context("querying local store", answer.body.error());
      return answer;
    }
  }
  answer.body =
      Error::make(fmt::format("resource {} with ID {} not found in local store. Run 'velmora-il-cli sync' first",
                              text::quote(mirror.resourceType), text::quote(id)));
  return answer;
}

// ---- Write-through of read answers ----

using rawItems = std::vector<std::string_view>;

std::optional<rawItems> arrayMember(const json::rawObject& object, std::string_view key, bool allowEmpty) {
  auto it = object.find(std::string(key));
  if (it == object.end() || !json::rawIsArray(it->second)) return std::nullopt;
  rawItems items = json::rawElements(it->second);
  if (items.empty() && !allowEmpty) return std::nullopt;
  return items;
}

std::optional<rawItems> firstListKey(const json::rawObject& object, bool allowEmpty) {
  for (std::string_view key : writeThroughListKeys) {
    if (auto items = arrayMember(object, key, allowEmpty)) return items;
  }
  return std::nullopt;
}

// The one array of objects among the members that are not paging or status
// fields, when every such member is an array.
std::optional<rawItems> singleArrayMember(const json::rawObject& object, bool allowEmpty) {
  std::optional<rawItems> found;
  int counted = 0;
  for (const auto& [name, value] : object) {
    if (writeThroughEnvelopeKeys.contains(name)) continue;
    auto items = arrayMember(object, name, allowEmpty);
    if (!items) return std::nullopt;
    if (items->empty() || json::rawIsObject(items->front())) {
      ++counted;
      found = std::move(items);
    }
  }
  return counted == 1 ? found : std::nullopt;
}

std::optional<rawItems> findItemList(const json::rawObject& object) {
  if (auto items = firstListKey(object, false)) return items;
  for (std::string_view key : writeThroughWrapperKeys) {
    auto it = object.find(std::string(key));
    if (it == object.end() || !json::rawIsObject(it->second)) continue;
    json::rawObject inner = json::rawMembers(it->second);
    if (auto items = firstListKey(inner, true)) return items;
    if (auto items = singleArrayMember(inner, true)) return items;
  }
  return singleArrayMember(object, false);
}

bool isEmptyPage(const json::rawObject& object) {
  if (!firstListKey(object, true)) return false;
  for (const auto& [name, value] : object) {
    if (!writeThroughEnvelopeKeys.contains(name)) return false;
  }
  return true;
}

// The objects of a read answer to store, as views of the body.
rawItems readAnswerItems(std::string_view body) {
  if (!json::valid(body)) return {};
  if (json::rawIsArray(body)) return json::rawElements(body);
  if (!json::rawIsObject(body)) return {};
  json::rawObject object = json::rawMembers(body);
  if (auto list = findItemList(object)) return *list;
  if (!object.empty() && isEmptyPage(object)) return {};
  return {json::trimJSONSpace(body)};
}

Result<std::unique_ptr<store::Store>> openMirror(const vl::Context& ctx, const cliutil::Env& env) {
  return store::Store::OpenWithContext(storeContext(ctx), defaultDBPath(env, kProgramName), env.warnings());
}

// The items of a read under a parent, as stored: the parent's id under the
// type's parent column where an item has no member of that name or the last one
// holds null, as sync stamps the dependents it fetches (the mirror keys the
// type's rows, and their storage ids, by that column). Other items, and every
// item of a read without a parent, keep their text as received. Each stored
// text is made once at its size: a list's items are held all at once.
class parentStamp {
 public:
  explicit parentStamp(const mirrorRead& mirror)
      : column_(mirror.parentColumn),
        value_(json::quote(mirror.parentID)),
        member_(json::quote(mirror.parentColumn) + ':' + value_) {}

  std::string stored(std::string_view item) {
    if (column_.empty() || !json::rawIsObject(item)) return std::string(item);
    json::rawMemberViews(item, members_);
    const json::rawMemberView* last = nullptr;
    for (const json::rawMemberView& m : members_) {
      if (json::decodeRawName(m.nameLiteral) == column_) last = &m;
    }
    if (last && json::trimJSONSpace(last->value) != "null") return std::string(item);
    // Either the member goes first, or the parent's id replaces the null.
    const size_t at = last ? static_cast<size_t>(last->value.data() - item.data()) : item.find('{') + 1;
    const size_t cut = last ? last->value.size() : 0;
    const std::string_view put = last ? std::string_view(value_) : std::string_view(member_);
    const bool comma = !last && !members_.empty();
    std::string out;
    out.reserve(item.size() - cut + put.size() + 1);
    out.append(item.substr(0, at)).append(put).append(comma ? "," : "").append(item.substr(at + cut));
    return out;
  }

 private:
  std::string_view column_;
  std::string value_, member_;
  std::vector<json::rawMemberView> members_;  // room kept from item to item
};

// The items stored under the read's type, each given the parent its path names.
// Best effort: the batch prints its own warnings and its counts do not matter here.
template <class Items>
void storeItems(store::Store& s, const mirrorRead& mirror, const Items& items) {
  if (items.empty()) return;
  parentStamp stamp(mirror);
  std::vector<std::string> stored;
  stored.reserve(items.size());
  for (std::string_view item : items) stored.push_back(stamp.stored(item));
  ignoreError(s.UpsertBatch(mirror.resourceType, stored).error, "write-through is best effort");
}

// ---- Write-through of mutation answers ----

// The last member whose name matches `name` without regard to case, as a decoder into a record keeps it.
std::optional<std::string_view> memberFold(std::string_view validObject, std::string_view name) {
  std::optional<std::string_view> found;
  std::vector<json::rawMemberView> members;
  json::rawMemberViews(validObject, members);
  for (const auto& [nameLiteral, value] : members) {
    if (text::equalFoldASCII(json::decodeRawName(nameLiteral), name)) found = value;
  }
  return found;
}

bool identifiable(std::string_view resourceType, std::string_view raw) {
  auto object = json::parse(raw);
  if (!object || !object->isObject() || object->members().empty()) return false;
  const json::Value* synthetic = object->find("__il_verify_synthetic__");
  if (synthetic && synthetic->isBool() && synthetic->asBool()) return false;
  return !store::ExtractResourceID(resourceType, *object).empty();
}

std::vector<std::string> payloadItems(std::string_view resourceType, std::string_view payload) {
  std::vector<std::string> items;
  if (json::trimJSONSpace(payload).empty()) return items;
  if (json::valid(payload) && json::rawIsArray(payload)) {
    for (std::string_view e : json::rawElements(payload)) {
      if (identifiable(resourceType, e)) items.emplace_back(e);
    }
  } else if (identifiable(resourceType, payload)) {
    items.emplace_back(json::trimJSONSpace(payload));
  }
  return items;
}

bool isValidObject(std::string_view raw) { return json::valid(raw) && json::rawIsObject(raw); }

// The "data" of an object whose "status" says it succeeded.
std::optional<std::string_view> unwrapStatusEnvelope(std::string_view payload) {
  if (!isValidObject(payload)) return std::nullopt;
  auto status = memberFold(payload, "status");
  auto data = memberFold(payload, "data");
  if (!status || !data) return std::nullopt;
  auto text = json::parse(*status);
  if (!text || !text->isString()) return std::nullopt;
  static constexpr std::array<std::string_view, 4> kOK = {"OK", "ok", "Success", "success"};
  if (std::find(kOK.begin(), kOK.end(), text->asString()) == kOK.end()) return std::nullopt;
  return data;
}

std::vector<std::string> mutationItems(std::string_view resourceType, std::string_view body,
                                       std::string_view responsePath) {
  std::string_view payload = body;
  if (!responsePath.empty() && isValidObject(body)) {
    std::string_view path = responsePath;
    if (path.size() >= 2 && path.starts_with("$.")) path.remove_prefix(2);
    if (auto found = rawAtPath(json::rawMembers(body), path)) payload = *found;
  }
  if (auto items = payloadItems(resourceType, payload); !items.empty()) return items;
  std::string_view unwrapped = payload;
  if (auto data = unwrapStatusEnvelope(payload)) {
    unwrapped = *data;
    if (auto items = payloadItems(resourceType, unwrapped); !items.empty()) return items;
  }
  if (!responsePath.empty() || !isValidObject(unwrapped)) return {};
  json::rawObject object = json::rawMembers(unwrapped);
  auto data = object.find("data");
  if (object.contains("status") || data == object.end()) return {};
  return payloadItems(resourceType, data->second);
}

}  // namespace

Error validateDataSourceStrategy(const rootFlags& flags, std::string_view strategy) {
  if (strategy == "live" && flags.dataSource == "local") {
    return Error::make(fmt::format(
        "no local data source for this command (requested {}); use --data-source live or --data-source auto",
        text::quote(flags.dataSource)));
  }
  if (strategy == "local" && flags.dataSource == "live") {
    return Error::make(
        fmt::format("no live equivalent for this command (requested {}); use --data-source local or --data-source auto",
                    text::quote(flags.dataSource)));
  }
  return Error();
}

Result<strategyRead> resolveReadWithStrategy(const vl::Context& ctx, client::Client& c, const rootFlags& flags,
                                             std::string_view strategy, const mirrorRead& mirror, bool listMode,
                                             std::string_view path, const client::Params& params,
                                             const client::Headers& headers, std::ostream* hints,
                                             std::ostream& processErr) {
  auto fetch = [&] { return c.GetWithHeaders(ctx, path, &params, headers); };
  return chooseSource(ctx, flags, strategy, mirror, listMode, path, params, hints, processErr, fetch);
}

Result<strategyRead> resolvePaginatedReadWithStrategy(const vl::Context& ctx, client::Client& c, const rootFlags& flags,
                                                      std::string_view strategy, const mirrorRead& mirror,
                                                      const client::Params& params, const paginationSpec& spec,
                                                      std::ostream& processErr) {
  auto fetch = [&] { return paginatedGet(ctx, headerGetterOf(c), spec, params, processErr, flags.humanFriendly); };
  return chooseSource(ctx, flags, strategy, mirror, true, spec.Path, params, spec.Stderr, processErr, fetch);
}

bool isNetworkError(const Error& err) {
  if (!err) return false;
  if (const auto* transport = err.as<client::TransportError>()) return transport->isNetwork();
  if (err.as<client::APIError>()) return false;  // the service answered
  // A failure the client did not make (a library's own) tells a network fault only in its words.
  static constexpr std::array<std::string_view, 5> kNetworkTexts = {
      "connection refused", "no such host", "network is unreachable", "i/o timeout", "TLS handshake timeout",
  };
  const std::string& message = err.message();
  return std::any_of(kNetworkTexts.begin(), kNetworkTexts.end(),
                     [&](std::string_view text) { return message.find(text) != std::string::npos; });
}

DataProvenance localProvenance(store::Store& s, std::string_view resourceType, std::string_view reason) {
  DataProvenance p{.Source = "local", .Reason = std::string(reason), .ResourceType = std::string(resourceType)};
  auto state = s.GetSyncState(resourceType);
  if (state && state->lastSynced) {
    p.SyncedAt = std::chrono::time_point_cast<std::chrono::system_clock::duration>(*state->lastSynced);
  }
  return p;
}

Result<std::unique_ptr<store::Store>> openStoreForRead(const vl::Context& ctx, const cliutil::Env& env,
                                                       std::string_view programName) {
  const std::string path = defaultDBPath(env, programName);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::unique_ptr<store::Store>();
    return cliutil::sysError("stat", path, errno);
  }
  return store::Store::OpenReadOnlyContext(storeContext(ctx), path, env.warnings());
}

Result<strategyRead> resolveLocal(const vl::Context& ctx, const rootFlags& flags, std::ostream* hints,
                                  const mirrorRead& mirror, bool listMode, const client::Params& params,
                                  std::string_view path, std::string_view reason, std::ostream& processErr) {
  auto opened = openStoreForRead(ctx, flags.env, kProgramName);
  if (!opened) {
    return Error::wrap(
        fmt::format("opening local database: {}\nRun 'velmora-il-cli sync' first.", opened.error().message()),
        opened.error());
  }
  if (!*opened) return noLocalData();
  store::Store& s = **opened;
  // Looked up first, so that the hints and the provenance speak of the type that answered.
  localAnswer answer = listMode ? localList(s, mirror) : localSingle(s, mirror, path);
  emitSyncHints(hints, &s, answer.type, flags.maxAge);
  DataProvenance provenance = localProvenance(s, answer.type, reason);
  if (!params.empty()) {
    processErr << "warning: local data is unfiltered — endpoint filters are not applied to cached data\n";
  }
  if (!answer.body) return answer.body.error();
  return strategyRead{std::move(*answer.body), std::move(provenance)};
}

void writeThroughCache(const vl::Context& ctx, const cliutil::Env& env, const mirrorRead& mirror,
                       std::string_view body) {
  // Opened before the body is examined: even an answer without items brings the mirror into being.
  auto s = openMirror(ctx, env);
  if (!s) return;
  storeItems(**s, mirror, readAnswerItems(body));
}

void writeMutationResponseToStore(const vl::Context& ctx, const cliutil::Env& env, const mirrorRead& mirror,
                                  std::string_view body, std::string_view responsePath) {
  std::vector<std::string> items = mutationItems(mirror.resourceType, body, responsePath);
  if (items.empty()) return;
  auto s = openMirror(ctx, env);
  if (s) storeItems(**s, mirror, items);
}

std::string defaultDBPath(const cliutil::Env& env, std::string_view programName) {
  if (auto dir = cliutil::DataDir(env)) return cliutil::joinPath(*dir, "data.db");
  if (auto home = cliutil::userHomeDir(env)) {
    return cliutil::joinPath(cliutil::joinPath(cliutil::joinPath(*home, ".local/share"), programName), "data.db");
  }
  return "data.db";
}

}  // namespace vl::cli
