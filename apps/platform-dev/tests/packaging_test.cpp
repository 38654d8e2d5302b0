// Packing through the real server: containers, linking children in batches,
// the one-parent and level rules, ancestors and children, unpacking.
#include <gtest/gtest.h>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// The helpers check the status with EXPECT, so a failed call is reported with its body and the
// test goes on with whatever came back.
class Packaging : public SignedInTest {
 protected:
  // A reply without a token gives "", so the failure shows up in the checks and not as a missing
  // key.
  std::string container(const std::string& level) const {
    const auto res = server->api_json("POST", "/quilora/packages/container", {{"level", level}},
                                      {.token = token});
    EXPECT_EQ(res.status, 201) << res.body;
    return res.json_body().value("token", "");
  }
  std::vector<std::string> issue(int count) const {
    const auto res =
        server->api_json("POST", "/quilora/codes/batch",
                         {{"segmentPrefix", "PK"}, {"count", count}}, {.token = token});
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json_body()["tokens"].get<std::vector<std::string>>();
  }
  // level is sent next to the parent and has to agree with the parent's own level. Tests of
  // refusals pass the status they expect; others read "linked" and "skipped" from the returned
  // body.
  json link(const std::string& parent, const std::vector<std::string>& children,
            const std::string& level, int status = 200) const {
    const auto res = server->api_json(
        "POST", "/quilora/packages/link-batch",
        {{"parentToken", parent}, {"childTokens", children}, {"level", level}}, {.token = token});
    EXPECT_EQ(res.status, status) << res.body;
    return res.json_body();
  }
  json up(const std::string& t) const {
    const auto res = server->api("GET", "/quilora/packages/" + t + "/ancestors", {.token = token});
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json_body();
  }
  json down(const std::string& t) const {
    const auto res = server->api("GET", "/quilora/packages/" + t + "/children", {.token = token});
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json_body();
  }
  // Keyed by token, so a token skipped twice would appear once, with its last reason. The size of
  // the map is the number of distinct skipped tokens.
  static std::map<std::string, std::string> reasons(const json& result) {
    std::map<std::string, std::string> out;
    for (const auto& s : result["skipped"]) out[s["token"]] = s["reason"];
    return out;
  }
};

TEST_F(Packaging, ThreeLevelsAnswerTheirAncestorsAndChildren) {
  const auto units = issue(3);
  const auto box = container("box");
  const auto box_case = container("case");
  const auto pallet = container("pallet");
  ASSERT_EQ(box.size(), 14u);
  // The chain is built from the bottom up: three units into the box, the box into the case, the
  // case into the pallet.
  auto r = link(box, units, "box");
  EXPECT_EQ(r["linked"], 3);
  EXPECT_EQ(r["skipped"], json::array());
  EXPECT_EQ(link(box_case, {box}, "case")["linked"], 1);
  EXPECT_EQ(link(pallet, {box_case}, "pallet")["linked"], 1);

  // Ancestors come nearest first and cover the whole chain, while children are the direct ones
  // only: the pallet answers with the case, not with the box or units inside it.
  EXPECT_EQ(up(units[1]), json({box, box_case, pallet}));
  EXPECT_EQ(up(box_case), json({pallet}));
  EXPECT_EQ(up(pallet), json::array());
  EXPECT_EQ(down(box), json(units));
  EXPECT_EQ(down(pallet), json({box_case}));
  EXPECT_EQ(down(units[0]), json::array());

  // Unpacking one unit moves it out of the whole chain.
  auto res = server->api_json("POST", "/quilora/packages/unlink",
                              {{"parentToken", box}, {"childToken", units[1]}}, {.token = token});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(up(units[1]), json::array());
  EXPECT_EQ(down(box), json({units[0], units[2]}));
  // The link is gone after the first call, so the same unlink now finds nothing and answers 404.
  res = server->api_json("POST", "/quilora/packages/unlink",
                         {{"parentToken", box}, {"childToken", units[1]}}, {.token = token});
  EXPECT_EQ(res.status, 404) << res.body;
}

TEST_F(Packaging, AChildGoesIntoOneContainerOfAHigherLevel) {
  const auto units = issue(4);
  const auto first = container("case");
  const auto second = container("case");
  const auto box = container("box");
  const auto pallet = container("pallet");
  ASSERT_EQ(link(first, {units[0], units[1]}, "case")["linked"], 2);

  // units[3] is voided up front so that the batch below contains a code that exists but can no
  // longer be packed.
  ASSERT_EQ(server
                ->api_json("POST", "/quilora/codes/" + units[3] + "/void", json::object(),
                           {.token = token})
                .status,
            200);
  // A child already in another container is refused; the rest goes in.
  const auto r = link(
      second, {units[0], units[2], units[2], second, "NO-SUCH-CODE", units[3], pallet, first, box},
      "case");
  // Nine entries go in: 2 are linked, 6 are skipped with a reason, and the second units[2] is
  // passed over without being counted in either.
  EXPECT_EQ(r["linked"], 2);  // units[2] once, and the box
  const auto why = reasons(r);
  EXPECT_EQ(why.size(), 6u) << r.dump();
  // Only the fixed start of this message is looked for; the other reasons are compared whole.
  EXPECT_NE(why.at(units[0]).find("已装在"), std::string::npos);
  // second is also a case, so the level rule would refuse it too. The test pins that the more
  // precise reason, packing into itself, is the one given.
  EXPECT_EQ(why.at(second), "不能装自己");
  EXPECT_EQ(why.at("NO-SUCH-CODE"), "码不存在");
  EXPECT_EQ(why.at(units[3]), "码已作废");
  EXPECT_EQ(why.at(pallet), "不能把托盘装进箱");
  // The level of the child must be strictly lower: a case in a case is refused just like a pallet
  // in a case.
  EXPECT_EQ(why.at(first), "不能把箱装进箱");
  EXPECT_EQ(up(units[0]), json({first}));
  EXPECT_EQ(down(second), json({units[2], box}));

  // Linking into the same container again is a repeat, not a conflict.
  const auto again = link(first, {units[0]}, "case");
  // The repeat counts as linked, but the child is not stored twice: first still holds two units.
  EXPECT_EQ(again["linked"], 1);
  EXPECT_EQ(again["skipped"], json::array());
  EXPECT_EQ(down(first), json({units[0], units[1]}));
}

TEST_F(Packaging, RefusesWrongParentsAndWritesWithoutTheRight) {
  const auto units = issue(2);
  const auto box = container("box");
  // Three different refusals: a unit exists but is no container (409), an unknown code (404), and
  // a real box addressed with the level of a pallet (409). The box must still be empty after them.
  link(units[0], {units[1]}, "box", 409);
  link("NO-SUCH-BOX", {units[1]}, "box", 404);
  link(box, {units[1]}, "pallet", 409);
  EXPECT_EQ(down(box), json::array());
  // "unit" is no level a container can have, so the request itself is invalid.
  EXPECT_EQ(
      server->api_json("POST", "/quilora/packages/container", {{"level", "unit"}}, {.token = token})
          .status,
      400);
  EXPECT_EQ(server->api("GET", "/quilora/packages/NO-SUCH/ancestors", {.token = token}).status,
            404);

  const auto viewer = server->access_token("viewer");
  EXPECT_EQ(
      server->api_json("POST", "/quilora/packages/container", {{"level", "box"}}, {.token = viewer})
          .status,
      403);
  // The viewer's request is otherwise valid, with an existing box and a free unit, so 403 can only
  // come from the missing right. Reading the same box stays allowed.
  EXPECT_EQ(server
                ->api_json("POST", "/quilora/packages/link-batch",
                           {{"parentToken", box}, {"childTokens", {units[0]}}, {"level", "box"}},
                           {.token = viewer})
                .status,
            403);
  EXPECT_EQ(down(box), json::array());
  EXPECT_EQ(server->api("GET", "/quilora/packages/" + box + "/children", {.token = viewer}).status,
            200);
  // Another enterprise does not see the container.
  EXPECT_EQ(server
                ->api("GET", "/quilora/packages/" + box + "/children",
                      {.token = token, .enterprise = "ent-demo-labs"})
                .status,
            404);
}

TEST_F(Packaging, DemoPalletHoldsTwoCasesOfThreeItems) {
  const auto items =
      server->api("GET", "/quilora/serialization/items?skuId=SKU-TEA-001", {.token = token})
          .json_body();
  ASSERT_GE(items.size(), 1u);
  // The items sit directly in cases here, with no box between, so the chain has two entries:
  // chain[0] is the case and chain[1] the pallet. Going down again from the pallet gives 2 cases
  // with 3 items each.
  const auto chain = up(items[0]["boundToken"]);
  ASSERT_EQ(chain.size(), 2u) << chain.dump();
  const auto cases = down(chain[1]);
  ASSERT_EQ(cases.size(), 2u);
  for (const auto& c : cases) EXPECT_EQ(down(c).size(), 3u);
}

}  // namespace
}  // namespace platform_dev::testing
