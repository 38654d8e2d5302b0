// Master profiles: browsing, weak intent signals, contact-quality checks,
// merging and splitting. Reading needs "quilora:profile:read"; every change
// needs "quilora:profile:manage".
#include <array>
#include <cctype>

#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/json_body.h"
#include "platform_dev/profiles.h"

namespace platform_dev {
namespace {

const std::vector<std::string> kRead = {"quilora:profile:read"};
const std::vector<std::string> kManage = {"quilora:profile:manage"};

// The kinds that record_intent accepts, compared exactly and with case. The table has no
// constraint on kind, so this list is the check to extend for a new one.
constexpr std::array<std::string_view, 3> kIntentKinds = {"wishlist", "recently_viewed",
                                                          "saved_cart"};
constexpr std::size_t kMaxIntentValue = 200;
// verify_quality both adds and removes this tag in attrs.riskTags, so the spelling must stay equal
// to what the reader of the tags expects.
constexpr std::string_view kInvalidContactTag = "invalid_contact";

// Flattens the two layers of profiles::find: a failed query becomes a storage error and an empty
// result a 404. A profile that was merged away is still returned, with merged_into set, so
// handlers that need a master must test that themselves, as merge does.
std::expected<profiles::Row, HttpError> existing(sql::Db& db, std::string_view enterprise,
                                                 std::string_view id) {
  auto found = profiles::find(db, enterprise, id);
  if (!found) return storage_failure(found.error());
  if (!*found) return fail(404, "画像不存在: " + std::string(id));
  return **found;
}

// Handlers that only look things up take the store's read() guard; those that write take lock().
Result list(Call& c) {
  auto guard = c.app.store().read();
  auto out = profiles::masters(guard.db(), c.user().enterprise_id);
  if (!out) return storage_failure(out.error());
  return Reply::of(*out);
}

Result one(Call& c) {
  auto guard = c.app.store().read();
  auto out = profiles::record(guard.db(), c.user().enterprise_id, c.param("profileId"), true);
  if (!out) return storage_failure(out.error());
  if (!*out) return fail(404, "画像不存在: " + c.param("profileId"));
  return Reply::of(**out);
}

// profile_intents has no enterprise column, so the call to existing is what keeps one enterprise
// from reading another's intents. It must stay ahead of the query. Newest intents come first, and
// id settles the order of those with equal timestamps.
Result intents(Call& c) {
  auto guard = c.app.store().read();
  auto& db = guard.db();
  if (auto p = existing(db, c.user().enterprise_id, c.param("profileId")); !p)
    return std::unexpected(p.error());
  return codes::json_rows(
      db.query("SELECT kind, value, ts FROM profile_intents WHERE profile_id = ?1 "
               "ORDER BY ts DESC, id DESC",
               c.param("profileId")),
      [](const sql::Stmt& s) {
        return json{{"kind", s.text(0)}, {"value", s.text(1)}, {"ts", iso8601_utc(s.int64(2))}};
      });
}

// Checks the whole body before it takes the lock, then confirms the profile and inserts under that
// same lock. Repeated intents are not merged: each call adds a row.
Result record_intent(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto kind = required_text(*body, "kind");
  if (!kind) return std::unexpected(kind.error());
  if (std::find(kIntentKinds.begin(), kIntentKinds.end(), *kind) == kIntentKinds.end())
    return fail(400, "不支持的意图类型: " + *kind);
  // The value is free text (a SKU or product name); numbers are kept as written.
  const auto raw = body->find("value");
  // Stays empty when the key is absent, when the value is neither a number nor a string, or when
  // the text is only blanks, so the one test below refuses all of these.
  std::string value;
  if (raw != body->end() && raw->is_number())
    value = raw->dump();
  else if (raw != body->end() && raw->is_string())
    value = trim(raw->get<std::string>());
  if (value.empty()) return fail(400, "意图值不能为空");
  // This limit is in bytes, unlike the character limits for products: 200 ASCII characters fit,
  // but only 66 Chinese ones at three bytes each.
  if (value.size() > kMaxIntentValue) return fail(400, "意图值过长");
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto p = existing(db, c.user().enterprise_id, c.param("profileId"));
  if (!p) return std::unexpected(p.error());
  if (auto r = db.run(
          "INSERT INTO profile_intents (profile_id, kind, value, ts) VALUES (?1, ?2, ?3, ?4)",
          p->id, *kind, value, now_ms());
      !r)
    return storage_failure(r.error());
  return Reply::empty();
}

bool deliverable_email(std::string_view email) {
  const auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != std::string_view::npos)
    return false;
  const auto domain = email.substr(at + 1);
  const auto dot = domain.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == domain.size()) return false;
  // Reserved names never receive mail.
  for (std::string_view dead : {".invalid", ".test", ".localhost"})
    if (domain.ends_with(dead)) return false;
  return true;
}

// Drops everything but digits, including a leading plus: "+86 138-00" becomes "8613800".
std::string digits_of(std::string_view phone) {
  std::string out;
  for (char ch : phone)
    if (std::isdigit(static_cast<unsigned char>(ch))) out.push_back(ch);
  return out;
}

// A mainland mobile number: 11 digits starting with 1 (after +86 if given).
bool mainland_mobile(std::string_view phone) {
  // The prefix is tested on the original text, but the cut is made in the digits, where the plus
  // is already gone: 2 digits for "+86", 4 for "0086". So +86 with a mobile number has 13 digits
  // and leaves 11.
  auto d = digits_of(phone);
  if (phone.starts_with("+86") || phone.starts_with("0086")) d = d.substr(phone[0] == '+' ? 2 : 4);
  // The length test comes first so that d[0] and d[1] exist when they are read. The second digit
  // must be 3 or higher.
  return d.size() == 11 && d[0] == '1' && d[1] >= '3';
}

// Only a leading plus marks a foreign number. One written with 00 goes to mainland_mobile instead
// and fails there, because its first digit is 0.
bool international(std::string_view phone) {
  return phone.starts_with('+') && !phone.starts_with("+86");
}

// Checks the profile's e-mail and phone by their form and numbering plan (no
// message is sent); the result goes to attrs.dataQuality, and an invalid
// strong contact adds the risk tag the risk engine reads.
json quality_of(const json& keys, std::int64_t now) {
  // Each contact present adds its weight to possible, and to earned only if it passes. A contact
  // that is absent counts neither for nor against the profile. The keys object is const, so
  // contains must come before each [] access.
  json checks = json::object();
  int earned = 0, possible = 0;
  bool invalid = false;
  if (keys.contains("email") && keys["email"].is_string()) {
    const bool ok = deliverable_email(keys["email"].get<std::string>());
    checks["email"] = {{"deliverable", ok}};
    possible += 50;
    earned += ok ? 50 : 0;
    invalid = invalid || !ok;
  }
  if (keys.contains("phone") && keys["phone"].is_string()) {
    const auto phone = keys["phone"].get<std::string>();
    const auto d = digits_of(phone);
    // The 8 to 15 digits of a foreign number include its country code, since digits_of removes
    // only the plus.
    const bool ok = international(phone) ? d.size() >= 8 && d.size() <= 15 : mainland_mobile(phone);
    checks["phone"] = {{"exists", ok}};
    possible += 40;
    earned += ok ? 40 : 0;
    invalid = invalid || !ok;
    // Adds 10 to both sums, and only after the phone has passed, so a failed phone costs 40 points
    // and not 50.
    if (ok && international(phone)) {
      checks["whatsapp"] = {{"registered", true}};
      possible += 10;
      earned += 10;
    }
  }
  // A WeChat key is counted by its presence alone. It adds no entry to checks and can't make the
  // contact invalid.
  if (keys.contains("wechat")) {
    possible += 10;
    earned += 10;
  }
  json out = {{"status", "ok"},
              {"checks", checks},
              {"invalidContact", invalid},
              {"checkedAt", iso8601_utc(now)}};
  // Integer percentage, rounded to the nearest by adding half the divisor. A good e-mail with a
  // bad mainland phone has 50 of 90 points: (5000 + 45) / 90 = 56. With nothing to check the score
  // is 0, which also avoids dividing by zero, and invalidContact stays false.
  out["qualityScore"] = possible == 0 ? 0 : (earned * 100 + possible / 2) / possible;
  return out;
}

// Reads the profile's attrs, changes two entries in a copy and writes the whole object back. The
// lock must be held from the read to the write, or a change made to attrs in between would be
// lost. Nothing in the body affects the result.
Result verify_quality(Call& c) {
  auto body = json_object(c.req, true);
  if (!body) return std::unexpected(body.error());
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto p = existing(db, c.user().enterprise_id, c.param("profileId"));
  if (!p) return std::unexpected(p.error());
  auto profile = profiles::record(db, c.user().enterprise_id, p->id, false);
  if (!profile || !*profile) return storage_failure(profile ? "profile vanished" : profile.error());
  auto attrs = (**profile)["attrs"];
  const auto quality = quality_of((**profile)["keys"], now_ms());
  attrs["dataQuality"] = quality;
  // An absent or non-array riskTags is replaced by an empty list, so the search and push_back
  // below always work on an array.
  json risk = attrs.contains("riskTags") && attrs["riskTags"].is_array() ? attrs["riskTags"]
                                                                         : json::array();
  // The tag follows the latest check in both directions: added once when a contact is invalid,
  // removed when all pass again. Running the check twice does not duplicate it, and other tags are
  // left alone.
  const auto has = std::find(risk.begin(), risk.end(), json(kInvalidContactTag)) != risk.end();
  if (quality["invalidContact"] == true && !has) risk.push_back(kInvalidContactTag);
  if (quality["invalidContact"] == false && has)
    risk.erase(std::remove(risk.begin(), risk.end(), json(kInvalidContactTag)), risk.end());
  attrs["riskTags"] = risk;
  if (auto r = profiles::set_attrs(db, p->id, attrs); !r) return storage_failure(r.error());
  return Reply::empty();
}

// Answers two questions about a profile: which profiles are merged into it now, with the keys each
// brought, and which merge log entries name it on either side. An entry therefore shows up for
// both profiles it concerns.
Result merges(Call& c) {
  auto guard = c.app.store().read();
  auto& db = guard.db();
  const auto& ent = c.user().enterprise_id;
  auto p = existing(db, ent, c.param("profileId"));
  if (!p) return std::unexpected(p.error());
  auto children =
      db.query("SELECT id FROM profiles WHERE merged_into = ?1 AND enterprise_id = ?2 ORDER BY id",
               p->id, ent);
  if (!children) return storage_failure(children.error());
  // The ids are collected first, so the child query is finished before a key query is run for each
  // child.
  std::vector<std::string> ids;
  for (;;) {
    auto more = children->step();
    if (!more) return storage_failure(more.error());
    if (!*more) break;
    ids.push_back(children->text(0));
  }
  json merged = json::array();
  for (const auto& id : ids) {
    // A merged child holds nothing any more; its keys are those it brought.
    auto keys = db.query(
        "SELECT key_type, key_value FROM profile_identities WHERE origin_profile = ?1 ORDER BY "
        "ts, id",
        id);
    if (!keys) return storage_failure(keys.error());
    json k = json::object();
    for (;;) {
      auto more = keys->step();
      if (!more) return storage_failure(more.error());
      if (!*more) break;
      // Rows come oldest first and only the first key of each type is kept, so a child that
      // brought two phone numbers is shown with the earlier one.
      if (!k.contains(keys->text(0))) k[keys->text(0)] = keys->text(1);
    }
    merged.push_back({{"id", id}, {"keys", k}});
  }
  auto entries = db.query(
      "SELECT id, reason, from_profile, into_profile, actor, ts FROM profile_merge_log "
      "WHERE enterprise_id = ?1 AND (from_profile = ?2 OR into_profile = ?2) "
      "ORDER BY ts DESC, rowid DESC",
      ent, p->id);
  if (!entries) return storage_failure(entries.error());
  json log = json::array();
  for (;;) {
    auto more = entries->step();
    if (!more) return storage_failure(more.error());
    if (!*more) break;
    const auto& s = *entries;
    log.push_back({{"id", s.text(0)},
                   {"reason", s.text(1)},
                   {"fromProfile", s.text(2)},
                   {"intoProfile", s.text(3)},
                   {"actor", s.text(4)},
                   {"ts", iso8601_utc(s.int64(5))}});
  }
  return Reply::of({{"mergedIn", merged}, {"log", log}});
}

// The profile in the path is the child that is absorbed; intoProfile in the body names the master
// that remains. Both lookups, the checks and the merge run in one transaction, and a return before
// commit leaves it uncommitted.
Result merge(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto into = required_text(*body, "intoProfile");
  if (!into) return std::unexpected(into.error());
  const auto& ent = c.user().enterprise_id;
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto child = existing(db, ent, c.param("profileId"));
  if (!child) return std::unexpected(child.error());
  auto master = existing(db, ent, *into);
  if (!master) return std::unexpected(master.error());
  // This test comes before the next so that a profile named as its own target gets the 400 that
  // says so.
  if (child->id == master->id) return fail(400, "不能把画像合并进它自己");
  // Both sides must be masters. That keeps merges made here from targeting a profile that has
  // itself been merged away; to move a child elsewhere, it has to be unmerged first.
  if (child->merged_into || master->merged_into) return fail(409, "只能合并两个主画像");
  if (auto r = profiles::merge(db, ent, child->id, master->id, "manual_merge", c.user().user_id,
                               now_ms());
      !r)
    return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::empty();
}

// Takes the id of the merged child, not that of its master, and asks for merged_into to be set; a
// master gets a 409. The check and the split share one transaction, so the state that was checked
// is the state that is split.
Result unmerge(Call& c) {
  const auto& ent = c.user().enterprise_id;
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto child = existing(db, ent, c.param("profileId"));
  if (!child) return std::unexpected(child.error());
  if (!child->merged_into) return fail(409, "该画像没有被合并,无需拆分");
  if (auto r = profiles::split(db, ent, child->id, c.user().user_id, now_ms()); !r)
    return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::empty();
}

void add_routes(Router& r) {
  r.add({"GET", "/quilora/profiles", Access::Signed, kRead, false, list});
  r.add({"GET", "/quilora/profiles/{profileId}", Access::Signed, kRead, false, one});
  r.add({"GET", "/quilora/profiles/{profileId}/intent", Access::Signed, kRead, false, intents});
  r.add({"POST", "/quilora/profiles/{profileId}/intent", Access::Signed, kManage, false,
         record_intent});
  r.add({"POST", "/quilora/profiles/{profileId}/verify-quality", Access::Signed, kManage, false,
         verify_quality});
  r.add({"GET", "/quilora/profiles/{profileId}/merges", Access::Signed, kRead, false, merges});
  r.add({"POST", "/quilora/profiles/{profileId}/merge", Access::Signed, kManage, false, merge});
  r.add({"POST", "/quilora/profiles/{profileId}/unmerge", Access::Signed, kManage, false, unmerge});
}

}  // namespace

// In the schema, a key value belongs to one profile per enterprise. Identities and events carry
// both profile_id and origin_profile; merges finds the keys of a merged child by its origin. Tags
// are unique per profile, while intents may repeat. The merge log's profile ids are plain text
// without a foreign key.
Area profiles_area() {
  return {"profiles",
          {{"profiles-1", R"sql(
CREATE TABLE profiles (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  attrs TEXT NOT NULL DEFAULT '{}',
  merged_into TEXT REFERENCES profiles (id),
  first_seen INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX profiles_by_enterprise ON profiles (enterprise_id, merged_into, last_seen);
CREATE INDEX profiles_by_master ON profiles (merged_into);
CREATE TABLE profile_identities (
  id INTEGER PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  profile_id TEXT NOT NULL REFERENCES profiles (id),
  origin_profile TEXT NOT NULL REFERENCES profiles (id),
  key_type TEXT NOT NULL,
  key_value TEXT NOT NULL,
  source TEXT NOT NULL,
  ts INTEGER NOT NULL,
  UNIQUE (enterprise_id, key_type, key_value)
);
CREATE INDEX profile_identities_by_profile ON profile_identities (profile_id);
CREATE INDEX profile_identities_by_origin ON profile_identities (origin_profile);
CREATE TABLE profile_events (
  id INTEGER PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  profile_id TEXT NOT NULL REFERENCES profiles (id),
  origin_profile TEXT NOT NULL REFERENCES profiles (id),
  kind TEXT NOT NULL,
  ref TEXT NOT NULL,
  amount REAL,
  ts INTEGER NOT NULL
);
CREATE INDEX profile_events_by_profile ON profile_events (profile_id, ts);
CREATE INDEX profile_events_by_origin ON profile_events (origin_profile);
CREATE TABLE profile_tags (
  profile_id TEXT NOT NULL REFERENCES profiles (id),
  tag TEXT NOT NULL,
  source TEXT NOT NULL,
  ts INTEGER NOT NULL,
  PRIMARY KEY (profile_id, tag)
) WITHOUT ROWID;
CREATE INDEX profile_tags_by_tag ON profile_tags (tag, profile_id);
CREATE TABLE profile_intents (
  id INTEGER PRIMARY KEY,
  profile_id TEXT NOT NULL REFERENCES profiles (id),
  kind TEXT NOT NULL,
  value TEXT NOT NULL,
  ts INTEGER NOT NULL
);
CREATE INDEX profile_intents_by_profile ON profile_intents (profile_id, ts);
CREATE TABLE profile_merge_log (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  reason TEXT NOT NULL,
  from_profile TEXT NOT NULL,
  into_profile TEXT NOT NULL,
  actor TEXT,
  ts INTEGER NOT NULL
);
CREATE INDEX profile_merge_log_from ON profile_merge_log (enterprise_id, from_profile);
CREATE INDEX profile_merge_log_into ON profile_merge_log (enterprise_id, into_profile);
)sql"}},
          add_routes,
          profiles::seed_demo};
}

}  // namespace platform_dev
