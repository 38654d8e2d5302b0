// A user's notification preferences: the event catalogue, the switches per
// event and channel, the quiet hours, and the IM messages that quiet hours
// held back (sent once the quiet hours are over, when the user looks).
#include "platform_dev/admin_config.h"
#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/im_relay.h"
#include "platform_dev/json_body.h"
#include "platform_dev/notify_prefs.h"

namespace platform_dev {
namespace {

// Serves the event catalogue from memory and keeps the caller's own channel switches and quiet
// hours, beside which enterprise-wide switches are stored under an empty user_id. The saving
// handlers check the whole body before they lock the store. Reading the outbox also does work:
// outbox first runs release_due, which sends the messages whose time has come through the IM relay
// and records how each one went, and then lists the rows. release_due holds no store guard while
// it sends, so it reads first, sends from copies and locks only to write the results.
Result catalog(Call&) {
  json out = json::array();
  for (const auto& e : notify::catalog())
    out.push_back({{"eventType", e.event_type},
                   {"domain", e.domain},
                   {"title", e.title},
                   {"severity", e.severity},
                   {"defaultChannels", e.default_channels}});
  return Reply::of(out);
}

// Returns the enterprise's rows and the user's own side by side without merging them, so one event
// and channel can appear twice with different scopeLevel. Pairs that have no row are left out; the
// catalogue's defaultChannels are not filled in here.
Result preferences(Call& c) {
  auto guard = c.app.store().read();
  json out = json::array();
  auto r = admin::each_row(
      guard->query("SELECT event_type, channel, user_id, is_enabled FROM notification_preferences "
                   "WHERE enterprise_id = ?1 AND user_id IN (?2, '') ORDER BY event_type, channel",
                   c.user().enterprise_id, c.user().user_id),
      [&](const sql::Stmt& s) {
        out.push_back({{"eventType", s.text(0)},
                       {"channel", s.text(1)},
                       {"scopeLevel", s.text(2).empty() ? "enterprise" : "user"},
                       {"isEnabled", s.int64(3) != 0}});
      });
  if (!r) return storage_failure(r.error());
  return Reply::of(out);
}

// Takes the list as a whole: one bad item refuses the request before anything is written, and the
// upserts share a transaction. Switches that are not mentioned stay as they are. Rows are written
// under the caller's user_id, so the enterprise-wide ones cannot be changed from here.
Result save_preferences(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  if (!body->contains("preferences") || !(*body)["preferences"].is_array())
    return fail(400, "字段 preferences 必须是列表");
  // Holds a checked item, so that the loop under the lock has nothing left to refuse.
  struct Change {
    std::string event, channel;
    bool on;
  };
  std::vector<Change> changes;
  for (const auto& p : (*body)["preferences"]) {
    if (!p.is_object()) return fail(400, "preferences 的每一项必须是对象");
    auto event = required_text(p, "eventType");
    if (!event) return std::unexpected(event.error());
    // The table has no constraint on event types or channels, so these checks are what keeps
    // unknown names out.
    if (notify::find_event(*event) == nullptr) return fail(400, "未知的事件类型: " + *event);
    auto channel = required_text(p, "channel");
    if (!channel) return std::unexpected(channel.error());
    if (*channel != "inapp" && *channel != "im") return fail(400, "channel 只能是 inapp 或 im");
    // contains must come first: p is const, and the library's operator[] on a const object is
    // undefined for a missing key.
    if (!p.contains("isEnabled") || !p["isEnabled"].is_boolean())
      return fail(400, "字段 isEnabled 必须是布尔值");
    changes.push_back({*event, *channel, p["isEnabled"].get<bool>()});
  }
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  // Applied in the order of the list, so when a pair occurs twice the later item wins.
  for (const auto& ch : changes) {
    auto r = guard->run(
        "INSERT INTO notification_preferences (enterprise_id, user_id, event_type, channel, "
        "is_enabled, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (enterprise_id, "
        "user_id, event_type, channel) DO UPDATE SET is_enabled = excluded.is_enabled, updated_at "
        "= excluded.updated_at",
        c.user().enterprise_id, c.user().user_id, ch.event, ch.channel, ch.on, now_ms());
    if (!r) return storage_failure(r.error());
  }
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  // Counts the items sent, not the rows: two items for one event and channel answer 2 and leave
  // one row.
  return Reply::of({{"saved", changes.size()}});
}

// Null stands for no quiet hours, which differs from a window that starts at minute 0.
json quiet_json(const std::optional<notify::QuietHours>& q) {
  if (!q) return nullptr;
  return {
      {"startMinute", q->start_minute}, {"endMinute", q->end_minute}, {"digestEnabled", q->digest}};
}

Result get_quiet_hours(Call& c) {
  auto guard = c.app.store().read();
  auto q = notify::quiet_hours(guard.db(), c.user().enterprise_id, c.user().user_id);
  if (!q) return storage_failure(q.error());
  return Reply::of(quiet_json(*q));
}

// Reads a minute of the day. Absent and null both give an empty optional, which put_quiet_hours
// takes as clearing. A day has 24 * 60 = 1440 minutes, so 1439 is 23:59 and 22:30 is 1350.
std::expected<std::optional<int>, HttpError> minute_field(const json& body, const char* key) {
  if (!body.contains(key) || body[key].is_null()) return std::optional<int>{};
  if (!body[key].is_number_integer()) return fail(400, std::string(key) + " 必须是整数分钟");
  // Read as 64 bits and narrowed only after the range check, so a huge number cannot wrap into the
  // valid range of an int.
  const auto v = body[key].get<std::int64_t>();
  if (v < 0 || v > 1439) return fail(400, std::string(key) + " 必须在 0 到 1439 之间");
  return std::optional<int>{static_cast<int>(v)};
}

// Stores a window when both minutes are given and deletes the row when both are missing. The two
// are not compared with each other, so 1320 and 420, that is 22:00 and 07:00, are stored as sent.
Result put_quiet_hours(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  // scope may be left out; a value other than "user" is refused, because the statements below
  // write to the caller's own row only.
  if (auto scope = optional_text(*body, "scope"); !scope || (*scope && **scope != "user"))
    return fail(400, "scope 只能是 user");
  auto start = minute_field(*body, "startMinute");
  if (!start) return std::unexpected(start.error());
  auto end = minute_field(*body, "endMinute");
  if (!end) return std::unexpected(end.error());
  auto digest = admin::optional_bool(*body, "digestEnabled");
  if (!digest) return std::unexpected(digest.error());
  // Half a window has no meaning, and both columns are NOT NULL; past this check, testing start
  // alone is enough.
  if (start->has_value() != end->has_value())
    return fail(400, "开始与结束时间需同时设置或同时清除");
  auto guard = c.app.store().lock();
  const auto& ent = c.user().enterprise_id;
  const auto& user = c.user().user_id;
  // Clearing removes the digest choice along with the window, even if the body sends
  // digestEnabled. Setting a window without digestEnabled stores false over an earlier true.
  auto r = !start->has_value()
               ? guard->run(
                     "DELETE FROM notification_quiet_hours WHERE enterprise_id = ?1 AND "
                     "user_id = ?2",
                     ent, user)
               : guard->run(
                     "INSERT INTO notification_quiet_hours (enterprise_id, user_id, start_minute, "
                     "end_minute, digest_enabled, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON "
                     "CONFLICT (enterprise_id, user_id) DO UPDATE SET start_minute = "
                     "excluded.start_minute, end_minute = excluded.end_minute, digest_enabled = "
                     "excluded.digest_enabled, updated_at = excluded.updated_at",
                     ent, user, **start, **end, digest->value_or(false), now_ms());
  if (!r) return storage_failure(r.error());
  // Read back under the same lock and through the same function as get_quiet_hours, so both routes
  // answer alike.
  auto q = notify::quiet_hours(guard.db(), ent, user);
  if (!q) return storage_failure(q.error());
  return Reply::of(quiet_json(*q));
}

// A copy of an outbox row, so that sending can go on after the statement and its guard are gone.
// The state decides whether it is sent alone or joins the digest.
struct Held {
  std::string id, title, body, event_type, state;
};

// Sends the user's held IM messages whose quiet hours are over: one by one,
// or those held for the digest as one message.
std::expected<void, HttpError> release_due(Call& c) {
  const auto& ent = c.user().enterprise_id;
  const auto& user = c.user().user_id;
  std::vector<Held> due;
  // Stays empty when no complete integration exists or its lookup fails. The due messages are then
  // marked as failed with a fixed reason and do not stay held.
  std::optional<im::Target> target;
  {
    auto guard = c.app.store().read();
    auto r = admin::each_row(
        guard->query("SELECT id, title, body, event_type, state FROM notification_outbox WHERE "
                     "enterprise_id = ?1 AND user_id = ?2 AND state IN ('held', 'digest') AND "
                     "release_at <= ?3 ORDER BY created_at",
                     ent, user, now_ms()),
        [&](const sql::Stmt& s) {
          due.push_back({s.text(0), s.text(1), s.text(2), s.text(3), s.text(4)});
        });
    if (!r) return storage_failure(r.error());
    // Leaves before the credentials are looked up, so a user with nothing due causes no secret to
    // be opened.
    if (due.empty()) return {};
    auto t = im::configured(c.app, guard.db(), ent);
    if (t && *t) target = std::move(**t);
  }
  // Outcomes are collected here and written after all the sends, so that the lock is not held
  // during network calls.
  std::vector<std::pair<std::string, std::optional<std::string>>> results;  // id, error
  std::vector<std::string> digest_ids;
  std::string digest_text;
  for (const auto& h : due) {
    // With one held and two digest messages due, the held one is sent in this loop and the other
    // two go out as a single message after it. The digest carries titles only, not bodies.
    if (h.state == "digest") {
      digest_ids.push_back(h.id);
      digest_text += "· " + h.title + "\n";
      continue;
    }
    auto sent = target ? im::send(c.app, *target,
                                  {{"msgType", "text"},
                                   {"text", h.title + "\n" + h.body},
                                   {"eventType", h.event_type},
                                   {"to", c.user().username}})
                       : std::expected<void, std::string>(std::unexpected("企业未配置 IM 集成"));
    results.emplace_back(h.id, sent ? std::nullopt : std::optional(sent.error()));
  }
  if (!digest_ids.empty()) {
    auto sent = target ? im::send(c.app, *target,
                                  {{"msgType", "text"},
                                   {"text", "免打扰期间的 " + std::to_string(digest_ids.size()) +
                                                " 条通知:\n" + digest_text},
                                   {"to", c.user().username}})
                       : std::expected<void, std::string>(std::unexpected("企业未配置 IM 集成"));
    // One send decides for the whole digest, so all its rows get the same outcome.
    for (const auto& id : digest_ids)
      results.emplace_back(id, sent ? std::nullopt : std::optional(sent.error()));
  }
  auto guard = c.app.store().lock();
  for (const auto& [id, error] : results) {
    // Either outcome takes the row out of 'held' and 'digest', the states selected above, so a
    // failed message is not tried again by a later call. sent_at is stamped for failures too and
    // so marks the time of the attempt.
    auto r = guard->run(
        "UPDATE notification_outbox SET state = ?2, sent_at = ?3, error = ?4 WHERE id = ?1", id,
        error ? "failed" : "sent", now_ms(), error);
    if (!r) return storage_failure(r.error());
  }
  return {};
}

// Sends what is due before it reads, so the list already shows the outcome. A message the relay
// refuses appears as a failed row, while a storage failure fails the request. The newest 100 rows
// are returned.
Result outbox(Call& c) {
  if (auto r = release_due(c); !r) return std::unexpected(r.error());
  auto guard = c.app.store().read();
  json out = json::array();
  auto r = admin::each_row(
      guard->query("SELECT id, event_type, title, severity, state, release_at, created_at, "
                   "sent_at, error FROM notification_outbox WHERE enterprise_id = ?1 AND user_id "
                   "= ?2 ORDER BY created_at DESC LIMIT 100",
                   c.user().enterprise_id, c.user().user_id),
      [&](const sql::Stmt& s) {
        out.push_back({{"id", s.text(0)},
                       {"eventType", s.text(1)},
                       {"title", s.text(2)},
                       {"severity", s.text(3)},
                       {"state", s.text(4)},
                       {"releaseAt", iso8601_utc(s.int64(5))},
                       {"createdAt", iso8601_utc(s.int64(6))},
                       {"sentAt", s.is_null(7) ? json() : json(iso8601_utc(s.int64(7)))},
                       {"error", s.is_null(8) ? json() : json(s.text(8))}});
      });
  if (!r) return storage_failure(r.error());
  return Reply::of(out);
}

// Adds one row of each scope: an enterprise-wide switch that is off and a switch of the demo
// operator that is on. These are plain inserts, so a second run over the same data fails on the
// primary key.
std::expected<void, sql::Error> seed(sql::Db& db) {
  const std::string ent(demo::kEnterpriseId);
  // The enterprise keeps the daily report out of IM unless a user turns it on.
  auto r = db.run(
      "INSERT INTO notification_preferences (enterprise_id, user_id, event_type, channel, "
      "is_enabled, updated_at) VALUES (?1, '', 'ops.daily_report', 'im', 0, ?2)",
      ent, now_ms());
  if (!r) return std::unexpected(r.error());
  r = db.run(
      "INSERT INTO notification_preferences (enterprise_id, user_id, event_type, channel, "
      "is_enabled, updated_at) VALUES (?1, ?2, 'finance.invoice_ready', 'im', 1, ?3)",
      ent, demo::user_id("operator"), now_ms());
  if (!r) return std::unexpected(r.error());
  return {};
}

// The routes need a signed-in caller but list no scopes. The handlers take the user from the call
// and not from the path, so a caller reaches only their own settings and messages, plus the
// enterprise-wide switches for reading.
void add_routes(Router& r) {
  r.add({"GET", "/notifications/catalog", Access::Signed, {}, false, catalog});
  r.add({"GET", "/notifications/preferences", Access::Signed, {}, false, preferences});
  r.add({"PUT", "/notifications/preferences", Access::Signed, {}, false, save_preferences});
  r.add({"GET", "/notifications/quiet-hours", Access::Signed, {}, false, get_quiet_hours});
  r.add({"PUT", "/notifications/quiet-hours", Access::Signed, {}, false, put_quiet_hours});
  r.add({"GET", "/notifications/outbox", Access::Signed, {}, false, outbox});
}

}  // namespace

// The first two primary keys are the conflict targets of the upserts above. The outbox index leads
// with enterprise, user and state, the columns release_due filters on. No handler here inserts
// into the outbox; release_due only moves its rows on to sent or failed.
Area notification_prefs_area() {
  return {"notification-prefs",
          {{"notification-prefs-1", R"sql(
CREATE TABLE notification_preferences (
  enterprise_id TEXT NOT NULL REFERENCES enterprises(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL DEFAULT '',
  event_type TEXT NOT NULL,
  channel TEXT NOT NULL,
  is_enabled INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (enterprise_id, user_id, event_type, channel)
);
CREATE TABLE notification_quiet_hours (
  enterprise_id TEXT NOT NULL REFERENCES enterprises(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  start_minute INTEGER NOT NULL,
  end_minute INTEGER NOT NULL,
  digest_enabled INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (enterprise_id, user_id)
);
CREATE TABLE notification_outbox (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  event_type TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  severity TEXT NOT NULL,
  state TEXT NOT NULL,
  release_at INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  sent_at INTEGER,
  error TEXT
);
CREATE INDEX notification_outbox_by_user ON notification_outbox (enterprise_id, user_id, state);
)sql"}},
          add_routes,
          seed};
}

}  // namespace platform_dev
