// Sorted indentation straight from the raw text: byte for byte what the decoded
// value gives when written indented with sorted keys.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "json/json.h"

namespace vl::json {
namespace {

struct Written {
  std::string text;
  int pieces = 0;
  Error err;
};

Written sortedInPieces(std::string_view raw) {
  Written w;
  w.err = indentSortedRawTo(raw, [&](std::string_view piece) {
    w.text.append(piece);
    ++w.pieces;
  });
  return w;
}

// What the printer wrote before it worked from the raw text.
std::string viaValue(std::string_view raw) {
  Result<Value> v = parse(raw);
  return v ? write(*v, {.indent = true, .sortKeys = true}) : "";
}

void expectSameAsValue(std::string_view raw) {
  SCOPED_TRACE(std::string(raw.substr(0, 200)));
  Written w = sortedInPieces(raw);
  ASSERT_FALSE(w.err) << w.err.message();
  EXPECT_EQ(w.text, viaValue(raw));
}

std::string longString(size_t bytes, std::string_view unit) {
  std::string s;
  while (s.size() < bytes) s += unit;
  return s;
}

TEST(JsonSortedRaw, WritesWhatTheDecodedValueWrites) {
  // Deep enough to show any recursion; the depth limit itself is below.
  const std::string deep = [] {
    std::string s;
    for (int i = 0; i < 1000; ++i) s += R"([{"z":[],"k":)";
    s += "\"leaf\"";
    for (int i = 0; i < 1000; ++i) s += "}]";
    return s;
  }();
  const std::string documents[] = {
      R"({"b":1,"a":2,"c":{"z":true,"y":false,"x":null}})",
      " {\n\t\"zeta\" : 12.50 ,\r\n \"alpha\": [ 4.20e1 , -0, 18446744073709551616, 1E400 ], \"e\": { }, \"l\": [\n] "
      "} ",
      // Duplicates, also of names that only decode alike: the last one stays.
      R"({"a":1,"b":2,"a":3,"\u0061":4,"b":{"x":1,"x":[2]}})",
      // Escapes are decoded and written again in the one form the writer uses.
      R"({"esc":"\/\b\f\n\r\t\"\\\u0041\u00e9\ud83d\ude00\u001b\u007f\u009b\u0000","html":"<b>&</b>\u003c"})",
      R"({"slash":"a\/b","kept":"a\tb\"c\\d\b\f\r\n","u":"\u0020"})",
      R"({"lone":"\ud800x\udc00\ud800\u0041\ud83d\n","name\u00e9\ud83d\ude00":"k"})",
      "{\"sep\":\"\xE2\x80\xA8|\xE2\x80\xA9|\\u2028|\xE2\x82\xAC\",\"c1\":\"\xC2\x9B\x7F\"}",
      // Invalid UTF-8 in values and names becomes U+FFFD.
      "{\"bad\":\"\xFF|\xC3|\xE2\x80|\xED\xA0\x80|\xC0\xAF|\xF4\x90\x80\x80\",\"\xFF\":1,\"\xFE\":2}",
      R"({"list":[{"b":1,"a":[{"d":1,"c":2}]},[],[[]],"s",1,{}],"a":[null]})",
      R"({"":1,"A":2,"a":3,"_":4,"é":5,"aa":6,"a ":7})",
      "{}",
      R"([{"b":1,"a":2},3])",
      R"("top <&> \u00e9")",
      "-12.5e3",
      deep,
  };
  for (const std::string& raw : documents) expectSameAsValue(raw);
}

// A digest of a text handed over in pieces, which does not depend on the cuts:
// the text is hashed in blocks of a fixed size, by the library (a loop over the
// bytes here, compiled for a sanitizer, takes seconds over a hundred megabytes).
class Digest {
 public:
  void add(std::string_view piece) {
    size_ += piece.size();
    largestPiece_ = std::max(largestPiece_, piece.size());
    while (!piece.empty()) {
      const size_t taken = std::min(piece.size(), kBlock - block_.size());
      block_.append(piece.substr(0, taken));
      piece.remove_prefix(taken);
      if (block_.size() == kBlock) hashBlock();
    }
  }
  size_t hash() {
    hashBlock();
    return hash_;
  }
  size_t size() const { return size_; }
  size_t largestPiece() const { return largestPiece_; }

 private:
  static constexpr size_t kBlock = 64 * 1024;

  void hashBlock() {
    hash_ = hash_ * 1099511628211ull ^ std::hash<std::string>{}(block_);
    block_.clear();
  }

  std::string block_;
  size_t hash_ = 0;
  size_t size_ = 0;
  size_t largestPiece_ = 0;
};

// At the depth limit the indented text is a hundred megabytes: it is compared as
// a digest, and it must still come in pieces. The members stand sorted already,
// so the raw re-indentation is what the sorted text must be.
TEST(JsonSortedRaw, DeepestDocument) {
  const std::string deepest = std::string(9998, '[') + R"({"a":1,"b":[]})" + std::string(9998, ']');
  Digest sorted, reindented;
  ASSERT_FALSE(indentSortedRawTo(deepest, [&](std::string_view piece) { sorted.add(piece); }));
  ASSERT_FALSE(indentRawTo(deepest, "", [&](std::string_view piece) { reindented.add(piece); }));
  EXPECT_EQ(sorted.hash(), reindented.hash());
  EXPECT_EQ(sorted.size(), reindented.size());
  EXPECT_GT(sorted.size(), size_t{90'000'000});
  EXPECT_LT(sorted.largestPiece(), size_t{1'000'000});
}

// Long strings are decoded a piece at a time: no cut may split a character, an
// escape or a surrogate pair, whatever lands at a piece's end.
TEST(JsonSortedRaw, LongStringsAcrossPieces) {
  const std::string units[] = {
      "x",
      "\\\"quoted\\\" and a tab\\t; ",
      "\xC3\xA9",
      "\xE2\x82\xAC",
      "\xF0\x9F\x98\x80",
      "\\ud83d\\ude00",
      "\\u00e9",
      "\\n",
      "\xFF",
      "\xE2\x80",
      "<&>",
      "\xE2\x80\xA8",
      "\\ud800",
      "ab\\ud83d",
  };
  for (const std::string& unit : units) {
    for (size_t bytes : {size_t{64 * 1024 - 1}, size_t{64 * 1024 + 3}, size_t{200'001}}) {
      expectSameAsValue("{\"s\":\"" + longString(bytes, unit) + "\",\"a\":\"" + unit + "\"}");
    }
  }
  const std::string big = "{\"prompt\":\"" + longString(1'000'000, "Prompt \\u00e9 \xC3\xA9 <x> ") + "\"}";
  Written w = sortedInPieces(big);
  EXPECT_EQ(w.text, viaValue(big));
  EXPECT_GE(w.pieces, 10);
}

// Random documents of every kind of value, names that repeat and strings with
// escapes, non-ASCII and invalid bytes.
std::string randomDocument(std::mt19937& rng, int depth) {
  const std::string_view atoms[] = {"a", "b",       "\\u0061", "\\n",  "\xC3\xA9", "\xFF",
                                    "<", "\\ud83d", "\\ude00", "\\\"", "\\/",      "\xE2\x80\xA8",
                                    " ", "Z",       "\\u00e9"};
  auto text = [&] {
    std::string s = "\"";
    for (int n = static_cast<int>(rng() % 4); n > 0; --n) s += atoms[rng() % std::size(atoms)];
    return s + "\"";
  };
  const unsigned kind = depth == 0 ? 5 : depth > 4 ? rng() % 4 : rng() % 6;
  switch (kind) {
    case 0: return text();
    case 1: return std::to_string(static_cast<int>(rng() % 2000) - 1000) + (rng() % 2 ? ".50" : "");
    case 2: return rng() % 2 ? "true" : "null";
    case 3: return "false";
    case 4: {
      std::string s = "[";
      for (int n = static_cast<int>(rng() % 4); n > 0; --n) s += randomDocument(rng, depth + 1) + (n > 1 ? ", " : "");
      return s + "]";
    }
    default: {
      std::string s = "{";
      for (int n = static_cast<int>(rng() % 5); n > 0; --n) {
        s += text() + " : " + randomDocument(rng, depth + 1) + (n > 1 ? ",\n" : "");
      }
      return s + "}";
    }
  }
}

TEST(JsonSortedRaw, RandomDocuments) {
  std::mt19937 rng(20261216);
  for (int i = 0; i < 2000; ++i) expectSameAsValue(randomDocument(rng, 0));
}

TEST(JsonSortedRaw, InvalidDocumentsWriteNothing) {
  std::string tooDeep;
  for (int i = 0; i < 10001; ++i) tooDeep += R"({"a":)";
  for (const std::string& bad : {std::string(), std::string("{\"a\":1,}"), std::string("{} x"),
                                 std::string("{\"a\":\"\t\"}"), std::string("{\"a\":"), tooDeep}) {
    Written w = sortedInPieces(bad);
    EXPECT_EQ(w.pieces, 0) << bad.substr(0, 40);
    EXPECT_EQ(w.err.message(), parse(bad).error().message()) << bad.substr(0, 40);
  }
}

}  // namespace
}  // namespace vl::json
