// Serialised items: one record per physical unit of a SKU, each with its
// serial number and the code bound to it. A bulk import binds many codes at
// once; its check (dry run) runs the very same statements as the import in
// a transaction that is then rolled back, so what the check promised is what
// the import does, and either run leaves nothing half-done.
#include <charconv>
#include <cstdio>
#include <unordered_set>

#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/json_body.h"
#include "platform_dev/products.h"

namespace platform_dev {
namespace {

const std::vector<std::string> kImport = {"quilora:binding:create"};

constexpr std::size_t kMaxRows = 100'000;
// 100 000 rows of four fields are about 9 MB of JSON.
constexpr std::size_t kImportBodyLimit = 24 * 1024 * 1024;
// The answer lists this many problem rows; `errorCount` tells them all.
constexpr std::size_t kMaxListedErrors = 1000;
// Serials and lots are measured with products::char_count, tokens by their length in bytes, so the
// limits are not all applied in the same way.
constexpr std::size_t kMaxSerial = 128;
constexpr std::size_t kMaxLot = 64;
constexpr std::size_t kMaxToken = 64;
constexpr std::int64_t kDefaultListLimit = 20'000;
constexpr std::int64_t kMaxListLimit = 100'000;

struct Row {
  std::string token, serial;
  std::optional<std::string> lot, mfg_date;
};

// A row field as text; absent and null read as empty, other types as none.
std::optional<std::string> cell(const json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::string();
  if (!it->is_string()) return std::nullopt;
  return trim(it->get<std::string>());
}

bool is_date(std::string_view d) {
  // The length test has to come first: the lines below read fixed positions up to index 9.
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (d[i] < '0' || d[i] > '9') return false;
  const int month = (d[5] - '0') * 10 + (d[6] - '0');
  const int day = (d[8] - '0') * 10 + (d[9] - '0');
  const int year = (d[0] - '0') * 1000 + (d[1] - '0') * 100 + (d[2] - '0') * 10 + (d[3] - '0');
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  // February has 29 in the table, so the leap rule only has to refuse that one day: 2000-02-29
  // passes because 2000 divides by 400, 1900-02-29 fails because 1900 divides by 100 but not by
  // 400.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

// Turns the JSON into rows or refuses the whole request. Only the shape of the JSON is judged
// here; a blank token or an impossible date passes and becomes a problem of its single row in
// apply().
std::expected<std::vector<Row>, HttpError> read_rows(const json& body) {
  const auto it = body.find("rows");
  if (it == body.end() || !it->is_array()) return fail(400, "字段 rows 必须是数组");
  if (it->size() > kMaxRows)
    return fail(413, "一次最多导入 " + std::to_string(kMaxRows) + " 行,请拆分文件");
  std::vector<Row> rows;
  rows.reserve(it->size());
  for (const auto& r : *it) {
    if (!r.is_object()) return fail(400, "rows 的每一项必须是对象");
    auto token = cell(r, "token");
    auto serial = cell(r, "serial");
    auto lot = cell(r, "lot");
    auto mfg = cell(r, "mfgDate");
    if (!token || !serial || !lot || !mfg)
      return fail(400, "rows 中的 token、serial、lot、mfgDate 必须是字符串");
    Row row{std::move(*token), std::move(*serial), {}, {}};
    if (!lot->empty()) row.lot = std::move(*lot);
    if (!mfg->empty()) row.mfg_date = std::move(*mfg);
    rows.push_back(std::move(row));
  }
  return rows;
}

// What is wrong with a row before the store is asked; none when nothing.
std::optional<std::string> row_shape_problem(const Row& r) {
  if (r.token.empty()) return "缺少码号";
  if (r.serial.empty()) return "缺少序列号";
  if (r.token.size() > kMaxToken) return "码号过长";
  if (products::char_count(r.serial) > kMaxSerial) return "序列号过长";
  if (r.lot && products::char_count(*r.lot) > kMaxLot) return "批号过长";
  if (r.mfg_date && !is_date(*r.mfg_date)) return "生产日期应为 YYYY-MM-DD";
  return std::nullopt;
}

struct Statements {
  sql::Stmt code, serial_taken, code_taken, insert_item, bind_code;
};

std::expected<Statements, sql::Error> prepare(sql::Db& db) {
  // The enterprise is part of the lookup, so a token that belongs to another enterprise reads as
  // not existing. The column order here is what apply() reads back by index 0 to 3.
  auto code = db.prepare(
      "SELECT id, status, resolution_type, target_ref FROM codes WHERE token = ?1 AND "
      "enterprise_id = ?2");
  auto serial = db.prepare("SELECT 1 FROM serial_items WHERE sku_id = ?1 AND serial = ?2");
  auto taken = db.prepare("SELECT serial FROM serial_items WHERE code_id = ?1");
  auto insert = db.prepare(
      "INSERT INTO serial_items (id, enterprise_id, sku_id, serial, lot, mfg_date, code_id, "
      "created_by, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  auto bind = db.prepare(
      "UPDATE codes SET status = 'assigned', resolution_type = 'item', target_ref = ?2, "
      "target_url = NULL, bound_at = ?3 WHERE id = ?1");
  for (auto* st : {&code, &serial, &taken, &insert, &bind})
    if (!*st) return std::unexpected(st->error());
  return Statements{std::move(*code), std::move(*serial), std::move(*taken), std::move(*insert),
                    std::move(*bind)};
}

// Tallies one apply() run. Each row ends either in problem() or in bound, so for a finished run
// bound plus error_count equals the number of rows: 100 rows with 3 problems give 97 bound.
struct Outcome {
  std::int64_t bound = 0;
  std::size_t error_count = 0;
  json errors = json::array();

  // The index is counted from 0 and reported from 1. Counting goes on after the list is full: 1500
  // problems give error_count 1500 and 1000 entries.
  void problem(std::size_t index, const Row& r, std::string_view reason) {
    ++error_count;
    if (errors.size() < kMaxListedErrors)
      errors.push_back(
          {{"row", index + 1}, {"token", r.token}, {"serial", r.serial}, {"reason", reason}});
  }
};

// Binds every sound row inside the caller's transaction.
std::expected<Outcome, sql::Error> apply(sql::Db& db, const std::string& enterprise,
                                         const std::string& sku_id, const std::vector<Row>& rows,
                                         const std::string& user) {
  auto st = prepare(db);
  if (!st) return std::unexpected(st.error());
  Outcome out;
  // The views point into the strings of `rows`, which stays unchanged for the whole call, so
  // remembering 100 000 keys copies no text.
  std::unordered_set<std::string_view> tokens, serials;
  const auto now = now_ms();
  // Item ids from one draw of random bytes: 100 000 calls into the random
  // source would cost more than the inserts.
  const auto bits = crypto::random_bytes(8 * rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    if (auto p = row_shape_problem(r)) {
      out.problem(i, r, *p);
      continue;
    }
    // The first well-formed row with a token claims it, even if that row is refused further down;
    // later rows with it count as duplicates. The token is claimed before the serial is looked at,
    // so a row refused for its serial still holds its token.
    if (!tokens.insert(r.token).second) {
      out.problem(i, r, "文件内码号重复");
      continue;
    }
    if (!serials.insert(r.serial).second) {
      out.problem(i, r, "文件内序列号重复");
      continue;
    }
    st->code.reset().bind(1, r.token).bind(2, enterprise);
    auto found = st->code.step();
    if (!found) return std::unexpected(found.error());
    if (!*found) {
      out.problem(i, r, "码不存在");
      continue;
    }
    const auto code_id = st->code.int64(0);
    const auto status = st->code.text(1);
    // A code bound to this SKU as a whole may be narrowed to one of its items.
    const bool to_this_sku = status == "assigned" &&
                             st->code.optional_text(2) == std::optional<std::string>("sku") &&
                             st->code.optional_text(3) == std::optional<std::string>(sku_id);
    // bind_refusal gives the reason a code in this status cannot be bound, or none. The refusal is
    // overruled only for a code assigned to the very SKU being imported.
    if (auto refused = codes::bind_refusal(status, false); refused && !to_this_sku) {
      out.problem(i, r, *refused);
      continue;
    }
    // The UNIQUE constraints on code_id and on (sku_id, serial) would stop a clash too, but as a
    // storage error that ends the whole import. Asking first turns it into a problem of one row.
    st->code_taken.reset().bind(1, code_id);
    auto holder = st->code_taken.step();
    if (!holder) return std::unexpected(holder.error());
    if (*holder) {
      out.problem(i, r, "码已绑定到件 " + st->code_taken.text(0));
      continue;
    }
    st->serial_taken.reset().bind(1, sku_id).bind(2, r.serial);
    auto dup = st->serial_taken.step();
    if (!dup) return std::unexpected(dup.error());
    if (*dup) {
      out.problem(i, r, "序列号已存在");
      continue;
    }
    // Row i uses bytes 8i to 8i+7 of the draw, so row 3 takes bytes 24 to 31 and gets 16 hex
    // digits. The draw is sized for all rows; a refused row just leaves its slice unused.
    const auto item_id = "itm_" + crypto::hex(std::string_view(bits).substr(8 * i, 8));
    st->insert_item.reset()
        .bind(1, item_id)
        .bind(2, enterprise)
        .bind(3, sku_id)
        .bind(4, r.serial)
        .bind(5, r.lot)
        .bind(6, r.mfg_date)
        .bind(7, code_id)
        .bind(8, user)
        .bind(9, now);
    // A failed write ends the run with an error, not with a row problem. Rows bound before it are
    // undone only because the caller then does not commit.
    if (auto done = st->insert_item.run(); !done) return std::unexpected(done.error());
    st->bind_code.reset().bind(1, code_id).bind(2, item_id).bind(3, now);
    if (auto done = st->bind_code.run(); !done) return std::unexpected(done.error());
    ++out.bound;
  }
  return out;
}

// Reads the whole body before the store is locked, then does the SKU check and the binding in one
// transaction. Row problems do not fail the request: in a real import the sound rows are committed
// and the others are reported in the answer.
Result bulk(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto sku = required_text(*body, "skuId");
  if (!sku) return std::unexpected(sku.error());
  bool dry_run = false;
  // Absent and null mean a real import. Any other type than a boolean is refused, so a text "true"
  // cannot be taken for either choice.
  if (const auto it = body->find("dryRun"); it != body->end() && !it->is_null()) {
    if (!it->is_boolean()) return fail(400, "字段 dryRun 必须是布尔值");
    dry_run = it->get<bool>();
  }
  auto rows = read_rows(*body);
  if (!rows) return std::unexpected(rows.error());
  const auto& enterprise = c.user().enterprise_id;
  // Declared before the transaction, so it is destroyed after it and a rollback still runs under
  // the lock.
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto live = products::live_sku(db, enterprise, *sku);
  if (!live) return storage_failure(live.error());
  if (!*live) return fail(404, "SKU 不存在: " + *sku);
  auto out = apply(db, enterprise, *sku, *rows, c.user().user_id);
  if (!out) return storage_failure(out.error());
  // A check leaves the transaction to roll back.
  if (!dry_run)
    if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of({{"dryRun", dry_run},
                    {"bound", out->bound},
                    {"checked", rows->size()},
                    {"errorCount", out->error_count},
                    {"errors", std::move(out->errors)}});
}

Result list_items(Call& c) {
  const auto sku = c.req.query_value("skuId");
  if (!sku || trim(*sku).empty()) return fail(400, "缺少参数 skuId");
  std::int64_t limit = kDefaultListLimit;
  if (auto v = c.req.query_value("limit")) {
    // The whole text must be the number: "50" is taken, "50x" fails because parsing stops before
    // the end, and a value too large for 64 bits fails through ec.
    const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), limit);
    if (ec != std::errc{} || end != v->data() + v->size() || limit < 1 || limit > kMaxListLimit)
      return fail(400, "limit 必须是 1 到 100000 之间的整数");
  }
  const auto& enterprise = c.user().enterprise_id;
  auto guard = c.app.store().lock();
  auto live = products::live_sku(guard.db(), enterprise, trim(*sku));
  if (!live) return storage_failure(live.error());
  if (!*live) return fail(404, "SKU 不存在: " + trim(*sku));
  // The LEFT JOIN keeps an item whose code is not found; boundToken and boundStatus are then null
  // and left out of its JSON, as are a missing lot and date.
  return codes::json_rows(
      guard->query("SELECT i.id, i.serial, i.lot, i.mfg_date, i.created_at, c.token, c.status "
                   "FROM serial_items i LEFT JOIN codes c ON c.id = i.code_id "
                   "WHERE i.sku_id = ?1 AND i.enterprise_id = ?2 ORDER BY i.serial LIMIT ?3",
                   trim(*sku), enterprise, limit),
      [&](const sql::Stmt& s) {
        json item = {{"id", s.text(0)},
                     {"skuId", trim(*sku)},
                     {"serial", s.text(1)},
                     {"createdAt", iso8601_utc(s.int64(4))}};
        for (auto [col, key] :
             {std::pair{2, "lot"}, {3, "mfgDate"}, {5, "boundToken"}, {6, "boundStatus"}})
          if (!s.is_null(col)) item[key] = s.text(col);
        return item;
      });
}

void add_routes(Router& r) {
  Route import{"POST", "/quilora/serialization/items/bulk", Access::Signed, kImport, false, bulk};
  import.body_limit = kImportBodyLimit;
  r.add(std::move(import));
  r.add(
      {"GET", "/quilora/serialization/items", Access::Signed, products::kRead, false, list_items});
}

// UNIQUE on code_id lets a code belong to one item at most, and (sku_id, serial) lets the same
// serial occur under different SKUs. apply() tests both rules before it inserts.
constexpr std::string_view kTables = R"sql(
CREATE TABLE serial_items (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  sku_id TEXT NOT NULL REFERENCES product_skus (id),
  serial TEXT NOT NULL,
  lot TEXT,
  mfg_date TEXT,
  code_id INTEGER UNIQUE REFERENCES codes (id),
  created_by TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE (sku_id, serial)
);
)sql";

// The first twelve codes of a blank batch, bound to items of the 250 g tea
// SKU; the packaging area packs six of them.
std::expected<void, sql::Error> seed(sql::Db& db) {
  auto batch = codes::seed_blank_batch(db, "A1", "一物一码 · 龙井 250g", 16, 9);
  if (!batch) return std::unexpected(batch.error());
  const std::string ent(demo::kEnterpriseId);
  std::vector<Row> rows;
  for (std::size_t i = 0; i < 12; ++i) {
    char serial[32];
    std::snprintf(serial, sizeof serial, "LJ250-%04zu", i + 1);
    rows.push_back({(*batch)[i].token, serial, "L2026A", "2026-03-18"});
  }
  auto out = apply(db, ent, "SKU-TEA-001", rows, demo::user_id("operator"));
  if (!out) return std::unexpected(out.error());
  // apply() returns row problems as a normal outcome, so the count has to be checked here for a
  // refused demo row to stop the seeding.
  if (out->bound != 12) return std::unexpected("demo items: " + out->errors.dump());
  return {};
}

}  // namespace

Area serialization_area() {
  return {"serialization", {{"serialization-1", std::string(kTables)}}, add_routes, seed};
}

}  // namespace platform_dev
