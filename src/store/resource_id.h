// Which text identifies an API object, and the storage id under which the mirror
// keeps it: the identifier, then, for dependent types, one zero byte and the
// parent's value, so that one identifier under two parents makes two rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace vl::store {

// The identifier of an object for the batch upsert and the write-through: the
// generic identifier keys (camelCase and PascalCase forms included), then the
// base-name fallback. Empty when there is none; null and "<nil>" never count.
std::string ExtractResourceID(std::string_view resourceType, const json::Value& object);

// The first scalar member named after the type's base names with a suffix
// (_id, _code, _key, _slug), by exact key only.
std::string suffixIDFieldFallback(std::string_view resourceType, const json::Value& object);

// The trimmed, lower-cased type and its stripped form, each followed by its singular.
std::vector<std::string> resourceIDBaseNames(std::string_view resourceType);

// The name without its first leading verb ("list-agents" gives "agents"); empty when
// it has none or nothing remains.
std::string stripLeadingResourceVerb(std::string_view name);

// The singular of an English plural by four rules (categories, boxes, messages).
std::string depluralizeResourceStem(std::string_view stem);

// The identifier text of a string, number or boolean; empty for anything else.
std::string scalarIDString(const json::Value& value);

// `id`, followed by a zero byte and the value of the type's storage-id field when
// the type has one and the object carries a usable value for it.
std::string resourceStorageID(std::string_view resourceType, std::string_view id, const json::Value& object);

// The identifier of the typed upserts: the first present of id, Id, ID, uuid, slug,
// name (exact keys); a present key decides even when its text is empty.
std::string extractObjectID(const json::Value& object);

// The identifier that the API knows a stored object by: the storage id up to its
// first zero byte.
std::string_view APIIDFromStorageID(std::string_view storageID);

}  // namespace vl::store
