// Issuing 100 000 codes in one batch and listing them 20 at a time through
// platform-dev's HTTP interface, each beside a bare SQLite baseline: the
// same number of rows inserted by a plain loop into the same table shape,
// and the same page read by a plain SELECT on the server's own database.
#include <openssl/rand.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bare_sqlite.h"
#include "figure.h"
#include "support/platform_server.h"

namespace {

using platform_dev::testing::json;
using platform_dev::testing::PlatformServer;

constexpr int kCount = 100'000;
constexpr int kPage = 20;

using orvane_bench::Clock;
using orvane_bench::Db;
using orvane_bench::exec;
using orvane_bench::ms_since;
using orvane_bench::Stmt;

void row(const std::string& what, double ours, double baseline, std::optional<double> budget = {}) {
  orvane_bench::print_figure("codes: " + what, ours, baseline, "ms", budget);
}

// A plain loop writing kCount rows of the codes table's shape, with its
// indexes, in one transaction: what the storage alone costs.
double bare_insert(const std::filesystem::path& dir) {
  Db db((dir / "bare.db").string());
  if (!db.handle || !exec(db.handle, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") ||
      !exec(db.handle,
            "CREATE TABLE codes (id INTEGER PRIMARY KEY, token TEXT NOT NULL UNIQUE, "
            "enterprise_id TEXT NOT NULL, batch_id TEXT NOT NULL, batch_no INTEGER NOT NULL, "
            "segment_prefix TEXT NOT NULL, seq INTEGER NOT NULL, status TEXT NOT NULL, "
            "resolution_type TEXT, target_ref TEXT, target_url TEXT, created_at INTEGER NOT NULL, "
            "bound_at INTEGER, activated_at INTEGER, voided_at INTEGER, void_reason TEXT, "
            "voided_by TEXT, covert_hash TEXT, UNIQUE (enterprise_id, segment_prefix, seq));"
            "CREATE INDEX codes_by_batch ON codes (enterprise_id, batch_no DESC, seq, token);"
            "CREATE INDEX codes_by_status ON codes (batch_no, status, activated_at);"))
    return 0;
  const auto start = Clock::now();
  exec(db.handle, "BEGIN IMMEDIATE");
  Stmt ins(db.handle,
           "INSERT INTO codes (token, enterprise_id, batch_id, batch_no, segment_prefix, seq, status, "
           "created_at) VALUES (?1, 'ent', 'b1', 1, 'BN', ?2, 'printed', 0)");
  unsigned char bits[10];
  char token[15];
  for (int i = 0; i < kCount; ++i) {
    RAND_bytes(bits, sizeof bits);
    for (int k = 0; k < 14; ++k)
      token[k] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"[(bits[k % 10] + k) % 62];
    token[14] = 0;
    sqlite3_reset(ins.handle);
    sqlite3_bind_text(ins.handle, 1, token, 14, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins.handle, 2, i + 1);
    if (sqlite3_step(ins.handle) != SQLITE_DONE) std::fprintf(stderr, "bare insert failed\n");
  }
  exec(db.handle, "COMMIT");
  return ms_since(start);
}

const char* const kColumns =
    "token, status, resolution_type, target_ref, target_url, batch_id, segment_prefix, seq, "
    "created_at, bound_at, activated_at, voided_at, void_reason, covert_hash IS NOT NULL";

// One page read straight from the server's database with the statement the
// list operation runs: by sequence number within a batch, or by offset
// over all codes.
double bare_page(sqlite3* db, std::int64_t batch_no, std::int64_t seq_start, int offset) {
  const auto start = Clock::now();
  const std::string sql =
      std::string("SELECT ") + kColumns +
      (batch_no > 0 ? " FROM codes WHERE enterprise_id = 'ent-demo' AND batch_no = ?1 AND seq >= ?2 "
                      "ORDER BY seq LIMIT 20"
                    : " FROM codes WHERE enterprise_id = 'ent-demo' ORDER BY batch_no DESC, seq "
                      "LIMIT 20 OFFSET ?2");
  Stmt page(db, sql.c_str());
  sqlite3_bind_int64(page.handle, 1, batch_no);
  sqlite3_bind_int64(page.handle, 2, batch_no > 0 ? seq_start + offset : offset);
  int rows = 0;
  while (sqlite3_step(page.handle) == SQLITE_ROW) ++rows;
  if (rows != kPage) std::fprintf(stderr, "bare page at %d gave %d rows\n", offset, rows);
  return ms_since(start);
}

}  // namespace

int main() {
  auto started = PlatformServer::start();
  if (!started) {
    std::fprintf(stderr, "bench_codes: %s\n", started.error().c_str());
    return 1;
  }
  auto& server = **started;
  const auto token = server.access_token("operator");
  const platform_dev::testing::Options as{.token = token};

  std::printf("issue %d codes in one batch, list them %d at a time, over HTTP on 127.0.0.1; "
              "baselines: a bare SQLite insert loop into the same table shape, and the list "
              "statement run straight on the server's database\n",
              kCount, kPage);
  auto start = Clock::now();
  const auto issued = server.api_json(
      "POST", "/quilora/codes/batch",
      {{"segmentPrefix", "BN"}, {"count", kCount}, {"idempotencyKey", "bench-1"}}, as);
  const double issue_ms = ms_since(start);
  if (issued.status != 200) {
    std::fprintf(stderr, "issue failed: %d %s\n", issued.status, issued.body.substr(0, 200).c_str());
    return 1;
  }
  const std::string batch = issued.json_body()["batchId"];
  row("issue 100 000 codes, one request", issue_ms, bare_insert(server.data_dir()), 3.0);

  Db db((server.data_dir() / "platform.db").string(), SQLITE_OPEN_READONLY);
  std::int64_t batch_no = 0, seq_start = 0;
  {
    Stmt s(db.handle, "SELECT rowid, seq_start FROM code_batches WHERE id = ?1");
    sqlite3_bind_text(s.handle, 1, batch.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s.handle) == SQLITE_ROW) {
      batch_no = sqlite3_column_int64(s.handle, 0);
      seq_start = sqlite3_column_int64(s.handle, 1);
    }
  }
  const auto http_page = [&](int offset, bool in_batch = true) {
    const auto t = Clock::now();
    const auto res = server.api("GET",
                                "/quilora/codes?" + (in_batch ? "batchId=" + batch + "&" : std::string()) +
                                    "limit=20&offset=" + std::to_string(offset),
                                as);
    const double ms = ms_since(t);
    if (res.status != 200 || res.json_body().size() != kPage)
      std::fprintf(stderr, "page at %d: status %d\n", offset, res.status);
    return ms;
  };

  for (auto [label, offset] : {std::pair{"first page", 0}, std::pair{"page at offset 50 000", 50'000},
                               std::pair{"last page (offset 99 980)", kCount - kPage}}) {
    double ours = 0, bare = 0;
    constexpr int kRepeat = 20;
    for (int i = 0; i < kRepeat; ++i) {
      ours += http_page(offset);
      bare += bare_page(db.handle, batch_no, seq_start, offset);
    }
    row(std::string("batch ") + label + ", per request", ours / kRepeat, bare / kRepeat);
  }
  {
    double ours = 0, bare = 0;
    constexpr int kRepeat = 20;
    for (int i = 0; i < kRepeat; ++i) {
      ours += http_page(kCount - kPage, false);
      bare += bare_page(db.handle, 0, 0, kCount - kPage);
    }
    row("unfiltered page at offset 99 980, per request", ours / kRepeat, bare / kRepeat);
  }

  double ours = 0, bare = 0;
  for (int offset = 0; offset < kCount; offset += kPage) ours += http_page(offset);
  for (int offset = 0; offset < kCount; offset += kPage)
    bare += bare_page(db.handle, batch_no, seq_start, offset);
  row("batch: all 5 000 pages one after another", ours, bare);
  return server.stop() == 0 ? 0 : 1;
}
