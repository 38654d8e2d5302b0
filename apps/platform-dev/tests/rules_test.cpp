// The rule evaluator: the shape checks and their texts, every operator over
// a table of visitors (absent dimensions and mixed types included), first
// match wins, rollouts, and the values each operator refuses.
#include "platform_dev/rules.h"

#include <gtest/gtest.h>

#include <map>

namespace platform_dev::rules {
namespace {

// The default is e0 while one_rule gives e1, so the two can be told apart. Passing fallback or
// purpose replaces just that part, which lets a case break one thing at a time.
json ruleset(json rules, json fallback = {{"kind", "experience"}, {"ref", "e0"}},
             std::string purpose = "scan_routing") {
  return {{"name", "t"}, {"purpose", purpose}, {"rules", rules}, {"default", fallback}};
}

// With an empty conditions array this is still a valid rule, which the validation table uses as
// its clean starting point.
json one_rule(json conditions, json outcome = {{"kind", "experience"}, {"ref", "e1"}},
              std::string match = "all") {
  return {{"id", "r1"}, {"match", match}, {"conditions", conditions}, {"outcome", outcome}};
}

TEST(RulesValidate, PathsAndTextsAsATable) {
  // The whole list is compared, so the number and order of the messages matter as well as their
  // text. An empty list means the set is valid.
  struct Case {
    json set;
    std::vector<std::string> errors;
  };
  // It has no ref and still passes: validation looks at the kind of an outcome and whether the
  // purpose allows it, not at what the outcome points to.
  const json exp = {{"kind", "experience"}};
  // Errors are collected over the whole set, the default before the rules; an empty rule object
  // alone yields four. Only a set that is not an object ends at one message. A missing default
  // gives one error, while an empty object gives two, as it also lacks a kind. The condition with
  // op eq but no value is reported just for its missing dim: values are left to RuleSet::compile.
  const std::vector<Case> cases = {
      {ruleset(json::array({one_rule(json::array())})), {}},
      {json::array(), {"ruleset 必须是对象"}},
      {ruleset(json::array(), exp, "nope"), {"非法 purpose:nope"}},
      {{{"purpose", "scan_routing"}, {"rules", json::array()}}, {"default 兜底动作必填(《22》§4)"}},
      {ruleset(json::array(), json::object()),
       {"default 兜底动作必填(《22》§4)", "default:outcome 缺 kind"}},
      {ruleset(json::array(), {{"kind", "deny"}}),
       {"default:outcome.kind=deny 不属于 purpose=scan_routing 的允许子集"}},
      // With an unknown purpose only the presence of a kind is checked.
      {ruleset(json::array(), {{"kind", "deny"}}, "x"), {"非法 purpose:x"}},
      {ruleset(json::object()), {"rules 必须是数组"}},
      {ruleset(json::array({json::object()})),
       {"rules[0]:缺 id", "rules[0]:match 必须是 all|any", "rules[0]:conditions 必须是数组",
        "rules[0]:必须有 outcome 或 rollout"}},
      {ruleset(json::array(
           {one_rule(json::array({{{"op", "eq"}}, {{"dim", "lang"}, {"op", "like"}}}))})),
       {"rules[0].conditions[0]:缺 dim", "rules[0].conditions[1]:未知 op=like"}},
      {ruleset(json::array({one_rule(json::array(), json::object())})),
       {"rules[0]:outcome 缺 kind"}},
      {ruleset(json::array(
           {one_rule(json::array(), exp), one_rule(json::array(), {{"kind", "allow"}})})),
       {"rules[1]:outcome.kind=allow 不属于 purpose=scan_routing 的允许子集"}},
      // Switching to redemption with experience outcomes fails for the rule and the default.
      {ruleset(json::array({one_rule(json::array(), exp)}), exp, "redemption"),
       {"default:outcome.kind=experience 不属于 purpose=redemption 的允许子集",
        "rules[0]:outcome.kind=experience 不属于 purpose=redemption 的允许子集"}},
      {ruleset(json::array({{{"id", "r"},
                             {"match", "any"},
                             {"conditions", json::array()},
                             {"rollout", {{"splits", json::array()}}}}})),
       {"rules[0].rollout:缺 salt", "rules[0].rollout:splits 不能为空"}},
      {ruleset(json::array({{{"id", "r"},
                             {"match", "all"},
                             {"conditions", json::array()},
                             {"rollout",
                              {{"salt", "s"},
                               {"splits",
                                {{{"weight", 0}, {"outcome", exp}},
                                 {{"weight", 1}, {"outcome", {{"kind", "deny"}}}}}}}}}})),
       {"rules[0].rollout.splits[0]:weight 必须为正数",
        "rules[0].rollout.splits[1]:outcome.kind=deny 不属于 purpose=scan_routing 的允许子集"}},
  };
  for (const auto& c : cases) EXPECT_EQ(validate(c.set), c.errors) << c.set.dump();
}

// Each case: one condition, then whether it holds for each visitor.
TEST(RulesEvaluate, EveryOperatorOverATableOfVisitors) {
  // The two filled visitors hold similar facts in opposite types: the visit count is 3 for one and
  // "12" for the other, the weekday "0" and 6, the WeChat flag false and "true". Country case
  // differs as well. Every condition must therefore give a sensible answer whatever type the fact
  // arrived in. The empty visitor stands for dimensions that are absent.
  const std::map<std::string, Facts> visitors = [] {
    std::map<std::string, Facts> v;
    v["us-ios"] = Facts::from_json({{"geo.country", "US"},
                                    {"device.os", "ios"},
                                    {"visitor.visitCount", 3},
                                    {"device.isWechat", false},
                                    {"time.dayOfWeek", "0"},
                                    {"ip", "10.1.2.3"},
                                    {"device.browser", "Mobile Safari"}});
    v["cn-text"] = Facts::from_json({{"geo.country", "cn"},
                                     {"visitor.visitCount", "12"},
                                     {"device.isWechat", "true"},
                                     {"time.dayOfWeek", 6},
                                     {"ip", "2001:db8::5"}});
    v["empty"] = Facts();
    return v;
  }();
  // holds may name only some of the visitors; one that is left out is not checked for that
  // condition.
  struct Case {
    json cond;
    std::map<std::string, bool> holds;
  };
  // An absent dimension fails the plain operators, lt included, so it is not taken as 0; it
  // satisfies ne, not_in, not_cidr, not_contains and not_exists. Numbers in text compare as
  // numbers: "12" is greater than 3, though as text it would sort before it. between includes its
  // ends, and a null bound is open, so 12 is within [10, null]. Text ignores case, and a keyword
  // list holds when one keyword is found. An IPv6 address is simply outside an IPv4 range.
  const std::vector<Case> cases = {
      {{{"dim", "geo.country"}, {"op", "eq"}, {"value", "US"}},
       {{"us-ios", true}, {"cn-text", false}, {"empty", false}}},
      {{{"dim", "geo.country"}, {"op", "eq"}, {"value", "CN"}}, {{"cn-text", true}}},
      {{{"dim", "geo.country"}, {"op", "ne"}, {"value", "US"}},
       {{"us-ios", false}, {"cn-text", true}, {"empty", true}}},
      {{{"dim", "geo.country"}, {"op", "in"}, {"value", {"CA", "CN"}}},
       {{"us-ios", false}, {"cn-text", true}, {"empty", false}}},
      {{{"dim", "geo.country"}, {"op", "not_in"}, {"value", {"US"}}},
       {{"us-ios", false}, {"cn-text", true}, {"empty", true}}},
      {{{"dim", "visitor.visitCount"}, {"op", "gt"}, {"value", 3}},
       {{"us-ios", false}, {"cn-text", true}, {"empty", false}}},
      {{{"dim", "visitor.visitCount"}, {"op", "gte"}, {"value", 3}},
       {{"us-ios", true}, {"cn-text", true}}},
      {{{"dim", "visitor.visitCount"}, {"op", "lt"}, {"value", 3}},
       {{"us-ios", false}, {"cn-text", false}, {"empty", false}}},
      {{{"dim", "visitor.visitCount"}, {"op", "lte"}, {"value", "3"}}, {{"us-ios", true}}},
      {{{"dim", "visitor.visitCount"}, {"op", "between"}, {"value", {2, 5}}},
       {{"us-ios", true}, {"cn-text", false}, {"empty", false}}},
      {{{"dim", "visitor.visitCount"}, {"op", "between"}, {"value", {10, nullptr}}},
       {{"us-ios", false}, {"cn-text", true}}},
      {{{"dim", "visitor.visitCount"}, {"op", "eq"}, {"value", 12}}, {{"cn-text", true}}},
      {{{"dim", "device.isWechat"}, {"op", "eq"}, {"value", true}},
       {{"us-ios", false}, {"cn-text", true}, {"empty", false}}},
      {{{"dim", "device.isWechat"}, {"op", "ne"}, {"value", true}},
       {{"us-ios", true}, {"cn-text", false}, {"empty", true}}},
      {{{"dim", "time.dayOfWeek"}, {"op", "in"}, {"value", {"0", "6"}}},
       {{"us-ios", true}, {"cn-text", true}, {"empty", false}}},
      {{{"dim", "device.os"}, {"op", "exists"}},
       {{"us-ios", true}, {"cn-text", false}, {"empty", false}}},
      {{{"dim", "device.os"}, {"op", "not_exists"}},
       {{"us-ios", false}, {"cn-text", true}, {"empty", true}}},
      {{{"dim", "ip"}, {"op", "cidr"}, {"value", "10.0.0.0/8"}},
       {{"us-ios", true}, {"cn-text", false}, {"empty", false}}},
      {{{"dim", "ip"}, {"op", "cidr"}, {"value", {"192.0.2.0/24", "2001:db8::/32"}}},
       {{"us-ios", false}, {"cn-text", true}}},
      {{{"dim", "ip"}, {"op", "not_cidr"}, {"value", {"10.0.0.0/8"}}},
       {{"us-ios", false}, {"cn-text", true}, {"empty", true}}},
      {{{"dim", "device.browser"}, {"op", "contains"}, {"value", {"SAFARI", "edge"}}},
       {{"us-ios", true}, {"cn-text", false}, {"empty", false}}},
      {{{"dim", "device.browser"}, {"op", "not_contains"}, {"value", "safari"}},
       {{"us-ios", false}, {"cn-text", true}, {"empty", true}}},
  };
  for (const auto& c : cases) {
    // A single rule with a single condition, so whether the rule matches is exactly whether the
    // condition holds. A condition that fails to compile stops the test with its text.
    auto set = RuleSet::compile(json::array({one_rule(json::array({c.cond}))}),
                                {{"kind", "experience"}, {"ref", "fallback"}});
    ASSERT_TRUE(set) << c.cond.dump() << ": " << set.error();
    for (const auto& [who, expected] : c.holds) {
      const auto d = set->evaluate(visitors.at(who), "k");
      // A null rule_id is how evaluate says the default answered. The ref is checked as well, so
      // the id and the outcome cannot disagree.
      EXPECT_EQ(d.rule_id != nullptr, expected) << c.cond.dump() << " for " << who;
      EXPECT_EQ((*d.outcome)["ref"], expected ? "e1" : "fallback");
    }
  }
}

TEST(RulesEvaluate, FirstHoldingRuleWinsAndMatchModesCombine) {
  // The rules overlap on purpose: a and b both 1 satisfy all three, so only the order picks
  // "both". The last has no conditions under "any" and is expected to hold for everyone; an empty
  // list counts as true in this mode too, not as "none of them held".
  const json rules = json::array(
      {{{"id", "both"},
        {"match", "all"},
        {"conditions",
         {{{"dim", "a"}, {"op", "eq"}, {"value", 1}}, {{"dim", "b"}, {"op", "eq"}, {"value", 1}}}},
        {"outcome", {{"kind", "experience"}, {"ref", "both"}}}},
       {{"id", "either"},
        {"match", "any"},
        {"conditions",
         {{{"dim", "a"}, {"op", "eq"}, {"value", 1}}, {{"dim", "b"}, {"op", "eq"}, {"value", 1}}}},
        {"outcome", {{"kind", "experience"}, {"ref", "either"}}}},
       {{"id", "catch_all"},
        {"match", "any"},
        {"conditions", json::array()},
        {"outcome", {{"kind", "redirect"}, {"url", "https://x.example"}}}}});
  auto set = RuleSet::compile(rules, {{"kind", "experience"}, {"ref", "never"}});
  ASSERT_TRUE(set) << set.error();
  // Dereferences rule_id without a check, which is sound only because catch_all matches whatever
  // the others miss. The id is returned as a copy.
  const auto id = [&](json dims) { return *set->evaluate(Facts::from_json(dims), "k").rule_id; };
  EXPECT_EQ(id({{"a", 1}, {"b", 1}}), "both");
  // b is absent, so "all" fails and the next rule takes over through a alone.
  EXPECT_EQ(id({{"a", 1}}), "either");
  // The text "1" equals the number 1 here, as in the operator table.
  EXPECT_EQ(id({{"b", "1"}}), "either");
  EXPECT_EQ(id(json::object()), "catch_all");
}

TEST(RulesEvaluate, RolloutDrawsByBucketKeyAndWeight) {
  // No conditions under "all", so every visitor enters the rollout and the default d is never
  // drawn. Weights are relative: 3 and 1 stand for three quarters and one quarter.
  const json rules =
      json::array({{{"id", "ab"},
                    {"match", "all"},
                    {"conditions", json::array()},
                    {"rollout",
                     {{"salt", "spring"},
                      {"splits",
                       {{{"weight", 3}, {"outcome", {{"kind", "experience"}, {"ref", "a"}}}},
                        {{"weight", 1}, {"outcome", {{"kind", "experience"}, {"ref", "b"}}}}}}}}}});
  auto set = RuleSet::compile(rules, {{"kind", "experience"}, {"ref", "d"}});
  ASSERT_TRUE(set) << set.error();
  int a = 0;
  for (int i = 0; i < 4000; ++i) {
    const auto key = "visitor-" + std::to_string(i);
    // The reference outlives the decision returned by evaluate, so the outcome must live in the
    // set and not in the decision; set has to stay alive while ref is used.
    const auto& ref = (*set->evaluate(Facts(), key).outcome)["ref"];
    // The same key always draws the same split.
    EXPECT_EQ(ref, (*set->evaluate(Facts(), key).outcome)["ref"]);
    a += ref == "a";
  }
  // Three quarters of 4000 is 3000, and the bounds leave 300 either way. The keys are fixed, so
  // the count is the same on each run; the margin allows for an uneven hash, not for chance.
  EXPECT_GT(a, 2700);
  EXPECT_LT(a, 3300);
  // Pins the hash itself, which the loose bounds above would not: another hash could split just as
  // evenly. Empty input returns the starting value, as no byte is mixed in.
  EXPECT_EQ(fnv1a(""), 2166136261u);
  EXPECT_EQ(fnv1a("a"), 0xe40c292cu);
}

TEST(RulesCompile, RefusesValuesTheirOperatorsCannotUse) {
  // Each condition has a dim and a known operator, so the fault lies in the value alone. in
  // insists on an array, though cidr and contains also take a single value. between needs both
  // places filled, with null for an open end. gt refuses "many" but numeric text such as "3" is
  // accepted. An empty keyword is refused, since it would be found in any text.
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"dim", "a"}, {"op", "in"}, {"value", "US"}}, "rules[0].conditions[0]:value 必须是数组"},
      {{{"dim", "a"}, {"op", "between"}, {"value", {1}}},
       "rules[0].conditions[0]:between 需要 [最小, 最大]"},
      {{{"dim", "a"}, {"op", "gt"}, {"value", "many"}}, "rules[0].conditions[0]:value 必须是数字"},
      {{{"dim", "ip"}, {"op", "cidr"}, {"value", "10.0.0.0/33"}},
       "rules[0].conditions[0]:非法 CIDR=10.0.0.0/33"},
      {{{"dim", "a"}, {"op", "eq"}, {"value", {1, 2}}},
       "rules[0].conditions[0]:value 必须是单个取值"},
      {{{"dim", "a"}, {"op", "contains"}, {"value", ""}},
       "rules[0].conditions[0]:value 必须是关键词或关键词数组"},
  };
  for (const auto& [cond, text] : cases) {
    // compile is given no purpose, so the allow default passes even though a scan_routing set
    // could not use it, and the one error left is the condition's.
    auto set = RuleSet::compile(json::array({one_rule(json::array({cond}))}), {{"kind", "allow"}});
    ASSERT_FALSE(set) << cond.dump();
    EXPECT_EQ(set.error(), text);
  }
  // With no rules at all a default that lacks a kind is still refused: evaluate falls back on it
  // whenever no rule holds.
  EXPECT_FALSE(RuleSet::compile(json::array(), json::object()));
}

}  // namespace
}  // namespace platform_dev::rules
