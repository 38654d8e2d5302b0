/*
 * Runs compiled segment rules against one enterprise's profiles, either counting the matches or
 * storing them as a segment's members. Both paths take their WHERE text from one helper, so a
 * count and a stored membership agree as long as the data does not change in between. SQL errors
 * go straight back to the caller. Sample segments are seeded through the same parse and store
 * steps.
 */
#include "platform_dev/segments.h"

#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/http.h"

namespace platform_dev::segments {
namespace {

// ?1 is the enterprise, ?2 the segment where one is needed; the rules' own
// parameters follow.
constexpr int kFirstRuleParam = 3;

// Rows with merged_into set are left out. p.sql is either 1 or bracketed parts, so it can follow
// AND as it stands.
std::string masters_where(const Predicate& p) {
  return " FROM profiles p WHERE p.enterprise_id = ?1 AND p.merged_into IS NULL AND " + p.sql;
}

}  // namespace

std::expected<std::int64_t, sql::Error> count(sql::Db& db, std::string_view enterprise,
                                              const Rules& rules) {
  const auto p = compile(rules, kFirstRuleParam);
  // ?2 does not occur in this text; the rule parameters still start at 3, so that both queries
  // share one numbering.
  auto q = db.query("SELECT COUNT(*)" + masters_where(p), enterprise);
  if (!q) return std::unexpected(q.error());
  bind(*q, p, kFirstRuleParam);
  auto row = q->step();
  if (!row) return std::unexpected(row.error());
  return q->int64(0);
}

std::expected<std::int64_t, sql::Error> materialize(sql::Db& db, std::string_view enterprise,
                                                    std::string_view segment, const Rules& rules,
                                                    std::int64_t now) {
  // Old members go first, so that a profile that no longer matches does not stay behind.
  if (auto r = db.run("DELETE FROM segment_members WHERE segment_id = ?1", segment); !r)
    return std::unexpected(r.error());
  const auto p = compile(rules, kFirstRuleParam);
  auto q = db.query(
      "INSERT INTO segment_members (segment_id, profile_id) SELECT ?2, p.id" + masters_where(p),
      enterprise, segment);
  if (!q) return std::unexpected(q.error());
  bind(*q, p, kFirstRuleParam);
  if (auto r = q->run(); !r) return std::unexpected(r.error());
  // Counted from the stored rows, so member_count states what the table holds.
  auto n = db.query("SELECT COUNT(*) FROM segment_members WHERE segment_id = ?1", segment);
  if (!n) return std::unexpected(n.error());
  if (auto r = n->step(); !r) return std::unexpected(r.error());
  const auto members = n->int64(0);
  if (auto r = db.run("UPDATE segments SET member_count = ?2, materialized_at = ?3 WHERE id = ?1",
                      segment, members, now);
      !r)
    return std::unexpected(r.error());
  return members;
}

std::expected<void, sql::Error> seed_demo(sql::Db& db) {
  struct Demo {
    const char* name;
    const char* rules;
    bool materialized;
    int days_ago;
  };
  static constexpr Demo kSegments[] = {
      {"高价值复购人群",
       R"({"tags":{"any":["R5","R4"]},"attrs":[{"path":"lastBasket.total","op":"gte","value":300}]})",
       true, 20},
      {"流失预警 · 待唤回", R"({"tags":{"all":["at_risk"],"none":["vip"]}})", true, 9},
      {"上海 VIP 茶饮",
       R"({"tags":{"all":["vip"]},"attrs":[{"path":"city","op":"eq","value":"上海"},{"path":"favourites","op":"contains","value":"茶饮"}]})",
       false, 2},
  };
  // In milliseconds, 86,400,000 a day. The 64-bit type matters in the product below: 25 days would
  // already exceed a 32-bit int.
  constexpr std::int64_t kDay = 24LL * 3600 * 1000;
  const std::string ent(demo::kEnterpriseId);
  const auto now = now_ms();
  for (const auto& s : kSegments) {
    // The text passes through parse, and to_json writes the stored form, so a sample that breaks
    // the rules stops the seeding with its name in the error.
    auto rules = parse(json::parse(s.rules));
    if (!rules)
      return std::unexpected("demo segment " + std::string(s.name) + ": " + rules.error());
    const auto id = crypto::random_id("seg_", 8);
    const auto ts = now - s.days_ago * kDay;
    if (auto r = db.run("INSERT INTO segments (id, enterprise_id, name, rules, status, created_by, "
                        "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'active', ?5, ?6, ?6)",
                        id, ent, s.name, to_json(*rules).dump(), demo::user_id("operator"), ts);
        !r)
      return std::unexpected(r.error());
    // Stamped 12 hours after creation: a segment made 20 days ago shows a materialization 19.5
    // days ago.
    if (s.materialized)
      if (auto r = materialize(db, ent, id, *rules, ts + kDay / 2); !r)
        return std::unexpected(r.error());
  }
  return {};
}

}  // namespace platform_dev::segments
