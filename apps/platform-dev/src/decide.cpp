/*
 * Turns one visit into a Verdict by evaluating published rule sets against facts about the
 * visitor. Both entry points build the facts once and run the enterprise's gate set; scan goes on
 * to the routing set when the gate did not refuse. A database error ends the call with that error,
 * while a missing, disabled or uncompilable set leaves the verdict reached so far in place.
 */
#include "platform_dev/decide.h"

#include <cstdio>

#include "platform_dev/rule_store.h"

namespace platform_dev::decide {
namespace {

std::expected<rules::Facts, sql::Error> facts(sql::Db& db, std::string_view enterprise,
                                              const gate::Visitor& v) {
  // Text that does not parse as an address skips the lookup and counts as not blocklisted.
  bool blocked = false;
  if (auto a = ip::parse_address(v.ip)) {
    auto hit = rule_store::blocklisted(db, enterprise, *a);
    if (!hit) return std::unexpected(hit.error());
    blocked = *hit;
  }
  return gate::facts_of(v, blocked);
}

// A published set that no longer compiles (it was checked when saved) lets
// the visitor through rather than failing every scan; the log says why.
std::optional<rules::RuleSet> compiled(const rule_store::Published& p) {
  auto set = rules::RuleSet::compile(p.rules, p.fallback);
  if (!set) {
    std::fprintf(stderr, "[rules] published set %s v%lld does not compile: %s\n", p.id.c_str(),
                 static_cast<long long>(p.version), set.error().c_str());
    return std::nullopt;
  }
  return std::move(*set);
}

std::expected<Verdict, sql::Error> gate_with(sql::Db& db, std::string_view enterprise,
                                             const gate::Visitor& v, const rules::Facts& f) {
  Verdict out;
  out.outcome = {{"kind", "allow"}};
  out.dims = f.to_json();
  auto policy = rule_store::gate_policy(db, enterprise);
  if (!policy) return std::unexpected(policy.error());
  // The outer expected reports a failed query, the inner optional an enterprise without a policy.
  // The set id is recorded only past this point, so a disabled gate's verdict names no set.
  if (!*policy || !(*policy)->policy.value("enabled", false)) return out;
  out.rule_set_id = (*policy)->rule_set_id;
  auto live = rule_store::live(db, (*policy)->rule_set_id);
  if (!live) return std::unexpected(live.error());
  if (!*live) return out;
  auto set = compiled(**live);
  if (!set) return out;
  const auto d = set->evaluate(f, v.bucket_key);
  out.outcome = *d.outcome;
  if (d.rule_id) out.matched_rule_id = *d.rule_id;
  // An allow reached by a rule keeps the default stage even though matched_rule_id is set; the
  // stage names the gate only when it did not allow.
  if (out.outcome.value("kind", "") != "allow") out.stage = Stage::Gate;
  return out;
}

}  // namespace

std::expected<Verdict, sql::Error> gate(sql::Db& db, std::string_view enterprise,
                                        const gate::Visitor& visitor) {
  auto f = facts(db, enterprise, visitor);
  if (!f) return std::unexpected(f.error());
  return gate_with(db, enterprise, visitor, *f);
}

std::expected<Verdict, sql::Error> scan(sql::Db& db, std::string_view enterprise,
                                        const gate::Visitor& visitor) {
  auto f = facts(db, enterprise, visitor);
  if (!f) return std::unexpected(f.error());
  auto g = gate_with(db, enterprise, visitor, *f);
  if (!g || g->refused()) return g;
  auto live = rule_store::live_routing(db, enterprise);
  if (!live) return std::unexpected(live.error());
  if (!*live) return g;
  auto set = compiled(**live);
  if (!set) return g;
  const auto d = set->evaluate(*f, visitor.bucket_key);
  // The routing verdict starts afresh: the gate's rule set and matched rule are dropped, and only
  // its dims carry over.
  Verdict out;
  out.stage = Stage::Routing;
  out.outcome = *d.outcome;
  out.rule_set_id = (*live)->id;
  if (d.rule_id) out.matched_rule_id = *d.rule_id;
  out.dims = std::move(g->dims);
  return out;
}

std::string_view stage_name(Stage stage) {
  switch (stage) {
    case Stage::Gate:
      return "gate";
    case Stage::Routing:
      return "routing";
    case Stage::None:
      return "none";
  }
  return "none";
}

}  // namespace platform_dev::decide
