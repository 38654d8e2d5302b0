// Plain SQLite handles for the benchmarks' baselines: what the storage costs
// without the server around it.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace orvane_bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs one or more statements separated by semicolons and drops their rows. A failure is printed
// and answered as false, so set-up calls can be chained with ||.
inline bool exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
    sqlite3_free(err);
    return false;
  }
  return true;
}

struct Db {
  sqlite3* handle = nullptr;
  explicit Db(const std::string& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    if (sqlite3_open_v2(path.c_str(), &handle, flags, nullptr) != SQLITE_OK) handle = nullptr;
  }
  // close_v2 accepts a null handle and puts off the real close until the last open statement is
  // finalized.
  ~Db() { sqlite3_close_v2(handle); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
};

struct Stmt {
  sqlite3_stmt* handle = nullptr;
  // The -1 reads sql up to its ending zero. SQL that does not prepare leaves handle null, which
  // sqlite3_finalize accepts.
  Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &handle, nullptr); }
  ~Stmt() { sqlite3_finalize(handle); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
};

}  // namespace orvane_bench
