// Where synced items land in the mirror: a page of items goes to the store's batch
// upsert under the resource's name; a single object goes to the typed upsert of its
// type when the store has one, else to the generic row under an identifier found
// by the store's rules (or the type's own name when it has none).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/json.h"
#include "store/store.h"

namespace vl::commands::sync {

// Stored count, count of items without an identifier, and the store's error.
store::BatchResult upsertResourceBatch(store::Store& s, std::string_view resource,
                                       const std::vector<std::string>& items);

Error upsertSingleObject(store::Store& s, std::string_view resource, std::string_view body);

// Sends the items of one resource's pages to other resource types by a field's value.
struct discriminatorDispatch {
  std::string Field;
  std::map<std::string, std::string> Values;  // field value -> resource type
};

// No resource is dispatched: every page is stored under its own resource type.
const std::map<std::string, discriminatorDispatch>& discriminatorRegistry();

// The resource type an item of `resource` is stored under: another type only when
// a discriminator routes it there.
std::string resolveDiscriminatedResource(std::string_view resource, const json::Value& item);

}  // namespace vl::commands::sync
