// The marketing rules that need no server: status machines as tables,
// campaign shapes, playbook recipes, repurchase face values.
#include "platform_dev/marketing.h"

#include <gtest/gtest.h>

#include <set>

namespace platform_dev::marketing {
namespace {

using A = CampaignAction;

// Each row is one call of campaign_next: the current status, the action and the two approval flags
// go in, and either the next status or the refusal text comes out. A new status or action needs
// rows here.
TEST(CampaignStatus, EveryStatusAndActionAsATable) {
  // A row sets either to or refusal, never both; the loop picks its branch by whether to is null.
  struct Case {
    const char* from;
    A action;
    bool needs_approval;
    bool approved;
    const char* to;  // nullptr: refused with `refusal`
    const char* refusal;
  };
  // Activation leads to pending_approval only if approval is needed and not yet given, which holds
  // for a paused campaign as for a draft. An active campaign has to be paused before it can be
  // edited.
  const std::vector<Case> cases = {
      {"draft", A::Activate, false, false, "active", nullptr},
      {"draft", A::Activate, true, false, "pending_approval", nullptr},
      {"paused", A::Activate, true, true, "active", nullptr},
      {"paused", A::Activate, true, false, "pending_approval", nullptr},
      {"active", A::Activate, false, false, nullptr, "活动已在进行中"},
      {"pending_approval", A::Activate, true, false, nullptr, "活动正在等待审批"},
      {"ended", A::Activate, false, false, nullptr, "活动已结束,不可再上线"},
      {"pending_approval", A::Approve, true, false, "active", nullptr},
      {"draft", A::Approve, true, false, nullptr, "活动不在待审批状态"},
      {"active", A::Approve, true, true, nullptr, "活动不在待审批状态"},
      {"active", A::Pause, false, false, "paused", nullptr},
      {"paused", A::Pause, false, false, nullptr, "活动已暂停"},
      {"draft", A::Pause, false, false, nullptr, "只有进行中的活动可以暂停"},
      {"pending_approval", A::Pause, true, false, nullptr, "只有进行中的活动可以暂停"},
      {"active", A::End, false, false, "ended", nullptr},
      {"paused", A::End, false, false, "ended", nullptr},
      {"pending_approval", A::End, true, false, "ended", nullptr},
      {"draft", A::End, false, false, nullptr, "草稿不能结束,可直接删除"},
      {"ended", A::End, false, false, nullptr, "活动已结束"},
      {"draft", A::Edit, false, false, "draft", nullptr},
      {"paused", A::Edit, false, false, "paused", nullptr},
      {"active", A::Edit, false, false, nullptr, "只有草稿或已暂停的活动可以修改(上线后冻结)"},
      {"pending_approval", A::Edit, true, false, nullptr,
       "只有草稿或已暂停的活动可以修改(上线后冻结)"},
      {"ended", A::Edit, false, false, nullptr, "只有草稿或已暂停的活动可以修改(上线后冻结)"},
      {"draft", A::Delete, false, false, "deleted", nullptr},
      {"paused", A::Delete, false, false, nullptr, "只有草稿可以删除"},
      {"ended", A::Delete, false, false, nullptr, "只有草稿可以删除"},
      {"archived", A::Activate, false, false, nullptr, "活动状态未知: archived"},
  };
  for (const auto& c : cases) {
    const auto got = campaign_next(c.from, c.action, c.needs_approval, c.approved);
    // The action is printed as its number, since the enum has no text of its own here.
    const auto label =
        std::string(c.from) + " action " + std::to_string(static_cast<int>(c.action));
    if (c.to) {
      // Has to be an ASSERT, as the next line dereferences the result.
      ASSERT_TRUE(got) << label << ": " << got.error();
      EXPECT_EQ(*got, c.to) << label;
    } else {
      // The value is read only for the failure message, which gtest builds only when there is one.
      ASSERT_FALSE(got) << label << " went to " << *got;
      EXPECT_EQ(got.error(), c.refusal) << label;
    }
  }
}

// Runs all 16 pairs of the four statuses against the set of 4 allowed steps, so the other 12,
// including a step to the same status, must be refused. Pending may go straight to paid.
TEST(CommissionStatus, OnlyForwardStepsAreAllowed) {
  const std::vector<std::string> statuses = {"pending", "approved", "paid", "rejected"};
  const std::set<std::pair<std::string, std::string>> allowed = {
      {"pending", "approved"}, {"pending", "paid"}, {"pending", "rejected"}, {"approved", "paid"}};
  for (const auto& from : statuses)
    for (const auto& to : statuses) {
      const auto got = commission_step(from, to);
      EXPECT_EQ(got.has_value(), allowed.contains({from, to})) << from << " -> " << to;
    }
  // The loop only checks whether a step is refused; these lines pin the texts, which depend on the
  // current status and on whether it is repeated.
  EXPECT_EQ(commission_step("approved", "rejected").error(), "已核准的佣金只能支付");
  EXPECT_EQ(commission_step("approved", "approved").error(), "佣金已核准");
  EXPECT_EQ(commission_step("paid", "rejected").error(), "佣金已支付,不可再变更");
  EXPECT_EQ(commission_step("rejected", "paid").error(), "佣金已驳回,不可再变更");
  EXPECT_TRUE(known_commission_status("paid"));
  EXPECT_FALSE(known_commission_status("settled"));
}

// A text is either a percentage such as 15% or an amount off such as -5. The minus marks the kind
// and is not kept: -5.5 gives the number 5.5 with percent false.
TEST(FaceValue, PercentagesAndAmountsOff) {
  struct Case {
    const char* text;
    bool ok;
    bool percent;
    double number;
  };
  // Percentages must be above 0 and at most 100. Two decimals pass and three do not, and a sign
  // with a percent mark, a leading blank or an exponent is refused.
  const std::vector<Case> cases = {
      {"15%", true, true, 15},   {"-5", true, false, 5},        {"-5.5", true, false, 5.5},
      {"100%", true, true, 100}, {"12.25%", true, true, 12.25}, {"0%", false, false, 0},
      {"-0", false, false, 0},   {"101%", false, false, 0},     {"5", false, false, 0},
      {"%", false, false, 0},    {"-", false, false, 0},        {"1.234%", false, false, 0},
      {"1.%", false, false, 0},  {"-5%", false, false, 0},      {" 5%", false, false, 0},
      {"1e3%", false, false, 0}, {"", false, false, 0},
  };
  for (const auto& c : cases) {
    const auto got = face_value(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << "'" << c.text << "'";
    // Refused rows have no value to look at; their percent and number columns are only filler.
    if (!c.ok) continue;
    EXPECT_EQ(got->percent, c.percent) << c.text;
    EXPECT_DOUBLE_EQ(got->number, c.number) << c.text;
  }
}

// The second argument says whether the code has expired. It matters for an issued code, while
// redeemed and void ones are refused with texts of their own.
TEST(RoundTripVoid, OnlyIssuedCodesInTimeMayBeVoided) {
  EXPECT_TRUE(round_trip_voidable("issued", false));
  EXPECT_EQ(round_trip_voidable("issued", true).error(), "已过期的折扣码不能作废");
  EXPECT_EQ(round_trip_voidable("redeemed", false).error(), "已核销的折扣码不能作废");
  EXPECT_EQ(round_trip_voidable("void", false).error(), "折扣码已作废");
}

// The reward is judged against the campaign type passed beside it, so a cashback reward in a
// coupon campaign is refused even if its own fields are fine.
TEST(CampaignShape, RewardsAreCheckedByType) {
  struct Case {
    const char* type;
    const char* reward;
    const char* refusal;  // nullptr: accepted
  };
  // Numbers must be JSON numbers here, so "5" is refused. A gift may leave name and sku empty,
  // whereas a lottery needs at least one prize and no negative weight.
  const std::vector<Case> cases = {
      {"coupon",
       R"({"kind":"coupon","discountType":"amount_off","value":10,"threshold":0,"currency":"USD"})",
       nullptr},
      {"coupon", R"({"kind":"coupon","discountType":"percent","value":150})",
       "奖励字段 value 超出范围"},
      {"coupon", R"({"kind":"coupon","discountType":"half","value":1})",
       "奖励字段 discountType 不是可选的取值"},
      {"coupon", R"({"kind":"cashback","mode":"percent","value":5})",
       "reward.kind 必须与活动类型一致"},
      {"cashback", R"({"kind":"cashback","mode":"fixed","value":"5"})",
       "奖励字段 value 必须是数字"},
      {"gift", R"({"kind":"gift","name":"","sku":""})", nullptr},
      {"lottery", R"({"kind":"lottery","winRate":0.1,"prizes":[{"name":"一等奖","weight":1}]})",
       nullptr},
      {"lottery", R"({"kind":"lottery","winRate":1.5,"prizes":[{"name":"a","weight":1}]})",
       "中奖率须在 0 到 1 之间"},
      {"lottery", R"({"kind":"lottery","winRate":0.1,"prizes":[]})", "抽奖至少要有一个奖品"},
      {"lottery", R"({"kind":"lottery","winRate":0.1,"prizes":[{"name":"a","weight":-1}]})",
       "奖品权重须为不小于 0 的数字"},
      {"voucher", R"({"kind":"voucher"})", "活动类型只能是 coupon、lottery、cashback 或 gift"},
  };
  for (const auto& c : cases) {
    const auto got = check_reward(c.type, json::parse(c.reward));
    if (!c.refusal) {
      EXPECT_TRUE(got) << c.reward << ": " << got.error();
    } else {
      ASSERT_FALSE(got) << c.reward;
      EXPECT_EQ(got.error(), c.refusal) << c.reward;
    }
  }
}

TEST(CampaignShape, RulesAreNormalisedAndEmptyPartsDropped) {
  // The start loses its time of day. Of the four countries " us" and "US" fall together and the
  // blank one goes, leaving US and GB. The empty segment list removes the whole audience part, and
  // a perDay of 0 is left out.
  auto got = normalise_rules(json::parse(R"({
    "timeWindow": {"start": "2026-03-01T00:00:00Z", "end": "2026-03-31", "dailyHours": [9, 18]},
    "region": {"allow": [" us", " ", "gb ", "US"]},
    "audience": {"segments": []},
    "frequency": {"perPerson": 3, "perDay": 0}
  })"));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, json::parse(R"({
    "timeWindow": {"start": "2026-03-01", "end": "2026-03-31", "dailyHours": [9, 18]},
    "region": {"allow": ["US", "GB"]},
    "frequency": {"perPerson": 3}
  })"));
  // Null rules are accepted and become an empty object.
  EXPECT_EQ(*normalise_rules(json()), json::object());

  // 2026-02-30 has the right shape but is no real day, so the calendar is checked as well as the
  // pattern. The hours must be a pair with the start before the end.
  const std::vector<std::pair<const char*, const char*>> refused = {
      {R"({"timeWindow":{"start":"2026-02-30"}})", "日期须为 YYYY-MM-DD: 2026-02-30"},
      {R"({"timeWindow":{"start":"2026-03-02","end":"2026-03-01"}})", "结束日期不能早于开始日期"},
      {R"({"timeWindow":{"dailyHours":[18,9]}})", "每日时段须满足 0 ≤ 起 < 止 ≤ 24"},
      {R"({"timeWindow":{"dailyHours":[9]}})", "dailyHours 须为两个整点 [起, 止]"},
      {R"({"region":{"allow":["USA"]}})", "国家码须为两位字母: USA"},
      {R"({"frequency":{"perDay":-1}})", "每人每日上限须为不小于 0 的整数"},
      {R"([1])", "rules 必须是对象"},
  };
  for (const auto& [rules, message] : refused) {
    const auto r = normalise_rules(json::parse(rules));
    ASSERT_FALSE(r) << rules;
    EXPECT_EQ(r.error(), message) << rules;
  }
}

TEST(CampaignShape, RulesAdmitByDayHourAndCountry) {
  const auto rules = json::parse(R"({
    "timeWindow": {"start": "2026-03-01", "end": "2026-03-31", "dailyHours": [9, 18]},
    "region": {"allow": ["US", "GB"]}
  })");
  // Country case does not matter when matching, and the first day and first hour both belong to
  // the window.
  EXPECT_TRUE(rules_admit(rules, {"2026-03-01", 9}, "us"));
  // The last day counts in full, but the closing hour does not: with [9, 18] hour 17 is the last
  // one admitted and 18 is refused.
  EXPECT_TRUE(rules_admit(rules, {"2026-03-31", 17}, "GB"));
  EXPECT_EQ(rules_admit(rules, {"2026-02-28", 12}, "US").error(), "不在活动时间内");
  EXPECT_EQ(rules_admit(rules, {"2026-04-01", 12}, "US").error(), "不在活动时间内");
  EXPECT_EQ(rules_admit(rules, {"2026-03-10", 18}, "US").error(), "不在每日参与时段内");
  EXPECT_EQ(rules_admit(rules, {"2026-03-10", 12}, "CN").error(), "该地区不参与本活动");
  // With a country list in the rules, an unknown country is refused like one that is not on it.
  EXPECT_EQ(rules_admit(rules, {"2026-03-10", 12}, std::nullopt).error(), "该地区不参与本活动");
  // Without rules there is nothing to refuse, so even an unknown country passes.
  EXPECT_TRUE(rules_admit(json::object(), {"2030-01-01", 3}, std::nullopt));
}

// The second argument is the roll from 0 up to 1. Weights 1 and 3 add up to 4, so the first prize
// owns the rolls below 0.25 and the second the rest, with 0.25 itself going to the second.
TEST(CampaignShape, LotteryPrizesArePickedByWeight) {
  const auto reward =
      json::parse(R"({"prizes":[{"name":"一等奖","weight":1},{"name":"二等奖","weight":3}]})");
  EXPECT_EQ(pick_prize(reward, 0.0), "一等奖");
  EXPECT_EQ(pick_prize(reward, 0.24), "一等奖");
  EXPECT_EQ(pick_prize(reward, 0.25), "二等奖");
  EXPECT_EQ(pick_prize(reward, 0.999), "二等奖");
  // When the weights add up to 0 there are no shares to divide, and the first prize is given
  // whatever the roll.
  EXPECT_EQ(
      pick_prize(json::parse(R"({"prizes":[{"name":"a","weight":0},{"name":"b","weight":0}]})"),
                 0.7),
      "a");
}

// Each bind entry maps a parameter key to the JSON pointer where its value goes in the draft. The
// grand parameter thus replaces the name of the first prize, and end and countries create parts of
// rules that the recipe lacks.
const json kRecipe = json::parse(R"({
  "type": "lottery", "needsApproval": true,
  "reward": {"kind": "lottery", "winRate": 0.1, "prizes": [{"name": "一等奖", "weight": 1}]},
  "bind": {"name": "/name", "winRate": "/reward/winRate", "grand": "/reward/prizes/0/name",
           "end": "/rules/timeWindow/end", "countries": "/rules/region/allow",
           "stock": "/inventoryTotal", "tier": "/reward/tier"}
})");
// The keys match those in bind. The label is what refusals show to the user, and only winRate and
// grand are required.
const json kParams = json::parse(R"([
  {"key": "name", "label": "活动名称", "type": "string"},
  {"key": "winRate", "label": "中奖率", "type": "number", "required": true},
  {"key": "grand", "label": "大奖名称", "type": "string", "required": true},
  {"key": "end", "label": "结束日期", "type": "date"},
  {"key": "countries", "label": "国家", "type": "string[]"},
  {"key": "stock", "label": "库存", "type": "number"},
  {"key": "tier", "label": "档位", "type": "enum", "options": ["金", "银"]}
])");

TEST(Playbook, ParametersFillTheRecipe) {
  // Values are converted by parameter type: the text "0.25" becomes a number, and "us, ,jp" is
  // split at the commas, loses its blank item and ends as US and JP. The key named unknown has no
  // parameter and is ignored.
  const auto got = draft_from_playbook("扫码抽大奖", kRecipe, kParams,
                                       json::parse(R"({"winRate": "0.25", "grand": "扫地机器人",
                                         "end": "2026-06-30", "countries": "us, ,jp",
                                         "stock": 0, "tier": "金", "unknown": 1})"));
  ASSERT_TRUE(got) << got.error();
  // No name was given, so the playbook's title is used.
  EXPECT_EQ((*got)["name"], "扫码抽大奖");
  EXPECT_EQ((*got)["type"], "lottery");
  EXPECT_EQ((*got)["needsApproval"], true);
  EXPECT_DOUBLE_EQ((*got)["reward"]["winRate"].get<double>(), 0.25);
  EXPECT_EQ((*got)["reward"]["prizes"][0]["name"], "扫地机器人");
  EXPECT_EQ((*got)["reward"]["tier"], "金");
  EXPECT_EQ((*got)["rules"], json::parse(R"({"timeWindow":{"end":"2026-06-30"},
                                            "region":{"allow":["US","JP"]}})"));
  // A stock of 0 means no limit.
  EXPECT_FALSE(got->contains("inventoryTotal"));

  // A given name wins over the title and is trimmed. The rate may also be a plain number, and a
  // stock above 0 is kept.
  const auto named = draft_from_playbook(
      "x", kRecipe, kParams,
      json::parse(R"({"name": " 春季 ", "winRate": 0.5, "grand": "a", "stock": 10})"));
  ASSERT_TRUE(named) << named.error();
  EXPECT_EQ((*named)["name"], "春季");
  EXPECT_EQ((*named)["inventoryTotal"], 10);
}

// Some refusals name the parameter by its label; others, like the rate of 3 and the country USA,
// give the same texts as the reward and rule checks, so filled-in values must meet those rules
// too. A required text of blanks counts as missing.
TEST(Playbook, RefusesValuesThatDoNotFit) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"grand": "a"})", "缺少参数: 中奖率"},
      {R"({"winRate": 0.1, "grand": "  "})", "缺少参数: 大奖名称"},
      {R"({"winRate": "abc", "grand": "a"})", "参数 中奖率 必须是数字"},
      {R"({"winRate": 0.1, "grand": "a", "end": "30/06/2026"})",
       "参数 结束日期 须为 YYYY-MM-DD 日期"},
      {R"({"winRate": 0.1, "grand": "a", "tier": "铜"})", "参数 档位 须为: 金 / 银"},
      {R"({"winRate": 0.1, "grand": "a", "countries": [1]})", "参数 国家 必须是文本列表"},
      {R"({"winRate": 3, "grand": "a"})", "中奖率须在 0 到 1 之间"},
      {R"({"winRate": 0.1, "grand": "a", "countries": ["USA"]})", "国家码须为两位字母: USA"},
      {R"({"winRate": 0.1, "grand": "a", "stock": 2.5})", "发奖总量须为不小于 0 的整数"},
      {R"([])", "params 必须是对象"},
  };
  for (const auto& [given, message] : cases) {
    // The title is never used in these cases, because each one is refused before a draft is
    // returned.
    const auto got = draft_from_playbook("p", kRecipe, kParams, json::parse(given));
    ASSERT_FALSE(got) << given;
    EXPECT_EQ(got.error(), message) << given;
  }
}

}  // namespace
}  // namespace platform_dev::marketing
