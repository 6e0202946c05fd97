/*
 * Chooses the text that identifies an API object and builds the key the mirror stores it under.
 * ExtractResourceID tries the generic keys through LookupFieldValue and, failing those, exact
 * members named after the type's base names plus a suffix; the base names come from trimming,
 * lower-casing, stripping one leading verb and taking singulars. resourceStorageID appends a zero
 * byte and the parent's value for types whose typed table names a storage-id field, and
 * APIIDFromStorageID cuts at that byte to get the identifier back. extractObjectID follows its
 * own, shorter rule.
 */
#include "store/resource_id.h"

#include <algorithm>

#include "store/fields.h"
#include "store/typed_tables.h"
#include "text/case.h"
#include "text/trim.h"

namespace vl::store {

namespace {

// The ten types that declare an identifier field all declare `id`, which is also
// the first generic key, so they need no rule of their own.
constexpr std::string_view kGenericIDKeys[] = {"id",   "ID",   "gid",  "sid", "uid", "uuid",
                                               "guid", "name", "slug", "key", "code"};
// Tried in this order for each base name; the first usable value wins.
constexpr std::string_view kIDSuffixes[] = {"_id", "_code", "_key", "_slug"};
// A verb counts only when '-' or '_' follows it and at least one character comes after that
// separator.
constexpr std::string_view kLeadingVerbs[] = {"get", "list", "fetch", "find", "retrieve", "read", "show", "all"};
constexpr std::string_view kObjectIDKeys[] = {"id", "Id", "ID", "uuid", "slug", "name"};

// Empty text and "<nil>" both count as absent, so the search moves on to the next key.
bool usableID(std::string_view id) { return !id.empty() && id != "<nil>"; }

std::string fieldText(const json::Value& object, std::string_view field) {
  return ResourceIDString(LookupFieldValue(object, field));
}

// Keeps the order of first appearance and drops empty names, which stripLeadingResourceVerb gives
// when there is no verb.
void addOnce(std::vector<std::string>& names, std::string name) {
  if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

}  // namespace

std::string ExtractResourceID(std::string_view resourceType, const json::Value& object) {
  for (std::string_view key : kGenericIDKeys) {
    std::string id = fieldText(object, key);
    if (usableID(id)) return id;
  }
  // Reached only when no generic key gave usable text.
  return suffixIDFieldFallback(resourceType, object);
}

std::string suffixIDFieldFallback(std::string_view resourceType, const json::Value& object) {
  for (const std::string& base : resourceIDBaseNames(resourceType)) {
    for (std::string_view suffix : kIDSuffixes) {
      // Example: type "list-agents" gives base names "list-agents", "list-agent", "agents",
      // "agent", so "list-agents_id" is tried first and "agent_slug" last.
      const json::Value* value = object.find(base + std::string(suffix));
      if (!value) continue;
      std::string id = scalarIDString(*value);
      if (usableID(id)) return id;
    }
  }
  return "";
}

std::vector<std::string> resourceIDBaseNames(std::string_view resourceType) {
  std::string name = text::asciiLower(text::trimSpace(resourceType));
  std::vector<std::string> names;
  if (name.empty()) return names;
  for (const std::string& candidate : {name, stripLeadingResourceVerb(name)}) {
    addOnce(names, candidate);
    addOnce(names, depluralizeResourceStem(candidate));
  }
  return names;
}

std::string stripLeadingResourceVerb(std::string_view name) {
  for (std::string_view verb : kLeadingVerbs) {
    for (char separator : {'-', '_'}) {
      if (name.size() > verb.size() + 1 && name.starts_with(verb) && name[verb.size()] == separator) {
        return std::string(name.substr(verb.size() + 1));
      }
    }
  }
  return "";
}

std::string depluralizeResourceStem(std::string_view stem) {
  std::string s(stem);
  // "categories" gives "category"; the size check keeps a bare "ies" out of this rule.
  if (s.ends_with("ies") && s.size() >= 4) return s.substr(0, s.size() - 3) + "y";
  // These drop "es": "boxes" gives "box", "classes" gives "class".
  for (std::string_view ending : {"sses", "xes", "zes", "ches", "shes"}) {
    if (s.ends_with(ending)) return s.substr(0, s.size() - 2);
  }
  // "messages" gives "message"; a word ending in "ss", such as "class", stays as it is.
  if (s.ends_with('s') && !s.ends_with("ss") && s.size() >= 2) return s.substr(0, s.size() - 1);
  return s;
}

std::string scalarIDString(const json::Value& value) {
  // Objects, arrays and null give empty text, so the fallback skips them.
  if (!value.isString() && !value.isNumber() && !value.isBool()) return "";
  return ResourceIDString(sqliteFieldValue(value));
}

std::string resourceStorageID(std::string_view resourceType, std::string_view id, const json::Value& object) {
  const TypedTable* table = findTypedTable(resourceType);
  if (!table || table->storageIDField.empty()) return std::string(id);
  std::string parent = fieldText(object, table->storageIDField);
  // Without a usable parent value the row is keyed by the identifier alone. Example: id "7" with
  // parent "p1" gives "7", a zero byte, then "p1".
  if (!usableID(parent)) return std::string(id);
  std::string storageID(id);
  storageID += '\0';
  return storageID + parent;
}

std::string extractObjectID(const json::Value& object) {
  for (std::string_view key : kObjectIDKeys) {
    if (const json::Value* value = object.find(key)) return ResourceIDString(sqliteFieldValue(*value));
  }
  return "";
}

// With no zero byte, find gives npos and substr keeps the whole string.
std::string_view APIIDFromStorageID(std::string_view storageID) { return storageID.substr(0, storageID.find('\0')); }

}  // namespace vl::store
