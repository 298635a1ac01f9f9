#include "auth/sqlite_engine.h"

#include <fcntl.h>
#include <unistd.h>

namespace murmelo::server::auth {
namespace {

// The statements name their parameters $1, $2, ... as PostgreSQL does; SQLite's form of the same is ?1, ?2, ...
std::string sqlite_text(std::string_view sql) {
  std::string text(sql);
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '$' && text[i + 1] >= '0' && text[i + 1] <= '9') text[i] = '?';
  }
  return text;
}

Error sqlite_error(sqlite3* db, std::string_view what) {
  return fail(std::string(what) + ": " + sqlite3_errmsg(db));
}

}  // namespace

Result<std::unique_ptr<SqliteEngine>> SqliteEngine::open(const std::filesystem::path& file) {
  // Created here rather than by SQLite so that it (and the WAL files SQLite gives the same mode) is private.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot open " + file.string());
  ::close(fd);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    const std::string reason = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return fail("cannot open " + file.string() + ": " + reason);
  }
  std::unique_ptr<SqliteEngine> engine(new SqliteEngine(db));
  // Read before anything is written, so that a damaged file stays exactly as it was.
  const auto check = engine->run("PRAGMA quick_check", {});
  if (!check.ok() || check.value().empty() || check.value().front().front() != "ok") {
    const std::string reason =
        !check.ok() ? check.error() : check.value().empty() ? "no answer" : check.value().front().front();
    return fail(file.string() + " is damaged (" + reason + "); move it aside to start afresh");
  }
  // NORMAL: SQLite does not sync at each commit; make_durable does, for all the commits made meanwhile at once.
  for (const char* setting : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA busy_timeout=5000"}) {
    if (const auto set = engine->run(setting, {}); !set.ok()) return fail(file.string() + ": " + set.error());
  }
  // The WAL file stays while the database is open (SQLite rewinds it after a checkpoint, never replaces it).
  if (auto begun = engine->execute("BEGIN IMMEDIATE"); !begun.ok()) return fail(file.string() + ": " + begun.error());
  (void)engine->execute("COMMIT");
  const std::string wal = file.string() + "-wal";
  engine->wal_fd_ = ::open(wal.c_str(), O_RDWR | O_CLOEXEC);
  if (engine->wal_fd_ < 0) return fail("cannot open " + wal);
  return engine;
}

SqliteEngine::~SqliteEngine() {
  for (const auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
  if (wal_fd_ >= 0) ::close(wal_fd_);
}

Status SqliteEngine::in_transaction(const std::function<Status(SqlTransaction&)>& work) {
  std::uint64_t commit = 0;
  {
    const std::lock_guard lock(mutex_);
    // IMMEDIATE takes the write lock at once: a transaction that reads and then writes cannot be refused halfway.
    if (auto begun = execute("BEGIN IMMEDIATE"); !begun.ok()) return begun;
    wrote_ = false;
    auto worked = work(*this);
    if (worked.ok()) worked = execute("COMMIT");
    if (!worked.ok()) {
      if (!sqlite3_get_autocommit(db_)) (void)execute("ROLLBACK");
      return worked;
    }
    // One that only read needs no sync of its own, but what it read must be on disk before its answer leaves.
    commit = wrote_ ? log_synced_.changed() : log_synced_.latest();
  }
  return log_synced_.wait_covered(commit);
}

// Syncs every commit made so far: the requests that committed while the previous sync ran share this one.
Status SqliteEngine::sync_log() {
  if (::fdatasync(wal_fd_) != 0) return fail("cannot sync the database's log to disk");
  return done();
}

Status SqliteEngine::execute(const char* sql) {
  const auto ran = run(sql, {});
  if (!ran.ok()) return fail(ran.error());
  return done();
}

Result<sqlite3_stmt*> SqliteEngine::statement(std::string_view sql) {
  const std::string key(sql);
  if (const auto found = statements_.find(key); found != statements_.end()) return found->second;
  const std::string text = sqlite_text(sql);
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &prepared,
                         nullptr) != SQLITE_OK) {
    return sqlite_error(db_, "cannot prepare a statement");
  }
  statements_.emplace(key, prepared);
  return prepared;
}

Result<SqlRows> SqliteEngine::run(std::string_view sql, const SqlParams& params) {
  const auto prepared = statement(sql);
  if (!prepared.ok()) return fail(prepared.error());
  sqlite3_stmt* stmt = prepared.value();
  if (sqlite3_stmt_readonly(stmt) == 0) wrote_ = true;
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    if (const auto* number = std::get_if<std::int64_t>(&params[i])) {
      sqlite3_bind_int64(stmt, index, *number);
    } else {
      const auto& text = std::get<std::string>(params[i]);
      sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
  }
  SqlRows rows;
  for (;;) {
    const int step = sqlite3_step(stmt);
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) {
      const auto error = sqlite_error(db_, "the database refused a statement");
      sqlite3_reset(stmt);
      return error;
    }
    SqlRow& row = rows.emplace_back();
    const int columns = sqlite3_column_count(stmt);
    for (int column = 0; column < columns; ++column) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      row.emplace_back(text != nullptr ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                                       : std::string());
    }
  }
  sqlite3_reset(stmt);
  return rows;
}

}  // namespace murmelo::server::auth
