/*
 * Stores consumer profiles with their identities, events and tags, and merges duplicates so that
 * they can be separated again. Identity and event rows name both the profile that holds them now
 * and the one they came from: merge() rewrites the first, and split() uses the second to bring
 * rows home. A merged child stays in the table and points to its master. Writers that run several
 * statements open no transaction, so the caller needs one if a partial change must not remain.
 * Readers return JSON.
 */
#include "platform_dev/profiles.h"

#include <array>
#include <cctype>
#include <functional>
#include <map>

#include "platform_dev/crypto.h"

namespace platform_dev::profiles {
namespace {

constexpr std::int64_t kDay = 24LL * 3600 * 1000;
// Caps the event list in record(); its eventCount still covers all events.
constexpr int kRecentEvents = 50;

// Drops the number of affected rows, so an UPDATE that matches no profile still counts as success.
std::expected<void, sql::Error> done(const std::expected<int, sql::Error>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

// Accepts one of R, F or M in either case followed by digits only: "R5" and "f12" pass, "R" and
// "rfm:champion" do not. refresh_rfm deletes what passes here, so loosening the test would remove
// other tags.
bool rfm_letter_tag(std::string_view tag) {
  if (tag.size() < 2) return false;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(tag[0])));
  if (c != 'R' && c != 'F' && c != 'M') return false;
  for (char d : tag.substr(1))
    if (!std::isdigit(static_cast<unsigned char>(d))) return false;
  return true;
}

// Identities and tags of many profiles at once, keyed by profile id.
using Lists = std::map<std::string, json>;

// Groups rows by column 0, which must be the profile id, and leaves the other columns to the row
// callback. Lists keep the order of the query, so its ORDER BY decides what comes first. The
// statement is taken over and run to its end.
std::expected<void, sql::Error> collect(sql::Stmt stmt, Lists& out,
                                        const std::function<json(const sql::Stmt&)>& row) {
  for (;;) {
    auto more = stmt.step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    auto& list = out[stmt.text(0)];
    // A new map entry starts as JSON null and becomes an array with its first row.
    if (list.is_null()) list = json::array();
    list.push_back(row(stmt));
  }
}

// Reads by position and depends on the order in kIdentityColumns, where column 0 is the profile id
// used by collect().
json identity_json(const sql::Stmt& s) {
  return {{"type", s.text(1)},
          {"value", s.text(2)},
          {"source", s.text(3)},
          {"originProfile", s.text(4)},
          {"ts", iso8601_utc(s.int64(5))}};
}

// Picks one value per identity type, the first in the list. The queries here sort by time, so with
// two e-mails from ts 100 and ts 200 the one from 100 is shown. A null list, meaning no
// identities, gives an empty object.
json keys_of(const json& identities) {
  json keys = json::object();
  if (!identities.is_array()) return keys;
  for (const auto& i : identities) {
    const auto& type = i["type"].get_ref<const std::string&>();
    if (!keys.contains(type)) keys[type] = i["value"];
  }
  return keys;
}

json profile_json(const sql::Stmt& s, const json& identities, const json& tags) {
  // With exceptions turned off, bad JSON comes back as a discarded value. Text that is broken or
  // not an object is shown as {} and does not fail the whole read.
  auto attrs = json::parse(s.text(1), nullptr, false);
  if (attrs.is_discarded() || !attrs.is_object()) attrs = json::object();
  json out = {{"id", s.text(0)},
              {"keys", keys_of(identities)},
              {"identities", identities.is_array() ? identities : json::array()},
              {"attrs", std::move(attrs)},
              {"tags", tags.is_array() ? tags : json::array()},
              {"firstSeen", iso8601_utc(s.int64(2))},
              {"lastSeen", iso8601_utc(s.int64(3))}};
  if (auto into = s.optional_text(4)) out["mergedInto"] = *into;
  return out;
}

// Any query using this list must alias the table as i. A change in the order has to be matched in
// identity_json.
constexpr std::string_view kIdentityColumns =
    "i.profile_id, i.key_type, i.key_value, i.source, i.origin_profile, i.ts";

// First and last sighting from what the profile now holds; kept as they are
// when it holds nothing with a time.
std::expected<void, sql::Error> reseen(sql::Db& db, std::string_view profile) {
  // Works the range out anew and does not just widen it, because a master must be able to shrink
  // when split() takes rows away. MIN and MAX over no rows give NULL, and COALESCE then falls back
  // to the present value.
  return done(
      db.run("UPDATE profiles SET "
             "first_seen = COALESCE((SELECT MIN(ts) FROM (SELECT ts FROM profile_events WHERE "
             "profile_id = ?1 UNION ALL SELECT ts FROM profile_identities WHERE profile_id = ?1)), "
             "first_seen), "
             "last_seen = COALESCE((SELECT MAX(ts) FROM (SELECT ts FROM profile_events WHERE "
             "profile_id = ?1 UNION ALL SELECT ts FROM profile_identities WHERE profile_id = ?1)), "
             "last_seen) WHERE id = ?1",
             profile));
}

std::expected<void, sql::Error> log_entry(sql::Db& db, std::string_view enterprise,
                                          std::string_view reason, std::string_view from,
                                          std::string_view into, std::string_view actor,
                                          std::int64_t ts) {
  return done(db.run(
      "INSERT INTO profile_merge_log (id, enterprise_id, reason, from_profile, into_profile, "
      "actor, ts) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      crypto::random_id("mrg_", 8), enterprise, reason, from, into, actor, ts));
}

}  // namespace

std::expected<std::string, sql::Error> create(sql::Db& db, std::string_view enterprise,
                                              const json& attrs, std::int64_t ts) {
  auto id = crypto::random_id("", 8);
  // One timestamp fills first_seen, last_seen and created_at. Attributes that are not a JSON
  // object are stored as {}.
  auto r = db.run(
      "INSERT INTO profiles (id, enterprise_id, attrs, first_seen, last_seen, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?4, ?4)",
      id, enterprise, (attrs.is_object() ? attrs : json::object()).dump(), ts);
  if (!r) return std::unexpected(r.error());
  return id;
}

// Parameter ?2 fills both profile_id and origin_profile. An identity added to a master after a
// merge therefore has the master as its origin and stays there on a split. The seen range of the
// profile is not touched here.
std::expected<void, sql::Error> add_identity(sql::Db& db, std::string_view enterprise,
                                             std::string_view profile, const Identity& identity,
                                             std::string_view source, std::int64_t ts) {
  return done(
      db.run("INSERT INTO profile_identities (enterprise_id, profile_id, origin_profile, key_type, "
             "key_value, source, ts) VALUES (?1, ?2, ?2, ?3, ?4, ?5, ?6)",
             enterprise, profile, identity.type, identity.value, source, ts));
}

std::expected<void, sql::Error> add_event(sql::Db& db, std::string_view enterprise,
                                          std::string_view profile, std::string_view kind,
                                          std::string_view ref, std::optional<double> amount,
                                          std::int64_t ts) {
  if (auto r = db.run(
          "INSERT INTO profile_events (enterprise_id, profile_id, origin_profile, kind, ref, "
          "amount, ts) VALUES (?1, ?2, ?2, ?3, ?4, ?5, ?6)",
          enterprise, profile, kind, ref, amount, ts);
      !r)
    return std::unexpected(r.error());
  // This can only widen the range. An event that arrives late with an old time moves first_seen
  // back and leaves last_seen alone.
  return done(
      db.run("UPDATE profiles SET last_seen = MAX(last_seen, ?2), first_seen = MIN(first_seen, ?2) "
             "WHERE id = ?1",
             profile, ts));
}

// Returns true when the tag was new. A row that hits a unique constraint is ignored, so the
// existing tag keeps its first source and time and the result is false.
std::expected<bool, sql::Error> add_tag(sql::Db& db, std::string_view profile, std::string_view tag,
                                        std::string_view source, std::int64_t ts) {
  auto r = db.run(
      "INSERT OR IGNORE INTO profile_tags (profile_id, tag, source, ts) VALUES (?1, ?2, ?3, ?4)",
      profile, tag, source, ts);
  if (!r) return std::unexpected(r.error());
  return *r == 1;
}

// Grades recency, frequency and spending from 1 to 5. Each grade starts at 1 and gains one for
// every step it reaches, with the limits included. An event 20 days ago passes 180, 90 and 30 but
// not 7, giving R4; 3 events give F3, and 600 spent gives M3. A profile with no events and no
// spending gets R1, F1 and M1.
std::vector<std::string> rfm_tags(std::optional<std::int64_t> days_since, std::int64_t events,
                                  double spent) {
  auto grade = [](double v, std::array<double, 4> steps, bool lower_is_better) {
    int g = 1;
    for (double s : steps)
      if (lower_is_better ? v <= s : v >= s) ++g;
    return g;
  };
  const int r = days_since ? grade(static_cast<double>(*days_since), {180, 90, 30, 7}, true) : 1;
  const int f = grade(static_cast<double>(events), {2, 3, 6, 10}, false);
  const int m = grade(spent, {100, 500, 1000, 2000}, false);
  return {"R" + std::to_string(r), "F" + std::to_string(f), "M" + std::to_string(m)};
}

// Recomputes the three grades from the events the profile holds now, including those taken over by
// a merge, and returns the new tags. Old grades are deleted before the new ones go in; the other
// way round, an unchanged grade would be ignored on insert and then deleted as stale.
std::expected<std::vector<std::string>, sql::Error> refresh_rfm(sql::Db& db,
                                                                std::string_view profile,
                                                                std::int64_t now) {
  auto stats = db.query(
      "SELECT MAX(ts), COUNT(*), COALESCE(SUM(amount), 0) FROM profile_events WHERE "
      "profile_id = ?1",
      profile);
  if (!stats) return std::unexpected(stats.error());
  // An aggregate without GROUP BY yields one row even when there are no events, so only an error
  // needs checking. In that case MAX(ts) is NULL and days stays empty.
  auto row = stats->step();
  if (!row) return std::unexpected(row.error());
  std::optional<std::int64_t> days;
  // Integer division counts whole days, so an event 7 days and 23 hours old still counts as 7 and
  // earns R5.
  if (!stats->is_null(0)) days = (now - stats->int64(0)) / kDay;
  const auto tags = rfm_tags(days, stats->int64(1), stats->real(2));

  auto old = db.query("SELECT tag FROM profile_tags WHERE profile_id = ?1", profile);
  if (!old) return std::unexpected(old.error());
  // Names are gathered first and deleted afterwards, so the table does not change while the SELECT
  // is walking it.
  std::vector<std::string> stale;
  for (;;) {
    auto more = old->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    if (rfm_letter_tag(old->text(0))) stale.push_back(old->text(0));
  }
  // Matches on the tag text alone, so a grade added by hand, such as "M3", is replaced as well.
  for (const auto& t : stale)
    if (auto r = db.run("DELETE FROM profile_tags WHERE profile_id = ?1 AND tag = ?2", profile, t);
        !r)
      return std::unexpected(r.error());
  for (const auto& t : tags)
    if (auto r = add_tag(db, profile, t, "rfm", now); !r) return std::unexpected(r.error());
  return tags;
}

// Asking for the id of another enterprise looks the same as asking for one that does not exist: an
// empty optional, not an error.
std::expected<std::optional<Row>, sql::Error> find(sql::Db& db, std::string_view enterprise,
                                                   std::string_view id) {
  auto q = db.query("SELECT id, merged_into FROM profiles WHERE id = ?1 AND enterprise_id = ?2", id,
                    enterprise);
  if (!q) return std::unexpected(q.error());
  auto row = q->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<Row>{};
  return std::optional<Row>{Row{q->text(0), q->optional_text(1)}};
}

// Moves identities and events to the master and points the child at it; tags and attributes stay
// with the child. Children already merged into this child are redirected too, so the links stay
// one level deep: after A into B and then B into C, both A and B point to C. The two ids must
// differ, or the profile would name itself as its master.
std::expected<void, sql::Error> merge(sql::Db& db, std::string_view enterprise,
                                      std::string_view child, std::string_view master,
                                      std::string_view reason, std::string_view actor,
                                      std::int64_t ts) {
  for (const auto* sql : {
           "UPDATE profile_identities SET profile_id = ?2 WHERE profile_id = ?1",
           "UPDATE profile_events SET profile_id = ?2 WHERE profile_id = ?1",
           // The child's own children now belong to the new master directly.
           "UPDATE profiles SET merged_into = ?2 WHERE merged_into = ?1",
           "UPDATE profiles SET merged_into = ?2 WHERE id = ?1",
       })
    if (auto r = db.run(sql, child, master); !r) return std::unexpected(r.error());
  // Only the master is recomputed. The child keeps its old range, although it no longer holds any
  // identities or events.
  if (auto r = reseen(db, master); !r) return r;
  return log_entry(db, enterprise, reason, child, master, actor, ts);
}

// Undoes a merge for one child. A profile that is unknown in this enterprise or not merged is left
// alone, and the call succeeds without a log entry.
std::expected<void, sql::Error> split(sql::Db& db, std::string_view enterprise,
                                      std::string_view child, std::string_view actor,
                                      std::int64_t ts) {
  auto found = find(db, enterprise, child);
  if (!found) return std::unexpected(found.error());
  if (!*found || !(*found)->merged_into) return {};
  const auto master = *(*found)->merged_into;
  // Moves back only what started out with this child. After A into B and B into C, splitting B
  // leaves the rows of A with C, and A still points to C. Rows recorded on the master itself stay
  // there as well.
  for (const auto* sql : {
           "UPDATE profile_identities SET profile_id = ?1 WHERE origin_profile = ?1 AND "
           "profile_id = ?2",
           "UPDATE profile_events SET profile_id = ?1 WHERE origin_profile = ?1 AND "
           "profile_id = ?2",
       })
    if (auto r = db.run(sql, child, master); !r) return std::unexpected(r.error());
  if (auto r = db.run("UPDATE profiles SET merged_into = NULL WHERE id = ?1", child); !r)
    return std::unexpected(r.error());
  // Both sides changed: the master may have lost its earliest or latest row, and the child has its
  // own back.
  if (auto r = reseen(db, master); !r) return r;
  if (auto r = reseen(db, child); !r) return r;
  // Logged in the opposite direction to a merge, from master to child.
  return log_entry(db, enterprise, "manual_unmerge", master, child, actor, ts);
}

// Returns one profile, or an empty optional when the enterprise has no such id. This first query
// is the one that checks the enterprise; those after it go by id alone and must stay behind it.
// Merged profiles are returned too, with mergedInto set and without the identities and events that
// moved away.
std::expected<std::optional<json>, sql::Error> record(sql::Db& db, std::string_view enterprise,
                                                      std::string_view id, bool events) {
  auto q = db.query(
      "SELECT id, attrs, first_seen, last_seen, merged_into FROM profiles WHERE id = ?1 AND "
      "enterprise_id = ?2",
      id, enterprise);
  if (!q) return std::unexpected(q.error());
  auto row = q->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<json>{};

  Lists identities, tags;
  auto iq = db.query("SELECT " + std::string(kIdentityColumns) +
                         " FROM profile_identities i WHERE i.profile_id = ?1 ORDER BY i.ts, i.id",
                     id);
  if (!iq) return std::unexpected(iq.error());
  if (auto r = collect(std::move(*iq), identities, identity_json); !r)
    return std::unexpected(r.error());
  auto tq = db.query(
      "SELECT profile_id, tag FROM profile_tags WHERE profile_id = ?1 ORDER BY ts, tag", id);
  if (!tq) return std::unexpected(tq.error());
  if (auto r = collect(std::move(*tq), tags, [](const sql::Stmt& s) { return json(s.text(1)); });
      !r)
    return std::unexpected(r.error());
  const std::string key(id);
  // Looking up a key with no rows adds a JSON null, which profile_json turns into an empty list.
  json out = profile_json(*q, identities[key], tags[key]);

  if (events) {
    auto eq = db.query(
        "SELECT kind, ref, amount, origin_profile, ts FROM profile_events WHERE profile_id = ?1 "
        "ORDER BY ts DESC, id DESC LIMIT ?2",
        id, kRecentEvents);
    if (!eq) return std::unexpected(eq.error());
    json list = json::array();
    for (;;) {
      auto more = eq->step();
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
      json e = {{"kind", eq->text(0)},
                {"ref", eq->text(1)},
                {"originProfile", eq->text(3)},
                {"ts", iso8601_utc(eq->int64(4))}};
      // An event without an amount has no such key, so readers can tell it from an amount of 0.
      if (!eq->is_null(2)) e["amount"] = eq->real(2);
      list.push_back(std::move(e));
    }
    out["events"] = std::move(list);
    // Counted separately because the list is capped: a profile with 120 events shows 50 and
    // reports 120.
    auto count = db.query("SELECT COUNT(*) FROM profile_events WHERE profile_id = ?1", id);
    if (!count) return std::unexpected(count.error());
    if (auto r = count->step(); !r) return std::unexpected(r.error());
    out["eventCount"] = count->int64(0);
  }
  return std::optional<json>{std::move(out)};
}

// Lists every profile of the enterprise that is not merged into another. Identities and tags are
// each loaded by one query and matched up by profile id, so the number of queries stays at three
// however many profiles there are. The merged_into filter must stay the same in all three.
std::expected<json, sql::Error> masters(sql::Db& db, std::string_view enterprise) {
  Lists identities, tags;
  auto iq = db.query("SELECT " + std::string(kIdentityColumns) +
                         " FROM profile_identities i JOIN profiles p ON p.id = i.profile_id "
                         "WHERE p.enterprise_id = ?1 AND p.merged_into IS NULL ORDER BY i.ts, i.id",
                     enterprise);
  if (!iq) return std::unexpected(iq.error());
  if (auto r = collect(std::move(*iq), identities, identity_json); !r)
    return std::unexpected(r.error());
  auto tq = db.query(
      "SELECT t.profile_id, t.tag FROM profile_tags t JOIN profiles p ON p.id = t.profile_id "
      "WHERE p.enterprise_id = ?1 AND p.merged_into IS NULL ORDER BY t.ts, t.tag",
      enterprise);
  if (!tq) return std::unexpected(tq.error());
  if (auto r = collect(std::move(*tq), tags, [](const sql::Stmt& s) { return json(s.text(1)); });
      !r)
    return std::unexpected(r.error());

  // Most recently seen first; the id settles ties so that the order is stable between calls.
  auto q = db.query(
      "SELECT id, attrs, first_seen, last_seen, merged_into FROM profiles WHERE enterprise_id = "
      "?1 AND merged_into IS NULL ORDER BY last_seen DESC, id",
      enterprise);
  if (!q) return std::unexpected(q.error());
  json out = json::array();
  for (;;) {
    auto more = q->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    const auto id = q->text(0);
    out.push_back(profile_json(*q, identities[id], tags[id]));
  }
  return out;
}

// An unknown profile and unreadable attributes both give {}, and an error means that the database
// failed. There is no enterprise filter, so the caller has to establish beforehand, for example
// with find(), that the profile belongs to it.
std::expected<json, sql::Error> attrs_of(sql::Db& db, std::string_view profile) {
  auto q = db.query("SELECT attrs FROM profiles WHERE id = ?1", profile);
  if (!q) return std::unexpected(q.error());
  auto row = q->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return json::object();
  auto attrs = json::parse(q->text(0), nullptr, false);
  if (attrs.is_discarded() || !attrs.is_object()) return json::object();
  return attrs;
}

// Replaces the whole object. To change one key, read the rest with attrs_of first and write
// everything back, or the other keys are lost. An unknown id changes nothing and still reports
// success.
std::expected<void, sql::Error> set_attrs(sql::Db& db, std::string_view profile,
                                          const json& attrs) {
  return done(db.run("UPDATE profiles SET attrs = ?2 WHERE id = ?1", profile, attrs.dump()));
}

}  // namespace platform_dev::profiles
