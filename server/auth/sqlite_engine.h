#pragma once
// The embedded engine: one SQLite database file in the service's state folder, in WAL mode, written by this one
// process through one connection (a writing transaction locks the whole database anyway). Every commit is on disk
// before its transaction returns, so an acknowledged change survives a crash of the process or of the machine:
// the commits of the requests that arrive together share one sync of the WAL file (a group commit), as a sync
// costs milliseconds here and a transaction a fraction of one.
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "auth/sql_engine.h"
#include "common/coalesced_work.h"

namespace murmelo::server::auth {

class SqliteEngine final : public SqlEngine, private SqlTransaction {
 public:
  // Creates the file (mode 0600) when it is missing. A file that is no SQLite database, or a damaged one, is
  // refused with the reason and left as it was.
  static Result<std::unique_ptr<SqliteEngine>> open(const std::filesystem::path& file);
  ~SqliteEngine() override;

  Status in_transaction(const std::function<Status(SqlTransaction&)>& work) override;
  std::string_view name() const override { return "SQLite"; }

 private:
  explicit SqliteEngine(sqlite3* db) : db_(db) {}
  Status sync_log();
  Result<SqlRows> run(std::string_view sql, const SqlParams& params) override;
  Status lock_keys(std::vector<std::string>) override { return done(); }
  std::string_view for_update() const override { return ""; }
  Status notify(std::string_view) override { return done(); }
  Result<sqlite3_stmt*> statement(std::string_view sql);
  Status execute(const char* sql);

  sqlite3* db_;
  std::mutex mutex_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
  bool wrote_ = false;  // whether the open transaction ran a statement that may change the database

  int wal_fd_ = -1;
  // Commits, counted in their order under mutex_, and the syncs of the log that put them on disk.
  CoalescedWork log_synced_{[this] { return sync_log(); }};
};

}  // namespace murmelo::server::auth
