// Stored notifications per user, their live event stream, and the route that
// creates them for tests and demos.
#include <algorithm>

#include "platform_dev/accounts.h"
#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/im_relay.h"
#include "platform_dev/json_body.h"
#include "platform_dev/notify_prefs.h"

namespace platform_dev {
namespace {

// The order here is a contract with notification_of, which reads the columns by position from 0
// (id) to 9 (quiet). A new column goes at the end, or every index after it shifts.
constexpr std::string_view kColumns =
    "id, title, body, type, category, severity, data, is_read, created_at, quiet";

// Needs a statement that selected kColumns and has already stepped onto a row. Null category,
// severity and data are left out of the object instead of being sent as null.
json notification_of(const sql::Stmt& s) {
  json n = {{"id", s.text(0)},           {"title", s.text(1)},
            {"body", s.text(2)},         {"type", s.text(3)},
            {"isRead", s.int64(7) != 0}, {"createdAt", iso8601_utc(s.int64(8))}};
  if (!s.is_null(4)) n["category"] = s.text(4);
  if (!s.is_null(5)) n["severity"] = s.text(5);
  if (!s.is_null(6)) {
    // With exceptions turned off, bad JSON parses to a discarded value, which is no object, so the
    // notification still goes out, only without data.
    auto data = json::parse(s.text(6), nullptr, false);
    if (data.is_object()) n["data"] = std::move(data);
  }
  // Recorded during the user's quiet hours, without a live pop-up.
  if (s.int64(9) != 0) n["quiet"] = true;
  return n;
}

// COUNT(*) without GROUP BY yields exactly one row, even for a user with no notifications, so only
// a failed step is checked and not whether a row came.
std::expected<std::int64_t, sql::Error> unread_count(sql::Db& db, const std::string& user) {
  auto s = db.query("SELECT COUNT(*) FROM notifications WHERE user_id = ?1 AND is_read = 0", user);
  if (!s) return std::unexpected(s.error());
  if (auto r = s->step(); !r) return std::unexpected(r.error());
  return s->int64(0);
}

// The replace handler puts U+FFFD in place of invalid UTF-8; the default handler would throw out
// of dump. An indent of -1 keeps the text on one line.
std::string event(std::string_view kind, const json& payload) {
  return json{{"kind", kind}, {"payload", payload}}.dump(-1, ' ', false,
                                                         json::error_handler_t::replace);
}

// Tells the user's open streams the new unread count. Called with the store
// lock held, so counts reach the streams in the order of the writes.
std::expected<void, HttpError> publish_unread(App& app, sql::Db& db, const std::string& user) {
  // Counts afresh instead of adding or subtracting one, so the same call fits after an insert, an
  // update or a delete of any number of rows.
  auto count = unread_count(db, user);
  if (!count) return storage_failure(count.error());
  app.hub.publish(user, event("unread", {{"count", *count}}));
  return {};
}

Result list(Call& c) {
  const auto& user = c.user().user_id;
  const auto category = c.req.query_value("category");
  const bool unread_only = c.req.query_value("unread") == "true";
  const auto page = page_of(c.req, 20, 500);
  if (!page) return std::unexpected(page.error());
  // A null category turns that filter off. Otherwise it matches the category, the whole type, or
  // the part of the type before a dot: "system" has length 6, so the first 7 characters of
  // "system.welcome" are compared with "system." and match, while "systematic" gives "systema" and
  // does not.
  const std::string where =
      " WHERE user_id = ?1 AND (?2 IS NULL OR category = ?2 OR type = ?2 OR substr(type, 1, "
      "length(?2) + 1) = ?2 || '.') "
      "AND (?3 = 0 OR is_read = 0)";
  auto guard = c.app.store().read();
  auto& db = guard.db();
  // Rows created in the same millisecond are ordered by rowid, so they do not change places
  // between one page and the next.
  auto rows = db.query("SELECT " + std::string(kColumns) + " FROM notifications" + where +
                           " ORDER BY created_at DESC, rowid DESC LIMIT ?4 OFFSET ?5",
                       user, category, unread_only, page->limit, page->offset);
  if (!rows) return storage_failure(rows.error());
  json data = json::array();
  for (;;) {
    auto more = rows->step();
    if (!more) return storage_failure(more.error());
    if (!*more) break;
    data.push_back(notification_of(*rows));
  }
  // Uses the same WHERE text and the same first three bindings as the page query, so total counts
  // all rows that pass the filters, whatever the limit and offset.
  auto total = db.query("SELECT COUNT(*) FROM notifications" + where, user, category, unread_only);
  if (!total) return storage_failure(total.error());
  if (auto r = total->step(); !r) return storage_failure(r.error());
  // Ignores the filters: this is the user's whole unread count, the same number that the stream
  // sends.
  auto unread = unread_count(db, user);
  if (!unread) return storage_failure(unread.error());
  return Reply::of({{"data", data}, {"total", total->int64(0)}, {"unread", *unread}});
}

Result count(Call& c) {
  auto guard = c.app.store().read();
  auto n = unread_count(guard.db(), c.user().user_id);
  if (!n) return storage_failure(n.error());
  return Reply::of({{"count", *n}});
}

// Runs a write on the user's notifications and tells the streams the count.
template <class... Args>
Result change(Call& c, std::string_view sql, bool must_match, const Args&... args) {
  // The statement passed in must take the user id as ?1; args follow from ?2 on. Keeping user_id =
  // ?1 in its WHERE is what confines a write to the caller's own rows.
  const auto& user = c.user().user_id;
  // Held until the function returns, because publish_unread has to run under the same lock as the
  // write.
  auto guard = c.app.store().lock();
  auto changed = guard->run(sql, user, args...);
  if (!changed) return storage_failure(changed.error());
  // SQLite counts the rows matched, not the values altered, so marking a read notification again
  // still counts 1 and succeeds. An id that belongs to another user matches nothing and gives the
  // same 404 as an unknown one.
  if (must_match && *changed == 0) return fail(404, "通知不存在");
  if (auto r = publish_unread(c.app, guard.db(), user); !r) return std::unexpected(r.error());
  return Reply::empty();
}

Result mark_read(Call& c) {
  return change(c, "UPDATE notifications SET is_read = 1 WHERE user_id = ?1 AND id = ?2", true,
                c.param("id"));
}

// No match is needed here: with nothing unread the call changes 0 rows and still succeeds.
Result mark_all_read(Call& c) {
  return change(c, "UPDATE notifications SET is_read = 1 WHERE user_id = ?1 AND is_read = 0",
                false);
}

Result remove(Call& c) {
  return change(c, "DELETE FROM notifications WHERE user_id = ?1 AND id = ?2", true, c.param("id"));
}

// With onlyRead=true, ?2 is 1 and just the read rows go. With any other value, or none, ?2 is 0
// and all of the user's notifications are deleted. An empty result is no error.
Result clear(Call& c) {
  const bool only_read = c.req.query_value("onlyRead") == "true";
  return change(c, "DELETE FROM notifications WHERE user_id = ?1 AND (?2 = 0 OR is_read = 1)",
                false, only_read);
}

Result stream(Call& c) {
  const auto& who = c.user();
  // Counts are published with the store lock held: subscribing under it too
  // means every change after the first count reaches this stream.
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  // A caller without a session id skips this check. For the others a row in ended_sessions means
  // the session is over, and the stream is refused with 401 before anything is subscribed.
  if (!who.session_id.empty()) {
    auto ended = db.query("SELECT 1 FROM ended_sessions WHERE id = ?1", who.session_id);
    if (!ended) return storage_failure(ended.error());
    auto row = ended->step();
    if (!row) return storage_failure(row.error());
    if (*row) return fail(401, "会话已结束，请重新登录");
  }
  auto box = c.app.hub.subscribe(
      who.user_id, [] {}, who.session_id);
  auto n = unread_count(db, who.user_id);
  if (!n) return storage_failure(n.error());
  Reply reply;
  // The first count travels inside the reply and not through the hub, so only this new stream gets
  // it, ahead of what arrives in box.
  reply.stream = EventStream{who.user_id,
                             {event("unread", {{"count", *n}})},
                             std::move(box),
                             who.token_expires_at,
                             who.session_id};
  return reply;
}

// seed fills this by position, so the order of the members matters. An empty optional is stored as
// NULL, and data holds JSON already dumped to text.
struct NewNotification {
  std::string user_id;
  std::string title, body, type;
  std::optional<std::string> category, severity, data;
};

// Takes no lock and publishes nothing; both are left to the caller. The row is read back after the
// insert, so the returned JSON has the same shape as an entry from list.
std::expected<json, sql::Error> insert(sql::Db& db, const NewNotification& n, bool quiet = false) {
  const auto id = crypto::random_id("ntf_", 10);
  auto r = db.run(
      "INSERT INTO notifications (id, user_id, title, body, type, category, severity, data, "
      "is_read, created_at, quiet) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9, ?10)",
      id, n.user_id, n.title, n.body, n.type, n.category, n.severity, n.data, now_ms(), quiet);
  if (!r) return std::unexpected(r.error());
  auto row = db.query("SELECT " + std::string(kColumns) + " FROM notifications WHERE id = ?1", id);
  if (!row) return std::unexpected(row.error());
  if (auto s = row->step(); !s) return std::unexpected(s.error());
  return notification_of(*row);
}

// Checks the whole body before taking the store lock, writes the notification and the outbox row
// under it, releases it for the IM send, then locks again to record the outcome.
Result create(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  NewNotification n;
  std::string company, username;
  // The first entry spells out std::pair so that the element type can be deduced; the entries in
  // bare braces then convert to it.
  for (auto [key, out] : {std::pair{"companyName", &company},
                          {"username", &username},
                          {"title", &n.title},
                          {"type", &n.type}}) {
    auto v = required_text(*body, key);
    if (!v) return std::unexpected(v.error());
    *out = std::move(*v);
  }
  auto text = optional_text(*body, "body");
  if (!text) return std::unexpected(text.error());
  // The key must be present, but when optional_text yields no value the body is stored as empty
  // text.
  if (!body->contains("body")) return fail(400, "缺少字段 body");
  n.body = text->value_or("");
  for (auto [key, out] : {std::pair{"category", &n.category}, {"severity", &n.severity}}) {
    auto v = optional_text(*body, key);
    if (!v) return std::unexpected(v.error());
    *out = std::move(*v);
  }
  // contains comes first because operator[] on a mutable object would add the missing key. A null
  // counts as no data; other values must be objects, the one kind that notification_of passes on.
  if (body->contains("data") && !(*body)["data"].is_null()) {
    if (!(*body)["data"].is_object()) return fail(400, "字段 data 必须是对象");
    n.data = (*body)["data"].dump();
  }
  // Kept in an optional so that the lock can be dropped halfway through the function.
  std::optional<Store::Guard> guard(c.app.store().lock());
  auto& db = guard->db();
  auto enterprise = find_enterprise_by_company(db, company);
  if (!enterprise) return storage_failure(enterprise.error());
  if (!*enterprise) return fail(404, "企业不存在: " + company);
  auto user = find_user_by_login(db, (*enterprise)->id, username);
  if (!user) return storage_failure(user.error());
  if (!*user) return fail(404, "用户不存在: " + username);
  n.user_id = (*user)->id;
  const auto& enterprise_id = (*enterprise)->id;
  // The user's preferences and quiet hours decide how it goes out.
  auto plan =
      notify::plan(db, enterprise_id, n.user_id, n.type, n.severity, notify::local_minute_now());
  if (!plan) return storage_failure(plan.error());
  json created = json::object();
  std::string inapp = "off";
  if (plan->inapp) {
    auto made = insert(db, n, plan->quiet);
    if (!made) return storage_failure(made.error());
    created = std::move(*made);
    inapp = plan->quiet ? "quiet" : "delivered";
    // During quiet hours the pop-up event is left out, but the unread count still goes to the
    // streams, since the row is stored either way.
    if (!plan->quiet) c.app.hub.publish(n.user_id, event("notification", created));
    if (auto r = publish_unread(c.app, db, n.user_id); !r) return std::unexpected(r.error());
  }
  std::string im_state = "off";
  std::optional<im::Target> target;
  std::string outbox_id;
  if (plan->im) {
    auto t = im::configured(c.app, db, enterprise_id);
    // A failed lookup and a missing IM setup are treated alike: the request goes on, reports
    // "unavailable" and writes no outbox row.
    if (!t || !*t) {
      im_state = "unavailable";
    } else {
      target = std::move(**t);
      // Outside quiet hours the message is "sending". Within them it is "digest" if the plan asks
      // for a digest and "held" if not, and its release_at comes from the plan instead of being
      // now.
      im_state = plan->quiet ? (plan->digest ? "digest" : "held") : "sending";
      outbox_id = crypto::random_id("imo_", 8);
      auto r = db.run(
          "INSERT INTO notification_outbox (id, enterprise_id, user_id, event_type, title, body, "
          "severity, state, release_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
          "?10)",
          outbox_id, enterprise_id, n.user_id, n.type, n.title, n.body, plan->severity, im_state,
          plan->quiet ? plan->release_at : now_ms(), now_ms());
      if (!r) return storage_failure(r.error());
    }
  }
  // Frees the store while im::send runs. The db reference must not be used past this point; the
  // later update goes through its own lock.
  guard = std::nullopt;
  if (im_state == "sending") {
    auto sent = im::send(c.app, *target,
                         {{"msgType", "text"},
                          {"text", n.title + "\n" + n.body},
                          {"eventType", n.type},
                          {"severity", plan->severity},
                          {"to", username}});
    // A failed send does not fail the request: the answer is still 201, with im set to "failed"
    // and the error text kept in the outbox row.
    im_state = sent ? "sent" : "failed";
    auto relock = c.app.store().lock();
    auto r = relock->run(
        "UPDATE notification_outbox SET state = ?2, sent_at = ?3, error = ?4 WHERE id = ?1",
        outbox_id, im_state, now_ms(), sent ? std::optional<std::string>() : sent.error());
    if (!r) return storage_failure(r.error());
  }
  // Added after the live event was published, so only the HTTP reply carries delivery. If in-app
  // delivery is off, created is still an empty object and delivery is all it holds.
  created["delivery"] = {{"inapp", inapp}, {"im", im_state}, {"severity", plan->severity}};
  return Reply::of(created, 201);
}

std::expected<void, sql::Error> seed(sql::Db& db) {
  // Stores one unread welcome per demo account and stops at the first error. Nothing is published.
  for (auto account : demo::kAccounts) {
    auto r = insert(db, {demo::user_id(account), "欢迎使用 Orvane Quilora",
                         "这是本地开发平台的演示数据，可随时删除。", "system.welcome", "system",
                         std::nullopt, std::nullopt});
    if (!r) return std::unexpected(r.error());
  }
  return {};
}

void add_routes(Router& r) {
  r.add({"GET", "/notifications", Access::Signed, {}, false, list});
  r.add({"GET", "/notifications/unread-count", Access::Signed, {}, false, count});
  r.add({"GET", "/notifications/stream", Access::Signed, {}, true, stream});
  // A user's own reading state is no administrative write.
  r.add({"PATCH", "/notifications/{id}/read", Access::Signed, {}, false, mark_read, 0, false});
  r.add({"POST", "/notifications/read-all", Access::Signed, {}, false, mark_all_read, 0, false});
  r.add({"DELETE", "/notifications/clear", Access::Signed, {}, false, clear, 0, false});
  r.add({"DELETE", "/notifications/{id}", Access::Signed, {}, false, remove, 0, false});
  // Unlike the routes above, create takes its target user from the request body and not from the
  // signed-in caller.
  r.add(
      {"POST", "/dev/notifications", Access::Signed, {"platform:admin"}, false, create, 0, false});
}

}  // namespace

// kColumns needs both schema steps, as quiet arrives with the second. Its default of 0 lets SQLite
// add a NOT NULL column to a filled table and marks older rows as not quiet. The index matches how
// list filters by user and sorts by time.
Area notifications_area() {
  return {
      "notifications",
      {{"notifications-1", R"sql(
CREATE TABLE notifications (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  type TEXT NOT NULL,
  category TEXT,
  severity TEXT,
  data TEXT,
  is_read INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX notifications_by_user ON notifications (user_id, created_at DESC);
)sql"},
       {"notifications-2", R"sql(
ALTER TABLE notifications ADD COLUMN quiet INTEGER NOT NULL DEFAULT 0;
)sql"}},
      add_routes,
      seed,
  };
}

}  // namespace platform_dev
