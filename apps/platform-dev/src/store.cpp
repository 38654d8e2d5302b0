/*
 * Owns the database file: one writing connection behind a mutex, and a pool of read-only
 * connections that let reads run beside it. A read borrows a connection through a ReadGuard, which
 * keeps a transaction open for its lifetime and then returns the connection. Migrations run on the
 * writing connection, each at most once, recorded in a ledger table that open creates first.
 */
#include "platform_dev/store.h"

#include <cstdio>

namespace platform_dev {

std::expected<std::unique_ptr<Store>, sql::Error> Store::open(const std::string& path) {
  auto db = sql::Db::open(path);
  if (!db) return std::unexpected(db.error());
  if (auto r = db->exec(
          "CREATE TABLE IF NOT EXISTS schema_migrations (id TEXT PRIMARY KEY, applied_at INTEGER "
          "NOT NULL)");
      !r)
    return std::unexpected(r.error());
  return std::unique_ptr<Store>(new Store(std::move(*db), path));
}

Store::ReadGuard::ReadGuard(Store& s, std::unique_ptr<sql::Db> own)
    : store_(&s), own_(std::move(own)), db_(own_.get()) {
  // One snapshot for all the guard's statements (a list and its total agree).
  (void)db_->exec("BEGIN");
}

// Fallback without a reader of its own: the guard holds the writer's mutex until it is destroyed,
// so writes wait for it.
Store::ReadGuard::ReadGuard(Store& s) : store_(&s), writer_(s.mutex_), db_(&s.db_) {
  (void)db_->exec("BEGIN");
}

Store::ReadGuard::ReadGuard(ReadGuard&& other) noexcept
    : store_(other.store_),
      own_(std::move(other.own_)),
      writer_(std::move(other.writer_)),
      db_(std::exchange(other.db_, nullptr)) {}

Store::ReadGuard::~ReadGuard() {
  if (db_ == nullptr) return;
  // Ends the snapshot, so the next borrower sees newer commits. In the fallback case the mutex is
  // still held here, as members are destroyed after this body.
  const bool clean = db_->exec("ROLLBACK").has_value();
  if (!own_ || !clean) return;  // a connection in doubt is not reused
  constexpr std::size_t kIdleKept = 16;
  std::lock_guard lock(store_->readers_mutex_);
  if (store_->idle_readers_.size() < kIdleKept) store_->idle_readers_.push_back(std::move(own_));
}

Store::ReadGuard Store::read() {
  {
    std::lock_guard lock(readers_mutex_);
    if (!idle_readers_.empty()) {
      auto db = std::move(idle_readers_.back());
      idle_readers_.pop_back();
      return ReadGuard(*this, std::move(db));
    }
  }
  // Opened outside readers_mutex_, so a slow open does not hold up other readers.
  auto db = sql::Db::open_reader(path_);
  if (!db) {
    std::fprintf(stderr, "[platform-dev] reading through the writing connection: %s\n",
                 db.error().c_str());
    return ReadGuard(*this);
  }
  return ReadGuard(*this, std::make_unique<sql::Db>(std::move(*db)));
}

std::expected<void, sql::Error> run_once(
    sql::Db& db, std::string_view ledger, const std::string& id,
    const std::function<std::expected<void, sql::Error>()>& work) {
  // A table name cannot be a bound parameter, so ledger goes into the SQL text and must be a plain
  // identifier chosen by the code.
  const std::string table(ledger);
  auto seen = db.query("SELECT 1 FROM " + table + " WHERE id = ?1", id);
  if (!seen) return std::unexpected(seen.error());
  auto row = seen->step();
  if (!row) return std::unexpected(row.error());
  if (*row) return {};
  auto tx = sql::Transaction::begin(db);
  if (!tx) return std::unexpected(tx.error());
  // The work and its ledger row share one transaction; an early return here rolls both back, and
  // the id can be tried again. The work must therefore not begin or commit a transaction itself.
  if (auto r = work(); !r) return std::unexpected(id + ": " + r.error());
  if (auto r = db.run("INSERT INTO " + table +
                          " (id, applied_at) VALUES (?1, CAST(strftime('%s','now') AS INTEGER))",
                      id);
      !r)
    return std::unexpected(r.error());
  return tx->commit();
}

std::expected<void, sql::Error> Store::migrate(const std::vector<Migration>& migrations) {
  auto guard = lock();
  auto& db = guard.db();
  // Applied in the given order, stopping at the first failure; migrations before it stay
  // committed.
  for (const auto& m : migrations)
    if (auto r = run_once(db, "schema_migrations", m.id, [&] { return db.exec(m.sql); }); !r)
      return std::unexpected("migration " + r.error());
  return {};
}

}  // namespace platform_dev
