/*
 * Stores synced items in the mirror through the store. A page goes whole to the store's batch
 * upsert. A single object is decoded and given its resource type, then sent to that type's typed
 * table when one exists, or else to the generic upsert keyed by its extracted identifier. The
 * discriminator registry is empty, so resolution always returns the resource itself.
 */
#include "commands/sync/sync_items.h"

#include "store/fields.h"
#include "store/resource_id.h"
#include "store/typed_tables.h"

namespace vl::commands::sync {

store::BatchResult upsertResourceBatch(store::Store& s, std::string_view resource,
                                       const std::vector<std::string>& items) {
  // No resource is routed by a discriminator, so a page is always one batch of its own type.
  return s.UpsertBatch(resource, items);
}

const std::map<std::string, discriminatorDispatch>& discriminatorRegistry() {
  // A function-local static, built once on first use and shared by every caller.
  static const std::map<std::string, discriminatorDispatch> registry;
  return registry;
}

std::string resolveDiscriminatedResource(std::string_view resource, const json::Value& item) {
  const auto& registry = discriminatorRegistry();
  auto dispatch = registry.find(std::string(resource));
  if (dispatch == registry.end()) return std::string(resource);
  const json::Value* field = item.find(dispatch->second.Field);
  if (!field) return std::string(resource);
  // The field's value is matched by the text scalarIDString gives it. An unmatched value, like a
  // missing field, keeps the item under its own resource.
  auto target = dispatch->second.Values.find(store::scalarIDString(*field));
  return target == dispatch->second.Values.end() ? std::string(resource) : target->second;
}

Error upsertSingleObject(store::Store& s, std::string_view resource, std::string_view body) {
  auto object = store::DecodeJSONObject(body);
  // A body that does not decode as an object is stored raw, with the resource name used as both
  // type and id.
  if (!object) return s.Upsert(resource, resource, body);
  std::string type = resolveDiscriminatedResource(resource, *object);
  if (store::findTypedTable(type)) return s.UpsertTyped(type, body);
  std::string id = store::ExtractResourceID(type, *object);
  // With no extractable id, the type name itself is the row key, so every id-less object of one
  // type lands on the same key.
  return s.Upsert(type, id.empty() ? type : id, body);
}

}  // namespace vl::commands::sync
