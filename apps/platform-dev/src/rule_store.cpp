/*
 * Keeps rule sets in SQL and returns them as structs with their JSON columns already parsed. The
 * working copy sits in rule_sets, and publish copies it into rule_set_versions as a numbered
 * snapshot. live and live_routing read rules from those snapshots, so edits made since the last
 * publish do not show there. A database failure comes back as sql::Error, while a missing row is
 * an empty optional. The gate policy and the address blocklist are read here too, both by
 * enterprise.
 */
#include "platform_dev/rule_store.h"

#include "platform_dev/http.h"

namespace platform_dev::rule_store {
namespace {

// Passing false turns parse exceptions off, so broken column text yields a discarded value and
// then the fallback. Valid JSON of another type is returned as it stands, not replaced.
json parsed(const std::string& text, json fallback) {
  auto v = json::parse(text, nullptr, false);
  return v.is_discarded() ? fallback : v;
}

// The view borrows the address's own storage, so it must not outlive the address.
std::string_view bytes(const ip::Address& a) {
  return {reinterpret_cast<const char*>(a.data()), a.size()};
}

}  // namespace

json to_json(const RuleSetRow& row) {
  json out = {{"id", row.id},
              {"name", row.name},
              {"purpose", row.purpose},
              {"rules", row.rules},
              {"defaultOutcome", row.fallback},
              {"status", row.status},
              {"version", row.version},
              {"createdAt", iso8601_utc(row.created_at)},
              {"updatedAt", iso8601_utc(row.updated_at)},
              {"unpublishedChanges", row.unpublished_changes},
              {"readOnly", row.purpose == "access_gate"}};
  // A set that has not been published has no publishedAt key at all, rather than a null one.
  if (row.published_at) out["publishedAt"] = iso8601_utc(*row.published_at);
  return out;
}

// The enterprise is part of the WHERE clause, so another enterprise's id looks just like an id
// that does not exist.
std::expected<std::optional<RuleSetRow>, sql::Error> find(sql::Db& db, std::string_view enterprise,
                                                          std::string_view id) {
  auto q = db.query(
      "SELECT id, name, purpose, rules, default_outcome, status, version, created_at, "
      "updated_at, published_at, changed_since_publish FROM rule_sets WHERE id = ?1 AND "
      "enterprise_id = ?2",
      id, enterprise);
  if (!q) return std::unexpected(q.error());
  auto row = q->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::nullopt;
  RuleSetRow r;
  r.id = q->text(0);
  r.name = q->text(1);
  r.purpose = q->text(2);
  // Column numbers follow the SELECT list above, so a column added in the middle shifts each index
  // after it.
  r.rules = parsed(q->text(3), json::array());
  r.fallback = parsed(q->text(4), json::object());
  r.status = q->text(5);
  r.version = q->int64(6);
  r.created_at = q->int64(7);
  r.updated_at = q->int64(8);
  if (!q->is_null(9)) r.published_at = q->int64(9);
  r.unpublished_changes = q->int64(10) != 0;
  return r;
}

// Bumps the version first and copies the row second, so the snapshot carries the new number: a
// draft at version 3 becomes version 4 and is stored as snapshot 4. Returns the version read back
// at the end, or 0 when no row has this id.
std::expected<std::int64_t, sql::Error> publish(sql::Db& db, std::string_view id,
                                                std::string_view user) {
  const auto now = now_ms();
  if (auto r = db.run(
          "UPDATE rule_sets SET version = version + 1, status = 'published', published_at = ?2, "
          "updated_at = ?2, changed_since_publish = 0 WHERE id = ?1 AND status <> 'archived'",
          id, now);
      !r)
    return std::unexpected(r.error());
  // Copying inside SQL keeps the stored JSON text exactly as it was, with no parse and dump
  // between the two tables.
  if (auto r = db.run(
          "INSERT INTO rule_set_versions (rule_set_id, version, rules, default_outcome, "
          "published_by, published_at) SELECT id, version, rules, default_outcome, ?2, ?3 FROM "
          "rule_sets WHERE id = ?1",
          id, user, now);
      !r)
    return std::unexpected(r.error());
  auto q = db.query("SELECT version FROM rule_sets WHERE id = ?1", id);
  if (!q) return std::unexpected(q.error());
  auto row = q->step();
  if (!row) return std::unexpected(row.error());
  return *row ? q->int64(0) : 0;
}

namespace {

// Takes the query result whole, so a failed query is reported here for both callers. Their SELECT
// lists must keep the order id, version, rules, default outcome.
std::expected<std::optional<Published>, sql::Error> first_published(
    std::expected<sql::Stmt, sql::Error> q) {
  if (!q) return std::unexpected(q.error());
  auto row = q->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::nullopt;
  return Published{q->text(0), q->int64(1), parsed(q->text(2), json::array()),
                   parsed(q->text(3), json::object())};
}

}  // namespace

// The newest snapshot of one set, and nothing once the set's status is no longer 'published', even
// though its snapshots remain.
std::expected<std::optional<Published>, sql::Error> live(sql::Db& db, std::string_view id) {
  return first_published(db.query(
      "SELECT v.rule_set_id, v.version, v.rules, v.default_outcome FROM rule_set_versions v JOIN "
      "rule_sets s ON s.id = v.rule_set_id WHERE v.rule_set_id = ?1 AND s.status = 'published' "
      "ORDER BY v.version DESC LIMIT 1",
      id));
}

// Several routing sets may be published at once; the latest published_at wins, and rowid settles a
// tie within the same millisecond.
std::expected<std::optional<Published>, sql::Error> live_routing(sql::Db& db,
                                                                 std::string_view enterprise) {
  return first_published(db.query(
      "SELECT v.rule_set_id, v.version, v.rules, v.default_outcome FROM rule_sets s JOIN "
      "rule_set_versions v ON v.rule_set_id = s.id AND v.version = s.version WHERE "
      "s.enterprise_id = ?1 AND s.purpose = 'scan_routing' AND s.status = 'published' ORDER BY "
      "s.published_at DESC, s.rowid DESC LIMIT 1",
      enterprise));
}

std::expected<std::optional<GatePolicy>, sql::Error> gate_policy(sql::Db& db,
                                                                 std::string_view enterprise) {
  auto q = db.query("SELECT policy, rule_set_id FROM gate_policies WHERE enterprise_id = ?1",
                    enterprise);
  if (!q) return std::unexpected(q.error());
  auto row = q->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::nullopt;
  return GatePolicy{parsed(q->text(0), json::object()), q->text(1)};
}

// The address is bound as a blob, so the range test compares bytes against first_ip and last_ip,
// both ends included. A row with a NULL enterprise_id blocks for every enterprise.
std::expected<bool, sql::Error> blocklisted(sql::Db& db, std::string_view enterprise,
                                            const ip::Address& address) {
  auto q = db.prepare(
      "SELECT 1 FROM ip_blocklist WHERE first_ip <= ?1 AND last_ip >= ?1 AND (enterprise_id = "
      "?2 OR enterprise_id IS NULL) LIMIT 1");
  if (!q) return std::unexpected(q.error());
  q->bind_blob(1, bytes(address)).bind(2, enterprise);
  auto row = q->step();
  if (!row) return std::unexpected(row.error());
  return *row;
}

}  // namespace platform_dev::rule_store
