// JSON values as the mirror reads them: objects with exact numbers, snake_case
// field look-up, SQL values for binding and identifier texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "json/json.h"
#include "store/sqlite.h"

namespace vl::store {

// A value as bound to a statement parameter; monostate is NULL (or "no value").
using SqlValue = std::variant<std::monostate, bool, int64_t, double, std::string>;

inline bool isNoValue(const SqlValue& v) { return std::holds_alternative<std::monostate>(v); }

// Binds NULL, 1/0 for a boolean, or the value itself (texts with their full length).
void bindSqlValue(Stmt& stmt, int index, const SqlValue& value);

// The first JSON value of `raw`, whatever its kind; text after it is not examined.
Result<json::Value> decodeFirstValue(std::string_view raw);

// The first JSON value of `raw`, numbers kept as exact text. An object gives itself;
// the literal null gives a null Value, which behaves as an object without keys;
// anything else (another value, malformed or empty input) is an error.
Result<json::Value> DecodeJSONObject(std::string_view raw);

// The member named `field` (snake_case), else its camelCase form, else its
// PascalCase form, converted by sqliteFieldValue. The first key present decides,
// even when it holds null (which gives no value).
SqlValue LookupFieldValue(const json::Value& object, std::string_view field);

// The names LookupFieldValue tries for one field, made once for a field that is
// looked up in object after object.
struct FieldKeys {
  explicit FieldKeys(std::string_view field);
  std::string exact, camel, pascal;  // pascal is empty when the name starts with "_"
};
SqlValue LookupFieldValue(const json::Value& object, const FieldKeys& keys);

// null: NULL; a boolean: itself; a number: its exact text, trimmed; a string: itself;
// arrays and objects: compact JSON with sorted keys.
SqlValue sqliteFieldValue(const json::Value& value);

// An identifier value as text: empty for no value, NULL, NaN and infinities; a float
// in its shortest plain decimal form; texts trimmed; booleans as true/false.
std::string ResourceIDString(const SqlValue& value);

}  // namespace vl::store
