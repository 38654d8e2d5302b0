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

std::expected<void, sql::Error> Store::migrate(const std::vector<Migration>& migrations) {
  auto guard = lock();
  auto& db = guard.db();
  for (const auto& m : migrations) {
    auto seen = db.query("SELECT 1 FROM schema_migrations WHERE id = ?1", m.id);
    if (!seen) return std::unexpected(seen.error());
    auto row = seen->step();
    if (!row) return std::unexpected(row.error());
    if (*row) continue;
    auto tx = sql::Transaction::begin(db);
    if (!tx) return std::unexpected(tx.error());
    if (auto r = db.exec(m.sql); !r) return std::unexpected("migration " + m.id + ": " + r.error());
    if (auto r = db.run("INSERT INTO schema_migrations (id, applied_at) VALUES (?1, "
                        "CAST(strftime('%s','now') AS INTEGER))",
                        m.id);
        !r)
      return std::unexpected(r.error());
    if (auto r = tx->commit(); !r) return std::unexpected(r.error());
  }
  return {};
}

}  // namespace platform_dev
