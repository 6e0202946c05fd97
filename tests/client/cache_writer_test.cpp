/*
 * Tests the background cache writer. put queues a body for a path, settle waits until one path is
 * on disk, discard drops pending writes, and destroying the writer flushes whatever is still
 * queued. Files are listed by name under the temporary directory's http folder, so a leftover
 * temporary file would show up as an extra name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "client/cache_writer.h"
#include "support/run_binary.h"

namespace vl::client {
namespace {

namespace fs = std::filesystem;

class CacheWriterTest : public ::testing::Test {
 protected:
  std::string entry(int i) const { return dir.sub("http/" + std::to_string(i) + ".json"); }

  std::set<std::string> files() const {
    std::set<std::string> names;
    if (!fs::exists(dir.sub("http"))) return names;
    for (const auto& e : fs::directory_iterator(dir.sub("http"))) names.insert(e.path().filename().string());
    return names;
  }

  test::TempDir dir;
  std::unique_ptr<CacheWriter> writer = std::make_unique<CacheWriter>();
};

// Destroying the writer flushes it. 100 names for 101 puts, with "newer" in entry 7, shows that a
// repeated path keeps its latest body.
TEST_F(CacheWriterTest, EverythingQueuedIsWrittenByTheEndAndTheLastBodyWins) {
  for (int i = 0; i < 100; ++i) writer->put(entry(i), "body " + std::to_string(i));
  writer->put(entry(7), "newer");
  writer.reset();
  EXPECT_EQ(files().size(), 100u);  // no temporary file left behind
  EXPECT_EQ(test::readTextFile(entry(99)), "body 99");
  EXPECT_EQ(test::readTextFile(entry(7)), "newer");
}

TEST_F(CacheWriterTest, SettledEntriesAreOnDisk) {
  for (int i = 0; i < 50; ++i) writer->put(entry(i), "body");
  writer->settle(entry(49));
  EXPECT_EQ(test::readTextFile(entry(49)), "body");
}

// Entries that landed before discard may stay, but nothing appears afterwards, so the listing is
// the same after destruction.
TEST_F(CacheWriterTest, DiscardedEntriesNeverLand) {
  for (int i = 0; i < 200; ++i) writer->put(entry(i), "before the change");
  writer->discard();
  const std::set<std::string> atDiscard = files();
  writer.reset();
  EXPECT_EQ(files(), atDiscard);
}

// A 300 KiB body is already on disk when put returns, as the read straight after put shows.
TEST_F(CacheWriterTest, LargeBodiesAreWrittenBeforePutReturns) {
  const std::string large(300 << 10, 'x');
  writer->put(entry(1), "small, queued");
  writer->put(entry(1), large);
  EXPECT_EQ(test::readTextFile(entry(1)).size(), large.size());
  writer.reset();  // the smaller body queued earlier must not land after it
  EXPECT_EQ(test::readTextFile(entry(1)).size(), large.size());
}

}  // namespace
}  // namespace vl::client
