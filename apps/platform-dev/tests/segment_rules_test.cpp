// Segment rules evaluated on a small set of stored profiles: what each
// operator holds, how values of the wrong kind are treated, that values
// holding SQL are only ever values, and which rule trees are refused.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform_dev/areas.h"
#include "platform_dev/profiles.h"
#include "platform_dev/segments.h"

namespace platform_dev {
namespace {

using Names = std::set<std::string>;

class SegmentRules : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = Store::open(":memory:");
    ASSERT_TRUE(s) << s.error();
    store = std::move(*s);
    ASSERT_TRUE(store->migrate(profiles_area().migrations));
    ASSERT_TRUE(store->migrate(segments_area().migrations));
    // matched writes its members under segment s, which exists from here on. Its stored rules stay
    // {} because the tests pass their parsed rules to materialize directly.
    ASSERT_TRUE(store->lock()->run(
        "INSERT INTO segments (id, enterprise_id, name, rules, status, created_at, updated_at) "
        "VALUES ('s', 'ent', 's', '{}', 'active', 1, 1)"));
    add("a", {"vip", "R5"},
        {{"city", "上海"},
         {"lastBasket", {{"itemCount", 3}, {"total", 520.5}}},
         {"favourites", {"茶饮", "礼盒"}},
         {"active", true}});
    add("b", {"R4", "at_risk"},
        {{"city", "北京"},
         {"lastBasket", {{"itemCount", 1}, {"total", 80}}},
         {"favourites", {"茶具"}},
         {"active", false}});
    // Values that look like numbers but are texts.
    add("c", {}, {{"city", "上海"}, {"note", "5"}, {"lastBasket", {{"itemCount", "3"}}}});
    add("d", {"vip"}, json::object());
    // Neither a merged child nor another enterprise's profile is ever counted.
    add("merged", {"vip", "R5"}, {{"city", "上海"}});
    add("other", {"vip", "R5"}, {{"city", "上海"}}, "ent-other");
    auto guard = store->lock();
    // merged has the same tags and city as a. If merged children were counted, it would turn up
    // beside a in the results.
    ASSERT_TRUE(
        profiles::merge(guard.db(), "ent", ids["merged"], ids["a"], "identity_match", "t", 2));
  }

  // Records the id under the name and the name under the id: SetUp needs the first for the merge,
  // matched the second to turn member rows back into names.
  void add(const std::string& name, const std::vector<std::string>& tags, const json& attrs,
           const std::string& enterprise = "ent") {
    auto guard = store->lock();
    auto id = profiles::create(guard.db(), enterprise, attrs, 1);
    ASSERT_TRUE(id) << id.error();
    for (const auto& t : tags) ASSERT_TRUE(profiles::add_tag(guard.db(), *id, t, "test", 1));
    ids[name] = *id;
    names[*id] = name;
  }

  // The names the rules hold, by count and by the members they write.
  Names matched(const json& tree) {
    // Runs one parsed tree through both materialize and count, then reads the member rows back and
    // requires both numbers to agree with them.
    auto rules = segments::parse(tree);
    EXPECT_TRUE(rules) << tree.dump() << ": " << rules.error();
    if (!rules) return {};
    auto guard = store->lock();
    auto& db = guard.db();
    // Segment s is reused by case after case, so the members of an earlier tree must be gone after
    // this call. Otherwise a case expecting {a} would still show the four names of the empty tree.
    auto n = segments::materialize(db, "ent", "s", *rules, 5);
    EXPECT_TRUE(n) << n.error();
    auto counted = segments::count(db, "ent", *rules);
    EXPECT_TRUE(counted) << counted.error();
    Names out;
    auto q = db.query("SELECT profile_id FROM segment_members WHERE segment_id = 's'");
    while (q && q->step().value_or(false)) out.insert(names[q->text(0)]);
    // A failed call turns into -1, which no set size equals, so it fails here too.
    EXPECT_EQ(n.value_or(-1), static_cast<std::int64_t>(out.size())) << tree.dump();
    EXPECT_EQ(counted.value_or(-1), static_cast<std::int64_t>(out.size())) << tree.dump();
    return out;
  }

  std::unique_ptr<Store> store;
  std::map<std::string, std::string> ids, names;
};

json cond(const std::string& path, const std::string& op, json value = nullptr) {
  json c = {{"path", path}, {"op", op}};
  // A null value leaves the key out altogether, which is how exists is written and how the refusal
  // cases leave a value missing.
  if (!value.is_null()) c["value"] = std::move(value);
  return c;
}

json attrs(std::initializer_list<json> conditions) {
  return {{"attrs", json(conditions)}};
}

TEST_F(SegmentRules, EachOperatorHoldsTheExpectedProfiles) {
  struct Case {
    json rules;
    Names expected;
  };
  // Types matter: itemCount eq 3 holds a, which stores a number, while eq "3" holds c, which
  // stores a text. The list {1, 3.0} still finds a, since 3 and 3.0 are the same number. Tag parts
  // narrow each other: any R5 or R4 gives a and b, then none at_risk drops b. A list given to
  // contains must be found whole, so 茶饮 with 茶具 holds nobody, as a has one and b the other. On a
  // text field contains holds nothing, even for the exact text.
  const std::vector<Case> cases = {
      {json::object(), {"a", "b", "c", "d"}},
      {nullptr, {"a", "b", "c", "d"}},
      {{{"tags", {{"all", {"vip"}}}}}, {"a", "d"}},
      {{{"tags", {{"all", {"vip", "R5"}}}}}, {"a"}},
      {{{"tags", {{"any", {"R5", "R4"}}}}}, {"a", "b"}},
      {{{"tags", {{"none", {"vip"}}}}}, {"b", "c"}},
      {{{"tags", {{"any", {"R5", "R4"}}, {"none", {"at_risk"}}}}}, {"a"}},
      {attrs({cond("city", "eq", "上海")}), {"a", "c"}},
      // A missing field is not equal to anything.
      {attrs({cond("city", "ne", "上海")}), {"b", "d"}},
      {attrs({cond("lastBasket.itemCount", "eq", 3)}), {"a"}},
      {attrs({cond("lastBasket.itemCount", "eq", "3")}), {"c"}},
      {attrs({cond("lastBasket.itemCount", "gte", 3)}), {"a"}},
      {attrs({cond("lastBasket.total", "gt", 100)}), {"a"}},
      {attrs({cond("lastBasket.total", "lt", 100)}), {"b"}},
      {attrs({cond("lastBasket.total", "lte", 80)}), {"b"}},
      {attrs({cond("lastBasket.total", "gte", 520.5)}), {"a"}},
      {attrs({cond("note", "gt", 1)}), {}},
      {attrs({cond("city", "in", {"北京", "广州"})}), {"b"}},
      {attrs({cond("lastBasket.itemCount", "in", {1, 3.0})}), {"a", "b"}},
      {attrs({cond("favourites", "contains", "茶饮")}), {"a"}},
      {attrs({cond("favourites", "contains", {"茶饮", "礼盒"})}), {"a"}},
      {attrs({cond("favourites", "contains", {"茶饮", "茶具"})}), {}},
      {attrs({cond("city", "contains", "上海")}), {}},
      {attrs({cond("note", "exists")}), {"c"}},
      {attrs({cond("lastBasket.total", "exists")}), {"a", "b"}},
      {attrs({cond("active", "eq", true)}), {"a"}},
      {attrs({cond("active", "eq", false)}), {"b"}},
      {attrs({cond("active", "ne", true)}), {"b", "c", "d"}},
      {{{"tags", {{"any", {"R5", "R4"}}}}, {"attrs", {cond("city", "eq", "上海")}}}, {"a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(matched(c.rules), c.expected) << c.rules.dump();
}

TEST_F(SegmentRules, ValuesHoldingSqlAreOnlyValues) {
  // None of these texts is stored in a profile, so as plain values they match nobody. If one
  // reached the statement as SQL, an OR 1=1 would let profiles in.
  const std::vector<json> cases = {
      attrs({cond("city", "eq", "上海' OR 1=1 --")}),
      attrs({cond("city", "in", {"x') OR 1=1 --", "'; DROP TABLE profiles; --"})}),
      attrs({cond("x'OR'1'='1", "exists")}),
      attrs({cond("city')) OR 1=1 OR ((json_type(p.attrs", "exists")}),
      {{"tags", {{"all", {"vip' OR '1'='1"}}}}},
      {{"tags", {{"any", {"') OR 1=1 --"}}}}},
  };
  for (const auto& c : cases) {
    // Parsed here first because matched reports a refused tree as a failure.
    auto rules = segments::parse(c);
    if (!rules) continue;  // refused outright is as good
    EXPECT_EQ(matched(c), Names{}) << c.dump();
  }
  // The empty tree still holds four profiles, so the DROP TABLE text was not run.
  EXPECT_EQ(matched(json::object()).size(), 4u);
}

TEST_F(SegmentRules, RefusesTreesItCannotEvaluate) {
  struct Case {
    json rules;
    std::string message;
  };
  // Messages are searched for as parts of the error, so a row may give just the piece that
  // matters, as 需要值 does for eq without a value.
  const std::vector<Case> cases = {
      {json::array(), "分群规则必须是对象"},
      {{{"where", "1=1"}}, "未知部分: where"},
      {{{"tags", {{"all", "vip"}}}}, "标签条件 all 必须是文本列表"},
      {{{"tags", {{"some", {"vip"}}}}}, "未知部分: some"},
      {attrs({cond("", "eq", "x")}), "缺少字段路径"},
      {attrs({cond("a..b", "eq", "x")}), "字段路径不合法: a..b"},
      {attrs({cond("a b", "eq", "x")}), "字段路径不合法"},
      {attrs({cond("$.a", "eq", "x")}), "字段路径不合法"},
      {attrs({cond("price", "regex", "x")}), "不支持的运算符: regex"},
      {attrs({cond("price", "gt", "abc")}), "属性条件「price」的「大于」需要数字值"},
      {attrs({cond("price", "lte")}), "属性条件「price」的「小于等于」需要值"},
      {attrs({cond("price", "eq")}), "需要值"},
      {attrs({cond("price", "eq", {{"a", 1}})}), "必须是文本、数字或布尔值"},
      {attrs({cond("city", "in", "上海")}), "需要值列表"},
      {attrs({cond("city", "in", json::array())}), "需要至少一个值"},
      {attrs({cond("tags", "contains", {json::array({1})})}), "必须是文本、数字或布尔值"},
  };
  for (const auto& c : cases) {
    auto rules = segments::parse(c.rules);
    ASSERT_FALSE(rules) << c.rules.dump();
    EXPECT_NE(rules.error().find(c.message), std::string::npos)
        << c.rules.dump() << " -> " << rules.error();
  }
}

TEST_F(SegmentRules, CanonicalFormDropsEmptyPartsAndKeepsValues) {
  auto rules = segments::parse(
      {{"tags", {{"all", {" vip ", "", "vip"}}, {"any", json::array()}}},
       {"attrs",
        {cond(" lastBasket.itemCount ", "exists", 5), cond("favourites", "contains", "茶饮")}}});
  ASSERT_TRUE(rules) << rules.error();
  // " vip " and "vip" trim to one tag, the blank is dropped, and the empty any list vanishes.
  // exists loses its value 5, and its path loses the outer spaces. The conditions stay in the
  // order given.
  EXPECT_EQ(segments::to_json(*rules),
            (json{{"tags", {{"all", {"vip"}}}},
                  {"attrs",
                   {{{"path", "lastBasket.itemCount"}, {"op", "exists"}},
                    {{"path", "favourites"}, {"op", "contains"}, {"value", "茶饮"}}}}}));
  EXPECT_EQ(segments::to_json(*segments::parse(json::object())), json::object());
}

}  // namespace
}  // namespace platform_dev
