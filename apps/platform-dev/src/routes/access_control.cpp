// The access gate: the brand's gate policy (saved and published at once as
// its rule set of purpose "access_gate"), its templates, the gate's test of
// one visitor through the one evaluator, and the IP blocklist of CIDR ranges
// (the brand's own and the platform's baseline, IPv4 and IPv6).
#include <array>

#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/decide.h"
#include "platform_dev/demo.h"
#include "platform_dev/experiences.h"
#include "platform_dev/gate.h"
#include "platform_dev/ip_range.h"
#include "platform_dev/json_body.h"
#include "platform_dev/rule_store.h"

namespace platform_dev {
namespace {

// The router accepts any one of these, so the stronger scopes are listed beside read. The first
// entry is the one named in the 403 reply, so order matters.
const std::vector<std::string> kRead = {
    "quilora:accesscontrol:read", "quilora:accesscontrol:create", "quilora:accesscontrol:configure",
    "quilora:accesscontrol:manage"};
const std::vector<std::string> kConfigure = {"quilora:accesscontrol:configure",
                                             "quilora:accesscontrol:manage"};
const std::vector<std::string> kBlock = {"quilora:accesscontrol:create",
                                         "quilora:accesscontrol:manage"};
const std::vector<std::string> kManage = {"quilora:accesscontrol:manage"};

// Compared with size(), so it counts bytes: a Chinese character takes three in UTF-8, which leaves
// room for 33 of them.
constexpr std::size_t kMaxLabel = 100;
constexpr std::string_view kGateSetName = "准入门禁策略";
constexpr std::string_view kBadRange =
    "IP 区间格式非法(支持 CIDR「10.0.0.0/8」或单 IP「1.2.3.4」)。";

// A view of the array's own storage, so the address must stay alive until the statement it is
// bound to has run.
std::string_view bytes(const ip::Address& a) {
  return {reinterpret_cast<const char*>(a.data()), a.size()};
}

// A blob shorter than 16 bytes leaves the remaining bytes zero, and a longer one is cut. The
// table's length checks keep stored values at exactly 16.
ip::Address address_of(const std::string& blob) {
  ip::Address a{};
  std::copy_n(blob.begin(), std::min(blob.size(), a.size()), a.begin());
  return a;
}

// Compiles the policy into the enterprise's gate rule set, publishes it and
// keeps the policy; answers the rule set's id and version.
std::expected<std::pair<std::string, std::int64_t>, sql::Error> save_policy(
    sql::Db& db, std::string_view enterprise, const json& policy, std::string_view user) {
  // A stored policy decides between update and insert, so later saves reuse the enterprise's rule
  // set and its id stays the same. The function makes several dependent writes and opens no
  // transaction itself; put_policy wraps it in one.
  auto current = rule_store::gate_policy(db, enterprise);
  if (!current) return std::unexpected(current.error());
  const auto compiled = gate::compile(policy);
  const auto now = now_ms();
  std::string id;
  if (*current) {
    id = (*current)->rule_set_id;
    if (auto r =
            db.run("UPDATE rule_sets SET rules = ?2, default_outcome = ?3, status = 'published', "
                   "updated_at = ?4 WHERE id = ?1",
                   id, compiled.rules.dump(), compiled.fallback.dump(), now);
        !r)
      return std::unexpected(r.error());
  } else {
    // A first save starts as a draft at version 0; the publish call below supplies the version
    // that is returned.
    id = crypto::random_id("rs_gate_", 10);
    if (auto r = db.run(
            "INSERT INTO rule_sets (id, enterprise_id, name, purpose, rules, default_outcome, "
            "status, version, created_by, created_at, updated_at) VALUES (?1, ?2, ?3, "
            "'access_gate', ?4, ?5, 'draft', 0, ?6, ?7, ?7)",
            id, enterprise, kGateSetName, compiled.rules.dump(), compiled.fallback.dump(), user,
            now);
        !r)
      return std::unexpected(r.error());
  }
  // publish is given only the id, so the new rules must already be in the row by now.
  auto version = rule_store::publish(db, id, user);
  if (!version) return std::unexpected(version.error());
  // Comes last because rule_set_id references rule_sets, and for a first save that row has only
  // just been inserted. The conflict clause keeps one policy row per enterprise.
  if (auto r = db.run(
          "INSERT INTO gate_policies (enterprise_id, policy, rule_set_id, updated_by, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (enterprise_id) DO UPDATE SET policy = "
          "excluded.policy, rule_set_id = excluded.rule_set_id, updated_by = excluded.updated_by, "
          "updated_at = excluded.updated_at",
          enterprise, policy.dump(), id, user, now);
      !r)
    return std::unexpected(r.error());
  return std::pair{id, *version};
}

Result get_templates(Call&) {
  return Reply::of(gate::templates());
}

Result get_policy(Call& c) {
  auto guard = c.app.store().read();
  auto current = rule_store::gate_policy(guard.db(), c.user().enterprise_id);
  if (!current) return storage_failure(current.error());
  // Before the first save there is no rule set, so the default policy is returned without a
  // rulesetId.
  if (!*current) return Reply::of({{"policy", gate::default_policy()}});
  return Reply::of({{"policy", (*current)->policy}, {"rulesetId", (*current)->rule_set_id}});
}

// A plain entry allows its host and every host below it; "*." is optional.
bool host_allowed(std::string_view host, const std::vector<std::string>& domains) {
  // With the entry "*.shop.test", both "shop.test" and "a.shop.test" pass, but "myshop.test" does
  // not, because the character before the suffix must be a dot. An empty list allows no host.
  // Letter case is compared as given.
  for (std::string_view d : domains) {
    if (d.starts_with("*.")) d.remove_prefix(2);
    // An entry of just "*." is empty by now. Without this skip it would match every host that ends
    // in a dot.
    if (d.empty()) continue;
    if (host == d ||
        (host.size() > d.size() && host.ends_with(d) && host[host.size() - d.size() - 1] == '.'))
      return true;
  }
  return false;
}

Result put_policy(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  // A policy that cannot be normalised is the client's error and gets a 400; the storage failures
  // further down are reported separately.
  auto policy = gate::normalize(*body);
  if (!policy) return fail(400, policy.error());
  // Refused visitors may only be sent where every other scan redirect may go.
  if (auto host = gate::cloak_host(*policy)) {
    // This read guard ends with the block, before the write lock is taken below.
    auto guard = c.app.store().read();
    auto domains = experiences::allowed_domains(guard.db(), c.user().enterprise_id);
    if (!domains) return storage_failure(domains.error());
    if (!host_allowed(*host, *domains))
      return fail(400, "斗篷跳转地址的域名不在重定向白名单内:" + *host);
  }
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  // The rule set, its published version and the policy row belong together. Each failure below
  // returns before commit, so the client gets an id and version only for a save that was
  // committed.
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto saved = save_policy(db, c.user().enterprise_id, *policy, c.user().user_id);
  if (!saved) return storage_failure(saved.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of({{"rulesetId", saved->first}, {"version", saved->second}});
}

// Runs the posted visitor through decide::gate with the caller's own enterprise and stores nothing
// itself. The matched rule and rule set ids appear only when the verdict carries them.
Result simulate(Call& c) {
  auto body = json_object(c.req, true);
  if (!body) return std::unexpected(body.error());
  const auto visitor = gate::visitor_of(*body);
  auto guard = c.app.store().read();
  auto verdict = decide::gate(guard.db(), c.user().enterprise_id, visitor);
  if (!verdict) return storage_failure(verdict.error());
  json out = {{"outcome", verdict->outcome}, {"dims", verdict->dims}};
  if (verdict->matched_rule_id) out["matchedRuleId"] = *verdict->matched_rule_id;
  if (verdict->rule_set_id) out["rulesetId"] = *verdict->rule_set_id;
  return Reply::of(out);
}

// Column numbers follow the SELECT in list_blocked: id, first_ip, last_ip, cidr, label,
// enterprise_id, created_at. Changing that list means changing the indexes here.
json entry_json(const sql::Stmt& s) {
  const auto first = address_of(s.blob(1));
  const auto last = address_of(s.blob(2));
  // The family is read from the first address alone, which relies on both ends of a range being of
  // the same family.
  json out = {{"id", s.text(0)},
              {"cidr", s.text(3)},
              {"start", ip::to_text(first)},
              {"end", ip::to_text(last)},
              {"family", ip::is_v4(first) ? 4 : 6},
              {"createdAt", iso8601_utc(s.int64(6))}};
  // The 32-bit numbers exist for IPv4 ranges only.
  if (ip::is_v4(first)) {
    out["startIp"] = ip::v4_number(first);
    out["endIp"] = ip::v4_number(last);
  }
  // Null columns are left out of the object, so an entry without enterpriseId is a baseline range.
  if (!s.is_null(4)) out["label"] = s.text(4);
  if (!s.is_null(5)) out["enterpriseId"] = s.text(5);
  return out;
}

Result list_blocked(Call& c) {
  auto page = page_of(c.req, 500, 500);
  if (!page) return std::unexpected(page.error());
  auto guard = c.app.store().read();
  // "enterprise_id IS NULL" is 0 for the brand's own rows, which puts them ahead of the baseline.
  // Within each group the newest come first, and rowid settles equal timestamps so that paging has
  // a fixed order.
  auto q = guard->prepare(
      "SELECT id, first_ip, last_ip, cidr, label, enterprise_id, created_at FROM ip_blocklist "
      "WHERE enterprise_id = ?1 OR enterprise_id IS NULL ORDER BY enterprise_id IS NULL, "
      "created_at DESC, rowid DESC LIMIT ?2 OFFSET ?3");
  if (!q) return storage_failure(q.error());
  q->bind(1, c.user().enterprise_id).bind(2, page->limit).bind(3, page->offset);
  return codes::json_rows(std::move(q), entry_json);
}

Result blocked_stats(Call& c) {
  auto guard = c.app.store().read();
  // count(enterprise_id) skips nulls and so counts only the brand's own rows. With 5 rows in total
  // and 2 of them owned, the baseline is 3.
  auto q = guard->query(
      "SELECT count(*), count(enterprise_id) FROM ip_blocklist WHERE enterprise_id = ?1 OR "
      "enterprise_id IS NULL",
      c.user().enterprise_id);
  if (!q) return storage_failure(q.error());
  // An aggregate without GROUP BY yields one row even on an empty table, so only an error needs
  // checking.
  if (auto r = q->step(); !r) return storage_failure(r.error());
  return Reply::of(
      {{"count", q->int64(0)}, {"own", q->int64(1)}, {"baseline", q->int64(0) - q->int64(1)}});
}

std::expected<std::string, sql::Error> insert_range(sql::Db& db,
                                                    std::optional<std::string_view> enterprise,
                                                    const ip::Range& range,
                                                    std::optional<std::string> label,
                                                    std::string_view user) {
  // No duplicate check is made here; block does that before calling, and seed inserts its fixed
  // list directly. An absent enterprise is stored as NULL, which is what marks a baseline range
  // for the queries in this area.
  const auto id = crypto::random_id("bl_", 10);
  auto q = db.prepare(
      "INSERT INTO ip_blocklist (id, enterprise_id, first_ip, last_ip, cidr, label, created_by, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!q) return std::unexpected(q.error());
  q->bind(1, id);
  if (enterprise)
    q->bind(2, *enterprise);
  else
    q->bind(2, std::nullopt);
  q->bind_blob(3, bytes(range.first)).bind_blob(4, bytes(range.last));
  // The text is produced from the parsed range, not copied from the request, so the cidr column
  // agrees with the two blobs.
  q->bind(5, ip::to_text(range)).bind(6, label).bind(7, user).bind(8, now_ms());
  if (auto r = q->run(); !r) return std::unexpected(r.error());
  return id;
}

Result block(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto start = optional_text(*body, "start");
  if (!start) return std::unexpected(start.error());
  // A missing start ends in the same 400 as one that does not parse.
  auto range = *start ? ip::parse_range(**start) : std::nullopt;
  if (!range) return fail(400, std::string(kBadRange));
  auto label = optional_trimmed(*body, "label");
  if (!label) return std::unexpected(label.error());
  if (*label && (*label)->size() > kMaxLabel) return fail(400, "标注过长");
  // One guard spans both the duplicate query and the insert. Taking it separately for each would
  // let two identical requests both find nothing and both insert.
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto dup = db.prepare(
      "SELECT 1 FROM ip_blocklist WHERE enterprise_id = ?1 AND first_ip = ?2 AND last_ip = ?3");
  if (!dup) return storage_failure(dup.error());
  dup->bind(1, c.user().enterprise_id)
      .bind_blob(2, bytes(range->first))
      .bind_blob(3, bytes(range->last));
  auto seen = dup->step();
  if (!seen) return storage_failure(seen.error());
  if (*seen) return fail(409, "该区间已在黑名单中:" + ip::to_text(*range));
  auto id = insert_range(db, c.user().enterprise_id, *range, *label, c.user().user_id);
  if (!id) return storage_failure(id.error());
  return Reply::of({{"id", *id}, {"cidr", ip::to_text(*range)}}, 201);
}

Result unblock(Call& c) {
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  // Another enterprise's entry is filtered out here and so gets the same 404 as an unknown id,
  // which does not reveal that it exists. Baseline rows are let through so that they can get their
  // own 403.
  auto q = db.query(
      "SELECT enterprise_id FROM ip_blocklist WHERE id = ?1 AND (enterprise_id = ?2 "
      "OR enterprise_id IS NULL)",
      c.param("entryId"), c.user().enterprise_id);
  if (!q) return storage_failure(q.error());
  auto row = q->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "黑名单区间不存在: " + c.param("entryId"));
  if (q->is_null(0)) return fail(403, "平台基线区间,不可在此删除");
  // The enterprise is part of the condition again, so the statement by itself cannot remove a
  // baseline row or another brand's.
  if (auto r = db.run("DELETE FROM ip_blocklist WHERE id = ?1 AND enterprise_id = ?2",
                      c.param("entryId"), c.user().enterprise_id);
      !r)
    return storage_failure(r.error());
  return Reply::empty();
}

void add_routes(Router& r) {
  // Patterns leave out the API prefix because Router::add puts it in front.
  r.add({"GET", "/quilora/access-control/templates", Access::Signed, kRead, false, get_templates});
  r.add({"GET", "/quilora/access-control/policy", Access::Signed, kRead, false, get_policy});
  r.add({"PUT", "/quilora/access-control/policy", Access::Signed, kConfigure, false, put_policy});
  // Needs only a read scope although it is a POST, since it changes no policy. A sandbox key still
  // gets the router's fixed reply here, as its method is not GET.
  r.add({"POST", "/quilora/access-control/simulate", Access::Signed, kRead, false, simulate});
  r.add({"GET", "/quilora/access-control/blocklist", Access::Signed, kRead, false, list_blocked});
  r.add({"GET", "/quilora/access-control/blocklist/stats", Access::Signed, kRead, false,
         blocked_stats});
  r.add({"POST", "/quilora/access-control/blocklist", Access::Signed, kBlock, false, block});
  // The name in braces must be the one unblock passes to c.param.
  r.add({"DELETE", "/quilora/access-control/blocklist/{entryId}", Access::Signed, kManage, false,
         unblock});
}

// Addresses are 16 bytes (IPv4 mapped into ::ffff:0:0/96), compared as blobs.
constexpr std::string_view kTables = R"sql(
CREATE TABLE gate_policies (
  enterprise_id TEXT PRIMARY KEY,
  policy TEXT NOT NULL CHECK (json_valid(policy)),
  rule_set_id TEXT NOT NULL REFERENCES rule_sets (id),
  updated_by TEXT,
  updated_at INTEGER NOT NULL
);
CREATE TABLE ip_blocklist (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT,
  first_ip BLOB NOT NULL CHECK (length(first_ip) = 16),
  last_ip BLOB NOT NULL CHECK (length(last_ip) = 16),
  cidr TEXT NOT NULL,
  label TEXT,
  created_by TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX ip_blocklist_by_range ON ip_blocklist (first_ip, last_ip);
CREATE INDEX ip_blocklist_by_enterprise ON ip_blocklist (enterprise_id, created_at);
)sql";

// A null label is stored as no label, and baseline decides whether the row is inserted without an
// enterprise.
struct DemoRange {
  const char* cidr;
  const char* label;
  bool baseline;
};

// Documentation and well-known abuse ranges; the baseline ones stand for the
// platform's shared list.
constexpr std::array<DemoRange, 6> kDemoRanges = {{
    {"198.51.100.0/24", "已知代理出口(平台基线)", true},
    {"2001:db8:dead::/48", "IPv6 代理池(平台基线)", true},
    {"192.0.2.0/24", "数据中心扫描器(平台基线)", true},
    {"200.1.2.0/24", "可疑刷量来源", false},
    {"185.220.101.0/24", "Tor 出口节点", false},
    {"203.0.113.77", nullptr, false},
}};

std::expected<void, sql::Error> seed(sql::Db& db) {
  for (const auto& r : kDemoRanges) {
    // Each cidr in the table has to parse, because the result is dereferenced directly below.
    const auto range = ip::parse_range(r.cidr);
    auto id = insert_range(
        db, r.baseline ? std::nullopt : std::optional<std::string_view>(demo::kEnterpriseId),
        *range, r.label ? std::optional<std::string>(r.label) : std::nullopt,
        demo::user_id("operator"));
    if (!id) return std::unexpected(id.error());
  }
  // The demo policy goes through the same normalise, compile and publish steps as a PUT, so the
  // demo enterprise starts with a published rule set. The redirect host check belongs to
  // put_policy and is not run here.
  auto relaxed = gate::templates()["relaxed"];
  auto policy = gate::normalize(relaxed);
  if (!policy) return std::unexpected("demo gate policy: " + policy.error());
  auto saved = save_policy(db, demo::kEnterpriseId, *policy, demo::user_id("operator"));
  if (!saved) return std::unexpected(saved.error());
  return {};
}

}  // namespace

// Bundles the area's name, its table script under an id, its routes and its demo data. The script
// refers to rule_sets without creating it, so that table must exist before a policy is saved, and
// seed needs this area's own tables as well.
Area access_control_area() {
  return {"access-control", {{"access-control-1", std::string(kTables)}}, add_routes, seed};
}

}  // namespace platform_dev
