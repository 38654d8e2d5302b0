// One code: its record and scans, voiding, binding and re-binding (single
// and whole batch), and a development route that records a consumer scan.
//
// Status rules: printed -> assigned (binding) -> active (first scan of a
// bound code); void is reachable from each and final. An active code can
// no longer be re-bound.
#include "platform_dev/app.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"
#include "platform_dev/webhooks.h"

namespace platform_dev::codes {
namespace {

// Each write handler parses its body before taking the store lock, looks the row up within the
// caller's enterprise, changes it and answers while still holding that lock. Single-code changes
// also queue a webhook event and reply with the record read back through answer_record. bind_batch
// works in a transaction instead, queues no event and replies with a count. The permission lists
// below are attached to the handlers in add_code_routes.
const std::vector<std::string> kRead = {"quilora:code:read", "quilora:code:create",
                                        "quilora:code:manage"};
const std::vector<std::string> kManage = {"quilora:code:manage"};
const std::vector<std::string> kBind = {"quilora:binding:create", "quilora:binding:update"};

// The lookup has two layers: the outer one fails on a storage error, the inner one is empty when
// the enterprise has no such token. Both must be checked before the double dereference.
Result answer_record(sql::Db& db, const std::string& enterprise, const std::string& token) {
  auto rec = record(db, enterprise, token);
  if (!rec) return storage_failure(rec.error());
  if (!*rec) return not_found(token);
  return Reply::of(**rec);
}

// Queues the event for the code's subscribers and answers the code's record.
Result with_event(Call& c, Store::Guard& guard, std::string_view event, const std::string& token) {
  // Queued through the guard the caller already holds, so the status change and its event are
  // written under one lock. The payload carries just the token.
  if (auto q = webhooks::enqueue(guard.db(), c.user().enterprise_id, event, {{"token", token}}); !q)
    return storage_failure(q.error());
  // Kept in a variable rather than returned at once, because the event is already queued: the
  // wake-up must happen even if reading the record back fails.
  auto answer = answer_record(guard.db(), c.user().enterprise_id, token);
  c.app.wake_webhooks();
  return answer;
}

Result get_code(Call& c) {
  auto guard = c.app.store().read();
  return answer_record(guard.db(), c.user().enterprise_id, c.param("token"));
}

// Parsing runs with exceptions off, so malformed text yields a discarded value, which is not an
// object. NULL, broken text and "[1]" therefore all become {}, and one bad row cannot fail the
// whole list.
json object_or_empty(const std::optional<std::string>& text) {
  if (!text) return json::object();
  auto v = json::parse(*text, nullptr, false);
  return v.is_object() ? v : json::object();
}

Result list_scans(Call& c) {
  auto guard = c.app.store().read();
  // Resolves the token first, so an unknown code gives an error instead of an empty list, and
  // supplies the integer id that code_scans refers to.
  auto code = existing(guard.db(), c.user().enterprise_id, c.param("token"));
  if (!code) return std::unexpected(code.error());
  // Scans sharing a millisecond are ordered by rowid, since their ids are random and say nothing
  // about order. Beyond 500 scans the oldest drop out.
  return json_rows(guard->query("SELECT id, ts, channel, geo, device FROM code_scans "
                                "WHERE code_id = ?1 ORDER BY ts DESC, rowid DESC LIMIT 500",
                                code->id),
                   [](const sql::Stmt& s) {
                     // geo and device are present in every scan, as {} when nothing was stored;
                     // channel is left out when NULL.
                     json scan = {{"id", s.text(0)},
                                  {"ts", iso8601_utc(s.int64(1))},
                                  {"geo", object_or_empty(s.optional_text(3))},
                                  {"device", object_or_empty(s.optional_text(4))}};
                     if (!s.is_null(2)) scan["channel"] = s.text(2);
                     return scan;
                   });
}

Result void_code(Call& c) {
  auto body = json_object(c.req, true);
  if (!body) return std::unexpected(body.error());
  auto reason = optional_text(*body, "reason");
  if (!reason) return std::unexpected(reason.error());
  std::optional<std::string> why;
  // A blank reason counts as none and is stored as NULL.
  if (*reason && !trim(**reason).empty()) why = trim(**reason);
  const auto& token = c.param("token");
  auto guard = c.app.store().lock();
  auto code = existing(guard.db(), c.user().enterprise_id, token);
  if (!code) return std::unexpected(code.error());
  // Tested under the same lock as the UPDATE, so a repeated request gets 409 and the first
  // voided_at, reason and user stay untouched.
  if (code->status == "void") return fail(409, "码已作废");
  if (auto r = guard->run(
          "UPDATE codes SET status = 'void', voided_at = ?2, void_reason = ?3, voided_by = ?4 "
          "WHERE id = ?1",
          code->id, now_ms(), why, c.user().user_id);
      !r)
    return storage_failure(r.error());
  return with_event(c, guard, "code.voided", token);
}

// A validated binding target. With type "url" the url is set and ref may be too; with the other
// types ref is set and url is empty.
struct Target {
  std::string type;
  std::optional<std::string> ref, url;
};

bool plain_http_url(std::string_view url) {
  if (url.size() > 2048) return false;
  if (!url.starts_with("https://") && !url.starts_with("http://")) return false;
  const auto host = url.substr(url.find("//") + 2);
  if (host.empty() || host.front() == '/') return false;
  for (unsigned char ch : url)
    if (ch <= 0x20 || ch == 0x7f || ch == '"' || ch == '<' || ch == '>' || ch == '\\')
      return false;
  return true;
}

std::expected<Target, HttpError> read_target(const Request& req) {
  auto body = json_object(req);
  if (!body) return std::unexpected(body.error());
  auto type = required_text(*body, "resolutionType");
  if (!type) return std::unexpected(type.error());
  Target t{*type, {}, {}};
  // Both fields are trimmed, and a blank one stays unset, so the checks below treat "  " like a
  // missing field.
  for (auto [key, out] : {std::pair{"ref", &t.ref}, {"url", &t.url}}) {
    auto v = optional_text(*body, key);
    if (!v) return std::unexpected(v.error());
    if (*v && !trim(**v).empty()) *out = trim(**v);
  }
  if (t.type == "url") {
    if (!t.url) return std::unexpected(HttpError{400, "缺少字段 url"});
    if (!plain_http_url(*t.url)) return std::unexpected(HttpError{400, "url 必须是 http(s) 地址"});
  } else if (t.type == "item" || t.type == "sku" || t.type == "group") {
    if (!t.ref) return std::unexpected(HttpError{400, "缺少字段 ref"});
    // Drops a url sent along with an item, sku or group, so it never reaches target_url.
    t.url.reset();
  } else {
    return std::unexpected(HttpError{400, "resolutionType 只能是 item、sku、group 或 url"});
  }
  return t;
}

// Binds (or, with `rebind`, re-binds) one code to the target.
Result bind_one(Call& c, bool rebind) {
  // Validated before the lock is taken, so a bad body is refused without holding up other writers.
  auto target = read_target(c.req);
  if (!target) return std::unexpected(target.error());
  const auto& token = c.param("token");
  auto guard = c.app.store().lock();
  auto code = existing(guard.db(), c.user().enterprise_id, token);
  if (!code) return std::unexpected(code.error());
  if (auto refused = bind_refusal(code->status, rebind)) return fail(409, std::string(*refused));
  // Writes all target columns, even the empty ones: re-binding from a url to an item sets
  // target_url back to NULL. bound_at moves to the latest binding.
  if (auto r = guard->run(
          "UPDATE codes SET status = 'assigned', resolution_type = ?2, target_ref = ?3, "
          "target_url = ?4, bound_at = ?5 WHERE id = ?1",
          code->id, target->type, target->ref, target->url, now_ms());
      !r)
    return storage_failure(r.error());
  return with_event(c, guard, "code.bound", token);
}

Result bind(Call& c) { return bind_one(c, false); }
Result rebind(Call& c) { return bind_one(c, true); }

Result bind_batch(Call& c) {
  auto target = read_target(c.req);
  if (!target) return std::unexpected(target.error());
  const auto& enterprise = c.user().enterprise_id;
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  // The enterprise check has to happen here, because the UPDATE on codes below filters by batch
  // number alone. That number is this row's rowid, which codes hold as batch_no.
  auto b = db.query("SELECT rowid, resolution_type FROM code_batches WHERE id = ?1 AND "
                    "enterprise_id = ?2",
                    c.param("batchId"), enterprise);
  if (!b) return storage_failure(b.error());
  auto row = b->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "批次不存在: " + c.param("batchId"));
  const auto no = b->int64(0);
  const bool was_blank = b->is_null(1);
  // Only printed codes are touched, so bound, active and void ones keep their state. In a batch of
  // 100 with 7 assigned and 3 void, 90 are bound; repeating the call binds 0.
  auto n = db.run(
      "UPDATE codes SET status = 'assigned', resolution_type = ?2, target_ref = ?3, "
      "target_url = ?4, bound_at = ?5 WHERE batch_no = ?1 AND status = 'printed'",
      no, target->type, target->ref, target->url, now_ms());
  if (!n) return storage_failure(n.error());
  // The batch takes on the target only if it had no type yet. A url target is left out, as
  // code_batches has no column for the address.
  if (was_blank && target->type != "url") {
    if (auto r = db.run("UPDATE code_batches SET resolution_type = ?2, ref = ?3 WHERE rowid = ?1",
                        no, target->type, target->ref);
        !r)
      return storage_failure(r.error());
  }
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of({{"bound", *n}});
}

// Stands in for a consumer scanning the printed code: the first scan of a
// bound code activates it.
Result record_scan(Call& c) {
  auto body = json_object(c.req, true);
  if (!body) return std::unexpected(body.error());
  auto channel = optional_text(*body, "channel");
  if (!channel) return std::unexpected(channel.error());
  std::optional<std::string> geo, device;
  for (auto [key, out] : {std::pair{"geo", &geo}, {"device", &device}}) {
    // A missing or null field is stored as NULL; an object is stored as its JSON text, which
    // list_scans parses back.
    if (!body->contains(key) || (*body)[key].is_null()) continue;
    if (!(*body)[key].is_object()) return fail(400, std::string("字段 ") + key + " 必须是对象");
    *out = (*body)[key].dump();
  }
  const auto& token = c.param("token");
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto code = existing(db, c.user().enterprise_id, token);
  if (!code) return std::unexpected(code.error());
  // One timestamp serves both writes, so activated_at equals the ts of the scan that activated the
  // code.
  const auto ts = now_ms();
  const auto id = crypto::random_id("scan_", 8);
  // The scan is recorded whatever the code's status, void and printed included; status matters
  // only for the activation below.
  if (auto r = db.run("INSERT INTO code_scans (id, code_id, ts, channel, geo, device) VALUES "
                      "(?1, ?2, ?3, ?4, ?5, ?6)",
                      id, code->id, ts, *channel, geo, device);
      !r)
    return storage_failure(r.error());
  if (auto q = webhooks::enqueue(db, c.user().enterprise_id, "scan.created",
                                 {{"token", token}, {"scanId", id}});
      !q)
    return storage_failure(q.error());
  // Later scans find the code active and skip this, so activated_at keeps the first scan's time
  // and code.activated is not queued again. On activation it is queued after scan.created.
  if (code->status == "assigned") {
    if (auto r = db.run(
            "UPDATE codes SET status = 'active', activated_at = ?2 WHERE id = ?1", code->id, ts);
        !r)
      return storage_failure(r.error());
    if (auto q =
            webhooks::enqueue(db, c.user().enterprise_id, "code.activated", {{"token", token}});
        !q)
      return storage_failure(q.error());
  }
  auto answer = answer_record(db, c.user().enterprise_id, token);
  c.app.wake_webhooks();
  return answer;
}

}  // namespace

// Re-binding lists only the update permission, while kBind on the two bind routes also names
// create. The development scan route asks for platform:admin instead.
void add_code_routes(Router& r) {
  r.add({"GET", "/quilora/codes/{token}", Access::Signed, kRead, false, get_code});
  r.add({"GET", "/quilora/codes/{token}/scans", Access::Signed, kRead, false, list_scans});
  r.add({"POST", "/quilora/codes/{token}/void", Access::Signed, kManage, false, void_code});
  r.add({"POST", "/quilora/codes/{token}/bind", Access::Signed, kBind, false, bind});
  r.add({"POST", "/quilora/codes/{token}/rebind", Access::Signed, {"quilora:binding:update"},
         false, rebind});
  r.add({"POST", "/quilora/codes/batch/{batchId}/bind", Access::Signed, kBind, false,
         bind_batch});
  r.add({"POST", "/dev/codes/{token}/scans", Access::Signed, {"platform:admin"}, false,
         record_scan});
}

}  // namespace platform_dev::codes
