#pragma once
// A thin RAII layer over SQLite. A `Db` is one connection and is not
// thread-safe: the `Store` hands each to one thread at a time. Every failure is a value
// carrying SQLite's own message.
//
// A connection keeps the statements it prepared: a `Stmt` goes back to its
// connection when it ends (reset, bindings cleared) and the next `prepare`
// of the same text takes it up again instead of compiling it anew.
#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform_dev::sql {

using Error = std::string;

class StatementCache;

class Stmt {
 public:
  Stmt() = default;
  // Takes `s` over; it is finalized when the Stmt ends.
  explicit Stmt(sqlite3_stmt* s) : stmt_(s) {}

  Stmt& bind(int index, std::string_view value);
  Stmt& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Stmt& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Stmt& bind(int index, std::int64_t value);
  Stmt& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Stmt& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value)); }
  Stmt& bind(int index, double value);
  Stmt& bind(int index, std::nullopt_t);
  template <class T>
  Stmt& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, std::nullopt);
  }
  Stmt& bind_blob(int index, std::string_view bytes);

  // True while a row is available; false once the statement is done.
  [[nodiscard]] std::expected<bool, Error> step();
  // Runs the statement to its end, for writes.
  [[nodiscard]] std::expected<void, Error> run();
  // Makes a finished statement ready to run again with new bindings.
  Stmt& reset();

  [[nodiscard]] bool is_null(int col) const;
  [[nodiscard]] std::int64_t int64(int col) const;
  [[nodiscard]] double real(int col) const;
  [[nodiscard]] std::string text(int col) const;
  [[nodiscard]] std::optional<std::string> optional_text(int col) const;
  [[nodiscard]] std::string blob(int col) const;

 private:
  friend class Db;
  // Gives the statement back to the cache it came from, if that still lives.
  struct Release {
    std::weak_ptr<StatementCache> home;
    void operator()(sqlite3_stmt* s) const;
  };
  Stmt(sqlite3_stmt* s, std::weak_ptr<StatementCache> home) : stmt_(s, Release{std::move(home)}) {}
  std::unique_ptr<sqlite3_stmt, Release> stmt_;
  Error bind_error_;
};

class Db {
 public:
  // Opens (creating when missing) the database file with WAL journaling,
  // foreign keys on and a busy time-out.
  [[nodiscard]] static std::expected<Db, Error> open(const std::string& path);
  // Opens an existing database file read-only, for a store's readers.
  [[nodiscard]] static std::expected<Db, Error> open_reader(const std::string& path);

  [[nodiscard]] std::expected<void, Error> exec(std::string_view sql);
  [[nodiscard]] std::expected<Stmt, Error> prepare(std::string_view sql);

  // Prepares `sql` and binds `args` to ?1, ?2, ...
  template <class... Args>
  [[nodiscard]] std::expected<Stmt, Error> query(std::string_view sql, const Args&... args) {
    auto stmt = prepare(sql);
    if (!stmt) return stmt;
    int index = 0;
    (stmt->bind(++index, args), ...);
    return stmt;
  }
  // Runs a write statement with `args`; answers the number of changed rows.
  template <class... Args>
  [[nodiscard]] std::expected<int, Error> run(std::string_view sql, const Args&... args) {
    auto stmt = query(sql, args...);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto done = stmt->run(); !done) return std::unexpected(done.error());
    return sqlite3_changes(db_.get());
  }

  [[nodiscard]] std::int64_t last_insert_id() const { return sqlite3_last_insert_rowid(db_.get()); }

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Close> db_;
  // Declared after the connection, so its statements are finalized first.
  std::shared_ptr<StatementCache> cache_;
};

// BEGIN IMMEDIATE on construction; rolls back on destruction unless committed.
class Transaction {
 public:
  [[nodiscard]] static std::expected<Transaction, Error> begin(Db& db);
  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  [[nodiscard]] std::expected<void, Error> commit();

 private:
  explicit Transaction(Db& db) : db_(&db) {}
  Db* db_;
};

}  // namespace platform_dev::sql
