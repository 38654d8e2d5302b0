// Covert codes (a hidden second factor per code, kept only as a hash), the
// append-only trace chain of a code, and the static factory facts of a SKU.
#include <array>

#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/json_body.h"

namespace platform_dev {
namespace {

const std::vector<std::string> kRead = {"quilora:code:read", "quilora:code:create",
                                        "quilora:code:manage"};
const std::vector<std::string> kManage = {"quilora:code:manage"};
// record_node checks only that a stage is in this list, not its order, so stages may repeat or be
// skipped. Its error message spells the names out again and must change along with the list.
const std::vector<std::string> kStages = {"raw_material", "production", "qc", "logistics",
                                          "retail"};

constexpr std::string_view kCovertAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
// Ten characters of 5 bits each give 50 random bits.
constexpr std::size_t kCovertLength = 10;

// Mixing in the token makes the same covert code hash differently for two tokens. assign_covert
// and verify_covert must share this formula; changing it makes every stored hash fail to match.
std::string covert_hash(std::string_view token, std::string_view covert) {
  return crypto::sha256_hex(std::string(token) + ":" + std::string(covert));
}

std::expected<std::string, HttpError> token_of(const Request& req) {
  auto body = json_object(req);
  if (!body) return std::unexpected(body.error());
  return required_text(*body, "token");
}

// Takes the write lock before looking the code up, so the status check and the update see the same
// code.
Result assign_covert(Call& c) {
  auto token = token_of(c.req);
  if (!token) return std::unexpected(token.error());
  auto guard = c.app.store().lock();
  auto code = codes::existing(guard.db(), c.user().enterprise_id, *token);
  if (!code) return std::unexpected(code.error());
  // A void code would fail verify_covert whatever was entered, so it gets no covert code.
  if (code->status == "void") return fail(409, "码已作废,不能签发暗码");
  std::string covert;
  // Each byte picks one character by remainder: 200 % 32 = 8 gives "A".
  for (unsigned char b : crypto::random_bytes(kCovertLength))
    covert.push_back(kCovertAlphabet[b % kCovertAlphabet.size()]);
  // Fewer random bytes than asked for would give a shorter code, so the request fails here, before
  // anything is written.
  if (covert.size() != kCovertLength) return storage_failure("no random bytes");
  // A new covert code replaces the old one; only its hash is kept.
  if (auto r = guard->run("UPDATE codes SET covert_hash = ?2 WHERE id = ?1", code->id,
                          covert_hash(*token, covert));
      !r)
    return storage_failure(r.error());
  // This answer is the only place the readable covert code appears; if it is lost, a new one has
  // to be assigned.
  return Reply::of({{"covert", covert}});
}

// Gives two answers: hasCovert says whether a covert code was ever assigned, genuine whether the
// entered one is right. A wrong entry is therefore a normal reply, not an error.
Result verify_covert(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto token = required_text(*body, "token");
  if (!token) return std::unexpected(token.error());
  auto covert = required_text(*body, "covert");
  if (!covert) return std::unexpected(covert.error());
  auto guard = c.app.store().read();
  auto code = codes::existing(guard.db(), c.user().enterprise_id, *token);
  if (!code) return std::unexpected(code.error());
  auto s = guard->query("SELECT covert_hash FROM codes WHERE id = ?1", code->id);
  if (!s) return storage_failure(s.error());
  // Only a failed step is checked, not a missing row, because codes::existing has just found this
  // code under the same guard.
  if (auto r = s->step(); !r) return storage_failure(r.error());
  if (s->is_null(0)) return Reply::of({{"hasCovert", false}, {"genuine", false}});
  // The comparison takes the same time wherever the hashes differ, so timing does not show how
  // much matched. A void code is not genuine even with the right covert code.
  const bool genuine = crypto::equal_constant_time(s->text(0), covert_hash(*token, *covert)) &&
                       code->status != "void";
  return Reply::of({{"hasCovert", true}, {"genuine", genuine}});
}

Result trace_of(Call& c) {
  const auto& token = c.param("token");
  auto guard = c.app.store().read();
  auto code = codes::existing(guard.db(), c.user().enterprise_id, token);
  if (!code) return std::unexpected(code.error());
  // Nodes with the same millisecond in ts fall back to seq, which keeps them in the order they
  // were inserted.
  return codes::json_rows(
      guard->query(
          "SELECT id, stage, data, ts FROM trace_nodes WHERE code_id = ?1 ORDER BY ts, seq",
          code->id),
      [](const sql::Stmt& s) {
        // With exceptions switched off, unreadable text parses to a discarded value. That is not
        // an object, so the node is shown with empty data instead of failing the whole list.
        auto data = json::parse(s.text(2), nullptr, false);
        return json{{"id", s.text(0)},
                    {"stage", s.text(1)},
                    {"data", data.is_object() ? data : json::object()},
                    {"ts", iso8601_utc(s.int64(3))}};
      });
}

// All checks on the body come before the lock. They matter more than usual here, since the table's
// triggers refuse any later correction of a stored node.
Result record_node(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto token = required_text(*body, "token");
  if (!token) return std::unexpected(token.error());
  auto stage = required_text(*body, "stage");
  if (!stage) return std::unexpected(stage.error());
  if (std::find(kStages.begin(), kStages.end(), *stage) == kStages.end())
    return fail(400, "stage 只能是 raw_material、production、qc、logistics 或 retail");
  // Missing or null data becomes {}; an array, string or number is refused.
  json data = json::object();
  if (body->contains("data") && !(*body)["data"].is_null()) {
    if (!(*body)["data"].is_object()) return fail(400, "字段 data 必须是对象");
    data = (*body)["data"];
  }
  // The replace handler swaps invalid UTF-8 for a replacement character; the default handler would
  // throw.
  const auto text = data.dump(-1, ' ', false, json::error_handler_t::replace);
  // The limit is 16,384 bytes of the rewritten text, so spacing in the request does not count,
  // while a Chinese character counts as three bytes. Exactly 16,384 still passes.
  if (text.size() > 16 * 1024) return fail(413, "data 过大");
  auto guard = c.app.store().lock();
  auto code = codes::existing(guard.db(), c.user().enterprise_id, *token);
  if (!code) return std::unexpected(code.error());
  const auto id = crypto::random_id("tn_", 8);
  // The time comes from the server's clock, not from the request, and seq is left out because
  // SQLite assigns it.
  if (auto r = guard->run(
          "INSERT INTO trace_nodes (id, code_id, stage, data, ts, created_by) VALUES (?1, ?2, ?3, "
          "?4, ?5, ?6)",
          id, code->id, *stage, text, now_ms(), c.user().user_id);
      !r)
    return storage_failure(r.error());
  return Reply::of({{"id", id}}, 201);
}

// The record goes out as it was stored, so its fields keep their order.
Result sku_trace(Call& c) {
  auto guard = c.app.store().lock();
  auto s = guard->query("SELECT data FROM sku_trace WHERE enterprise_id = ?1 AND sku_id = ?2",
                        c.user().enterprise_id, c.param("skuId"));
  if (!s) return storage_failure(s.error());
  auto row = s->step();
  if (!row) return storage_failure(row.error());
  // A SKU without facts answers with an empty object, not a 404.
  if (!*row) return Reply::of(json::object());
  // The text can go out unparsed because the table's CHECK admits only valid JSON objects.
  return Reply::bytes(s->text(0), "application/json");
}

// Routes that write need kManage. Verifying is a POST because it sends a body, but it changes
// nothing, so kRead is enough.
void add_routes(Router& r) {
  r.add({"GET", "/quilora/trace/skus/{skuId}", Access::Signed, kRead, false, sku_trace});
  r.add({"POST", "/quilora/covert/assign", Access::Signed, kManage, false, assign_covert});
  r.add({"POST", "/quilora/covert/verify", Access::Signed, kRead, false, verify_covert});
  r.add({"GET", "/quilora/trace/tokens/{token}", Access::Signed, kRead, false, trace_of});
  r.add({"POST", "/quilora/trace/nodes", Access::Signed, kManage, false, record_node});
}

// Trace nodes are evidence: the table refuses changes and deletions.
constexpr std::string_view kTables = R"sql(
CREATE TABLE trace_nodes (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  code_id INTEGER NOT NULL REFERENCES codes (id),
  stage TEXT NOT NULL,
  data TEXT NOT NULL,
  ts INTEGER NOT NULL,
  created_by TEXT
);
CREATE INDEX trace_nodes_by_code ON trace_nodes (code_id, ts);
CREATE TRIGGER trace_nodes_no_update BEFORE UPDATE ON trace_nodes
BEGIN SELECT RAISE(ABORT, 'trace nodes are append-only'); END;
CREATE TRIGGER trace_nodes_no_delete BEFORE DELETE ON trace_nodes
BEGIN SELECT RAISE(ABORT, 'trace nodes are append-only'); END;
)sql";

// A SKU's factory facts, kept as the JSON object text they came in as.
constexpr std::string_view kSkuTable = R"sql(
CREATE TABLE sku_trace (
  enterprise_id TEXT NOT NULL,
  sku_id TEXT NOT NULL,
  data TEXT NOT NULL CHECK (json_valid(data) AND json_type(data) = 'object'),
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (enterprise_id, sku_id)
);
)sql";

// Each text must be a valid JSON object, or the CHECK on sku_trace rejects it and seed fails. Keep
// the array size equal to the number of entries: a larger one would leave null pointers for seed
// to insert.
constexpr std::array<std::pair<const char*, const char*>, 2> kSkuFacts = {{
    {"SKU-TEA-001",
     R"({"origin":"浙江杭州 · 西湖龙井核心产区","manufacturer":"杭州茗山茶业有限公司","batch":"T2026-03","lot":"L0318","productionDate":"2026-03-18","shelfLife":"18 个月","weight":"250 g","standard":"GB/T 18650","certifications":["有机产品认证","SC 食品生产许可"],"qcReport":{"pesticide":"未检出","moisture":"6.1%"}})"},
    {"SKU-TEA-002",
     R"({"origin":"CN","material":"明前龙井","batch":"T2026-04","lot":null,"grade":"特级"})"},
}};

// A trace chain for the first codes of the demo's trace pilot batch, and the
// factory facts of the demo's tea SKUs.
std::expected<void, sql::Error> seed(sql::Db& db) {
  // Needs the demo's codes and batches to be in place already. If the batch is missing, no trace
  // nodes are added, but the SKU facts still are.
  auto codes = db.query(
      "SELECT c.id, c.created_at FROM codes c JOIN code_batches b ON b.rowid = c.batch_no "
      "WHERE b.enterprise_id = ?1 AND b.label = '溯源试点' ORDER BY c.seq LIMIT 3",
      demo::kEnterpriseId);
  if (!codes) return std::unexpected(codes.error());
  // The rows are collected first, so the query has been read to its end before the inserts begin.
  std::vector<std::pair<std::int64_t, std::int64_t>> found;
  for (;;) {
    auto more = codes->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    found.emplace_back(codes->int64(0), codes->int64(1));
  }
  // These are plain inserts, so seeding the same enterprise twice fails on the primary key of
  // sku_trace.
  for (auto [sku, facts] : kSkuFacts)
    if (auto r = db.run("INSERT INTO sku_trace (enterprise_id, sku_id, data, updated_at) VALUES "
                        "(?1, ?2, ?3, ?4)",
                        demo::kEnterpriseId, sku, facts, now_ms());
        !r)
      return std::unexpected(r.error());
  constexpr std::int64_t kHour = 3600 * 1000;
  const std::array<std::pair<const char*, const char*>, 5> chain = {{
      {"raw_material", "茶园 A 区 · 春茶头采"},
      {"production", "杭州一厂 · 批号 T2026-03"},
      {"qc", "抽检合格"},
      {"logistics", "顺丰 SF1234567890"},
      {"retail", "杭州湖滨门店"},
  }};
  // Up to three codes with five nodes each, so at most 15 rows. Times are spaced 20 hours apart
  // from the code's creation: raw_material at 20 hours (72,000,000 ms), retail at 100 hours.
  for (auto [code_id, created] : found)
    for (std::size_t i = 0; i < chain.size(); ++i) {
      const json data = {{"note", chain[i].second}};
      auto r = db.run(
          "INSERT INTO trace_nodes (id, code_id, stage, data, ts, created_by) VALUES (?1, ?2, ?3, "
          "?4, ?5, ?6)",
          crypto::random_id("tn_", 8), code_id, chain[i].first, data.dump(),
          created + static_cast<std::int64_t>(i + 1) * 20 * kHour, demo::user_id("operator"));
      if (!r) return std::unexpected(r.error());
    }
  return {};
}

}  // namespace

// Bundles the area's two table scripts, its routes and its demo data. seed fills both tables, so
// both scripts must have run before it.
Area trace_area() {
  return {"trace",
          {{"trace-1", std::string(kTables)}, {"trace-2", std::string(kSkuTable)}},
          add_routes,
          seed};
}

}  // namespace platform_dev
