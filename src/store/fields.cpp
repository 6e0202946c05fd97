/*
 * Turns decoded JSON into what the mirror stores. DecodeJSONObject accepts only an object or null.
 * LookupFieldValue finds a field under its exact, camelCase or PascalCase name, and
 * sqliteFieldValue converts what it finds into a SqlValue. bindSqlValue binds such a value to a
 * statement, and ResourceIDString gives it as identifier text.
 */
#include "store/fields.h"

#include <cmath>

#include <fmt/core.h>

#include "text/case.h"
#include "text/number.h"
#include "text/split.h"
#include "text/trim.h"

namespace vl::store {

namespace {

std::string_view kindOf(const json::Value& v) {
  switch (v.type()) {
    case json::Type::Null: return "null";
    case json::Type::Bool: return "boolean";
    case json::Type::Number: return "number";
    case json::Type::String: return "string";
    case json::Type::Array: return "array";
    case json::Type::Object: return "object";
  }
  // Reached only for a type outside the listed cases.
  return "value";
}

// agent_id gives agentId; empty parts (a__b) are dropped.
std::string camelCase(std::string_view field) {
  // A leading underscore leaves the first part empty, so "_id" gives "Id".
  const std::vector<std::string_view> parts = text::split(field, '_');
  std::string out(parts[0]);
  for (size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    out += text::asciiUpper(parts[i][0]);
    out += parts[i].substr(1);
  }
  return out;
}

}  // namespace

void bindSqlValue(Stmt& stmt, int index, const SqlValue& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // A boolean is bound as the integer 1 or 0; a string is bound as text.
        if constexpr (std::is_same_v<T, std::monostate>)
          stmt.bindNull(index);
        else if constexpr (std::is_same_v<T, bool>)
          stmt.bindInt(index, v ? 1 : 0);
        else if constexpr (std::is_same_v<T, int64_t>)
          stmt.bindInt(index, v);
        else if constexpr (std::is_same_v<T, double>)
          stmt.bindDouble(index, v);
        else
          stmt.bindText(index, v);
      },
      value);
}

Result<json::Value> decodeFirstValue(std::string_view raw) { return json::parseFirst(raw); }

Result<json::Value> DecodeJSONObject(std::string_view raw) {
  auto value = decodeFirstValue(raw);
  if (!value) return value.error();
  // Null passes through, so callers treat the literal null like an object with no keys.
  if (!value->isObject() && !value->isNull())
    return Error::make(fmt::format("expected a JSON object, got {}", kindOf(*value)));
  return std::move(*value);
}

FieldKeys::FieldKeys(std::string_view field) : exact(field), camel(camelCase(field)) {
  // An empty name has an empty camel form, and indexing pascal[0] would then be out of range. A
  // name starting with "_" already has a capital in camel ("_id" gives "Id"), so pascal stays
  // empty and no third look-up happens.
  const bool firstPartEmpty = field.empty() || field.front() == '_';
  if (firstPartEmpty) return;
  pascal = camel;
  pascal[0] = text::asciiUpper(pascal[0]);
}

SqlValue LookupFieldValue(const json::Value& object, std::string_view field) {
  // The exact name first: the other two are made only when it is missing.
  if (const auto* v = object.find(field)) return sqliteFieldValue(*v);
  return LookupFieldValue(object, FieldKeys(field));
}

// The order is exact, then camel, then pascal, and the first key present wins. A null member there
// ends the search with no value rather than falling through to the next form.
SqlValue LookupFieldValue(const json::Value& object, const FieldKeys& keys) {
  if (const auto* v = object.find(keys.exact)) return sqliteFieldValue(*v);
  if (const auto* v = object.find(keys.camel)) return sqliteFieldValue(*v);
  if (keys.pascal.empty()) return {};
  if (const auto* v = object.find(keys.pascal)) return sqliteFieldValue(*v);
  return {};
}

SqlValue sqliteFieldValue(const json::Value& value) {
  switch (value.type()) {
    case json::Type::Null: return {};
    case json::Type::Bool: return value.asBool();
    // Numbers keep their text rather than becoming a double, so "1.50" or a 20-digit id reaches
    // SQLite unrounded.
    case json::Type::Number: return std::string(text::trimSpace(value.text()));
    case json::Type::String: return std::string(value.asString());
    case json::Type::Array:
    // Arrays and objects are written as JSON with json::write's default options.
    case json::Type::Object: return json::write(value);
  }
  return {};
}

// Booleans give "true" or "false"; 42 gives "42"; a NaN or an infinity gives "", like a missing
// value. Strings lose surrounding white space, so " ab " gives "ab".
std::string ResourceIDString(const SqlValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return "";
        else if constexpr (std::is_same_v<T, bool>)
          return v ? "true" : "false";
        else if constexpr (std::is_same_v<T, int64_t>)
          return std::to_string(v);
        else if constexpr (std::is_same_v<T, double>)
          return std::isfinite(v) ? text::formatPlainDecimal(v) : "";
        else
          return std::string(text::trimSpace(v));
      },
      value);
}

}  // namespace vl::store
