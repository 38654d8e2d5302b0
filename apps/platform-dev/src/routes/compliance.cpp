// The suppression list: consumer identifiers that opted out and that every
// outbound reach and conversion upload must skip. Every addition and every
// lift is also written to an append-only trail, with the reason staff gave
// for lifting, so a re-included identifier can always be accounted for.
#include <cctype>

#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/json_body.h"

namespace platform_dev {
namespace {

// Keeps an enterprise's suppressed identifiers in one table and a log of additions and lifts in a
// second. Opt-outs are checked and normalised first, then stored under the write lock in one
// transaction with their trail rows; a lift deletes the entry and logs it in the same way. The
// code here only inserts into the trail and reads it, so an identifier can still be found there
// after its entry is gone. The function at the end bundles the schema, routes and demo rows, and
// the opt-out insert leans on that schema's unique rule.
const std::vector<std::string> kRead = {"quilora:code:read", "quilora:profile:read"};
const std::vector<std::string> kManage = {"quilora:profile:manage"};

// Staff opt-outs cover every outbound channel.
constexpr std::string_view kScopeAll = "all";
constexpr std::size_t kMaxEmail = 254;
// Counted in bytes, as size() does. Common Chinese characters take three bytes in UTF-8, so this
// allows about 500 of them.
constexpr std::size_t kMaxReasonBytes = 1500;

bool blank_or_control(unsigned char c) {
  return std::isspace(c) || std::iscntrl(c);
}

// Lower case; one "@" with text on both sides and a dot in the domain.
std::optional<std::string> email_identifier(std::string_view text) {
  if (text.empty() || text.size() > kMaxEmail) return std::nullopt;
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (blank_or_control(c)) return std::nullopt;
    out.push_back(static_cast<char>(std::tolower(c)));
  }
  const auto at = out.find('@');
  // Refuses a missing "@", one at the start and a second one. An empty domain is caught by the dot
  // test below.
  if (at == std::string::npos || at == 0 || out.find('@', at + 1) != std::string::npos)
    return std::nullopt;
  const auto domain = std::string_view(out).substr(at + 1);
  const auto dot = domain.find('.');
  if (dot == std::string_view::npos || dot == 0 || domain.ends_with('.')) return std::nullopt;
  return out;
}

// Digits with an optional leading "+"; spaces, hyphens and brackets dropped.
std::optional<std::string> phone_identifier(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == ' ' || ch == '-' || ch == '(' || ch == ')') continue;
    // A plus is accepted only ahead of the first digit and with more text after it. A second plus
    // finds out no longer empty and fails the digit test below.
    if (ch == '+' && out.empty() && i + 1 < text.size()) {
      out.push_back(ch);
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
    out.push_back(ch);
  }
  // The plus stays in the value but is not counted: "+86 138-0013-8000" becomes "+8613800138000",
  // which has 13 digits.
  const auto digits = out.size() - (out.starts_with('+') ? 1 : 0);
  if (digits < 5 || digits > 20) return std::nullopt;
  return out;
}

// Writes one trail row on the caller's connection and does not commit, so in opt_out and lift it
// belongs to the same transaction as the change it records.
std::expected<void, sql::Error> record_trail(sql::Db& db, std::string_view enterprise,
                                             std::string_view action, std::string_view type,
                                             std::string_view value,
                                             const std::optional<std::string>& reason,
                                             std::string_view actor, std::int64_t ts) {
  auto r = db.run(
      "INSERT INTO suppression_trail (enterprise_id, action, identifier_type, identifier_value, "
      "reason, actor, ts) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      enterprise, action, type, value, reason, actor, ts);
  if (!r) return std::unexpected(r.error());
  return {};
}

json text_or_null(const sql::Stmt& s, int col) {
  auto v = s.optional_text(col);
  return v ? json(*v) : json(nullptr);
}

// Two identifiers from one opt-out share the same ts, so rowid settles their order and the later
// insert comes first.
Result list(Call& c) {
  auto guard = c.app.store().read();
  return codes::json_rows(
      guard->query("SELECT id, identifier_type, identifier_value, scope, reason, source, ts "
                   "FROM suppressions WHERE enterprise_id = ?1 ORDER BY ts DESC, rowid DESC",
                   c.user().enterprise_id),
      [](const sql::Stmt& s) {
        return json{{"id", s.text(0)},
                    {"identifierType", s.text(1)},
                    {"identifierValue", s.text(2)},
                    {"scope", s.text(3)},
                    {"reason", text_or_null(s, 4)},
                    {"source", s.text(5)},
                    {"ts", iso8601_utc(s.int64(6))}};
      });
}

Result opt_out(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto email = optional_trimmed(*body, "email");
  if (!email) return std::unexpected(email.error());
  auto phone = optional_trimmed(*body, "phone");
  if (!phone) return std::unexpected(phone.error());
  auto reason = optional_trimmed(*body, "reason");
  if (!reason) return std::unexpected(reason.error());
  if (!*email && !*phone) return fail(400, "至少填写邮箱或手机之一");
  if (*reason && (*reason)->size() > kMaxReasonBytes) return fail(400, "原因过长");

  // Both identifiers are checked before anything is stored, so a malformed phone number also keeps
  // a valid email from being added.
  std::vector<std::pair<std::string_view, std::string>> identifiers;
  if (*email) {
    auto id = email_identifier(**email);
    if (!id) return fail(400, "邮箱格式不正确: " + **email);
    identifiers.emplace_back("email", std::move(*id));
  }
  if (*phone) {
    auto id = phone_identifier(**phone);
    if (!id) return fail(400, "手机号格式不正确: " + **phone);
    identifiers.emplace_back("phone", std::move(*id));
  }

  const auto& who = c.user();
  const auto now = now_ms();
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  int added = 0;
  for (const auto& [type, value] : identifiers) {
    // An identifier already on the list stays as it was: adding it again
    // would hide when the consumer first opted out.
    auto r = db.run(
        "INSERT OR IGNORE INTO suppressions (id, enterprise_id, identifier_type, "
        "identifier_value, scope, reason, source, created_by, ts) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'staff', ?7, ?8)",
        crypto::random_id("sup_", 10), who.enterprise_id, type, value, kScopeAll, *reason,
        who.user_id, now);
    if (!r) return storage_failure(r.error());
    // Zero rows means the unique rule turned the insert into a no-op, so there is no trail row and
    // nothing to count. A known email sent with a new phone number gives suppressed 1.
    if (*r == 0) continue;
    ++added;
    if (auto t = record_trail(db, who.enterprise_id, "add", type, value, *reason, who.user_id, now);
        !t)
      return storage_failure(t.error());
  }
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of({{"suppressed", added}});
}

Result lift(Call& c) {
  // The console sends the reason it demands for lifting as a query value.
  std::optional<std::string> reason;
  if (auto given = c.req.query_value("reason")) {
    auto t = trim(*given);
    if (t.size() > kMaxReasonBytes) return fail(400, "原因过长");
    // Blank text counts as no reason, and the trail row then holds null.
    if (!t.empty()) reason = std::move(t);
  }
  const auto& who = c.user();
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  // The enterprise condition makes another enterprise's entry look unknown. Type and value are
  // fetched before the delete because the trail row needs them and the entry is gone afterwards.
  auto found = db.query(
      "SELECT identifier_type, identifier_value FROM suppressions WHERE id = ?1 AND "
      "enterprise_id = ?2",
      c.param("suppressionId"), who.enterprise_id);
  if (!found) return storage_failure(found.error());
  auto row = found->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "抑制条目不存在");
  const auto type = found->text(0);
  const auto value = found->text(1);
  if (auto r = db.run("DELETE FROM suppressions WHERE id = ?1 AND enterprise_id = ?2",
                      c.param("suppressionId"), who.enterprise_id);
      !r)
    return storage_failure(r.error());
  if (auto t =
          record_trail(db, who.enterprise_id, "lift", type, value, reason, who.user_id, now_ms());
      !t)
    return storage_failure(t.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::empty();
}

// Sorted by seq and not by ts: the database numbers the rows as they are added, so entries with
// equal times still have a definite order.
Result trail(Call& c) {
  auto guard = c.app.store().read();
  return codes::json_rows(
      guard->query("SELECT action, identifier_type, identifier_value, reason, actor, ts "
                   "FROM suppression_trail WHERE enterprise_id = ?1 ORDER BY seq DESC",
                   c.user().enterprise_id),
      [](const sql::Stmt& s) {
        return json{{"action", s.text(0)},          {"identifierType", s.text(1)},
                    {"identifierValue", s.text(2)}, {"reason", text_or_null(s, 3)},
                    {"actor", s.text(4)},           {"ts", iso8601_utc(s.int64(5))}};
      });
}

struct DemoEntry {
  // opt_out stores only "email" and "phone"; "profile" entries enter through the demo rows.
  const char* type;
  const char* value;
  const char* reason;  // may be null
  const char* source;
  int days_ago;
};

// Inserts each demo entry and a matching "add" trail row with the same back-dated time. Unlike
// opt_out it uses a plain insert, so a type and value listed twice would break the unique rule and
// end the seeding with an error.
std::expected<void, sql::Error> seed(sql::Db& db) {
  static constexpr DemoEntry kEntries[] = {
      {"email", "li.na@example.com", "客户来电要求停止营销邮件", "staff", 1},
      {"phone", "+8613800138000", "短信回复 TD", "self-service", 3},
      {"email", "wang.fang@example.cn", nullptr, "self-service", 5},
      {"profile", "prof_7c1e9a", "画像合并后沿用原退订", "staff", 8},
      {"phone", "13912345678", "客服工单 #4471", "staff", 12},
      {"email", "zhao.lei@example.org", nullptr, "self-service", 17},
      {"email", "chen.jie@example.com", "投诉后退订", "staff", 23},
      {"phone", "+8613700001111", nullptr, "self-service", 31},
      {"profile", "prof_2b44d0", "未成年人画像,不得触达", "staff", 44},
      {"email", "sun.yu@example.net", "邮件退订链接", "self-service", 58},
  };
  // Needs 64 bits: the oldest entry lies 58 days back, which is 5,011,200,000 ms and more than a
  // 32-bit int can hold.
  constexpr std::int64_t kDay = 24LL * 3600 * 1000;
  const auto now = now_ms();
  const std::string ent(demo::kEnterpriseId);
  const auto actor = demo::user_id("operator");
  for (const auto& e : kEntries) {
    const auto ts = now - e.days_ago * kDay;
    // A std::string must not be built from a null pointer, so an entry without a reason becomes an
    // empty optional.
    const auto reason =
        e.reason ? std::optional<std::string>(e.reason) : std::optional<std::string>{};
    auto r = db.run(
        "INSERT INTO suppressions (id, enterprise_id, identifier_type, identifier_value, scope, "
        "reason, source, created_by, ts) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        crypto::random_id("sup_", 10), ent, e.type, e.value, kScopeAll, reason, e.source, actor,
        ts);
    if (!r) return std::unexpected(r.error());
    if (auto t = record_trail(db, ent, "add", e.type, e.value, reason, actor, ts); !t)
      return std::unexpected(t.error());
  }
  return {};
}

void add_routes(Router& r) {
  // The trail path also fits the {suppressionId} pattern, but the two are kept apart by their
  // methods, GET and DELETE.
  r.add({"GET", "/quilora/suppression", Access::Signed, kRead, false, list});
  r.add({"GET", "/quilora/suppression/trail", Access::Signed, kRead, false, trail});
  r.add({"POST", "/quilora/suppression/opt-out", Access::Signed, kManage, false, opt_out});
  r.add({"DELETE", "/quilora/suppression/{suppressionId}", Access::Signed, kManage, false, lift});
}

}  // namespace

// The unique rule covers enterprise, type and value but not scope, so an identifier has one entry
// whatever its scope, and two enterprises can each list it. The trail has no such rule, since one
// identifier may be added, lifted and added again; AUTOINCREMENT keeps its seq numbers from being
// reused.
Area compliance_area() {
  return {"compliance",
          {{"compliance-1", R"sql(
CREATE TABLE suppressions (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  identifier_type TEXT NOT NULL,
  identifier_value TEXT NOT NULL,
  scope TEXT NOT NULL,
  reason TEXT,
  source TEXT NOT NULL,
  created_by TEXT,
  ts INTEGER NOT NULL,
  UNIQUE (enterprise_id, identifier_type, identifier_value)
);
CREATE TABLE suppression_trail (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  enterprise_id TEXT NOT NULL,
  action TEXT NOT NULL,
  identifier_type TEXT NOT NULL,
  identifier_value TEXT NOT NULL,
  reason TEXT,
  actor TEXT,
  ts INTEGER NOT NULL
);
CREATE INDEX suppression_trail_enterprise ON suppression_trail (enterprise_id, seq);
)sql"}},
          add_routes,
          seed};
}

}  // namespace platform_dev
