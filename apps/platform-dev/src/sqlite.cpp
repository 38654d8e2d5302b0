/*
 * Wraps SQLite connections, statements and transactions so that failures come back as
 * std::expected values and handles are released by their owners. Db::prepare takes an idle
 * compiled statement from the connection's cache or compiles a new one, and Stmt's deleter hands
 * it back when the Stmt goes. Bind errors are held in the Stmt and surface at the next step, which
 * lets binds be chained. Connections are opened without SQLite's own mutex, so callers must keep
 * each one to a single thread at a time.
 */
#include "platform_dev/sqlite.h"

#include <functional>
#include <unordered_map>
#include <vector>

namespace platform_dev::sql {

// The idle statements of one connection by their text. Only texts the code
// builds from fixed fragments repeat, so a bounded number of them is kept;
// a text beyond the bound is compiled each time, as without the cache.
class StatementCache {
 public:
  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache() {
    for (auto& [text, idle] : idle_)
      for (auto* s : idle) sqlite3_finalize(s);
  }

  // Removes the statement from the idle list, so two live Stmts with the same text never share one
  // handle. An emptied list keeps its map entry, and with it the text's place among the kTexts.
  sqlite3_stmt* take(std::string_view text) {
    auto it = idle_.find(text);
    if (it == idle_.end() || it->second.empty()) return nullptr;
    auto* s = it->second.back();
    it->second.pop_back();
    return s;
  }

  void give_back(sqlite3_stmt* s) {
    // Reset ends the statement's hold on its read or write, and clearing the bindings leaves the
    // parameters NULL for the next user, since reset alone keeps the old values.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    const char* text = sqlite3_sql(s);
    auto it = text ? idle_.find(std::string_view(text)) : idle_.end();
    // Texts are not evicted: once 256 are known, a statement with a new text is finalized below
    // instead of stored.
    if (it == idle_.end() && text && idle_.size() < kTexts)
      it = idle_.emplace(std::string(text), std::vector<sqlite3_stmt*>{}).first;
    // With four idle copies of a text already kept, a fifth one returned is finalized.
    if (it == idle_.end() || it->second.size() >= kPerText) {
      sqlite3_finalize(s);
      return;
    }
    it->second.push_back(s);
  }

 private:
  static constexpr std::size_t kTexts = 256;
  static constexpr std::size_t kPerText = 4;
  struct Hash : std::hash<std::string_view> {
    using is_transparent = void;
  };
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>, Hash, std::equal_to<>> idle_;
};

void Stmt::Release::operator()(sqlite3_stmt* s) const {
  // Locking keeps the cache alive during the hand-back. When the cache is gone, or the Stmt was
  // made without one, the statement is finalized here.
  if (auto cache = home.lock())
    cache->give_back(s);
  else
    sqlite3_finalize(s);
}

Stmt& Stmt::bind(int index, std::string_view value) {
  // Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need
  // not outlive this call. Only the first bind error is kept, as a later one may just follow from
  // it.
  if (sqlite3_bind_text(stmt_.get(), index, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK && bind_error_.empty())
    bind_error_ = sqlite3_errmsg(sqlite3_db_handle(stmt_.get()));
  return *this;
}

Stmt& Stmt::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_.get(), index, value) != SQLITE_OK && bind_error_.empty())
    bind_error_ = sqlite3_errmsg(sqlite3_db_handle(stmt_.get()));
  return *this;
}

Stmt& Stmt::bind(int index, double value) {
  if (sqlite3_bind_double(stmt_.get(), index, value) != SQLITE_OK && bind_error_.empty())
    bind_error_ = sqlite3_errmsg(sqlite3_db_handle(stmt_.get()));
  return *this;
}

Stmt& Stmt::bind(int index, std::nullopt_t) {
  if (sqlite3_bind_null(stmt_.get(), index) != SQLITE_OK && bind_error_.empty())
    bind_error_ = sqlite3_errmsg(sqlite3_db_handle(stmt_.get()));
  return *this;
}

Stmt& Stmt::bind_blob(int index, std::string_view bytes) {
  if (sqlite3_bind_blob(stmt_.get(), index, bytes.data(), static_cast<int>(bytes.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK && bind_error_.empty())
    bind_error_ = sqlite3_errmsg(sqlite3_db_handle(stmt_.get()));
  return *this;
}

// True means a row is ready to read, false that the statement has finished. A stored bind error is
// returned before SQLite runs anything, so a statement with a missing value does not execute.
std::expected<bool, Error> Stmt::step() {
  if (!bind_error_.empty()) return std::unexpected(bind_error_);
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(std::string(sqlite3_errmsg(sqlite3_db_handle(stmt_.get()))));
}

std::expected<void, Error> Stmt::run() {
  // Rows are stepped over and dropped, so a statement that returns some still runs to its end.
  for (;;) {
    auto more = step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
  }
}

Stmt& Stmt::reset() {
  // The bound values survive a reset; a caller running the statement again needs to bind only what
  // changes. The result code is ignored because it repeats the error of the last step.
  sqlite3_reset(stmt_.get());
  bind_error_.clear();
  return *this;
}

bool Stmt::is_null(int col) const { return sqlite3_column_type(stmt_.get(), col) == SQLITE_NULL; }
std::int64_t Stmt::int64(int col) const { return sqlite3_column_int64(stmt_.get(), col); }
double Stmt::real(int col) const { return sqlite3_column_double(stmt_.get(), col); }

std::string Stmt::text(int col) const {
  // The text call must come before sqlite3_column_bytes: it may convert the value to UTF-8, and
  // the length has to be that of the converted form. Columns count from 0.
  const auto* p = sqlite3_column_text(stmt_.get(), col);
  if (p == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(p),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), col)));
}

std::optional<std::string> Stmt::optional_text(int col) const {
  // The type is checked before text() reads the column, because SQLite leaves the type undefined
  // after a conversion. This keeps NULL apart from an empty string.
  if (is_null(col)) return std::nullopt;
  return text(col);
}

std::string Stmt::blob(int col) const {
  const auto* p = sqlite3_column_blob(stmt_.get(), col);
  // SQLite gives a null pointer for a zero-length blob as well as for NULL, so both come back
  // empty.
  if (p == nullptr) return {};
  return std::string(static_cast<const char*>(p),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), col)));
}

std::expected<Db, Error> Db::open(const std::string& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  Db db;
  // Taken over before rc is checked, because SQLite can return a handle even when opening fails,
  // and that handle must be closed too.
  db.db_.reset(raw);
  if (rc != SQLITE_OK)
    return std::unexpected(raw ? std::string(sqlite3_errmsg(raw)) : std::string("out of memory"));
  sqlite3_busy_timeout(raw, 5000);
  if (auto r = db.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
      !r)
    return std::unexpected(r.error());
  return db;
}

std::expected<Db, Error> Db::open_reader(const std::string& path) {
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  Db db;
  db.db_.reset(raw);
  if (rc != SQLITE_OK)
    return std::unexpected(raw ? std::string(sqlite3_errmsg(raw)) : std::string("out of memory"));
  sqlite3_busy_timeout(raw, 5000);
  return db;
}

std::expected<void, Error> Db::exec(std::string_view sql) {
  // sqlite3_exec needs a terminated string, which a string_view does not promise.
  const std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string error = message ? message : sqlite3_errmsg(db_.get());
    sqlite3_free(message);
    return std::unexpected(error);
  }
  return {};
}

std::expected<Stmt, Error> Db::prepare(std::string_view sql) {
  if (!cache_) cache_ = std::make_shared<StatementCache>();
  if (auto* idle = cache_->take(sql)) return Stmt(idle, cache_);
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, &tail) !=
      SQLITE_OK)
    return std::unexpected(std::string(sqlite3_errmsg(db_.get())));
  // Only a text that is exactly one statement comes back under its own text.
  const bool whole = raw != nullptr && tail == sql.data() + sql.size() &&
                     std::string_view(sqlite3_sql(raw)) == sql;
  if (!whole) return Stmt(raw);
  return Stmt(raw, cache_);
}

std::expected<Transaction, Error> Transaction::begin(Db& db) {
  // IMMEDIATE takes the write lock now, so a conflict with another writer shows up here and not
  // halfway through the work.
  if (auto r = db.exec("BEGIN IMMEDIATE"); !r) return std::unexpected(r.error());
  return Transaction(db);
}

Transaction::~Transaction() {
  if (db_ != nullptr) (void)db_->exec("ROLLBACK");
}

std::expected<void, Error> Transaction::commit() {
  if (db_ == nullptr) return std::unexpected(std::string("transaction already finished"));
  auto r = db_->exec("COMMIT");
  // A failed COMMIT leaves db_ set, so the destructor still rolls back.
  if (r) db_ = nullptr;
  return r;
}

}  // namespace platform_dev::sql
