#pragma once
// The SQLite store of a data folder, in WAL mode. Writes go through one
// connection, shared by all worker threads through `lock()`: hold the guard
// only for the statements of one transaction (or one chunk of a long job),
// never across slow work such as password hashing. Reads that change nothing
// take `read()`: a connection of their own with a snapshot of what was
// committed when the guard was taken, so they never wait for a writer, not
// even for a transaction that runs for seconds.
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

  // A read-only connection from a pool, inside a read transaction that ends
  // with the guard. Writing through it fails. (Should no connection open, as
  // when descriptors run out, it is the writing one, waited for.)
  class ReadGuard {
   public:
    ReadGuard(ReadGuard&& other) noexcept;
    ReadGuard& operator=(ReadGuard&&) = delete;
    ~ReadGuard();
    sql::Db& db() { return *db_; }
    sql::Db* operator->() { return db_; }

   private:
    friend class Store;
    ReadGuard(Store& s, std::unique_ptr<sql::Db> own);
    explicit ReadGuard(Store& s);
    Store* store_;
    std::unique_ptr<sql::Db> own_;
    std::unique_lock<std::mutex> writer_;
    sql::Db* db_;
  };
  [[nodiscard]] ReadGuard read();

 private:
  Store(sql::Db db, std::string path) : db_(std::move(db)), path_(std::move(path)) {}
  std::mutex mutex_;
  sql::Db db_;
  const std::string path_;
  std::mutex readers_mutex_;
  std::vector<std::unique_ptr<sql::Db>> idle_readers_;
};

}  // namespace platform_dev
