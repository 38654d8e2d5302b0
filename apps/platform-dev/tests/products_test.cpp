// The company product library through the real server: products with their
// default variant's SKUs, renaming, soft deletion, and who may change it.
#include <gtest/gtest.h>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// post() hands back the raw response because many tests expect a refusal, while get() insists on
// 200 and returns the body. A read that should fail therefore goes through server->api directly.
class Products : public SignedInTest {
 protected:
  // An empty `as` means the signed-in user, so a request without a token cannot be sent through
  // this helper.
  Response post(const std::string& path, const json& body, const std::string& as = "") const {
    return server->api_json("POST", path, body, {.token = as.empty() ? token : as});
  }
  json get(const std::string& path) const {
    const auto res = server->api("GET", path, {.token = token});
    EXPECT_EQ(res.status, 200) << path << " " << res.body;
    return res.json_body();
  }
  static bool has_id(const json& list, const json& id) {
    for (const auto& e : list)
      if (e["id"] == id) return true;
    return false;
  }
};

TEST_F(Products, DemoLibraryHasProductsWithSkus) {
  // 200 is the largest page size the route accepts, which makes it least likely that a wanted
  // product falls on a later page.
  const auto page = get("/products?pageSize=200");
  ASSERT_GE(page["data"].size(), 3u) << page.dump();
  for (const auto& p : page["data"])
    for (const auto* key : {"id", "title", "productCode", "status"})
      EXPECT_TRUE(p.contains(key)) << key << " missing in " << p.dump();
  const auto skus = get("/products/skus");
  ASSERT_GE(skus.size(), 3u);
  bool tea = false;
  for (const auto& s : skus) {
    for (const auto* key : {"id", "skuCode", "skuName", "productName"})
      EXPECT_TRUE(s.contains(key)) << key << " missing in " << s.dump();
    // Found once, tea stays true for the rest of the loop, so the order of the SKUs does not
    // matter.
    tea = tea || s["id"] == "SKU-TEA-001";
  }
  EXPECT_TRUE(tea);
}

TEST_F(Products, CreateAddSkuRenameAndDelete) {
  // The blanks around the title are trimmed, those inside it are kept.
  auto made = post("/products", {{"title", "  新品 · 茉莉花茶 "}});
  ASSERT_EQ(made.status, 201) << made.body;
  const auto product = made.json_body();
  EXPECT_EQ(product["title"], "新品 · 茉莉花茶");
  EXPECT_EQ(product["status"], "active");
  const std::string id = product["id"];

  // "default" in the path addresses the default variant, so its id is not needed.
  auto sku = post("/products/" + id + "/variants/default/skus",
                  {{"skuCode", "新品 · 茉莉花茶-ab12c"}, {"skuName", "新品 · 茉莉花茶"}});
  ASSERT_EQ(sku.status, 201) << sku.body;
  const auto sku_id = sku.json_body()["id"];
  // SKU codes are unique within the company.
  sku = post("/products/" + id + "/variants/default/skus", {{"skuCode", "新品 · 茉莉花茶-ab12c"}});
  EXPECT_EQ(sku.status, 409) << sku.body;

  auto detail = get("/products/" + id);
  // One SKU and not two: the refused duplicate must not have been stored.
  ASSERT_EQ(detail["skus"].size(), 1u);
  EXPECT_EQ(detail["skus"][0]["id"], sku_id);
  EXPECT_EQ(detail["skus"][0]["skuCode"], "新品 · 茉莉花茶-ab12c");
  ASSERT_EQ(detail["variants"].size(), 1u);
  EXPECT_EQ(detail["variants"][0]["isDefault"], true);
  EXPECT_TRUE(has_id(get("/products/skus"), sku_id));

  auto res =
      server->api_json("PATCH", "/products/" + id, {{"title", "茉莉花茶"}}, {.token = token});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(get("/products/" + id)["title"], "茉莉花茶");

  res = server->api("DELETE", "/products/" + id, {.token = token});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json_body(), json::object());
  // After the delete, the product must be gone from each way in: the list, the SKU list, a direct
  // read, a second delete and adding a SKU.
  EXPECT_FALSE(has_id(get("/products?pageSize=200")["data"], id));
  EXPECT_FALSE(has_id(get("/products/skus"), sku_id));
  EXPECT_EQ(server->api("GET", "/products/" + id, {.token = token}).status, 404);
  EXPECT_EQ(server->api("DELETE", "/products/" + id, {.token = token}).status, 404);
  EXPECT_EQ(post("/products/" + id + "/variants/default/skus", {{"skuCode", "late"}}).status, 404);
}

TEST_F(Products, RefusesBadInputAndAWriteWithoutTheRight) {
  struct Case {
    std::string path;
    json body;
    int status;
  };
  // A title must be text, must not be blank after trimming and has a length limit. The long one is
  // 121 * 3 = 363 one-byte characters, so it is too long in bytes and in characters alike. The
  // last case has a valid body and fails on the unknown product.
  const std::vector<Case> cases = {
      {"/products", json::object(), 400},
      {"/products", {{"title", "   "}}, 400},
      {"/products", {{"title", 7}}, 400},
      {"/products", {{"title", std::string(121 * 3, 'x')}}, 400},
      {"/products/nope/variants/default/skus", {{"skuCode", "A"}}, 404},
  };
  for (const auto& c : cases)
    EXPECT_EQ(post(c.path, c.body).status, c.status) << c.path << " " << c.body.dump();
  // Both ends of the range are tested from outside: 0 is too small and 201 too large, while 200 is
  // used throughout.
  EXPECT_EQ(server->api("GET", "/products?pageSize=0", {.token = token}).status, 400);
  EXPECT_EQ(server->api("GET", "/products?pageSize=201", {.token = token}).status, 400);

  const auto viewer = server->access_token("viewer");
  // Taken before the viewer's attempts, so the comparison at the end shows that none of them added
  // or removed a product.
  const auto before = get("/products?pageSize=200")["total"];
  EXPECT_EQ(server->api("GET", "/products/skus", {.token = viewer}).status, 200);
  EXPECT_EQ(post("/products", {{"title", "观察员不能建"}}, viewer).status, 403);
  // The viewer aims at a product that exists; with an unknown id a 404 could hide whether the
  // right was checked.
  const std::string first = get("/products?pageSize=200")["data"][0]["id"];
  EXPECT_EQ(server->api("DELETE", "/products/" + first, {.token = viewer}).status, 403);
  EXPECT_EQ(
      server->api_json("PATCH", "/products/" + first, {{"title", "x"}}, {.token = viewer}).status,
      403);
  EXPECT_EQ(get("/products?pageSize=200")["total"], before);
}

TEST_F(Products, EnterprisesAreKeptApart) {
  auto made = post("/products", {{"title", "只属于演示企业"}});
  ASSERT_EQ(made.status, 201);
  const std::string id = made.json_body()["id"];
  // The token stays the same and only the enterprise changes, so the separation has to come from
  // the enterprise and not from the user. The product is reported as not found rather than as
  // forbidden.
  const Options labs{.token = token, .enterprise = "ent-demo-labs"};
  const auto listed = server->api("GET", "/products?pageSize=200", labs).json_body();
  EXPECT_FALSE(has_id(listed["data"], id));
  EXPECT_EQ(server->api("GET", "/products/" + id, labs).status, 404);
}

}  // namespace
}  // namespace platform_dev::testing
