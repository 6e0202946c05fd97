// A temporary directory per test and a mirror opened in it.
#pragma once

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "store/store.h"

namespace vl::store::testing {

// Owns a fresh directory made by mkdtemp under the system temp path, and removes it with all its
// contents on destruction.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vl-store-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the template in place, which is why the writable tmpl.data()
    // is passed.
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// On failure this records a test failure with the error message and returns nullptr, so callers
// should ASSERT on the result.
inline std::unique_ptr<Store> openStore(const std::string& path,
                                        cliutil::WarningWriter warnings = cliutil::WarningWriter()) {
  auto store = Store::OpenWithContext(Context(), path, std::move(warnings));
  EXPECT_TRUE(store.ok()) << store.error().message();
  return store.ok() ? std::move(*store) : nullptr;
}

// A raw connection of its own, outside any Store, for preparing and inspecting files.
class RawDB {
 public:
  // sqlite3_open creates the file when it is absent.
  explicit RawDB(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
  ~RawDB() { sqlite3_close_v2(db_); }
  RawDB(const RawDB&) = delete;
  RawDB& operator=(const RawDB&) = delete;

  void exec(const std::string& sql) {
    char* err = nullptr;
    // ASSERT_EQ inside a void member returns from exec only, not from the calling test.
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
  }
  // The first column of the first row as text ("" when none).
  std::string scalar(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(db_);
    std::string out;
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
      out.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), sqlite3_column_bytes(stmt, 0));
    sqlite3_finalize(stmt);
    return out;
  }
  // Prefixing "0" makes an empty result count as 0 and turns "12" into "012", which stoll reads as
  // 12.
  int64_t count(const std::string& sql) { return std::stoll("0" + scalar(sql)); }
  sqlite3* raw() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace vl::store::testing
