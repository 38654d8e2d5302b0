// Importing 100 000 serial numbers through platform-dev's HTTP interface,
// first as a check (dry run) and then for real, each beside a bare SQLite
// baseline: the same rows inserted by a plain loop into a table of the
// items' shape, with the same update of each bound code, in one transaction.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bare_sqlite.h"
#include "figure.h"
#include "support/platform_server.h"

namespace {

using platform_dev::testing::json;
using platform_dev::testing::PlatformServer;

// Has the server issue kRows codes, then sends them back with serial numbers in a single bulk
// request, once as a dry run and once for real. The issued tokens feed both sides: they go into
// the JSON rows and into the codes table that bare_import fills in a database of its own. The dry
// run comes first, while the codes are still unbound. The bare import is measured once, and that
// time is the baseline for both figures.
constexpr int kRows = 100'000;

using orvane_bench::Clock;
using orvane_bench::Db;
using orvane_bench::exec;
using orvane_bench::ms_since;
using orvane_bench::Stmt;

// What the storage alone costs: kRows printed codes exist; each row inserts
// an item and marks its code bound, with no checks, in one transaction.
double bare_import(const std::filesystem::path& dir, const std::vector<std::string>& tokens) {
  // A separate file in the server's data directory, so both databases sit on the same file system
  // without sharing tables or locks.
  Db db((dir / "bare-serials.db").string());
  // A return of 0 means that the set-up failed and nothing was timed.
  if (!db.handle || !exec(db.handle, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") ||
      !exec(db.handle,
            "CREATE TABLE codes (id INTEGER PRIMARY KEY, token TEXT NOT NULL UNIQUE, "
            "status TEXT NOT NULL, resolution_type TEXT, target_ref TEXT, bound_at INTEGER);"
            "CREATE TABLE serial_items (id TEXT PRIMARY KEY, enterprise_id TEXT NOT NULL, "
            "sku_id TEXT NOT NULL, serial TEXT NOT NULL, lot TEXT, mfg_date TEXT, "
            "code_id INTEGER UNIQUE, created_by TEXT, created_at INTEGER NOT NULL, "
            "UNIQUE (sku_id, serial));"))
    return 0;
  exec(db.handle, "BEGIN");
  {
    // Loaded before the clock starts, because the codes already exist when an import begins. In
    // this new table the integer key numbers them from 1 in insertion order, which the i + 1 below
    // relies on.
    Stmt code(db.handle, "INSERT INTO codes (token, status) VALUES (?1, 'printed')");
    for (const auto& t : tokens) {
      sqlite3_reset(code.handle);
      // SQLITE_STATIC avoids a copy and is allowed because the token list outlives the statement.
      sqlite3_bind_text(code.handle, 1, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
      sqlite3_step(code.handle);
    }
  }
  exec(db.handle, "COMMIT");
  const auto start = Clock::now();
  exec(db.handle, "BEGIN IMMEDIATE");
  {
    Stmt item(db.handle,
              "INSERT INTO serial_items (id, enterprise_id, sku_id, serial, lot, mfg_date, "
              "code_id, created_at) VALUES (?1, 'ent', 'sku', ?2, 'L1', '2026-06-01', ?3, 0)");
    // Finds the code by its primary key and writes the item's id into it, so item and code refer
    // to each other once both statements have run.
    Stmt bind(db.handle,
              "UPDATE codes SET status = 'assigned', resolution_type = 'item', target_ref = ?2, "
              "bound_at = 0 WHERE id = ?1");
    for (int i = 0; i < kRows; ++i) {
      const auto id = "itm_" + std::to_string(i);
      const auto serial = "SN-" + std::to_string(i);
      // Both statements are compiled once and reused for every row; the reset is what allows new
      // values to be bound after a step.
      sqlite3_reset(item.handle);
      sqlite3_bind_text(item.handle, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(item.handle, 2, serial.c_str(), -1, SQLITE_TRANSIENT);
      // Row 0 belongs to code 1, since the loop counts from zero and the keys from one. The column
      // is UNIQUE, so using a code twice would make the insert fail.
      sqlite3_bind_int64(item.handle, 3, i + 1);
      if (sqlite3_step(item.handle) != SQLITE_DONE) std::fprintf(stderr, "bare insert failed\n");
      sqlite3_reset(bind.handle);
      sqlite3_bind_int64(bind.handle, 1, i + 1);
      sqlite3_bind_text(bind.handle, 2, id.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(bind.handle) != SQLITE_DONE) std::fprintf(stderr, "bare update failed\n");
    }
  }
  // Inside the timed part, so the cost of committing the rows is counted too.
  exec(db.handle, "COMMIT");
  return ms_since(start);
}

}  // namespace

int main() {
  auto started = PlatformServer::start();
  if (!started) {
    std::fprintf(stderr, "bench_serialization: %s\n", started.error().c_str());
    return 1;
  }
  auto& server = **started;
  const platform_dev::testing::Options as{.token = server.access_token("operator")};
  std::printf(
      "import %d serial numbers for one SKU over HTTP on 127.0.0.1, as a check and for "
      "real (request, JSON, every row checked, one transaction); baseline: a bare SQLite "
      "loop inserting the same items and binding their codes in one transaction\n",
      kRows);
  const auto issued = server.api_json("POST", "/quilora/codes/batch",
                                      {{"segmentPrefix", "SB"}, {"count", kRows}}, as);
  if (issued.status != 200) {
    std::fprintf(stderr, "issue failed: %d %s\n", issued.status,
                 issued.body.substr(0, 200).c_str());
    return 1;
  }
  const auto tokens = issued.json_body()["tokens"].get<std::vector<std::string>>();
  json rows = json::array();
  // Token i is paired with serial SN-i and the same lot and date that the bare loop writes, so
  // both sides store the same item values.
  for (int i = 0; i < kRows; ++i)
    rows.push_back({{"token", tokens[i]},
                    {"serial", "SN-" + std::to_string(i)},
                    {"lot", "L1"},
                    {"mfgDate", "2026-06-01"}});
  const auto run = [&](bool dry_run) {
    // Built before the clock starts, so producing the request's JSON on the client side is not
    // measured; reading it on the server is.
    const auto body = json{{"skuId", "SKU-TEA-002"}, {"rows", rows}, {"dryRun", dry_run}}.dump();
    const auto t = Clock::now();
    const auto res = server.api("POST", "/quilora/serialization/items/bulk", as, body);
    const double ms = ms_since(t);
    // The bound count is read only when the status is 200, so an error reply is not searched for
    // it. A dry run is expected to report all kRows as well.
    if (res.status != 200 || res.json_body()["bound"] != kRows)
      std::fprintf(stderr, "import (dry run %d): %d %s\n", dry_run, res.status,
                   res.body.substr(0, 200).c_str());
    return ms;
  };
  const double bare = bare_import(server.data_dir(), tokens);
  // The request is sent while the arguments are evaluated, so the order of these two calls is also
  // the order of the check and the real import.
  orvane_bench::print_figure("serialization: check 100 000 serials, one request", run(true), bare,
                             "ms", 4.0);
  orvane_bench::print_figure("serialization: import 100 000 serials, one request", run(false), bare,
                             "ms", 4.0);
  // A server that does not stop with status 0 makes the bench fail, even when the figures have
  // been printed.
  return server.stop() == 0 ? 0 : 1;
}
