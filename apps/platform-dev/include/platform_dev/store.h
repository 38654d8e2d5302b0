#pragma once
// The SQLite store of a data folder. One connection, shared by all worker
// threads through `lock()`: hold the guard only for the statements, never
// across slow work such as password hashing.
//
// Schema changes are migrations with stable ids ("auth-1", "notifications-1");
// each runs once, in a transaction, in the order the areas list them, and the
// applied ids are kept in the table schema_migrations.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform_dev/sqlite.h"

namespace platform_dev {

struct Migration {
  std::string id;
  std::string sql;
};

// Runs `work` in a transaction and records `id` in `ledger` (a table with
// columns id and applied_at), unless `id` is recorded there already.
[[nodiscard]] std::expected<void, sql::Error> run_once(
    sql::Db& db, std::string_view ledger, const std::string& id,
    const std::function<std::expected<void, sql::Error>()>& work);

class Store {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<Store>, sql::Error> open(
      const std::string& path);

  [[nodiscard]] std::expected<void, sql::Error> migrate(const std::vector<Migration>& migrations);

  class Guard {
   public:
    explicit Guard(Store& s) : lock_(s.mutex_), db_(s.db_) {}
    sql::Db& db() { return db_; }
    sql::Db* operator->() { return &db_; }

   private:
    std::unique_lock<std::mutex> lock_;
    sql::Db& db_;
  };
  [[nodiscard]] Guard lock() { return Guard(*this); }

 private:
  explicit Store(sql::Db db) : db_(std::move(db)) {}
  std::mutex mutex_;
  sql::Db db_;
};

}  // namespace platform_dev
