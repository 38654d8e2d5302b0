// Issuing 100 000 codes in one batch and listing them 20 at a time through
// platform-dev's HTTP interface, each beside a bare SQLite baseline: the
// same number of rows inserted by a plain loop into the same table shape,
// and the same page read by a plain SELECT on the server's own database.
// A page request is also set against that SELECT plus a bare HTTP round
// trip over loopback (the same client, a server that answers at once), and
// the user's own record is asked for while a 1 000 000-code issue runs.
#include <openssl/rand.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bare_sqlite.h"
#include "figure.h"
#include "support/platform_server.h"

namespace {

using platform_dev::testing::json;
using platform_dev::testing::PlatformServer;

// 100 000 codes at 20 a page make 5 000 full pages. Both numbers also stand as literals in the SQL
// limits, the request's query string and the printed labels, so change them together.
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
  // The folder passed in is the server's own data folder, so both inserts write to the same file
  // system. The table is created without IF NOT EXISTS, so this works once per folder.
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
  // The schema is in place before the clock starts; making the tokens, binding, inserting and the
  // final commit are all counted.
  const auto start = Clock::now();
  // One transaction around the loop means one commit instead of 100 000, and IMMEDIATE takes the
  // write lock at once rather than at the first insert.
  exec(db.handle, "BEGIN IMMEDIATE");
  Stmt ins(db.handle,
           "INSERT INTO codes (token, enterprise_id, batch_id, batch_no, segment_prefix, seq, status, "
           "created_at) VALUES (?1, 'ent', 'b1', 1, 'BN', ?2, 'printed', 0)");
  unsigned char bits[10];
  char token[15];
  for (int i = 0; i < kCount; ++i) {
    RAND_bytes(bits, sizeof bits);
    // Ten random bytes give 14 characters: the last four use bytes 0 to 3 again, shifted by k.
    // With bits[0] = 5, position 0 gets index 5, '5', and position 10 gets index 15, 'F'.
    for (int k = 0; k < 14; ++k)
      token[k] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"[(bits[k % 10] + k) % 62];
    token[14] = 0;
    // A statement that has been stepped must be reset before it takes new values; on the first
    // pass this does nothing. Reset keeps the old bindings, but both are overwritten below.
    sqlite3_reset(ins.handle);
    // TRANSIENT makes SQLite copy the 14 characters, since the buffer is overwritten in the next
    // round.
    sqlite3_bind_text(ins.handle, 1, token, 14, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins.handle, 2, i + 1);
    // A row that fails, say on a repeated token, is reported and the loop goes on with the
    // transaction still open.
    if (sqlite3_step(ins.handle) != SQLITE_DONE) std::fprintf(stderr, "bare insert failed\n");
  }
  exec(db.handle, "COMMIT");
  return ms_since(start);
}

// The last column answers 0 or 1 for whether a hash is there, not the hash itself.
const char* const kColumns =
    "token, status, resolution_type, target_ref, target_url, batch_id, segment_prefix, seq, "
    "created_at, bound_at, activated_at, voided_at, void_reason, covert_hash IS NOT NULL";

// One page read straight from the server's database with the statement the
// list operation runs: by sequence number within a batch, or by offset
// over all codes.
double bare_page(sqlite3* db, std::int64_t batch_no, std::int64_t seq_start, int offset) {
  // Building the SQL and preparing it fall inside the measured time, so each page pays for its own
  // statement.
  const auto start = Clock::now();
  // Within a batch the page is found by sequence number, with no rows to skip: seq_start 1 and
  // offset 50 000 give seq >= 50 001. This matches an offset only while a batch's numbers have no
  // gaps. Without a batch, OFFSET has to step over all rows before the page.
  const std::string sql =
      std::string("SELECT ") + kColumns +
      (batch_no > 0 ? " FROM codes WHERE enterprise_id = 'ent-demo' AND batch_no = ?1 AND seq >= ?2 "
                      "ORDER BY seq LIMIT 20"
                    : " FROM codes WHERE enterprise_id = 'ent-demo' ORDER BY batch_no DESC, seq "
                      "LIMIT 20 OFFSET ?2");
  Stmt page(db, sql.c_str());
  // The statement over all codes has no ?1, but its ?2 makes SQLite number the parameters up to 2,
  // so this bind is valid there and has no effect.
  sqlite3_bind_int64(page.handle, 1, batch_no);
  sqlite3_bind_int64(page.handle, 2, batch_no > 0 ? seq_start + offset : offset);
  int rows = 0;
  while (sqlite3_step(page.handle) == SQLITE_ROW) ++rows;
  // A short page would make the baseline look too fast, so it is reported; the time is still
  // returned.
  if (rows != kPage) std::fprintf(stderr, "bare page at %d gave %d rows\n", offset, rows);
  return ms_since(start);
}

// The least an HTTP answer over loopback costs: a server on its own thread
// that answers every request at once with a small JSON body.
class BareHttp {
 public:
  // Port 0 lets the system pick a free port, which port() then reads back. The first accept must
  // be pending before the thread starts, because run() returns as soon as it has no work.
  BareHttp() : acceptor_(ioc_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    accept();
    thread_ = std::jthread([this] { ioc_.run(); });
  }
  // A pending accept would keep run() going for good, so it is stopped first. thread_ is declared
  // last and therefore joined first, while the acceptor and the context still exist.
  ~BareHttp() { ioc_.stop(); }
  [[nodiscard]] std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  void accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, boost::asio::ip::tcp::socket s) {
      if (ec) return;
      // The socket moves into its own Conn before the next accept is started, so the one thread
      // can serve several connections in turn. An accept error ends the chain.
      answer(std::make_shared<Conn>(std::move(s)));
      accept();
    });
  }
  // The asynchronous calls keep references to these members, not copies. Each handler holds the
  // shared pointer, so the Conn lives until its last handler is gone.
  struct Conn {
    explicit Conn(boost::asio::ip::tcp::socket s) : stream(std::move(s)) {}
    boost::beast::tcp_stream stream;
    boost::beast::flat_buffer buffer;
    boost::beast::http::request<boost::beast::http::string_body> req;
    boost::beast::http::response<boost::beast::http::string_body> res;
  };
  static void answer(std::shared_ptr<Conn> c) {
    namespace http = boost::beast::http;
    http::async_read(c->stream, c->buffer, c->req, [c](boost::system::error_code ec, std::size_t) {
      if (ec) return;
      c->res = {http::status::ok, c->req.version()};
      c->res.set(http::field::content_type, "application/json");
      c->res.body() = "[]";
      c->res.keep_alive(c->req.keep_alive());
      // Sets Content-Length from the body, so it has to come after the body is filled in.
      c->res.prepare_payload();
      http::async_write(c->stream, c->res, [c](boost::system::error_code, std::size_t) {
        boost::system::error_code ignored;
        // One request per connection: the sending side is closed after the answer, and an error
        // here no longer matters.
        c->stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
      });
    });
  }
  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::jthread thread_;
};

// Takes a copy because it sorts. With an even count it picks the upper of the two middle values:
// 500 samples give index 250. No samples give 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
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
  // The clock stops before the status is checked; the time covers the whole request, from
  // connecting to reading the answer.
  const double issue_ms = ms_since(start);
  if (issued.status != 200) {
    std::fprintf(stderr, "issue failed: %d %s\n", issued.status, issued.body.substr(0, 200).c_str());
    return 1;
  }
  const std::string batch = issued.json_body()["batchId"];
  // The baseline runs here, after the issue has been answered, so the two do not compete for the
  // disk.
  row("issue 100 000 codes, one request", issue_ms, bare_insert(server.data_dir()), 3.0);

  Db db((server.data_dir() / "platform.db").string(), SQLITE_OPEN_READONLY);
  // Both stay 0 when the batch is not found, and a batch_no of 0 would turn the in-batch baseline
  // into the one over all codes.
  std::int64_t batch_no = 0, seq_start = 0;
  {
    // The batch's rowid serves as batch_no in the codes table. The statement is stepped only once,
    // so the block around it matters: finalizing it there ends its read transaction before the
    // measurements.
    Stmt s(db.handle, "SELECT rowid, seq_start FROM code_batches WHERE id = ?1");
    sqlite3_bind_text(s.handle, 1, batch.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s.handle) == SQLITE_ROW) {
      batch_no = sqlite3_column_int64(s.handle, 0);
      seq_start = sqlite3_column_int64(s.handle, 1);
    }
  }
  // Answers the time of one page request. Parsing the JSON to count its rows comes after the clock
  // is read, and a wrong page is reported but still timed.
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
    // The two sides take turns, so a change in the machine's load falls on both; the sums are then
    // divided by 20.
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
      // A batch_no of 0 selects the statement with OFFSET, the counterpart of a request without
      // batchId.
      bare += bare_page(db.handle, 0, 0, kCount - kPage);
    }
    row("unfiltered page at offset 99 980, per request", ours / kRepeat, bare / kRepeat);
  }

  // These are sums over 5 000 pages, not averages; the whole HTTP pass runs before the plain one.
  double ours = 0, bare = 0;
  for (int offset = 0; offset < kCount; offset += kPage) ours += http_page(offset);
  for (int offset = 0; offset < kCount; offset += kPage)
    bare += bare_page(db.handle, batch_no, seq_start, offset);
  row("batch: all 5 000 pages one after another", ours, bare);

  {
    // Medians of interleaved requests, so a passing hiccup weighs on neither.
    BareHttp bare_http;
    std::vector<double> page_ms, select_ms, trip_ms;
    for (int i = 0; i < 500; ++i) {
      // Jumps about the batch instead of walking it: i = 1 gives page 7919 % 5000 = 2919, offset
      // 58 380. 7919 shares no factor with 5 000, so the 500 pages are all different.
      const int offset = (i * 7919) % (kCount / kPage) * kPage;
      page_ms.push_back(http_page(offset));
      select_ms.push_back(bare_page(db.handle, batch_no, seq_start, offset));
      const auto t = Clock::now();
      const auto res = platform_dev::testing::http_request(bare_http.port(), "GET", "/");
      trip_ms.push_back(ms_since(t));
      if (res.status != 200) std::fprintf(stderr, "bare round trip: %s\n", res.error.c_str());
    }
    row("page request vs bare SELECT + bare loopback HTTP round trip", median(page_ms),
        median(select_ms) + median(trip_ms), 2.0);
  }

  {
    // Someone else's issue runs; the user's own record must still come fast.
    constexpr int kLarge = 1'000'000;
    // The flag is shared by both threads and so is atomic. large_status is a plain int, which is
    // fine only because it is read after the join.
    std::atomic<bool> issuing = true;
    int large_status = 0;
    std::jthread issuer([&] {
      large_status = server
                         .api_json("POST", "/quilora/codes/batch",
                                   {{"segmentPrefix", "BL"}, {"count", kLarge}}, as)
                         .status;
      issuing = false;
    });
    // Give the issue a head start into its transaction.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<double> me_ms;
    // Stops with the issue, however long that takes. An issue that ends during the head start
    // leaves no samples at all.
    while (issuing) {
      const auto t = Clock::now();
      const auto res = server.api("GET", "/users/me", as);
      if (!issuing) break;  // the issue ended during this request: not counted
      me_ms.push_back(ms_since(t));
      if (res.status != 200) std::fprintf(stderr, "/users/me: %d\n", res.status);
      // The pause lies outside the timed part and keeps the requests from becoming a load of their
      // own.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    issuer.join();
    if (large_status != 200) std::fprintf(stderr, "issue of %d: %d\n", kLarge, large_status);
    std::printf("/users/me during the 1 000 000-code issue: %zu requests, median %.2f ms\n",
                me_ms.size(), median(me_ms));
    // The end iterator of an empty vector must not be read, hence the 0.
    const double slowest = me_ms.empty() ? 0 : *std::max_element(me_ms.begin(), me_ms.end());
    // The baseline here is a fixed 50 ms, not a measurement.
    row("/users/me while a 1 000 000-code issue runs, slowest (vs 50 ms)", slowest, 50.0, 1.0);
  }
  // The run also counts as failed when the server does not end with status 0.
  return server.stop() == 0 ? 0 : 1;
}
