// Experiences, templates, the redirect allowlist and ad units through the
// real server: the draft/publish/archive life, what publishing refuses,
// scopes, and enterprises kept apart.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// Drives the experience, template, ad-unit and allowlist endpoints over HTTP as a signed-in user
// and checks the statuses and JSON that come back. Requests go through call, which fills in the
// token and picks a bodiless or JSON request; ok adds a status check and returns the parsed body.
// Tests that create an experience carry its id through later save, publish and archive calls, so
// the order of those steps matters. Others lean on seeded records such as exp_demo_spring,
// adu_demo_old and demo-brand.example, and have to change along with that data.
class Experiences : public SignedInTest {
 protected:
  Response call(const std::string& method, const std::string& path, const json& body = nullptr,
                Options as = {}) const {
    // Options left without a token take the fixture's, so leaving out the last argument means
    // acting as the signed-in user. An empty token therefore cannot be used here to send an
    // unauthenticated request.
    if (as.token.empty()) as.token = token;
    return body.is_null() ? server->api(method, path, as)
                          : server->api_json(method, path, body, as);
  }
  json ok(const std::string& method, const std::string& path, const json& body = nullptr,
          int status = 200) const {
    const auto res = call(method, path, body);
    // A wrong status is recorded together with the body and the test goes on. ASSERT is not
    // possible in a function that returns a value, so callers still get whatever JSON came back.
    EXPECT_EQ(res.status, status) << method << " " << path << ": " << res.body;
    return res.json_body();
  }
  // The id is made from the type, so two nodes of one type share an id: both ad slots in the
  // publishing cases below are n_AdSlot.
  static json node(const std::string& type, json props = json::object()) {
    return {{"id", "n_" + type}, {"type", type}, {"props", std::move(props)}};
  }
};

TEST_F(Experiences, DemoDataListsTheEnterprisesExperiencesTemplatesUnitsAndDomains) {
  const auto list = ok("GET", "/quilora/experiences");
  // Asserted because the lines below index both entries. Their order, published before draft, is
  // part of the expectation.
  ASSERT_EQ(list.size(), 2u) << list.dump();
  EXPECT_EQ(list[0]["status"], "published");
  EXPECT_EQ(list[0]["version"], 1);
  EXPECT_GE(list[0]["tree"]["nodes"].size(), 3u);
  EXPECT_EQ(list[1]["status"], "draft");
  EXPECT_EQ(list[1]["version"], 0);

  const auto templates = ok("GET", "/quilora/experiences/templates");
  ASSERT_GE(templates.size(), 3u);
  for (const auto& t : templates) {
    for (const auto* key : {"id", "name", "locale", "tree"}) EXPECT_TRUE(t.contains(key)) << key;
    EXPECT_TRUE(t["tree"]["nodes"].is_array());
  }

  const auto units = ok("GET", "/monetization/ad-units");
  ASSERT_EQ(units.size(), 3u);
  // One of the three units has to be switched off; the publishing test needs a disabled unit for
  // one of its refusals.
  EXPECT_EQ(std::count_if(units.begin(), units.end(), [](const json& u) { return !u["enabled"]; }),
            1);
  const auto domains = ok("GET", "/quilora/allowlist");
  ASSERT_GE(domains.size(), 2u);
  for (const auto& d : domains)
    for (const auto* key : {"id", "domain", "source", "createdAt"}) EXPECT_TRUE(d.contains(key));
}

TEST_F(Experiences, DraftPublishEditPublishArchive) {
  // The padded name checks trimming: "  新页面 " must come back as "新页面". Nothing has been published
  // yet, hence a draft at version 0.
  const auto made = ok("POST", "/quilora/experiences",
                       {{"name", "  新页面 "}, {"tree", {{"nodes", json::array()}}}}, 201);
  const std::string id = made["id"];
  EXPECT_EQ(made["name"], "新页面");
  EXPECT_EQ(made["status"], "draft");
  EXPECT_EQ(made["version"], 0);

  // Unknown modules sit in each place that publishing has to search: Marquee at the top level,
  // Blink among the children of a known node and Confetti in a variant. The two Text nodes are
  // known and add no warning.
  const json tree = {{"nodes",
                      {node("Text", {{"text", "v1"}}),
                       node("Marquee"),
                       {{"id", "n_box"},
                        {"type", "Text"},
                        {"props", json::object()},
                        {"children", {node("Blink")}}}}},
                     {"variants", {{{"id", "b"}, {"weight", 1}, {"nodes", {node("Confetti")}}}}}};
  auto saved = ok("PUT", "/quilora/experiences/" + id, {{"name", ""}, {"tree", tree}});
  EXPECT_EQ(saved["name"], "") << "an empty name is saved empty";
  EXPECT_EQ(saved["tree"], tree);

  auto published = ok("PUT", "/quilora/experiences/" + id + "/publish");
  EXPECT_EQ(published["experience"]["status"], "published");
  EXPECT_EQ(published["experience"]["version"], 1);
  EXPECT_EQ(published["warnings"], 3) << "the unknown module, the nested one and the variant's";
  // The draft keeps what was saved; only the published version drops them.
  EXPECT_EQ(published["experience"]["tree"], tree);

  // The second round shows that status and version move only on publishing: the save leaves them
  // at published and 1, and the next publish makes the version 2. With a single known node left,
  // the warnings fall to 0.
  const json edited = {{"nodes", {node("Text", {{"text", "v2"}})}}};
  saved = ok("PUT", "/quilora/experiences/" + id, {{"name", "改版"}, {"tree", edited}});
  EXPECT_EQ(saved["status"], "published");
  EXPECT_EQ(saved["version"], 1) << "saving does not publish";
  published = ok("PUT", "/quilora/experiences/" + id + "/publish");
  EXPECT_EQ(published["experience"]["version"], 2);
  EXPECT_EQ(published["warnings"], 0);

  // Has to come after the edits above, since an archived experience takes neither saves nor
  // publishing. Both answer 409, while an unknown id answers 404, so the two refusals can be told
  // apart.
  const auto archived = ok("PUT", "/quilora/experiences/" + id + "/archive");
  EXPECT_EQ(archived["status"], "archived");
  EXPECT_EQ(archived["name"], "改版");
  EXPECT_EQ(call("PUT", "/quilora/experiences/" + id, {{"name", "x"}, {"tree", edited}}).status,
            409);
  EXPECT_EQ(call("PUT", "/quilora/experiences/" + id + "/publish").status, 409);
  EXPECT_EQ(call("PUT", "/quilora/experiences/nope/publish").status, 404);
}

TEST_F(Experiences, PublishingRefusesUnnamedFieldsAndForeignOrDisabledAdUnits) {
  // One experience serves all the cases, each overwriting its draft. A refused publish must leave
  // it editable, or the next save would fail its check for 200.
  const std::string id = ok("POST", "/quilora/experiences", {{"name", "检查"}}, 201)["id"];
  // Saving has to accept even the nodes that publishing refuses, so the response handed back is
  // about publishing alone.
  const auto publish_with = [&](const json& nodes) {
    const auto put =
        call("PUT", "/quilora/experiences/" + id, {{"name", "检查"}, {"tree", {{"nodes", nodes}}}});
    EXPECT_EQ(put.status, 200) << put.body;
    return call("PUT", "/quilora/experiences/" + id + "/publish");
  };
  struct Case {
    json nodes;
    int status;
    std::string message;
  };
  // A field name of one blank counts as missing. The last row passes although its second slot has
  // an empty ad_unit_id: an unset slot does not stop publishing, only one naming a foreign or
  // disabled unit does. An empty message means that the status alone is checked.
  const std::vector<Case> cases = {
      {{node("Form", {{"fields", {{{"name", " "}, {"label", "邮箱"}}}}})},
       422,
       "表单字段缺少字段名"},
      {{node("AdSlot", {{"ad_unit_id", "adu_someone_else"}})},
       422,
       "广告位不属于本企业: adu_someone_else"},
      {{node("AdSlot", {{"ad_unit_id", "adu_demo_old"}})}, 422, "广告位已停用: adu_demo_old"},
      {{node("AdSlot", {{"ad_unit_id", "adu_demo_banner"}}), node("AdSlot", {{"ad_unit_id", ""}})},
       200,
       ""},
  };
  for (const auto& c : cases) {
    const auto res = publish_with(c.nodes);
    EXPECT_EQ(res.status, c.status) << c.nodes.dump() << ": " << res.body;
    if (!c.message.empty()) EXPECT_NE(res.body.find(c.message), std::string::npos) << res.body;
  }
  // Malformed trees are turned away on creation with 400, not at publishing with 422: nodes given
  // as a string, a number where a node belongs, and a tree that is itself a string.
  for (const auto& bad :
       {json{{"tree", {{"nodes", "x"}}}}, json{{"tree", {{"nodes", {1}}}}}, json{{"tree", "x"}}})
    EXPECT_EQ(call("POST", "/quilora/experiences", bad).status, 400) << bad.dump();
}

TEST_F(Experiences, FromTemplateCopiesTheTreeWithFreshIds) {
  const auto templates = ok("GET", "/quilora/experiences/templates");
  const auto& t = templates[0];
  auto made = ok("POST", "/quilora/experiences/from-template", {{"templateId", t["id"]}}, 201);
  EXPECT_EQ(made["name"], t["name"]);
  EXPECT_EQ(made["status"], "draft");
  ASSERT_EQ(made["tree"]["nodes"].size(), t["tree"]["nodes"].size());
  // Nodes are compared by position: the same type shows that the order was kept, a different id
  // that the copy got its own. This looks at the top level only, not at ids of nested children.
  for (std::size_t i = 0; i < t["tree"]["nodes"].size(); ++i) {
    EXPECT_EQ(made["tree"]["nodes"][i]["type"], t["tree"]["nodes"][i]["type"]);
    EXPECT_NE(made["tree"]["nodes"][i]["id"], t["tree"]["nodes"][i]["id"]);
  }
  // A name in the request wins over the template's; the first call sent none and fell back to it.
  made = ok("POST", "/quilora/experiences/from-template",
            {{"templateId", t["id"]}, {"name", "我的"}}, 201);
  EXPECT_EQ(made["name"], "我的");
  EXPECT_EQ(call("POST", "/quilora/experiences/from-template", {{"templateId", "tpl_nope"}}).status,
            404);
}

TEST_F(Experiences, ScopesAndEnterprisesAreChecked) {
  // The viewer may read both lists but not write: creating, publishing, archiving and adding a
  // domain each answer 403.
  const auto viewer = server->access_token("viewer");
  Options as_viewer{.token = viewer};
  EXPECT_EQ(call("GET", "/quilora/experiences", nullptr, as_viewer).status, 200);
  EXPECT_EQ(call("GET", "/monetization/ad-units", nullptr, as_viewer).status, 200);
  EXPECT_EQ(call("POST", "/quilora/experiences", {{"name", "x"}}, as_viewer).status, 403);
  EXPECT_EQ(call("PUT", "/quilora/experiences/exp_demo_spring/publish", nullptr, as_viewer).status,
            403);
  EXPECT_EQ(call("PUT", "/quilora/experiences/exp_demo_spring/archive", nullptr, as_viewer).status,
            403);
  EXPECT_EQ(call("POST", "/quilora/allowlist", {{"domain", "x.example"}}, as_viewer).status, 403);

  // The operator's other enterprise sees none of the demo's and cannot change them.
  Options labs{.token = token, .enterprise = "ent-demo-labs"};
  // Reading as another enterprise gives an empty list and no error. Writing to an id that belongs
  // to the demo enterprise gives 403, not the 404 that publishing an unknown id gets above.
  EXPECT_EQ(call("GET", "/quilora/experiences", nullptr, labs).json_body(), json::array());
  EXPECT_EQ(call("GET", "/quilora/allowlist", nullptr, labs).json_body(), json::array());
  EXPECT_EQ(call("PUT", "/quilora/experiences/exp_demo_spring",
                 {{"name", "x"}, {"tree", {{"nodes", json::array()}}}}, labs)
                .status,
            403);
}

TEST_F(Experiences, AllowlistKeepsOneLowerCaseEntryAndSiteEntriesStay) {
  // Trimmed and lower-cased before it is stored, so " *.Shop.Example.COM " becomes
  // "*.shop.example.com". The duplicate check works on that form, which is why the second request
  // gets 409.
  auto res = call("POST", "/quilora/allowlist", {{"domain", " *.Shop.Example.COM "}});
  ASSERT_EQ(res.status, 201) << res.body;
  EXPECT_EQ(res.json_body()["domain"], "*.shop.example.com");
  EXPECT_EQ(call("POST", "/quilora/allowlist", {{"domain", "*.shop.example.com"}}).status, 409);
  // Not usable as a host pattern: blanks inside, a wildcard with nothing after it, an empty label
  // between two dots, and a script address.
  for (const auto* bad : {"not a host", "*.", "a..b", "javascript:alert(1)"})
    EXPECT_EQ(call("POST", "/quilora/allowlist", {{"domain", bad}}).status, 400) << bad;
  // %2A is the asterisk encoded for the path and must be decoded to find the entry. The repeat
  // gets 404 because the first call removed it. demo-brand.example gets 409 instead, and the list
  // read afterwards shows it is still there.
  EXPECT_EQ(call("DELETE", "/quilora/allowlist/%2A.shop.example.com").status, 200);
  EXPECT_EQ(call("DELETE", "/quilora/allowlist/%2A.shop.example.com").status, 404);
  EXPECT_EQ(call("DELETE", "/quilora/allowlist/demo-brand.example").status, 409);
  const auto domains = ok("GET", "/quilora/allowlist");
  EXPECT_TRUE(std::any_of(domains.begin(), domains.end(),
                          [](const json& d) { return d["domain"] == "demo-brand.example"; }));
}

}  // namespace
}  // namespace platform_dev::testing
