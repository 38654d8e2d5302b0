// The dashboard's overview and scan trend through platform-dev's HTTP
// interface over 1 000 000 stored scans (100 000 codes, ten scans each,
// spread over 90 days), each beside a bare SQLite aggregate of the same rows
// run straight on the server's database: one GROUP BY over the scan table,
// through the same index.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include "figure.h"
#include "support/platform_server.h"

namespace {

using platform_dev::testing::PlatformServer;
using Clock = std::chrono::steady_clock;

// Fills a platform server's database with scans, then times two reports over HTTP against
// hand-written GROUP BY queries on the same data. main issues the codes through the server's API,
// but opens its own connection to the database file for store_scans and for the bare queries. In
// the timed loops each HTTP request is followed directly by its bare query, so a slow spell of the
// machine tends to fall on both sides. The printed figures are means over kRepeat rounds.
constexpr int kCodes = 100'000;
constexpr int kScansPerCode = 10;
constexpr std::int64_t kDay = 86'400'000;
constexpr int kRepeat = 10;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Owns one connection; a null handle means that opening failed, so callers check it before use.
// Copying is deleted because two owners would close the same connection twice.
struct Db {
  sqlite3* handle = nullptr;
  explicit Db(const std::string& path) {
    // Without SQLITE_OPEN_CREATE a wrong path is an error instead of a new, empty database.
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      handle = nullptr;
    // The server works on the same file, so a statement that meets its lock waits up to ten
    // seconds instead of failing at once with SQLITE_BUSY.
    if (handle) sqlite3_busy_timeout(handle, 10'000);
  }
  ~Db() { sqlite3_close_v2(handle); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
};

// A statement that fails to compile is reported and leaves the handle null. Stepping a null handle
// yields an error code, not SQLITE_ROW, so the row loops below then simply read nothing.
struct Stmt {
  sqlite3_stmt* handle = nullptr;
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &handle, nullptr) != SQLITE_OK)
      std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
  }
  ~Stmt() { sqlite3_finalize(handle); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
};

// Gives the UTC calendar day that contains the time. The floor rounds down to midnight: 86 399 999
// is still 1970-01-01, and 86 400 000 is 1970-01-02.
std::string day_text(std::int64_t ms) {
  const std::chrono::year_month_day d{std::chrono::floor<std::chrono::days>(
      std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)))};
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return out;
}

// Scans of the bench's codes, oldest first, written as the scan endpoint
// would: the table's trigger judges each one.
bool store_scans(sqlite3* db, const std::string& batch, std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> ids;
  {
    Stmt s(db, "SELECT id FROM codes WHERE batch_id = ?1 ORDER BY seq");
    sqlite3_bind_text(s.handle, 1, batch.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(s.handle) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(s.handle, 0));
  }
  // Also catches a failed query, which leaves the list empty.
  if (ids.size() != kCodes) return false;
  // The fixed seed repeats the same draws on every run, though the timestamps still move with the
  // range passed in.
  std::mt19937_64 rng(7);
  const char* countries[] = {"CN", "US", "JP", "DE", "GB", "FR"};
  const char* channels[] = {"wechat", "amazon", "tiktok", "web"};
  Stmt ins(db,
           "INSERT INTO code_scans (id, code_id, ts, channel, geo) VALUES (?1, ?2, ?3, ?4, ?5)");
  // One transaction for all the rows, as otherwise each insert would be committed by itself. After
  // an early return it is still open, and closing the connection discards its rows.
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  // Cuts the range into ten equal slices, one for each scan of a code. For a range of 90 days a
  // slice is nine days long.
  const auto step = (to - from) / kScansPerCode;
  std::int64_t n = 0;
  // Time slices form the outer loop, so every code has its scan k before any code gets scan k + 1.
  // That keeps the scans of one code in time order, which matters because the trigger judges each
  // row as it is inserted.
  for (int k = 0; k < kScansPerCode; ++k)
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const auto ts = from + k * step + static_cast<std::int64_t>(rng() % step);
      const std::string id = "bscan_" + std::to_string(++n);
      // The last two scans of a code, k = 8 and 9, come from the next country in the list: code 0
      // is scanned eight times in CN and then twice in US. The remainder wraps the last country
      // round to the first.
      const std::string geo =
          std::string(R"({"country":")") + countries[(i + (k > 7 ? 1 : 0)) % 6] + "\"}";
      // A statement that has been stepped must be reset before it accepts new bindings.
      sqlite3_reset(ins.handle);
      sqlite3_bind_text(ins.handle, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(ins.handle, 2, ids[i]);
      sqlite3_bind_int64(ins.handle, 3, ts);
      // The channel names are literals that outlive the statement, so SQLite need not copy them.
      // The id and geo strings are rebuilt for each row and are bound with SQLITE_TRANSIENT.
      sqlite3_bind_text(ins.handle, 4, channels[rng() % 4], -1, SQLITE_STATIC);
      sqlite3_bind_text(ins.handle, 5, geo.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(ins.handle) != SQLITE_DONE) {
        std::fprintf(stderr, "scan insert: %s\n", sqlite3_errmsg(db));
        return false;
      }
    }
  return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The bare aggregate: per day (and verdict) over both periods, no join.
double bare(sqlite3* db, const char* sql, std::int64_t from, std::int64_t to) {
  // The clock starts before the statement is compiled, so preparing it counts as part of the
  // baseline. The SQL must take the bounds as ?1 and ?2 and return its count as the third column,
  // which is the one summed.
  const auto start = Clock::now();
  Stmt s(db, sql);
  sqlite3_bind_int64(s.handle, 1, from);
  sqlite3_bind_int64(s.handle, 2, to);
  std::int64_t total = 0;
  while (sqlite3_step(s.handle) == SQLITE_ROW) total += sqlite3_column_int64(s.handle, 2);
  if (total == 0) std::fprintf(stderr, "bare aggregate counted nothing\n");
  return ms_since(start);
}

}  // namespace

int main() {
  auto started = PlatformServer::start();
  if (!started) {
    std::fprintf(stderr, "bench_reports: %s\n", started.error().c_str());
    return 1;
  }
  auto& server = **started;
  const platform_dev::testing::Options as{.token = server.access_token("operator")};
  const auto issued = server.api_json(
      "POST", "/quilora/codes/batch",
      {{"segmentPrefix", "RB"}, {"count", kCodes}, {"resolutionType", "item"}, {"ref", "SKU-B"}},
      as);
  if (issued.status != 200) {
    std::fprintf(stderr, "issue failed: %d\n", issued.status);
    return 1;
  }
  const std::string batch = issued.json_body()["batchId"];
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The next UTC midnight: the division drops the time of day, so a time 2.5 days after the epoch
  // gives day 3. As an exclusive end it takes in all of today's scans.
  const auto tomorrow = (now / kDay + 1) * kDay;
  const auto from = tomorrow - 90 * kDay;

  Db db((server.data_dir() / "platform.db").string());
  const auto fill = Clock::now();
  if (!db.handle || !store_scans(db.handle, batch, from, now)) return 1;
  std::printf(
      "stored %d scans of %d codes over 90 days in %.0f ms (each judged on insert); "
      "overview and trend of the last 30 days over HTTP on 127.0.0.1; baseline: one "
      "bare GROUP BY over the same rows on the server's database\n",
      kCodes * kScansPerCode, kCodes, ms_since(fill));
  // Asks SQLite to move the inserted rows from the write-ahead log into the database file and
  // empty the log, so that the timed reads need not search a log left by the load.
  sqlite3_exec(db.handle, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);

  const auto p_from = tomorrow - 30 * kDay;
  // Both sides get the same period, the HTTP request as calendar days and the bare query as the
  // milliseconds of the same midnights.
  const auto period = "from=" + day_text(p_from) + "&to=" + day_text(tomorrow);
  const auto http = [&](const std::string& path) {
    const auto t = Clock::now();
    const auto res = server.api("GET", path, as);
    const double ms = ms_since(t);
    if (res.status != 200) std::fprintf(stderr, "%s: status %d\n", path.c_str(), res.status);
    return ms;
  };
  // The overview covers the period and the one before it.
  constexpr const char* kBareOverview =
      "SELECT (ts - ?1) / 86400000, verdict, COUNT(*) FROM code_scans WHERE enterprise_id = "
      "'ent-demo' AND ts >= ?1 AND ts < ?2 GROUP BY 1, 2";
  // The constant 0 fills the place that the verdict has in the other query, keeping the count in
  // the third column for bare().
  constexpr const char* kBareTrend =
      "SELECT (ts - ?1) / 86400000, 0, COUNT(*) FROM code_scans WHERE enterprise_id = 'ent-demo' "
      "AND ts >= ?1 AND ts < ?2 GROUP BY 1";
  double ours = 0, base = 0;
  for (int i = 0; i < kRepeat; ++i) {
    ours += http("/quilora/reports/overview?" + period);
    // Starts 30 days earlier than the requested period, so the query groups 60 days, numbered 0 to
    // 59.
    base += bare(db.handle, kBareOverview, p_from - 30 * kDay, tomorrow);
  }
  orvane_bench::print_figure("reports: overview of 30 days over 1 000 000 scans", ours / kRepeat,
                             base / kRepeat, "ms", 3.0);
  ours = base = 0;
  for (int i = 0; i < kRepeat; ++i) {
    ours += http("/quilora/reports/trend?metric=scans&" + period);
    base += bare(db.handle, kBareTrend, p_from, tomorrow);
  }
  orvane_bench::print_figure("reports: scan trend of 30 days over 1 000 000 scans", ours / kRepeat,
                             base / kRepeat, "ms", 2.0);
  return server.stop() == 0 ? 0 : 1;
}
