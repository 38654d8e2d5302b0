// Rule sets for scan routing and redemption offers: drafts, simulation
// through the one evaluator, publishing (a new version for the scan
// resolver) and archiving. Sets of purpose "access_gate" are made by the
// access gate from its policy; here they are only listed and simulated.
#include <array>
#include <functional>

#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/json_body.h"
#include "platform_dev/rule_store.h"
#include "platform_dev/rules.h"

namespace platform_dev {
namespace {

// Keeps each enterprise's rule sets in SQL tables and serves them over HTTP. The editable rules
// live in rule_sets, and rule_set_versions has its own rules and outcome columns for published
// copies. Bodies for create and update first pass input_of, which validates and compiles them
// before the store is locked. Update and publish then run as callbacks of change_set, which loads
// the set, applies the change, reads it back and commits. Archive does its own single write, and
// simulate evaluates the saved rules without storing anything. The area at the end hands over the
// tables, the routes and the demo rows.
const std::vector<std::string> kRead = {"quilora:routing:read", "quilora:routing:create",
                                        "quilora:routing:configure", "quilora:routing:manage"};
const std::vector<std::string> kWrite = {"quilora:routing:create", "quilora:routing:configure",
                                         "quilora:routing:manage"};
const std::vector<std::string> kManage = {"quilora:routing:manage"};

// Counted in bytes, since size() of a UTF-8 string is its byte length: a name of 33 Chinese
// characters takes 99 bytes and passes, one of 34 takes 102 and is refused.
constexpr std::size_t kMaxName = 100;
constexpr std::size_t kMaxContexts = 200;
constexpr std::size_t kMaxRulesBytes = 512 * 1024;

constexpr std::string_view kGateOnly =
    "准入门禁规则集由门禁策略生成,只能在「准入门禁」页修改与发布";

struct Input {
  std::string name, purpose;
  json rules, fallback;
};

// Checks run from shape to content: rules::validate must find nothing before the fields are read
// out and compiled. All of it happens without the store, so a bad body costs no lock.
std::expected<Input, HttpError> input_of(const Request& req) {
  auto body = json_object(req);
  if (!body) return std::unexpected(body.error());
  auto errors = rules::validate(*body);
  // Refusing this purpose in the body stops create from making a gate set and update from turning
  // an ordinary set into one. changeable covers the other direction, a stored gate set.
  if (errors.empty() && (*body)["purpose"] == "access_gate")
    return std::unexpected(HttpError{403, std::string(kGateOnly)});
  if (errors.empty()) {
    // The values against their operators, which the console does not check.
    auto compiled = rules::RuleSet::compile((*body)["rules"], (*body)["default"]);
    if (!compiled) return std::unexpected(HttpError{400, "规则集不合法:" + compiled.error()});
  } else {
    std::string text;
    // The separator goes in front of each error but the first, so errors a and b read as a;b and
    // the console can show all problems at once.
    for (const auto& e : errors) text += (text.empty() ? "" : ";") + e;
    return std::unexpected(HttpError{400, "规则集不合法:" + text});
  }
  auto name = optional_trimmed(*body, "name");
  if (!name) return std::unexpected(name.error());
  // Two layers are unwrapped here: the outer one is a malformed field, reported above, and the
  // inner one is a name that was not given.
  if (!*name) return std::unexpected(HttpError{400, "规则集名称不能为空"});
  if ((*name)->size() > kMaxName) return std::unexpected(HttpError{400, "规则集名称过长"});
  Input in{**name, (*body)["purpose"].get<std::string>(), (*body)["rules"], (*body)["default"]};
  // Measures the compact JSON text that create and update store, not the request body, so
  // whitespace sent by the client does not count towards the 524288 bytes.
  if (in.rules.dump().size() > kMaxRulesBytes) return std::unexpected(HttpError{413, "规则集过大"});
  return in;
}

// Folds the two ways of having no row, a failed query and an unknown id, into one HttpError, so
// callers have a single result to test.
std::expected<rule_store::RuleSetRow, HttpError> existing(sql::Db& db, std::string_view enterprise,
                                                          const std::string& id) {
  auto row = rule_store::find(db, enterprise, id);
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "规则集不存在: " + id);
  return std::move(**row);
}

// An existing set that the routing endpoints may change.
std::expected<rule_store::RuleSetRow, HttpError> changeable(sql::Db& db,
                                                            std::string_view enterprise,
                                                            const std::string& id) {
  auto row = existing(db, enterprise, id);
  if (!row) return row;
  // The purpose is tested before the status, so an archived gate set answers 403 and not 409.
  if (row->purpose == "access_gate") return fail(403, std::string(kGateOnly));
  if (row->status == "archived") return fail(409, "规则集已归档,不能再修改或发布");
  return row;
}

Result list(Call& c) {
  auto guard = c.app.store().read();
  // The comparison status = 'archived' yields 0 or 1 and sorts first, which puts archived sets
  // last. With a draft updated at 200, a published set at 100 and an archived one at 300, the
  // order is draft, published, archived. The rowid settles equal times.
  auto q = guard->query(
      "SELECT id FROM rule_sets WHERE enterprise_id = ?1 ORDER BY status = 'archived', "
      "updated_at DESC, rowid DESC",
      c.user().enterprise_id);
  if (!q) return storage_failure(q.error());
  std::vector<std::string> ids;
  for (;;) {
    auto more = q->step();
    if (!more) return storage_failure(more.error());
    if (!*more) break;
    ids.push_back(q->text(0));
  }
  json out = json::array();
  for (const auto& id : ids) {
    auto row = rule_store::find(guard.db(), c.user().enterprise_id, id);
    if (!row) return storage_failure(row.error());
    // A set that find does not return is left out of the list instead of failing the whole answer.
    if (*row) out.push_back(rule_store::to_json(**row));
  }
  return Reply::of(out);
}

Result create(Call& c) {
  auto in = input_of(c.req);
  if (!in) return std::unexpected(in.error());
  const auto id = crypto::random_id("rs_", 10);
  const auto now = now_ms();
  auto guard = c.app.store().lock();
  // A new set starts as a draft at version 0, and ?8 gives both timestamps the same value. One
  // statement does all the writing, so there is no transaction here.
  if (auto r = guard->run(
          "INSERT INTO rule_sets (id, enterprise_id, name, purpose, rules, default_outcome, "
          "status, version, created_by, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
          "'draft', 0, ?7, ?8, ?8)",
          id, c.user().enterprise_id, in->name, in->purpose, in->rules.dump(), in->fallback.dump(),
          c.user().user_id, now);
      !r)
    return storage_failure(r.error());
  // Reads the row back so that the answer has the same form as those of list and change_set,
  // including columns filled by their defaults.
  auto row = existing(guard.db(), c.user().enterprise_id, id);
  if (!row) return std::unexpected(row.error());
  return Reply::of(rule_store::to_json(*row), 201);
}

// Runs `change` on a set the routing endpoints may change, in one
// transaction, and answers the set as it is afterwards.
Result change_set(
    Call& c, const std::function<std::optional<HttpError>(sql::Db&, const rule_store::RuleSetRow&)>&
                 change) {
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  // The row is loaded inside the transaction and under the write lock, so the state that
  // changeable approved is the state the callback works on.
  auto row = changeable(db, c.user().enterprise_id, c.param("rulesetId"));
  if (!row) return std::unexpected(row.error());
  // A callback returns nullopt to accept and an HttpError to refuse; a refusal leaves before the
  // commit.
  if (auto refused = change(db, *row)) return std::unexpected(*refused);
  // Uses existing, not changeable, because the checks on purpose and status have already passed
  // and only the new column values are wanted.
  auto after = existing(db, c.user().enterprise_id, row->id);
  if (!after) return std::unexpected(after.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of(rule_store::to_json(*after));
}

Result update(Call& c) {
  auto in = input_of(c.req);
  if (!in) return std::unexpected(in.error());
  return change_set(
      c, [&](sql::Db& db, const rule_store::RuleSetRow& row) -> std::optional<HttpError> {
        // Status and version stay as they are. The flag is computed from the row's status: editing
        // a published set stores 1, editing a draft stores 0.
        if (auto r = db.run(
                "UPDATE rule_sets SET name = ?2, purpose = ?3, rules = ?4, default_outcome = ?5, "
                "updated_at = ?6, changed_since_publish = (status = 'published') WHERE id = ?1",
                row.id, in->name, in->purpose, in->rules.dump(), in->fallback.dump(), now_ms());
            !r)
          return storage_failure(r.error()).error();
        return std::nullopt;
      });
}

// Compiles the saved rules from the row, not anything from the request, and hands the set to
// rule_store::publish only when that succeeds.
Result publish(Call& c) {
  return change_set(
      c, [&](sql::Db& db, const rule_store::RuleSetRow& row) -> std::optional<HttpError> {
        // What goes live must compile now, whatever was accepted before.
        if (auto set = rules::RuleSet::compile(row.rules, row.fallback); !set)
          return HttpError{400, "规则集不合法:" + set.error()};
        if (auto v = rule_store::publish(db, row.id, c.user().user_id); !v)
          return storage_failure(v.error()).error();
        return std::nullopt;
      });
}

// Does not go through change_set, whose check would answer 409 for a set already archived. Here a
// repeated call succeeds and changes nothing.
Result archive(Call& c) {
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto row = existing(db, c.user().enterprise_id, c.param("rulesetId"));
  if (!row) return std::unexpected(row.error());
  if (row->purpose == "access_gate") return fail(403, std::string(kGateOnly));
  // The status condition keeps updated_at at the time of the first archiving. The number of
  // changed rows is not looked at, so zero counts as success too.
  if (auto r = db.run(
          "UPDATE rule_sets SET status = 'archived', updated_at = ?2 WHERE id = ?1 AND status <> "
          "'archived'",
          row->id, now_ms());
      !r)
    return storage_failure(r.error());
  return Reply::empty();
}

// The saved rules (not the published version) against each context, so a
// draft can be checked before it goes live.
Result simulate(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  // A missing field becomes null, which the array test below turns into a 400.
  const auto contexts = body->value("contexts", json());
  if (!contexts.is_array()) return fail(400, "contexts 必须是数组");
  if (contexts.size() > kMaxContexts) return fail(400, "一次最多模拟 200 个样本");
  auto guard = c.app.store().read();
  auto row = existing(guard.db(), c.user().enterprise_id, c.param("rulesetId"));
  if (!row) return std::unexpected(row.error());
  // Compiled once ahead of the loop and reused for each sample, so a broken set is reported before
  // any sample is evaluated.
  auto set = rules::RuleSet::compile(row->rules, row->fallback);
  if (!set) return fail(400, "规则集不合法:" + set.error());
  json out = json::array();
  for (const auto& ctx : contexts) {
    // One sample that is not an object fails the whole request; no partial results are returned.
    if (!ctx.is_object()) return fail(400, "每个样本必须是对象");
    const auto dims = ctx.value("dims", json::object());
    // The contains test must come first, because operator[] on a const json must not be given a
    // missing key. Samples with no bucketKey, or with one that is not a string, such as 7, share
    // the key "k".
    const auto bucket = ctx.contains("bucketKey") && ctx["bucketKey"].is_string()
                            ? ctx["bucketKey"].get<std::string>()
                            : std::string("k");
    auto result = rules::decision_json(set->evaluate(rules::Facts::from_json(dims), bucket));
    // Returns the sample beside its decision. Results also keep the order of the input.
    result["context"] = ctx;
    out.push_back(std::move(result));
  }
  return Reply::of(out);
}

void add_routes(Router& r) {
  r.add({"GET", "/quilora/routing", Access::Signed, kRead, false, list});
  r.add({"POST", "/quilora/routing", Access::Signed, kWrite, false, create});
  r.add({"PUT", "/quilora/routing/{rulesetId}", Access::Signed, kWrite, false, update});
  // Simulation is a POST because it needs a body, but it stores nothing and so takes the reading
  // permissions.
  r.add({"POST", "/quilora/routing/{rulesetId}/simulate", Access::Signed, kRead, false, simulate});
  r.add({"POST", "/quilora/routing/{rulesetId}/publish", Access::Signed, kManage, false, publish});
  r.add({"POST", "/quilora/routing/{rulesetId}/archive", Access::Signed, kManage, false, archive});
}

// The CHECK clauses repeat the basic limits in the database, so seed rows are held to them as
// well. json_valid stands before json_type because json_type raises an error on malformed text.
// The key of rule_set_versions allows one row for each set and version number.
constexpr std::string_view kTables = R"sql(
CREATE TABLE rule_sets (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  name TEXT NOT NULL,
  purpose TEXT NOT NULL CHECK (purpose IN ('scan_routing', 'access_gate', 'redemption')),
  rules TEXT NOT NULL CHECK (json_valid(rules) AND json_type(rules) = 'array'),
  default_outcome TEXT NOT NULL CHECK (json_valid(default_outcome)),
  status TEXT NOT NULL CHECK (status IN ('draft', 'published', 'archived')),
  version INTEGER NOT NULL DEFAULT 0,
  changed_since_publish INTEGER NOT NULL DEFAULT 0,
  created_by TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  published_at INTEGER
);
CREATE INDEX rule_sets_by_enterprise ON rule_sets (enterprise_id, purpose, status);
CREATE TABLE rule_set_versions (
  rule_set_id TEXT NOT NULL REFERENCES rule_sets (id),
  version INTEGER NOT NULL,
  rules TEXT NOT NULL,
  default_outcome TEXT NOT NULL,
  published_by TEXT,
  published_at INTEGER NOT NULL,
  PRIMARY KEY (rule_set_id, version)
);
)sql";

struct DemoSet {
  const char* id;
  const char* name;
  const char* purpose;
  const char* rules;
  const char* fallback;
  // Both flags are applied by seed after the insert, publishing first and archiving second.
  bool publish;
  bool archive;
};

// The demo's scan-routing sets stay unpublished (one draft, one archived), so
// the demo codes' scans keep landing on their own targets until an operator
// publishes a set of their own.
constexpr std::array<DemoSet, 3> kDemo = {{
    {"rs_demo_us_new", "美国新客分流", "scan_routing",
     R"([{"id":"r_demo_us_ios","desc":"美国 iOS 新客 → 春季体验","match":"all","conditions":[{"dim":"geo.country","op":"eq","value":"US"},{"dim":"device.os","op":"eq","value":"ios"},{"dim":"visitor.firstScan","op":"eq","value":true}],"outcome":{"kind":"experience","ref":"exp_spring_us"}},{"id":"r_demo_zh","desc":"中文浏览器 → 中文站","match":"any","conditions":[{"dim":"lang","op":"eq","value":"zh"},{"dim":"geo.country","op":"in","value":["CN"]}],"outcome":{"kind":"redirect","url":"https://cn.example.com/welcome"}},{"id":"r_demo_suspicious","desc":"疑似 → 验真说明","match":"all","conditions":[{"dim":"verify.verdict","op":"eq","value":"suspicious"}],"outcome":{"kind":"experience","ref":"exp_verify_help"}}])",
     R"({"kind":"experience","ref":"exp_default_landing"})", false, false},
    {"rs_demo_redeem", "会员兑换策略", "redemption",
     R"([{"id":"r_demo_vip","desc":"高频访客 → 积分改价","match":"all","conditions":[{"dim":"visitor.visitCount","op":"gte","value":5}],"outcome":{"kind":"price_override","itemId":"gift_tea_cup","costPoints":80}}])",
     R"({"kind":"catalog_item","ref":"gift_tea_bag"})", true, false},
    {"rs_demo_winter", "冬季活动分流(已下线)", "scan_routing",
     R"([{"id":"r_demo_winter","desc":"晚间 → 冬季活动","match":"all","conditions":[{"dim":"time.hourOfDay","op":"between","value":[18,23]}],"outcome":{"kind":"campaign","ref":"cmp_winter"}}])",
     R"({"kind":"experience","ref":"exp_default_landing"})", true, true},
}};

std::expected<void, sql::Error> seed(sql::Db& db) {
  // Declared as 64-bit because 30 days are 2592000000 milliseconds, more than a 32-bit int holds.
  constexpr std::int64_t kDay = 24 * 3600 * 1000;
  const auto now = now_ms();
  std::int64_t at = now - 30 * kDay;
  for (const auto& s : kDemo) {
    // Spreads the sets over time: starting 30 days back and adding 5 for each, they are dated 25,
    // 20 and 15 days ago.
    at += 5 * kDay;
    if (auto r = db.run(
            "INSERT INTO rule_sets (id, enterprise_id, name, purpose, rules, default_outcome, "
            "status, version, created_by, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
            "'draft', 0, ?7, ?8, ?8)",
            s.id, demo::kEnterpriseId, s.name, s.purpose, s.rules, s.fallback,
            demo::user_id("operator"), at);
        !r)
      return std::unexpected(r.error());
    // Publishing works on the stored row by its id, so the draft has to be inserted first.
    if (s.publish)
      if (auto v = rule_store::publish(db, s.id, demo::user_id("operator")); !v)
        return std::unexpected(v.error());
    if (s.archive)
      if (auto r = db.run("UPDATE rule_sets SET status = 'archived' WHERE id = ?1", s.id); !r)
        return std::unexpected(r.error());
  }
  return {};
}

}  // namespace

Area routing_area() {
  return {"routing", {{"routing-1", std::string(kTables)}}, add_routes, seed};
}

}  // namespace platform_dev
