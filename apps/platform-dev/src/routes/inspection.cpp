// The inspection area: verdicts of stored scans, risk events with their
// dispositions and the subject lists they feed, channel authorisations and
// the anomalies raised against them. The rules are stated in inspection.h.
#include "platform_dev/inspection.h"

#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/json_body.h"

namespace platform_dev {
namespace {

// Judges code scans inside the database and gives the enterprise's users a way to act on the
// outcome. SQL fragments are assembled into one migration whose insert trigger computes a scan's
// signals, derives a verdict from them, may open a risk event and records channel or region
// mismatches. The handlers list those events and anomalies, dispose of an event and set what a
// code is authorised for. The two sides meet in the tables: a disposal can put a subject on a risk
// list that later scans consult, and an authorisation is what later scans are compared with.
// Queries are limited to the caller's enterprise.
const std::vector<std::string> kRead = {"quilora:code:read", "quilora:code:manage"};
const std::vector<std::string> kManage = {"quilora:code:manage"};
// Caps both lists. They are sorted newest first, so the oldest rows are the ones cut off.
constexpr std::size_t kListLimit = 1000;

// Needs codes, code_scans and the index code_scans_by_time to exist already. The new scan columns
// are nullable, and NULL in signals or verdict marks a row not judged yet. The key of risk_lists
// allows one listing per subject, so a subject cannot be black and white at once. The partial
// index risk_events_open serves the search for an undisposed event in kOpenEvent, and the trigger
// aborts any update of a disposition already set, even one that would clear it.
constexpr std::string_view kTables = R"sql(
ALTER TABLE codes ADD COLUMN authorized_channel TEXT;
ALTER TABLE codes ADD COLUMN authorized_region TEXT;
ALTER TABLE code_scans ADD COLUMN enterprise_id TEXT;
ALTER TABLE code_scans ADD COLUMN verdict TEXT;
ALTER TABLE code_scans ADD COLUMN signals TEXT;
DROP INDEX code_scans_by_time;
CREATE INDEX code_scans_judged ON code_scans (enterprise_id, ts, verdict);
CREATE TABLE risk_lists (
  enterprise_id TEXT NOT NULL,
  subject_type TEXT NOT NULL,
  subject_id TEXT NOT NULL,
  list TEXT NOT NULL CHECK (list IN ('black', 'white')),
  reason TEXT,
  event_id TEXT,
  created_by TEXT,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (enterprise_id, subject_type, subject_id)
);
CREATE TABLE risk_events (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  enterprise_id TEXT NOT NULL,
  subject_type TEXT NOT NULL,
  subject_id TEXT,
  score INTEGER NOT NULL,
  tier TEXT NOT NULL,
  action TEXT NOT NULL,
  reasons TEXT NOT NULL,
  signals TEXT NOT NULL,
  scan_id TEXT,
  ts INTEGER NOT NULL,
  disposition TEXT,
  disposed_by TEXT,
  disposed_at INTEGER,
  disposed_reason TEXT
);
CREATE INDEX risk_events_by_time ON risk_events (enterprise_id, ts);
CREATE INDEX risk_events_open ON risk_events (enterprise_id, subject_type, subject_id)
  WHERE disposition IS NULL;
CREATE TRIGGER risk_events_disposed_once BEFORE UPDATE OF disposition ON risk_events
  WHEN OLD.disposition IS NOT NULL
BEGIN SELECT RAISE(ABORT, 'a disposition is final'); END;
CREATE TABLE channel_anomalies (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  enterprise_id TEXT NOT NULL,
  code_id INTEGER NOT NULL REFERENCES codes (id),
  scan_id TEXT,
  kind TEXT NOT NULL,
  detail TEXT NOT NULL,
  ts INTEGER NOT NULL
);
CREATE INDEX channel_anomalies_by_time ON channel_anomalies (enterprise_id, ts);
CREATE INDEX channel_anomalies_by_kind ON channel_anomalies (enterprise_id, kind, ts);
)sql";

// Places and devices come from the scanning phone: a malformed one counts as
// unknown rather than failing the write.
std::string country_of(std::string_view row) {
  // json_extract raises an error on malformed JSON, which inside the trigger would abort the
  // scan's insert; the CASE avoids that and yields NULL. upper() makes "de" and "DE" the same
  // country. The argument is an alias or table name pasted into the SQL, so pass fixed names, not
  // input.
  const std::string r(row);
  return "upper(CASE WHEN json_valid(" + r + ".geo) THEN json_extract(" + r +
         ".geo, '$.country') END)";
}
std::string device_of(std::string_view row) {
  // Unlike the country, the id keeps its case, so it must match a listed device exactly.
  const std::string r(row);
  return "(CASE WHEN json_valid(" + r + ".device) THEN json_extract(" + r + ".device, '$.id') END)";
}

// The enterprise (kept on the scan so reports need no join) and the signals
// of the code_scans row being updated.
std::string signals_expr() {
  // Scans with equal ts are ordered by rowid: of rows 7 and 8 at the same time, 8 counts 7 as
  // prior and 7 does not count 8. A jump is another scan of the code less than 21600000 ms (6
  // hours) earlier, or at the same time, from a different country; an unknown country compares as
  // NULL and is no jump. json() stores a real JSON boolean. When code and device are both listed,
  // the sort puts black before white; with no listing the value is null.
  return "enterprise_id = (SELECT c.enterprise_id FROM codes c WHERE c.id = code_scans.code_id), "
         "signals = json_object("
         "'priorScans', (SELECT COUNT(*) FROM code_scans p WHERE p.code_id = code_scans.code_id "
         "AND (p.ts < code_scans.ts OR (p.ts = code_scans.ts AND p.rowid < code_scans.rowid))), "
         "'countryJump', json(CASE WHEN EXISTS (SELECT 1 FROM code_scans p "
         "WHERE p.code_id = code_scans.code_id AND p.rowid <> code_scans.rowid "
         "AND p.ts > code_scans.ts - 21600000 AND p.ts <= code_scans.ts AND " +
         country_of("p") + " <> " + country_of("code_scans") +
         ") THEN 'true' ELSE 'false' END), "
         "'device', " +
         device_of("code_scans") +
         ", 'listed', (SELECT l.list FROM risk_lists l JOIN codes c ON c.id = code_scans.code_id "
         "WHERE l.enterprise_id = c.enterprise_id AND ((l.subject_type = 'code' AND l.subject_id "
         "= c.token) OR (l.subject_type = 'device' AND l.subject_id = " +
         device_of("code_scans") + ")) ORDER BY l.list = 'black' DESC LIMIT 1))";
}

// The first matching branch wins, so the order is the rule. A code void at scan time is invalid
// whatever the lists say; a scan made before voided_at is not hit by that branch. Black beats the
// counters, and white skips them. With 5 prior scans, the sixth scan becomes suspicious; with 0 it
// is an activation. IS and IS NOT are needed because listed may be NULL, and NULL <> 'white' would
// not be true, so unlisted codes would escape the counter test.
constexpr std::string_view kVerdict = R"sql(CASE
  WHEN (SELECT c.status = 'void' AND (c.voided_at IS NULL OR c.voided_at <= code_scans.ts)
        FROM codes c WHERE c.id = code_scans.code_id) THEN 'invalid'
  WHEN (SELECT c.resolution_type IS NULL FROM codes c WHERE c.id = code_scans.code_id)
    THEN 'invalid'
  WHEN json_extract(signals, '$.listed') IS 'black' THEN 'suspicious'
  WHEN json_extract(signals, '$.listed') IS NOT 'white'
       AND (json_extract(signals, '$.countryJump') OR json_extract(signals, '$.priorScans') >= 5)
    THEN 'suspicious'
  WHEN json_extract(signals, '$.priorScans') = 0 THEN 'activated'
  ELSE 'genuine'
END)sql";

// Acts on the stored verdict, so it must run after the verdict update. The score adds 90 for
// black, 60 for a jump and 10 for each prior scan above 4, capped at 100. A jump with 6 prior
// scans gives 60 + 20 = 80: high, block. A jump alone gives 60: medium, challenge. Five prior
// scans alone give 10: low, allow. The subject is the code's token even when a listed device
// caused the verdict. While an event for that code is undisposed, no second one is opened; after
// disposal the next suspicious scan opens a new one.
constexpr std::string_view kOpenEvent = R"sql(
  INSERT INTO risk_events (id, enterprise_id, subject_type, subject_id, score, tier, action,
                           reasons, signals, scan_id, ts)
  SELECT 're_' || lower(hex(randomblob(8))), j.enterprise_id, 'code', j.token, j.score,
         CASE WHEN j.score >= 80 THEN 'high' WHEN j.score >= 50 THEN 'medium' ELSE 'low' END,
         CASE WHEN j.score >= 80 THEN 'block' WHEN j.score >= 50 THEN 'challenge' ELSE 'allow' END,
         (SELECT json_group_array(r) FROM (
            SELECT '对象在黑名单中' AS r WHERE j.black
            UNION ALL SELECT '6 小时内在不同国家扫码' WHERE j.jump
            UNION ALL SELECT '同一码已扫 ' || (j.prior + 1) || ' 次' WHERE j.prior >= 5)),
         j.signals, j.scan_id, j.ts
  FROM (SELECT c.enterprise_id, c.token, s.signals, s.id AS scan_id, s.ts, b.black, b.jump,
               b.prior, min(100, 90 * b.black + 60 * b.jump + 10 * max(0, b.prior - 4)) AS score
        FROM code_scans s JOIN codes c ON c.id = s.code_id,
             (SELECT json_extract(x.signals, '$.listed') IS 'black' AS black,
                     json_extract(x.signals, '$.countryJump') AS jump,
                     json_extract(x.signals, '$.priorScans') AS prior
              FROM code_scans x WHERE x.rowid = NEW.rowid) b
        WHERE s.rowid = NEW.rowid AND s.verdict = 'suspicious') j
  WHERE NOT EXISTS (SELECT 1 FROM risk_events e WHERE e.enterprise_id = j.enterprise_id
                    AND e.subject_type = 'code' AND e.subject_id = j.token
                    AND e.disposition IS NULL);
)sql";

std::string anomalies_sql() {
  // A scan's channel passes if it equals the authorised one or is its prefix up to a hyphen. Scan
  // "web" fits "web-eu", since the first 4 characters are "web-"; it does not fit "website", and
  // scan "web-eu" does not fit "web". Codes without an authorisation, and scans without a channel
  // or a known country, raise nothing for that check. One scan can produce both kinds of row. Each
  // statement ends in a semicolon because the text is pasted into the trigger body.
  const auto country = country_of("NEW");
  return "INSERT INTO channel_anomalies (id, enterprise_id, code_id, scan_id, kind, detail, ts) "
         "SELECT 'an_' || lower(hex(randomblob(8))), c.enterprise_id, c.id, NEW.id, "
         "'channel_mismatch', json_object('channel', NEW.channel, 'authorizedChannel', "
         "c.authorized_channel, 'country', " +
         country +
         "), NEW.ts FROM codes c WHERE c.id = NEW.code_id AND c.authorized_channel IS NOT NULL "
         "AND NEW.channel IS NOT NULL AND NEW.channel <> c.authorized_channel "
         "AND substr(c.authorized_channel, 1, length(NEW.channel) + 1) <> NEW.channel || '-';\n"
         "INSERT INTO channel_anomalies (id, enterprise_id, code_id, scan_id, kind, detail, ts) "
         "SELECT 'an_' || lower(hex(randomblob(8))), c.enterprise_id, c.id, NEW.id, "
         "'region_mismatch', json_object('country', " +
         country +
         ", 'authorizedRegion', c.authorized_region, 'channel', NEW.channel), NEW.ts "
         "FROM codes c WHERE c.id = NEW.code_id AND c.authorized_region IS NOT NULL AND " +
         country + " IS NOT NULL AND " + country + " <> upper(c.authorized_region);\n";
}

// Scans stored before this migration are judged once here, without events or
// anomalies; from then on the trigger judges each new scan.
std::string judge_sql() {
  // Signals and verdict are separate updates because expressions in a SET read the row's old
  // values: in a single update the verdict would see signals still NULL. Both the one-time pass
  // and the trigger use the same strings, so old and new scans follow the same rules. In the
  // trigger, the event and anomaly inserts come last, once the verdict is stored.
  const auto signals = signals_expr();
  const std::string verdict(kVerdict);
  return "UPDATE code_scans SET " + signals + " WHERE signals IS NULL;\n" +
         "UPDATE code_scans SET verdict = " + verdict + " WHERE verdict IS NULL;\n" +
         "CREATE TRIGGER code_scans_judge AFTER INSERT ON code_scans BEGIN\n" +
         "UPDATE code_scans SET " + signals + " WHERE rowid = NEW.rowid;\n" +
         "UPDATE code_scans SET verdict = " + verdict + " WHERE rowid = NEW.rowid;\n" +
         std::string(kOpenEvent) + anomalies_sql() + "END;\n";
}

json parsed(const std::string& text, json fallback) {
  // Parsing with exceptions off yields a discarded value on bad text. Valid JSON of another type
  // also gives the fallback, so a stored object where an array is expected becomes [] and the
  // reply keeps its shape.
  auto v = json::parse(text, nullptr, false);
  return v.is_discarded() || v.type() != fallback.type() ? fallback : v;
}

Result list_events(Call& c) {
  auto guard = c.app.store().lock();
  return codes::json_rows(
      guard->query("SELECT id, subject_type, subject_id, score, tier, action, reasons, signals, "
                   "disposition, disposed_by, disposed_at, disposed_reason, ts FROM risk_events "
                   "WHERE enterprise_id = ?1 ORDER BY ts DESC, seq DESC LIMIT ?2",
                   c.user().enterprise_id, static_cast<std::int64_t>(kListLimit)),
      [](const sql::Stmt& s) {
        json e = {{"id", s.text(0)},
                  {"subjectType", s.text(1)},
                  {"score", s.int64(3)},
                  {"tier", s.text(4)},
                  {"action", s.text(5)},
                  {"reasons", parsed(s.text(6), json::array())},
                  {"signals", parsed(s.text(7), json::object())},
                  {"ts", iso8601_utc(s.int64(12))}};
        // NULL columns are omitted from the reply. The disposed fields are looked at only when a
        // disposition exists, so an open event is recognised by the missing "disposition" key.
        if (!s.is_null(2)) e["subjectId"] = s.text(2);
        if (!s.is_null(8)) {
          e["disposition"] = s.text(8);
          if (!s.is_null(9)) e["disposedBy"] = s.text(9);
          if (!s.is_null(10)) e["disposedAt"] = iso8601_utc(s.int64(10));
          if (!s.is_null(11)) e["disposedReason"] = s.text(11);
        }
        return e;
      });
}

Result dispose(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  const auto& who = c.user();
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  // Covers the lookup, the event update and the list entry, so an event is not committed as
  // disposed without the listing that goes with it.
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto found = db.query(
      "SELECT seq, subject_type, subject_id, disposition FROM risk_events WHERE id = ?1 AND "
      "enterprise_id = ?2",
      c.param("eventId"), who.enterprise_id);
  if (!found) return storage_failure(found.error());
  auto row = found->step();
  if (!row) return storage_failure(row.error());
  // The lookup also matches on enterprise, so another enterprise's event id gets the same 404 as
  // one that does not exist.
  if (!*row) return fail(404, "风险事件不存在: " + c.param("eventId"));
  const auto seq = found->int64(0);
  const auto subject_type = found->text(1);
  const auto subject_id = found->optional_text(2);
  // The two flags tell the check whether the event is already disposed and whether it has a
  // subject. The check runs before any write, so a refusal changes nothing.
  auto disposal = inspection::check_disposal(*body, {!found->is_null(3), subject_id.has_value()});
  if (!disposal) return std::unexpected(disposal.error());
  const auto now = now_ms();
  if (auto r =
          db.run("UPDATE risk_events SET disposition = ?2, disposed_by = ?3, disposed_at = ?4, "
                 "disposed_reason = ?5 WHERE seq = ?1",
                 seq, disposal->action, who.username, now, disposal->reason);
      !r)
    return storage_failure(r.error());
  // *subject_id is dereferenced without a test here, so check_disposal must not return a list for
  // an event that has no subject. The listing affects later scans; signals and verdicts already
  // stored are not recomputed.
  if (disposal->list) {
    // The newest listing of a subject wins.
    if (auto r = db.run(
            "INSERT INTO risk_lists (enterprise_id, subject_type, subject_id, list, reason, "
            "event_id, created_by, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
            "ON CONFLICT (enterprise_id, subject_type, subject_id) DO UPDATE SET list = "
            "excluded.list, reason = excluded.reason, event_id = excluded.event_id, created_by = "
            "excluded.created_by, created_at = excluded.created_at",
            who.enterprise_id, subject_type, *subject_id, *disposal->list, disposal->reason,
            c.param("eventId"), who.user_id, now);
        !r)
      return storage_failure(r.error());
  }
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of({{"id", c.param("eventId")}, {"disposition", disposal->action}});
}

Result authorize(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto auth = inspection::read_authorization(*body);
  if (!auth) return std::unexpected(auth.error());
  const auto& ent = c.user().enterprise_id;
  // A field left out keeps what the code had.
  constexpr std::string_view kSet =
      "UPDATE codes SET authorized_channel = COALESCE(?3, authorized_channel), "
      "authorized_region = COALESCE(?4, authorized_region) WHERE enterprise_id = ?1 AND ";
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  // A batch id takes precedence, and tokens are then not looked at. The existence query separates
  // an unknown batch, a 404, from one without codes, which reports 0 updated. The single UPDATE is
  // atomic by itself and needs no transaction.
  if (auth->batch_id) {
    auto exists = db.query("SELECT 1 FROM code_batches WHERE id = ?1 AND enterprise_id = ?2",
                           *auth->batch_id, ent);
    if (!exists) return storage_failure(exists.error());
    auto row = exists->step();
    if (!row) return storage_failure(row.error());
    if (!*row) return fail(404, "批次不存在: " + *auth->batch_id);
    auto n = db.run(std::string(kSet) + "batch_id = ?2", ent, *auth->batch_id, auth->channel,
                    auth->region);
    if (!n) return storage_failure(n.error());
    return Reply::of({{"updated", *n}});
  }
  // The tokens are updated one statement at a time, so the transaction makes the request all or
  // nothing when one of them fails. A token the enterprise does not have matches no row and adds 0
  // to the count instead of raising an error.
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  std::int64_t updated = 0;
  for (const auto& token : auth->tokens) {
    auto n = db.run(std::string(kSet) + "token = ?2", ent, token, auth->channel, auth->region);
    if (!n) return storage_failure(n.error());
    updated += *n;
  }
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of({{"updated", updated}});
}

Result list_anomalies(Call& c) {
  // Without ?kind= the parameter is NULL and the ?2 IS NULL test lets rows of both kinds through.
  const auto kind = c.req.query_value("kind");
  auto guard = c.app.store().lock();
  return codes::json_rows(
      guard->query("SELECT a.id, c.token, a.kind, a.detail, a.ts FROM channel_anomalies a "
                   "JOIN codes c ON c.id = a.code_id WHERE a.enterprise_id = ?1 "
                   "AND (?2 IS NULL OR a.kind = ?2) ORDER BY a.ts DESC, a.seq DESC LIMIT ?3",
                   c.user().enterprise_id, kind, static_cast<std::int64_t>(kListLimit)),
      [](const sql::Stmt& s) {
        return json{{"id", s.text(0)},
                    {"token", s.text(1)},
                    {"kind", s.text(2)},
                    {"detail", parsed(s.text(3), json::object())},
                    {"ts", iso8601_utc(s.int64(4))}};
      });
}

Result anomaly_stats(Call& c) {
  auto guard = c.app.store().lock();
  return codes::json_rows(
      guard->query("SELECT kind, COUNT(*) FROM channel_anomalies WHERE enterprise_id = ?1 "
                   "GROUP BY kind ORDER BY 2 DESC, kind",
                   c.user().enterprise_id),
      [](const sql::Stmt& s) {
        return json{{"kind", s.text(0)}, {"count", s.int64(1)}};
      });
}

void add_routes(Router& r) {
  r.add({"GET", "/quilora/risk/events", Access::Signed, kRead, false, list_events});
  r.add(
      {"POST", "/quilora/risk/events/{eventId}/dispose", Access::Signed, kManage, false, dispose});
  r.add({"POST", "/quilora/audit-panel/authorize", Access::Signed, kManage, false, authorize});
  r.add({"GET", "/quilora/audit-panel/anomalies", Access::Signed, kRead, false, list_anomalies});
  r.add({"GET", "/quilora/audit-panel/stats", Access::Signed, kRead, false, anomaly_stats});
}

}  // namespace

Area inspection_area() {
  // kTables has to come first: the updates and the trigger in judge_sql use the columns and tables
  // it creates.
  return {"inspection",
          {{"inspection-1", std::string(kTables) + judge_sql()}},
          add_routes,
          inspection::seed_demo};
}

}  // namespace platform_dev
