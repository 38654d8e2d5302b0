// Campaigns, playbooks, repurchase codes, loyalty, gift cards and promoters
// through the real server: status machines enforced, inventory that holds
// under concurrent redemptions, settlement sums, access rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// Fixture for the campaign, loyalty, gift card and promoter tests. Its helpers talk to the server
// over HTTP and keep no state of their own, so each lookup shows what the server holds at that
// moment. call returns the raw response for tests of refusals; ok and the helpers built on it are
// for requests that should succeed.
class Marketing : public SignedInTest {
 protected:
  // A null body sends a request without one, while an empty object still goes out as JSON. An
  // empty `as` means the fixture's own token; pass another token to act as a different user.
  Response call(const std::string& method, const std::string& path, const json& body = nullptr,
                const std::string& as = "") const {
    const Options o{.token = as.empty() ? token : as};
    return body.is_null() ? server->api(method, path, o) : server->api_json(method, path, body, o);
  }
  // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function returning
  // void. A failed request is therefore reported and its body still returned, so the caller
  // carries on with whatever the server sent.
  json ok(const std::string& method, const std::string& path, const json& body = nullptr,
          const std::string& as = "") const {
    const auto res = call(method, path, body, as);
    EXPECT_TRUE(res.status == 200 || res.status == 201) << method << " " << path << " " << res.body;
    return res.json_body();
  }
  // A missing message reads as an empty string, so a comparison fails with a readable diff instead
  // of throwing.
  static std::string message(const Response& res) { return res.json_body().value("message", ""); }
  // Searches the campaign list afresh on each call, so a result kept from before a change is
  // stale. Returns null for an id that is not listed, which the deletion check relies on.
  json campaign(const std::string& id) const {
    for (const auto& c : ok("GET", "/quilora/campaigns"))
      if (c["id"] == id) return c;
    return nullptr;
  }
  // Completes the body with defaults. emplace inserts only where the key is absent, so whatever
  // the test supplies wins: a body with type lottery keeps it. The body is taken by value, leaving
  // the caller's untouched.
  std::string create_campaign(json body) const {
    body.emplace("type", "coupon");
    body.emplace("reward", json{{"kind", "coupon"},
                                {"discountType", "amount_off"},
                                {"value", 10},
                                {"threshold", 0},
                                {"currency", "USD"}});
    // Without approval, activating makes the campaign active at once; tests of the approval path
    // pass true instead.
    body.emplace("needsApproval", false);
    const auto res = call("POST", "/quilora/campaigns", body);
    EXPECT_EQ(res.status, 201) << res.body;
    return res.json_body().value("id", "");
  }
  // A code of the demo enterprise that has been scanned.
  std::string scanned_code() const {
    const auto codes = ok("GET", "/quilora/codes?status=active&limit=1");
    return codes.empty() ? "" : codes[0]["token"].get<std::string>();
  }
};

TEST_F(Marketing, DemoDataCoversEveryStatus) {
  std::set<std::string> statuses;
  std::string active;
  for (const auto& c : ok("GET", "/quilora/campaigns")) {
    statuses.insert(c["status"].get<std::string>());
    for (const auto* key : {"id", "name", "type", "reward", "status", "needsApproval"})
      EXPECT_TRUE(c.contains(key)) << key << " missing in " << c.dump();
    // Keeps the id of the last active campaign seen, whose redemptions are read below.
    if (c["status"] == "active") active = c["id"];
  }
  // Set equality works both ways: a missing status fails, and so does one not listed here.
  EXPECT_EQ(statuses,
            (std::set<std::string>{"draft", "active", "pending_approval", "paused", "ended"}));

  // Participations come from real scans of the enterprise's codes.
  const auto redemptions = ok("GET", "/quilora/campaigns/" + active + "/redemptions");
  // Fatal, because the next line indexes the first element.
  ASSERT_FALSE(redemptions.empty());
  const auto code = redemptions[0]["code"].get<std::string>();
  EXPECT_EQ(call("GET", "/quilora/codes/" + code).status, 200) << code;
  bool anonymous = false;
  // At least one participation must lack a profileId: taking part does not require a known
  // consumer.
  for (const auto& r : redemptions) anonymous = anonymous || !r.contains("profileId");
  EXPECT_TRUE(anonymous);

  const auto playbooks = ok("GET", "/quilora/campaigns/playbooks");
  ASSERT_GE(playbooks.size(), 3u);
  for (const auto& p : playbooks) {
    // The listing offers the parameters to fill in but must not expose the recipe behind them.
    EXPECT_FALSE(p.contains("recipe")) << p.dump();
    EXPECT_TRUE(p["params"].is_array());
  }
  EXPECT_FALSE(ok("GET", "/quilora/round-trip").empty());
  EXPECT_FALSE(ok("GET", "/quilora/promoters/commissions/list").empty());

  const auto overview = ok("GET", "/quilora/reports/overview");
  EXPECT_GT(overview["giftCards"]["outstandingBalance"].get<int>(), 0);
  EXPECT_FALSE(overview["giftCards"]["byStatus"].empty());
  EXPECT_FALSE(overview["redemptions"]["byStatus"].empty());
  // Follows from the five distinct statuses found above, each of which needs at least one
  // campaign.
  EXPECT_GE(overview["campaigns"].get<int>(), 5);
}

TEST_F(Marketing, TheStatusMachineIsEnforcedAndRefusalsChangeNothing) {
  // Untidy input on purpose. The name is trimmed; the regions " us", " " and "gb" become US and
  // GB, with the blank one dropped; and an inventoryTotal of 0 is not kept, so the key is absent
  // when read back.
  const auto id = create_campaign({{"name", " 周末满减 "},
                                   {"rules", {{"region", {{"allow", {" us", " ", "gb"}}}}}},
                                   {"inventoryTotal", 0}});
  auto c = campaign(id);
  EXPECT_EQ(c["name"], "周末满减");
  EXPECT_EQ(c["status"], "draft");
  EXPECT_EQ(c["rules"], json::parse(R"({"region":{"allow":["US","GB"]}})"));
  EXPECT_FALSE(c.contains("inventoryTotal"));

  const std::string base = "/quilora/campaigns/" + id;
  // One request and what must hold after it. The status is compared after refusals as well as
  // successes, which is how the test shows that a refused request changed nothing.
  struct Step {
    std::string method, path;
    json body;
    int status;
    std::string after;    // the status the campaign then has
    std::string message;  // of a refusal
  };
  const json paused = {{"status", "paused"}}, ended = {{"status", "ended"}};
  // Sent twice: refused while the campaign is active, accepted once it is paused. It names no
  // type, and its empty rules object is there to clear the existing rules.
  const json edit = {{"name", "改名"},
                     {"reward", {{"kind", "gift"}, {"name", "帆布袋"}, {"sku", ""}}},
                     {"rules", json::object()}};
  // The order matters, since each row starts from the status the previous one left: draft, active,
  // paused, active again, ended. A new row has to fit the status at its place, and the later rows'
  // `after` values depend on it.
  const std::vector<Step> steps = {
      {"PUT", base + "/status", paused, 409, "draft", "只有进行中的活动可以暂停"},
      {"PUT", base + "/status", ended, 409, "draft", "草稿不能结束,可直接删除"},
      {"POST", base + "/approve", nullptr, 409, "draft", "活动不在待审批状态"},
      {"POST", base + "/activate", nullptr, 200, "active", ""},
      {"POST", base + "/activate", nullptr, 409, "active", "活动已在进行中"},
      {"PUT", base, edit, 409, "active", "只有草稿或已暂停的活动可以修改(上线后冻结)"},
      {"DELETE", base, nullptr, 409, "active", "只有草稿可以删除"},
      {"PUT", base + "/status", paused, 200, "paused", ""},
      {"PUT", base, edit, 200, "paused", ""},
      {"POST", base + "/activate", nullptr, 200, "active", ""},
      {"PUT",
       base + "/status",
       {{"status", "archived"}},
       400,
       "active",
       "status 只能是 paused 或 ended"},
      {"PUT", base + "/status", ended, 200, "ended", ""},
      {"POST", base + "/activate", nullptr, 409, "ended", "活动已结束,不可再上线"},
      {"PUT", base + "/status", ended, 409, "ended", "活动已结束"},
  };
  for (const auto& s : steps) {
    const auto res = call(s.method, s.path, s.body);
    EXPECT_EQ(res.status, s.status) << s.method << " " << s.path << " " << res.body;
    // An empty message marks a row that should succeed, where there is no refusal text to compare.
    if (!s.message.empty()) {
      EXPECT_EQ(message(res), s.message) << s.method << " " << s.path;
    }
    EXPECT_EQ(campaign(id)["status"], s.after) << "after " << s.method << " " << s.path;
  }
  // The edit while paused took, with the type following the reward.
  c = campaign(id);
  EXPECT_EQ(c["name"], "改名");
  EXPECT_EQ(c["type"], "gift");
  // The empty rules object of the edit removed the region rule set at creation.
  EXPECT_FALSE(c.contains("rules"));

  // Drafts are deleted; a deleted campaign is gone.
  const auto draft = create_campaign({{"name", "临时草稿"}});
  EXPECT_EQ(call("DELETE", "/quilora/campaigns/" + draft).status, 200);
  EXPECT_EQ(call("DELETE", "/quilora/campaigns/" + draft).status, 404);
  EXPECT_TRUE(campaign(draft).is_null());
}

TEST_F(Marketing, ApprovalNeedsTheScopeAndAnotherPerson) {
  // The inner braces make prizes an array holding one object. The fixture's user creates the
  // campaign, which matters below because creators may not approve their own.
  const auto id = create_campaign(
      {{"name", "大奖抽奖"},
       {"type", "lottery"},
       {"reward",
        {{"kind", "lottery"}, {"winRate", 0.1}, {"prizes", {{{"name", "汽车"}, {"weight", 1}}}}}},
       {"needsApproval", true}});
  const std::string base = "/quilora/campaigns/" + id;
  // Activating answers 200 even when the campaign only goes into the approval queue; the
  // pendingApproval flag tells the two outcomes apart.
  auto res = call("POST", base + "/activate");
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json_body()["pendingApproval"], true);
  EXPECT_EQ(campaign(id)["status"], "pending_approval");

  // The message is checked along with the 403 because the viewer below gets the same status for a
  // different reason, lacking the right to approve.
  res = call("POST", base + "/approve");
  EXPECT_EQ(res.status, 403) << res.body;
  EXPECT_EQ(message(res), "不能审批自己创建的活动");
  const auto viewer = server->access_token("viewer");
  EXPECT_EQ(call("POST", base + "/approve", nullptr, viewer).status, 403);
  EXPECT_EQ(call("POST", base + "/activate", nullptr, viewer).status, 403);
  // Still waiting after three refusals, so none of them moved it.
  EXPECT_EQ(campaign(id)["status"], "pending_approval");

  res = call("POST", base + "/approve", nullptr, admin);
  ASSERT_EQ(res.status, 200) << res.body;
  auto c = campaign(id);
  EXPECT_EQ(c["status"], "active");
  EXPECT_EQ(c["approvedBy"], "usr-demo-admin");
  // Once approved it is no longer pending, so a second approval conflicts.
  EXPECT_EQ(call("POST", base + "/approve", nullptr, admin).status, 409);

  // Paused and resumed without changes: the approval still holds.
  ASSERT_EQ(call("PUT", base + "/status", {{"status", "paused"}}).status, 200);
  res = call("POST", base + "/activate");
  EXPECT_EQ(res.json_body()["pendingApproval"], false) << res.body;
  // Changed while paused: approved anew before it goes live again.
  ASSERT_EQ(call("PUT", base + "/status", {{"status", "paused"}}).status, 200);
  // Raises the win rate from 0.1 to 0.5 under the same name. The edit voids the earlier approval,
  // so the next activation queues again instead of going live.
  ASSERT_EQ(call("PUT", base,
                 {{"name", "大奖抽奖"},
                  {"reward",
                   {{"kind", "lottery"},
                    {"winRate", 0.5},
                    {"prizes", {{{"name", "汽车"}, {"weight", 1}}}}}},
                  {"rules", json::object()}})
                .status,
            200);
  res = call("POST", base + "/activate");
  EXPECT_EQ(res.json_body()["pendingApproval"], true) << res.body;
}

TEST_F(Marketing, ConcurrentRedemptionsNeverExceedTheInventory) {
  const auto id = create_campaign({{"name", "限量 10 份"}, {"inventoryTotal", 10}});
  // Redeeming needs an active campaign; a draft would answer every attempt with 409.
  ASSERT_EQ(call("POST", "/quilora/campaigns/" + id + "/activate").status, 200);
  const auto code = scanned_code();
  ASSERT_FALSE(code.empty());

  constexpr int kAttempts = 50;
  // Sized before the threads start, so the vector never reallocates and each worker writes only
  // its own element. That makes a lock unnecessary.
  std::vector<std::string> outcomes(kAttempts);
  {
    // The jthread destructors join when this block ends, so every outcome is written before the
    // counting below reads them. Moving the counting inside the block would be a data race.
    std::vector<std::jthread> workers;
    for (int i = 0; i < kAttempts; ++i)
      workers.emplace_back([&, i] {
        // All attempts share one code but each has its own profile, so they compete for stock as
        // 50 different people.
        const auto res = call("POST", "/quilora/campaigns/" + id + "/redeem",
                              {{"code", code}, {"profileId", "prof_c" + std::to_string(i)}});
        // Running out of stock is a normal 200 answer with its own status. An HTTP error is
        // recorded as text instead, so it turns up as an extra key in the comparison below.
        outcomes[i] = res.status == 200 ? res.json_body().value("status", "?")
                                        : "http " + std::to_string(res.status) + " " + res.body;
      });
  }
  std::map<std::string, int> counts;
  for (const auto& o : outcomes) ++counts[o];
  // With 50 attempts on 10 items, exactly 10 win and 40 find none left. Comparing the whole map
  // also rules out any other outcome.
  EXPECT_EQ(counts, (std::map<std::string, int>{{"won", 10}, {"out_of_stock", 40}}));
  const auto c = campaign(id);
  // Used, left and redeemed count only the winners, while the redemption list also records the 40
  // that came too late, hence 50 entries.
  EXPECT_EQ(c["inventoryUsed"], 10);
  EXPECT_EQ(c["inventoryLeft"], 0);
  EXPECT_EQ(c["redeemed"], 10);
  EXPECT_EQ(ok("GET", "/quilora/campaigns/" + id + "/redemptions").size(), 50u);
}

TEST_F(Marketing, RedemptionsFollowTheRules) {
  const auto id = create_campaign(
      {{"name", "限地区限次"},
       {"rules", {{"region", {{"allow", {"US"}}}}, {"frequency", {{"perPerson", 1}}}}}});
  const std::string path = "/quilora/campaigns/" + id + "/redeem";
  const auto code = scanned_code();
  // Country in lower case against an allow list of US: the match ignores case, as the win below
  // shows.
  const json us = {{"code", code}, {"profileId", "prof_r1"}, {"country", "us"}};
  auto res = call("POST", path, us);
  EXPECT_EQ(res.status, 409);
  EXPECT_EQ(message(res), "活动未在进行中");
  ASSERT_EQ(call("POST", "/quilora/campaigns/" + id + "/activate").status, 200);
  // The region refusal must not use up the single participation allowed per person: the same
  // profile wins with the next request, and only the one after that hits the limit.
  res = call("POST", path, {{"code", code}, {"profileId", "prof_r1"}, {"country", "CN"}});
  EXPECT_EQ(message(res), "该地区不参与本活动");
  res = call("POST", path, us);
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json_body()["status"], "won");
  res = call("POST", path, us);
  EXPECT_EQ(res.status, 409);
  EXPECT_EQ(message(res), "已达每人参与次数上限");
  res = call("POST", path, {{"code", "NOPE0000000000"}, {"country", "US"}});
  EXPECT_EQ(res.status, 404) << res.body;
  // The viewer may look but not take part on a consumer's behalf.
  EXPECT_EQ(call("POST", path, us, server->access_token("viewer")).status, 403);
}

TEST_F(Marketing, PlaybooksMakeDraftsFromTheirParameters) {
  // The flat parameters end up in different places of the campaign: grandPrize becomes the name of
  // the first prize, and countries become the region allow list in upper case. The type and the
  // need for approval are not sent; they come with the playbook.
  auto res = call("POST", "/quilora/campaigns/from-playbook",
                  {{"playbookId", "pb_lucky_draw"},
                   {"params",
                    {{"name", "端午抽奖"},
                     {"winRate", 0.2},
                     {"grandPrize", "电动车"},
                     {"end", "2026-06-30"},
                     {"countries", {"cn", "sg"}}}}});
  ASSERT_EQ(res.status, 201) << res.body;
  const auto made = res.json_body();
  EXPECT_EQ(made["status"], "draft");
  EXPECT_EQ(made["name"], "端午抽奖");
  EXPECT_EQ(made["type"], "lottery");
  EXPECT_EQ(made["needsApproval"], true);
  EXPECT_EQ(made["playbookId"], "pb_lucky_draw");
  EXPECT_EQ(made["reward"]["prizes"][0]["name"], "电动车");
  EXPECT_EQ(made["rules"]["region"]["allow"], json({"CN", "SG"}));
  // The draft must also appear in the campaign list, not just in the response.
  EXPECT_FALSE(campaign(made["id"]).is_null());

  // Leaves out grandPrize, end and countries, yet the error names only the grand prize, and by its
  // display label rather than its key.
  res = call("POST", "/quilora/campaigns/from-playbook",
             {{"playbookId", "pb_lucky_draw"}, {"params", {{"name", "x"}, {"winRate", 0.2}}}});
  EXPECT_EQ(res.status, 400);
  EXPECT_EQ(message(res), "缺少参数: 大奖名称");
  res = call("POST", "/quilora/campaigns/from-playbook", {{"playbookId", "pb_none"}});
  EXPECT_EQ(res.status, 404);
  EXPECT_EQ(call("POST", "/quilora/campaigns/from-playbook",
                 {{"playbookId", "pb_scan_coupon"}, {"params", {{"name", "a"}, {"value", 5}}}},
                 server->access_token("viewer"))
                .status,
            403);
}

TEST_F(Marketing, CampaignsAreKeptApartByEnterpriseAndScope) {
  const auto id = create_campaign({{"name", "仅演示企业"}});
  // Same user and token, but acting in another enterprise. The campaign list there is empty, and
  // asking for this campaign by id gives 404, as if it did not exist.
  const Options labs{.token = token, .enterprise = "ent-demo-labs"};
  EXPECT_EQ(server->api("GET", "/quilora/campaigns", labs).json_body(), json::array());
  EXPECT_EQ(server->api("GET", "/quilora/campaigns/" + id + "/redemptions", labs).status, 404);
  // A viewer there: no changes.
  EXPECT_EQ(server->api("POST", "/quilora/campaigns/" + id + "/activate", labs).status, 403);
  const auto viewer = server->access_token("viewer");
  EXPECT_EQ(call("GET", "/quilora/campaigns", nullptr, viewer).status, 200);
  // Empty bodies and a made-up commission id are enough here: the answer is 403 rather than 400 or
  // 404, so access is checked before the input or the record. New endpoints that change data
  // belong in this list.
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"POST", "/quilora/campaigns"},
           {"PUT", "/quilora/campaigns/" + id},
           {"DELETE", "/quilora/campaigns/" + id},
           {"POST", "/quilora/round-trip/issue"},
           {"POST", "/quilora/gift-card/issue"},
           {"POST", "/quilora/loyalty/earn-actions"},
           {"POST", "/quilora/promoters"},
           {"POST", "/quilora/promoters/commissions/x/status"}})
    EXPECT_EQ(call(method, path, json::object(), viewer).status, 403) << method << " " << path;
  // No options means no token, which is 401 rather than 403.
  EXPECT_EQ(server->api("GET", "/quilora/campaigns").status, 401);
  EXPECT_EQ(campaign(id)["status"], "draft");
}

TEST_F(Marketing, RepurchaseCodesAreIssuedRedeemedAndVoidedByTheRules) {
  // The value is a string holding either a negative amount such as -5 or a percentage such as 15%.
  // An expiry of 0 days means the code has no expiresAt, and the profile id is trimmed.
  auto res = call("POST", "/quilora/round-trip/issue",
                  {{"value", "-5"}, {"profileId", " prof_rt "}, {"expiresDays", 0}});
  ASSERT_EQ(res.status, 201) << res.body;
  const auto fixed = res.json_body();
  EXPECT_EQ(fixed["value"], "-5");
  EXPECT_EQ(fixed["status"], "issued");
  EXPECT_EQ(fixed["pushedToStore"], true);
  EXPECT_EQ(fixed["profileId"], "prof_rt");
  EXPECT_FALSE(fixed.contains("expiresAt"));
  const auto pct = ok("POST", "/quilora/round-trip/issue", {{"value", "15%"}, {"expiresDays", 30}});
  EXPECT_TRUE(pct.contains("expiresAt"));
  // Zero in either form, a number without its minus sign, and plain text are all refused.
  for (const char* bad : {"0%", "5", "-0", "abc"})
    EXPECT_EQ(call("POST", "/quilora/round-trip/issue", {{"value", bad}}).status, 400) << bad;

  // Filtering by the trimmed id finds exactly the code issued above; the 15% one was issued
  // without a profile.
  const auto mine = ok("GET", "/quilora/round-trip?profileId=prof_rt");
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0]["code"], fixed["code"]);

  // Redeemed by the store: no longer voidable.
  res = call("POST", "/quilora/round-trip/redeem",
             {{"code", fixed["code"]}, {"orderRef", "SO-1"}, {"amount", 99.5}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json_body()["redeemedAmount"], 99.5);
  res = call("POST", "/quilora/round-trip/" + fixed["id"].get<std::string>() + "/void");
  EXPECT_EQ(res.status, 409);
  EXPECT_EQ(message(res), "已核销的折扣码不能作废");

  // The 15% code was never redeemed, so it can be voided once. After that, both voiding it again
  // and redeeming it are refused with the same message.
  const auto void_path = "/quilora/round-trip/" + pct["id"].get<std::string>() + "/void";
  res = call("POST", void_path);
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json_body()["status"], "void");
  res = call("POST", void_path);
  EXPECT_EQ(message(res), "折扣码已作废");
  res = call("POST", "/quilora/round-trip/redeem",
             {{"code", pct["code"]}, {"orderRef", "SO-2"}, {"amount", 10}});
  EXPECT_EQ(message(res), "折扣码已作废");

  // Tries the first expired code in the listing and stops there; with none listed, the loop checks
  // nothing.
  for (const auto& c : ok("GET", "/quilora/round-trip")) {
    if (c["status"] != "expired") continue;
    res = call("POST", "/quilora/round-trip/" + c["id"].get<std::string>() + "/void");
    EXPECT_EQ(res.status, 409);
    EXPECT_EQ(message(res), "已过期的折扣码不能作废");
    break;
  }
  EXPECT_EQ(call("POST", "/quilora/round-trip/rt_missing/void").status, 404);
  const Options labs{.token = token, .enterprise = "ent-demo-labs"};
  EXPECT_EQ(server->api("GET", "/quilora/round-trip", labs).json_body(), json::array());
}

TEST_F(Marketing, GiftCardsAreIssuedInBatchesLookedUpDeliveredAndVoided) {
  // Snapshot of the totals before issuing. The later checks compare differences, so they hold
  // whatever gift cards the demo data contains.
  const auto before = ok("GET", "/quilora/reports/overview")["giftCards"];
  auto res = call("POST", "/quilora/gift-card/issue-batch",
                  {{"count", 10}, {"balance", 5000}, {"currency", "usd"}, {"ownerProfile", "p1"}});
  ASSERT_EQ(res.status, 201) << res.body;
  const auto batch = res.json_body();
  EXPECT_EQ(batch["issued"], 10);
  // A set drops duplicates, so a size of 10 proves that the codes are distinct.
  std::set<std::string> codes;
  for (const auto& c : batch["codes"]) codes.insert(c.get<std::string>());
  EXPECT_EQ(codes.size(), 10u);

  const auto code = *codes.begin();
  auto card = ok("GET", "/quilora/gift-card/" + code);
  EXPECT_EQ(card["balance"], 5000);
  EXPECT_EQ(card["currency"], "USD");
  EXPECT_EQ(card["status"], "active");
  EXPECT_EQ(card["ownerProfile"], "p1");
  EXPECT_EQ(ok("POST", "/quilora/gift-card/deliver", {{"code", code}})["code"], code);

  const auto after = ok("GET", "/quilora/reports/overview")["giftCards"];
  // Ten cards of 5000 add 50000 to the outstanding balance and 10 to the active count.
  EXPECT_EQ(after["outstandingBalance"].get<int>(),
            before["outstandingBalance"].get<int>() + 50000);
  EXPECT_EQ(after["byStatus"]["active"].get<int>(), before["byStatus"]["active"].get<int>() + 10);

  // Voiding empties the card, so the outstanding balance falls by its 5000, from 50000 above the
  // snapshot to 45000.
  res = call("POST", "/quilora/gift-card/" + code + "/void");
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json_body()["status"], "void");
  EXPECT_EQ(ok("GET", "/quilora/gift-card/" + code)["balance"], 0);
  EXPECT_EQ(message(call("POST", "/quilora/gift-card/" + code + "/void")), "礼品卡已作废");
  EXPECT_EQ(message(call("POST", "/quilora/gift-card/deliver", {{"code", code}})),
            "礼品卡已作废,不能送达");
  EXPECT_EQ(ok("GET", "/quilora/reports/overview")["giftCards"]["outstandingBalance"].get<int>(),
            before["outstandingBalance"].get<int>() + 45000);

  // Each body breaks one rule: a count of 0, a count of 1001, a zero balance, and a currency that
  // is not a code like USD.
  for (const json& bad :
       {json{{"count", 0}, {"balance", 10}}, json{{"count", 1001}, {"balance", 10}},
        json{{"count", 2}, {"balance", 0}},
        json{{"count", 2}, {"balance", 10}, {"currency", "dollars"}}})
    EXPECT_EQ(call("POST", "/quilora/gift-card/issue-batch", bad).status, 400) << bad.dump();
  EXPECT_EQ(call("GET", "/quilora/gift-card/GC-NONE").status, 404);
  const Options labs{.token = token, .enterprise = "ent-demo-labs"};
  EXPECT_EQ(server->api("GET", "/quilora/gift-card/" + code, labs).status, 404);
}

TEST_F(Marketing, EarnActionsAndRewardsAreConfigured) {
  ASSERT_EQ(
      call("POST", "/quilora/loyalty/earn-actions", {{"action", "share"}, {"points", 5}}).status,
      200);
  // Posting an action that already exists overwrites it: the points read back are 8, not 5.
  ASSERT_EQ(
      call("POST", "/quilora/loyalty/earn-actions", {{"action", "share"}, {"points", 8}}).status,
      200);
  // Fetches the list on each call, so it sees every change made in between, and returns null once
  // the action is gone.
  auto find_action = [&](const std::string& key) {
    for (const auto& a : ok("GET", "/quilora/loyalty/earn-actions"))
      if (a["action"] == key) return a;
    return json();
  };
  EXPECT_EQ(find_action("share")["points"], 8);
  ASSERT_EQ(call("PATCH", "/quilora/loyalty/earn-actions/share", {{"enabled", false}}).status, 200);
  EXPECT_EQ(find_action("share")["enabled"], false);
  EXPECT_EQ(call("DELETE", "/quilora/loyalty/earn-actions/share").status, 200);
  EXPECT_TRUE(find_action("share").is_null());
  EXPECT_EQ(call("DELETE", "/quilora/loyalty/earn-actions/share").status, 404);
  // The action name is a path segment in the PATCH and DELETE routes, so one containing a slash is
  // refused.
  EXPECT_EQ(
      call("POST", "/quilora/loyalty/earn-actions", {{"action", "a/b"}, {"points", 1}}).status,
      400);

  auto res = call("POST", "/quilora/loyalty/catalog",
                  {{"name", " 咖啡券 "}, {"type", "coupon"}, {"costPoints", 200}});
  ASSERT_EQ(res.status, 201) << res.body;
  const auto id = res.json_body()["id"].get<std::string>();
  // Sends no type; the comparison below shows that the reward keeps the one it was created with.
  ASSERT_EQ(
      call("PUT", "/quilora/loyalty/catalog/" + id, {{"name", "大杯咖啡券"}, {"costPoints", 250}})
          .status,
      200);
  ASSERT_EQ(call("PUT", "/quilora/loyalty/catalog/" + id + "/enabled", {{"enabled", false}}).status,
            200);
  json reward;
  for (const auto& r : ok("GET", "/quilora/loyalty/catalog"))
    if (r["id"] == id) reward = r;
  // Compares the whole object, so the update, the separate switch to disabled and the untouched
  // type are checked together, and an unexpected extra field would fail too.
  EXPECT_EQ(reward, json({{"id", id},
                          {"name", "大杯咖啡券"},
                          {"type", "coupon"},
                          {"costPoints", 250},
                          {"enabled", false}}));
  // An unknown type, a cost of zero and a name that is blank once trimmed.
  for (const json& bad : {json{{"name", "x"}, {"type", "voucher"}, {"costPoints", 1}},
                          json{{"name", "x"}, {"type", "coupon"}, {"costPoints", 0}},
                          json{{"name", " "}, {"type", "coupon"}, {"costPoints", 1}}})
    EXPECT_EQ(call("POST", "/quilora/loyalty/catalog", bad).status, 400) << bad.dump();
  EXPECT_EQ(call("DELETE", "/quilora/loyalty/catalog/" + id).status, 200);
  EXPECT_EQ(call("PUT", "/quilora/loyalty/catalog/" + id + "/enabled", {{"enabled", true}}).status,
            404);

  const auto summary = ok("GET", "/quilora/loyalty/summary");
  // Tests the relation between the figures rather than fixed numbers, so it does not depend on the
  // demo data.
  EXPECT_EQ(summary["net"].get<int>(),
            summary["totalIssued"].get<int>() - summary["totalRedeemed"].get<int>());
}

TEST_F(Marketing, CommissionsAreSettledAndSummedInCents) {
  auto res = call("POST", "/quilora/promoters", {{"name", " 赵导购 "}});
  ASSERT_EQ(res.status, 201) << res.body;
  const auto promoter = res.json_body()["id"].get<std::string>();
  const auto code =
      ok("POST", "/quilora/promoters/" + promoter + "/codes")["code"].get<std::string>();

  // 5 % of each order, rounded to the cent: 0.10+0.20 must not drift.
  std::vector<std::string> ids;
  // At 5 % the orders earn 0.10, 0.20, 9.99 and 0.50. The ids are collected in this order, and the
  // steps below refer to them by index.
  for (const auto& [order, amount] : std::vector<std::pair<std::string, double>>{
           {"SO-A", 2.0}, {"SO-B", 4.0}, {"SO-C", 199.8}, {"SO-D", 10.0}}) {
    res = call("POST", "/quilora/promoters/orders",
               {{"code", code}, {"orderRef", order}, {"amount", amount}});
    ASSERT_EQ(res.status, 201) << res.body;
    ids.push_back(res.json_body()["id"]);
  }
  // The order reference alone decides what is a duplicate: the different amount does not make SO-A
  // a new order.
  EXPECT_EQ(message(call("POST", "/quilora/promoters/orders",
                         {{"code", code}, {"orderRef", "SO-A"}, {"amount", 1}})),
            "订单已计佣: SO-A");

  const auto set = [&](const std::string& id, const std::string& status) {
    return call("POST", "/quilora/promoters/commissions/" + id + "/status", {{"status", status}});
  };
  // `commission` is an index into ids, and `http` is the response status expected for the change.
  struct Step {
    int commission;
    const char* status;
    int http;
  };
  // Run in order. Commission 0 goes from approved to paid, and repeating or rejecting on the way
  // conflicts. Commission 1 is paid without prior approval, and 2 shows that a rejection is final.
  // Commission 3 gets only targets that are not accepted at all, hence 400 rather than 409, and
  // stays pending.
  const std::vector<Step> steps = {
      {0, "approved", 200}, {0, "approved", 409}, {0, "rejected", 409}, {0, "paid", 200},
      {0, "rejected", 409}, {1, "paid", 200},     {2, "rejected", 200}, {2, "approved", 409},
      {3, "pending", 400},  {3, "settled", 400},
  };
  for (const auto& s : steps)
    EXPECT_EQ(set(ids[s.commission], s.status).status, s.http)
        << "commission " << s.commission << " -> " << s.status;

  const auto summary = ok("GET", "/quilora/promoters/" + promoter + "/summary");
  // Paid is 0.10 + 0.20 = 0.30, rejected 9.99 and pending 0.50. The total of 0.80 leaves out the
  // rejected commission, while the order count still includes it.
  EXPECT_DOUBLE_EQ(summary["byStatus"]["paid"].get<double>(), 0.3);
  EXPECT_DOUBLE_EQ(summary["byStatus"]["rejected"].get<double>(), 9.99);
  EXPECT_DOUBLE_EQ(summary["byStatus"]["pending"].get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(summary["byStatus"]["approved"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(summary["total"].get<double>(), 0.8);
  EXPECT_EQ(summary["orders"], 4);

  // Disabled: no codes and no new commissions; deleted: the history stays.
  ASSERT_EQ(call("PUT", "/quilora/promoters/" + promoter, {{"status", "disabled"}}).status, 200);
  EXPECT_EQ(message(call("POST", "/quilora/promoters/" + promoter + "/codes")),
            "导购已停用,不能发专属码");
  // The code was issued before the promoter was disabled, yet it earns nothing now: the promoter's
  // status is checked at the time of the order.
  EXPECT_EQ(call("POST", "/quilora/promoters/orders",
                 {{"code", code}, {"orderRef", "SO-E"}, {"amount", 5}})
                .status,
            409);
  EXPECT_EQ(call("PUT", "/quilora/promoters/" + promoter, {{"status", "gone"}}).status, 400);
  ASSERT_EQ(call("DELETE", "/quilora/promoters/" + promoter).status, 200);
  EXPECT_EQ(call("GET", "/quilora/promoters/" + promoter + "/summary").status, 404);
  // Four commissions remain, one for each of SO-A to SO-D; the refused duplicate and SO-E left
  // none. Each still carries the promoter's trimmed name although the promoter itself is gone.
  int kept = 0;
  for (const auto& c : ok("GET", "/quilora/promoters/commissions/list"))
    if (c["promoterId"] == promoter) {
      ++kept;
      EXPECT_EQ(c["promoterName"], "赵导购");
    }
  EXPECT_EQ(kept, 4);
}

}  // namespace
}  // namespace platform_dev::testing
