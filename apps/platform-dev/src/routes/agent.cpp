// The assistant's side of the platform: the tools it may call, and the queue
// of write operations it asked for that a person must approve (or reject)
// before they run. Deciding needs "quilora:agent:approve"; seeing the queue
// needs the assistant's own scope.
#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/json_body.h"

namespace platform_dev {
namespace {

// Lists the assistant's tools and handles its queue of write operations awaiting a person's
// decision. A row in agent_approvals starts as "pending", and decide moves it once to "approved"
// or "rejected"; approve and reject are thin fronts for that function. Deciding only records the
// outcome here and does not run the tool. agent_area bundles the table, the routes and the demo
// rows for the platform to install.
const std::vector<std::string> kAct = {"quilora:agent:act", "quilora:agent:approve"};
const std::vector<std::string> kApprove = {"quilora:agent:approve"};
// Counted in bytes, not characters: Chinese text mostly takes three bytes a character in UTF-8, so
// about 500 characters fit.
constexpr std::size_t kMaxReasonBytes = 1500;

struct Tool {
  const char* name;
  const char* description;
  const char* scope;
  bool write;
};

constexpr Tool kTools[] = {
    {"quilora_query_code", "按码(token)查询状态、绑定与扫码记录", "quilora:code:read", false},
    {"quilora_issue_codes", "在指定号段下发一批新码", "quilora:code:create", true},
    {"quilora_bind_token", "把一个码绑定到商品、SKU 或链接", "quilora:binding:create", true},
    {"quilora_void_code", "作废一个或多个码", "quilora:code:manage", true},
    {"quilora_create_campaign", "按给定名称与规则创建营销活动草稿", "quilora:campaign:create",
     true},
    {"quilora_tag_profile", "给消费者画像打标签", "quilora:profile:manage", true},
};

// Every caller gets the whole table in its order; the scope is given for information and does not
// filter the list.
Result tools(Call&) {
  json out = json::array();
  for (const auto& t : kTools)
    out.push_back(
        {{"name", t.name}, {"description", t.description}, {"scope", t.scope}, {"write", t.write}});
  return Reply::of(out);
}

// Keeps a NULL column as JSON null, distinct from an empty string.
json optional_text_json(const sql::Stmt& s, int col) {
  auto v = s.optional_text(col);
  return v ? json(*v) : json(nullptr);
}

// Tests for NULL before reading the number, so an undecided row shows null and not some date.
json time_or_null(const sql::Stmt& s, int col) {
  return s.is_null(col) ? json(nullptr) : json(iso8601_utc(s.int64(col)));
}

// Statuses a tab shows: "approved" also lists operations that ran after approval.
std::optional<std::string> status_filter(std::string_view status) {
  // The result is a finished SQL list that approvals joins into its query text, so a new case must
  // return a literal too. Any other status gives no value, which becomes a 400.
  if (status == "pending") return "('pending')";
  if (status == "approved") return "('approved','executed','done')";
  if (status == "rejected") return "('rejected')";
  return std::nullopt;
}

// Shows one tab of the queue, pending unless the request says otherwise. Newest come first, and
// rowid orders rows created in the same millisecond.
Result approvals(Call& c) {
  const auto status = trim(c.req.query_value("status").value_or("pending"));
  const auto in = status_filter(status);
  if (!in) return fail(400, "status 只能是 pending、approved 或 rejected");
  auto guard = c.app.store().read();
  // `in` is one of three fixed texts above, never the request's.
  return codes::json_rows(
      guard->query(
          "SELECT id, tool, args, error, requested_by, created_at, status, approved_by, "
          "decided_at, reason FROM agent_approvals WHERE enterprise_id = ?1 AND status IN " +
              *in + " ORDER BY created_at DESC, rowid DESC",
          c.user().enterprise_id),
      [](const sql::Stmt& s) {
        // Stored arguments that do not parse, or are not an object, are shown as an empty object,
        // so one bad row does not spoil the whole list.
        auto args = parse_outside_json(s.text(2));
        return json{{"id", s.text(0)},
                    {"tool", s.text(1)},
                    {"args", args && args->is_object() ? *args : json::object()},
                    {"error", optional_text_json(s, 3)},
                    {"requestedBy", optional_text_json(s, 4)},
                    {"createdAt", iso8601_utc(s.int64(5))},
                    {"status", s.text(6)},
                    {"approvedBy", optional_text_json(s, 7)},
                    {"decidedAt", time_or_null(s, 8)},
                    {"reason", optional_text_json(s, 9)}};
      });
}

// Settles one pending operation. Reading the status and changing it happen under one write lock
// and transaction, so of two people deciding at once the second finds the row settled and gets
// 409.
Result decide(Call& c, std::string_view status, std::optional<std::string> reason) {
  const auto& who = c.user();
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto found = db.query("SELECT status FROM agent_approvals WHERE id = ?1 AND enterprise_id = ?2",
                        c.param("approvalId"), who.enterprise_id);
  if (!found) return storage_failure(found.error());
  auto row = found->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "审批单不存在");
  // Anything but "pending" counts as settled, including operations that have already run, so a
  // decision cannot be reversed here.
  if (found->text(0) != "pending") return fail(409, "该写操作已处理,不能再次审批");
  // The column approved_by holds whoever decided, for a rejection as well. Without a reason the
  // column becomes NULL.
  auto r = db.run(
      "UPDATE agent_approvals SET status = ?1, approved_by = ?2, decided_at = ?3, reason = ?4 "
      "WHERE id = ?5 AND enterprise_id = ?6",
      status, who.username, now_ms(), reason, c.param("approvalId"), who.enterprise_id);
  if (!r) return storage_failure(r.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::empty();
}

// The request body is not read, so a reason sent with an approval is not kept.
Result approve(Call& c) {
  return decide(c, "approved", std::nullopt);
}

Result reject(Call& c) {
  auto body = json_object(c.req, true);
  if (!body) return std::unexpected(body.error());
  auto reason = optional_trimmed(*body, "reason");
  if (!reason) return std::unexpected(reason.error());
  // The reason is optional, so the length is tested only if there is one, and before the store is
  // locked.
  if (*reason && (*reason)->size() > kMaxReasonBytes) return fail(400, "原因过长");
  return decide(c, "rejected", *reason);
}

struct DemoApproval {
  const char* tool;
  const char* args;
  const char* status;
  const char* error;  // may be null
  int minutes_ago;
};

// Fills the demo enterprise's queue with three pending operations and two settled ones, dated back
// from the present so they look recent whenever they are seeded.
std::expected<void, sql::Error> seed(sql::Db& db) {
  static constexpr DemoApproval kRows[] = {
      {"quilora_issue_codes", R"({"count":500,"prefix":"A1","note":"双十一补货"})", "pending",
       nullptr, 12},
      {"quilora_bind_token", R"({"token":"Q7RX2M9KD4TB8C","sku":"SKU-TEA-250"})", "pending",
       nullptr, 35},
      {"quilora_void_code", R"({"tokens":["K3MZ8Q2RW7TB4N"],"reason":"印刷错误"})", "pending",
       nullptr, 90},
      {"quilora_create_campaign", R"({"name":"春季扫码抽奖"})", "approved", nullptr, 60 * 26},
      {"quilora_tag_profile", R"({"profileId":"prof_7c1e9a","tag":"高价值"})", "rejected", nullptr,
       60 * 50},
  };
  const auto now = now_ms();
  const std::string ent(demo::kEnterpriseId);
  for (const auto& row : kRows) {
    // Minutes become milliseconds in 64 bits, since a 32-bit product would overflow beyond 35791
    // minutes. The row with 60 * 26 is 1560 minutes old, or 93600000 ms.
    const auto created = now - std::int64_t{row.minutes_ago} * 60'000;
    // Pending rows must have no decider and no decision time. The others are dated 600000 ms, or
    // ten minutes, after creation, which is still in the past because the newest of them is 26
    // hours old.
    const bool decided = std::string_view(row.status) != "pending";
    auto r = db.run(
        "INSERT INTO agent_approvals (id, enterprise_id, tool, args, error, requested_by, "
        "created_at, status, approved_by, decided_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
        "?10)",
        crypto::random_id("apr_", 10), ent, row.tool, row.args,
        row.error ? std::optional<std::string>(row.error) : std::nullopt, "AI 助手 · operator",
        created, row.status, decided ? std::optional<std::string>("operator") : std::nullopt,
        decided ? std::optional<std::int64_t>(created + 600'000) : std::nullopt);
    if (!r) return std::unexpected(r.error());
  }
  return {};
}

// Reading accepts a list with both agent scopes, while deciding lists the approve scope alone. The
// name {approvalId} must match the one decide reads.
void add_routes(Router& r) {
  r.add({"GET", "/quilora/agent/tools", Access::Signed, kAct, false, tools});
  r.add({"GET", "/quilora/agent/approvals", Access::Signed, kAct, false, approvals});
  r.add({"POST", "/quilora/agent/approvals/{approvalId}/approve", Access::Signed, kApprove, false,
         approve});
  r.add({"POST", "/quilora/agent/approvals/{approvalId}/reject", Access::Signed, kApprove, false,
         reject});
}

}  // namespace

// Describes the area: its name, schema step, routes and demo data. The CREATE statements have no
// IF NOT EXISTS, so the step can succeed only once per database. The index follows the approvals
// query, which filters by enterprise and status and sorts by creation time.
Area agent_area() {
  return {"agent",
          {{"agent-1", R"sql(
CREATE TABLE agent_approvals (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  tool TEXT NOT NULL,
  args TEXT NOT NULL,
  error TEXT,
  requested_by TEXT,
  created_at INTEGER NOT NULL,
  status TEXT NOT NULL,
  approved_by TEXT,
  decided_at INTEGER,
  reason TEXT
);
CREATE INDEX agent_approvals_queue ON agent_approvals (enterprise_id, status, created_at);
)sql"}},
          add_routes,
          seed};
}

}  // namespace platform_dev
