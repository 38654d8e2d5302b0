#include "platform_dev/store.h"

namespace platform_dev {

std::expected<std::unique_ptr<Store>, sql::Error> Store::open(const std::string& path) {
  auto db = sql::Db::open(path);
  if (!db) return std::unexpected(db.error());
  if (auto r = db->exec(
          "CREATE TABLE IF NOT EXISTS schema_migrations (id TEXT PRIMARY KEY, applied_at INTEGER "
          "NOT NULL)");
      !r)
    return std::unexpected(r.error());
  return std::unique_ptr<Store>(new Store(std::move(*db)));
}

std::expected<void, sql::Error> run_once(
    sql::Db& db, std::string_view ledger, const std::string& id,
    const std::function<std::expected<void, sql::Error>()>& work) {
  const std::string table(ledger);
  auto seen = db.query("SELECT 1 FROM " + table + " WHERE id = ?1", id);
  if (!seen) return std::unexpected(seen.error());
  auto row = seen->step();
  if (!row) return std::unexpected(row.error());
  if (*row) return {};
  auto tx = sql::Transaction::begin(db);
  if (!tx) return std::unexpected(tx.error());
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
  for (const auto& m : migrations)
    if (auto r = run_once(db, "schema_migrations", m.id, [&] { return db.exec(m.sql); }); !r)
      return std::unexpected("migration " + r.error());
  return {};
}

}  // namespace platform_dev
