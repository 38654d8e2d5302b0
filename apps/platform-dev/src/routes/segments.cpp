// Segments of master profiles by tag and attribute rules, materialised into a
// member list on demand, and the tags of a profile. Reading needs
// "quilora:profile:read"; every change needs "quilora:profile:manage".
#include "platform_dev/segments.h"
#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"
#include "platform_dev/profiles.h"
#include "platform_dev/segment_rules.h"

namespace platform_dev {
namespace {

// Stores named rule sets over profiles and, on request, the list of profiles that match them.
// Input is parsed by name_and_rules, and handlers that need a stored segment load it through
// active, which also checks the enterprise. Materialising fills the member list, while a change of
// rules or archiving empties it in the same transaction. Tag handlers first confirm through
// master_profile that the profile belongs to the caller's enterprise, because their queries on
// profile_tags go by profile id alone.
const std::vector<std::string> kRead = {"quilora:profile:read"};
const std::vector<std::string> kManage = {"quilora:profile:manage"};

constexpr std::size_t kMaxName = 100;
// Shares the text limit of the segment rules, so the two limits cannot drift apart.
constexpr std::size_t kMaxTag = segments::kMaxTextBytes;

// Reads the columns by position, so its indexes depend on the order in kColumns: 3 is
// member_count, 4 materialized_at, 5 and 6 the two timestamps.
json segment_json(const sql::Stmt& s) {
  // Parsing without exceptions gives a discarded value for broken text, which is shown as an empty
  // object so that one bad row does not break the list.
  auto rules = json::parse(s.text(2), nullptr, false);
  json out = {{"id", s.text(0)},
              {"name", s.text(1)},
              {"rules", rules.is_discarded() ? json::object() : rules},
              {"createdAt", iso8601_utc(s.int64(5))},
              {"updatedAt", iso8601_utc(s.int64(6))}};
  // Null means that no member list has been built. Leaving the field out keeps this apart from a
  // built list with 0 members.
  if (!s.is_null(3)) out["memberCount"] = s.int64(3);
  if (!s.is_null(4)) out["materializedAt"] = iso8601_utc(s.int64(4));
  return out;
}

// A new column belongs at the end, or the indexes in segment_json must move with it.
constexpr std::string_view kColumns =
    "id, name, rules, member_count, materialized_at, created_at, updated_at";

// Parses the input of both create and update before either takes the lock. The rules come back in
// parsed form, and that form is what gets stored.
std::expected<std::pair<std::string, segments::Rules>, HttpError> name_and_rules(
    const Request& req) {
  auto body = json_object(req);
  if (!body) return std::unexpected(body.error());
  auto name = required_text(*body, "name");
  if (!name) return std::unexpected(HttpError{400, "分群名不能为空"});
  if (name->size() > kMaxName) return std::unexpected(HttpError{400, "分群名过长"});
  // Missing rules are passed on as null, which leaves the decision and the error text to
  // segments::parse.
  auto rules = segments::parse(body->contains("rules") ? (*body)["rules"] : json());
  if (!rules) return std::unexpected(HttpError{400, rules.error()});
  return std::pair{std::move(*name), std::move(*rules)};
}

// The active segment of the enterprise with its stored rules.
std::expected<std::pair<std::string, segments::Rules>, HttpError> active(
    sql::Db& db, std::string_view enterprise, const std::string& id) {
  // The enterprise and the status are part of the lookup, so another enterprise's segment and an
  // archived one get the same 404 as an unknown id.
  auto q = db.query(
      "SELECT name, rules FROM segments WHERE id = ?1 AND enterprise_id = ?2 AND status = "
      "'active'",
      id, enterprise);
  if (!q) return storage_failure(q.error());
  auto row = q->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "分群不存在: " + id);
  auto rules = segments::parse(json::parse(q->text(1), nullptr, false));
  // Reported as a storage failure and not as a 400, because these rules come from the table and
  // not from the request.
  if (!rules) return storage_failure("stored rules of " + id + ": " + rules.error());
  return std::pair{q->text(0), std::move(*rules)};
}

Result list(Call& c) {
  auto guard = c.app.store().read();
  // The read guard stays alive until json_rows has stepped through the statement. Segments made in
  // the same millisecond are ordered by rowid, newest first.
  return codes::json_rows(
      guard->query("SELECT " + std::string(kColumns) +
                       " FROM segments WHERE enterprise_id = ?1 AND status = 'active' "
                       "ORDER BY created_at DESC, rowid DESC",
                   c.user().enterprise_id),
      segment_json);
}

Result create(Call& c) {
  auto input = name_and_rules(c.req);
  if (!input) return std::unexpected(input.error());
  const auto id = crypto::random_id("seg_", 8);
  const auto now = now_ms();
  auto guard = c.app.store().lock();
  // member_count and materialized_at are not named and so start as null; a new segment has no
  // member list until materialize runs.
  if (auto r = guard->run(
          "INSERT INTO segments (id, enterprise_id, name, rules, status, created_by, created_at, "
          "updated_at) VALUES (?1, ?2, ?3, ?4, 'active', ?5, ?6, ?6)",
          id, c.user().enterprise_id, input->first, segments::to_json(input->second).dump(),
          c.user().user_id, now);
      !r)
    return storage_failure(r.error());
  // Built from the values just stored, without reading the row again. The rules shown are the
  // parsed ones written back as JSON, the same text that went into the table.
  return Reply::of({{"id", id},
                    {"name", input->first},
                    {"rules", segments::to_json(input->second)},
                    {"createdAt", iso8601_utc(now)},
                    {"updatedAt", iso8601_utc(now)}});
}

Result update(Call& c) {
  auto input = name_and_rules(c.req);
  if (!input) return std::unexpected(input.error());
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  // Called for its check alone. The statements below go by segment id only, so this is what ties
  // them to the caller's enterprise.
  if (auto seg = active(db, c.user().enterprise_id, c.param("segmentId")); !seg)
    return std::unexpected(seg.error());
  // New rules make the old member list meaningless.
  if (auto r = db.run(
          "UPDATE segments SET name = ?2, rules = ?3, member_count = NULL, materialized_at = NULL, "
          "updated_at = ?4 WHERE id = ?1",
          c.param("segmentId"), input->first, segments::to_json(input->second).dump(), now_ms());
      !r)
    return storage_failure(r.error());
  // Belongs in the same transaction as the update above: otherwise a failure between them could
  // leave old members beside new rules and an empty count.
  if (auto r = db.run("DELETE FROM segment_members WHERE segment_id = ?1", c.param("segmentId"));
      !r)
    return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::empty();
}

Result archive(Call& c) {
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  // Needs no call to active, as the WHERE clause holds the same conditions.
  auto r = db.run(
      "UPDATE segments SET status = 'archived', updated_at = ?3 WHERE id = ?1 AND enterprise_id "
      "= ?2 AND status = 'active'",
      c.param("segmentId"), c.user().enterprise_id, now_ms());
  if (!r) return storage_failure(r.error());
  // Zero changed rows covers an unknown id, another enterprise's segment and one already archived,
  // so a second call answers 404.
  if (*r == 0) return fail(404, "分群不存在: " + c.param("segmentId"));
  // Only the member rows are deleted; the segment's own row stays, marked as archived.
  if (auto d = db.run("DELETE FROM segment_members WHERE segment_id = ?1", c.param("segmentId"));
      !d)
    return storage_failure(d.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::empty();
}

Result materialize(Call& c) {
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  // Reads the rules inside the transaction that writes the members, so an update cannot come
  // between and leave a list built from older rules.
  auto seg = active(db, c.user().enterprise_id, c.param("segmentId"));
  if (!seg) return std::unexpected(seg.error());
  auto count = segments::materialize(db, c.user().enterprise_id, c.param("segmentId"), seg->second,
                                     now_ms());
  if (!count) return storage_failure(count.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of({{"count", *count}});
}

// Counts the matches for rules sent in the body, which need not belong to a stored segment. It
// takes the read guard, as nothing is saved.
Result preview(Call& c) {
  auto body = json_object(c.req, true);
  if (!body) return std::unexpected(body.error());
  auto rules = segments::parse(body->contains("rules") ? (*body)["rules"] : json());
  if (!rules) return fail(400, rules.error());
  auto guard = c.app.store().read();
  auto count = segments::count(guard.db(), c.user().enterprise_id, *rules);
  if (!count) return storage_failure(count.error());
  return Reply::of({{"count", *count}});
}

Result members(Call& c) {
  auto guard = c.app.store().read();
  auto& db = guard.db();
  // Without this check an unknown or archived segment would look like one with no members. An
  // active segment that has not been materialised passes and gives no ids.
  if (auto seg = active(db, c.user().enterprise_id, c.param("segmentId")); !seg)
    return std::unexpected(seg.error());
  return codes::json_rows(
      db.query("SELECT profile_id FROM segment_members WHERE segment_id = ?1 ORDER BY profile_id",
               c.param("segmentId")),
      [](const sql::Stmt& s) { return json(s.text(0)); });
}

// Gives the profile or a 404 for the enterprise it is asked about. The handlers below use it
// mainly as a gate and ignore the row.
std::expected<profiles::Row, HttpError> master_profile(sql::Db& db, std::string_view enterprise,
                                                       const std::string& id) {
  auto found = profiles::find(db, enterprise, id);
  if (!found) return storage_failure(found.error());
  if (!*found) return fail(404, "画像不存在: " + id);
  return **found;
}

Result tags(Call& c) {
  auto guard = c.app.store().read();
  auto& db = guard.db();
  if (auto p = master_profile(db, c.user().enterprise_id, c.param("profileId")); !p)
    return std::unexpected(p.error());
  return codes::json_rows(
      db.query("SELECT tag FROM profile_tags WHERE profile_id = ?1 ORDER BY ts, tag",
               c.param("profileId")),
      [](const sql::Stmt& s) { return json(s.text(0)); });
}

Result add_tag(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto profile = required_text(*body, "profileId");
  if (!profile) return std::unexpected(profile.error());
  auto tag = required_text(*body, "tag");
  // Replaces the general message of required_text with one about tags, whatever the reason it
  // failed.
  if (!tag) return fail(400, "标签不能为空");
  if (tag->size() > kMaxTag) return fail(400, "标签过长");
  auto source = optional_trimmed(*body, "source");
  if (!source) return std::unexpected(source.error());
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  if (auto p = master_profile(db, c.user().enterprise_id, *profile); !p)
    return std::unexpected(p.error());
  // A tag sent without a source is stored as "manual". The answer passes on what profiles::add_tag
  // reports.
  auto added = profiles::add_tag(db, *profile, *tag, source->value_or("manual"), now_ms());
  if (!added) return storage_failure(added.error());
  return Reply::of({{"added", *added}});
}

Result remove_tag(Call& c) {
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  if (auto p = master_profile(db, c.user().enterprise_id, c.param("profileId")); !p)
    return std::unexpected(p.error());
  auto r = db.run("DELETE FROM profile_tags WHERE profile_id = ?1 AND tag = ?2",
                  c.param("profileId"), c.param("tag"));
  if (!r) return storage_failure(r.error());
  // Zero deleted rows means the profile exists but does not carry this tag, so removing a tag
  // twice gives a 404 the second time.
  if (*r == 0) return fail(404, "画像没有该标签: " + c.param("tag"));
  return Reply::empty();
}

Result refresh_rfm(Call& c) {
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  if (auto p = master_profile(db, c.user().enterprise_id, c.param("profileId")); !p)
    return std::unexpected(p.error());
  // Runs in a transaction, so the refreshed tags are kept together or not at all, and the answer
  // goes out only after the commit.
  auto tags = profiles::refresh_rfm(db, c.param("profileId"), now_ms());
  if (!tags) return storage_failure(tags.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of({{"tags", *tags}});
}

void add_routes(Router& r) {
  r.add({"GET", "/quilora/segments", Access::Signed, kRead, false, list});
  r.add({"POST", "/quilora/segments", Access::Signed, kManage, false, create});
  // Previewing is a POST because it carries rules in its body, but it only counts and so needs
  // just the reading permission.
  r.add({"POST", "/quilora/segments/preview", Access::Signed, kRead, false, preview});
  r.add({"PUT", "/quilora/segments/{segmentId}", Access::Signed, kManage, false, update});
  r.add({"DELETE", "/quilora/segments/{segmentId}", Access::Signed, kManage, false, archive});
  r.add({"POST", "/quilora/segments/{segmentId}/materialize", Access::Signed, kManage, false,
         materialize});
  r.add({"GET", "/quilora/segments/{segmentId}/members", Access::Signed, kRead, false, members});
  r.add({"GET", "/quilora/segments/tags/{profileId}", Access::Signed, kRead, false, tags});
  r.add({"POST", "/quilora/segments/tags/add", Access::Signed, kManage, false, add_tag});
  r.add({"DELETE", "/quilora/segments/tags/{profileId}/{tag}", Access::Signed, kManage, false,
         remove_tag});
  r.add({"POST", "/quilora/segments/rfm/{profileId}/refresh", Access::Signed, kManage, false,
         refresh_rfm});
}

}  // namespace

// Hands over the tables, routes and demo data. The primary key of segment_members allows a profile
// once in each segment. WITHOUT ROWID stores the rows in the order of that key, so one segment's
// members lie together, already sorted by profile id as the members query asks for them.
Area segments_area() {
  return {"segments",
          {{"segments-1", R"sql(
CREATE TABLE segments (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  name TEXT NOT NULL,
  rules TEXT NOT NULL,
  status TEXT NOT NULL,
  member_count INTEGER,
  materialized_at INTEGER,
  created_by TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX segments_by_enterprise ON segments (enterprise_id, status, created_at);
CREATE TABLE segment_members (
  segment_id TEXT NOT NULL REFERENCES segments (id),
  profile_id TEXT NOT NULL REFERENCES profiles (id),
  PRIMARY KEY (segment_id, profile_id)
) WITHOUT ROWID;
)sql"}},
          add_routes,
          segments::seed_demo};
}

}  // namespace platform_dev
