// The member names that decide what --compact keeps: in a list of objects, the
// members most rows have, less the long texts, plus the names that identify or
// summarise a row; in a single object, all but its long texts.
#pragma once

#include "cli/name_tables.h"

namespace vl::cli {

// Members a row keeps however few rows have them.
inline constexpr NameSet<35> compactKeepKeys{{
    "id",   "name",     "title",      "identifier", "code",      "slug",      "key",    "status",  "state",
    "type", "kind",     "priority",   "url",        "email",     "price",     "amount", "cost",    "fare",
    "rate", "currency", "rating",     "score",      "count",     "language",  "locale", "country", "region",
    "city", "domain",   "created_at", "updated_at", "createdAt", "updatedAt", "date",   "version",
}};

// Long-text members that --compact never counts in a list of objects.
inline constexpr NameSet<7> compactListDropKeys{{
    "description",
    "body",
    "content",
    "comments",
    "attachments",
    "html",
    "markdown",
}};

// Members --compact removes from a single object.
inline constexpr NameSet<3> compactObjectDropKeys{{"description", "comments", "attachments"}};

}  // namespace vl::cli
