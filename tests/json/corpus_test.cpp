// The public JSON parsing corpus: y_ files must be accepted, n_ files rejected, and
// i_ files (implementation-defined) must merely be handled without a crash.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json.h"

namespace vl::json {
namespace {

namespace fs = std::filesystem;

struct CorpusFile {
  std::string name;
  std::string text;
};

std::vector<CorpusFile> corpus(char kind) {
  std::vector<CorpusFile> files;
  for (const auto& entry : fs::directory_iterator(fs::path(VL_TESTDATA) / "json-test-suite/test_parsing")) {
    std::string name = entry.path().filename().string();
    if (name.size() < 2 || name[0] != kind || name[1] != '_') continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    files.push_back({name, text.str()});
  }
  return files;
}

TEST(JsonCorpus, AcceptsEveryValidDocument) {
  auto files = corpus('y');
  ASSERT_GT(files.size(), 90u);
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    auto parsed = parse(f.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message();
    EXPECT_TRUE(valid(f.text));
    auto compact = compactRaw(f.text);
    auto indented = indentRaw(f.text);
    ASSERT_TRUE(compact.ok()) << compact.error().message();
    ASSERT_TRUE(indented.ok()) << indented.error().message();
    // Indenting and compacting again gives the same text back.
    EXPECT_EQ(*compactRaw(*indented), *compact);
    // Writing the decoded value and reading it again loses nothing.
    auto reread = parse(write(*parsed, {.indent = false, .sortKeys = false}));
    ASSERT_TRUE(reread.ok()) << reread.error().message();
    EXPECT_TRUE(*reread == *parsed);
  }
}

TEST(JsonCorpus, RejectsEveryInvalidDocument) {
  auto files = corpus('n');
  ASSERT_GT(files.size(), 180u);
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    auto parsed = parse(f.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_FALSE(parsed.error().message().empty());
    EXPECT_FALSE(valid(f.text));
    EXPECT_FALSE(compactRaw(f.text).ok());
    EXPECT_FALSE(indentRaw(f.text).ok());
  }
}

TEST(JsonCorpus, HandlesImplementationDefinedDocuments) {
  auto files = corpus('i');
  ASSERT_GT(files.size(), 30u);
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    auto parsed = parse(f.text);
    // Whatever is accepted must write out as valid JSON.
    if (parsed.ok()) {
      EXPECT_TRUE(valid(write(*parsed))) << write(*parsed);
    }
    EXPECT_EQ(parsed.ok(), valid(f.text));
    (void)parseFirst(f.text);
    (void)indentRaw(f.text);
  }
}

}  // namespace
}  // namespace vl::json
