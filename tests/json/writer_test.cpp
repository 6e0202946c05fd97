/*
 * Drives StreamWriter call by call and checks that its text equals write() on an equal Value, in
 * both compact and indented form. An empty array written alone must stay "[]" even when indenting.
 */
#include <gtest/gtest.h>

#include "json/json.h"

namespace vl::json {
namespace {

// The streaming writer lays a document out exactly as write() lays out the same value.
TEST(StreamWriter, MatchesTheLayoutOfWrite) {
  for (bool indent : {false, true}) {
    std::string streamed;
    StreamWriter w(streamed, indent);
    w.beginObject().member("b", "x<y>&").key("empty").beginObject().endObject();
    w.key("list").beginArray().string("1").beginArray().endArray().beginObject().key("t").boolean(true).endObject();
    w.endArray().key("a").boolean(false).endObject();

    Value v = Value::object();
    v.set("b", Value::string("x<y>&"));
    v.set("empty", Value::object());
    Value inner = Value::object();
    inner.set("t", Value::boolean(true));
    v.set("list", Value::array({Value::string("1"), Value::array(), std::move(inner)}));
    v.set("a", Value::boolean(false));
    // sortKeys is off, so write() keeps insertion order b, empty, list, a, which is the order in
    // which the streamed calls emitted the keys.
    EXPECT_EQ(streamed, write(v, {.indent = indent, .sortKeys = false}));
  }
  std::string lone;
  StreamWriter(lone, true).beginArray().endArray();
  EXPECT_EQ(lone, "[]");
}

}  // namespace
}  // namespace vl::json
