// Enterprise administration through the real server: what an administrator
// grants or takes away is what the member can do on its next request.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// Runs a real server and exercises its administration routes over HTTP, mostly as `admin`, then
// checks the effect with the member's own token. Setup goes through JSON requests; the outcome is
// read from status codes and from the effective-permissions, role, department and share lists.
// Steps inside a test build on each other, because grants, deletions and spent invitations stay in
// that server's data. A token is usually fetched once and reused across changes, so a changed
// answer shows that rights are looked up again for each request.
class Admin : public SignedInTest {
 protected:
  Admin() : SignedInTest("admin") {}

  // The acting token has no default, so each call states who performs it; most tests mix an
  // administrator and a member.
  Response send(const std::string& method, const std::string& path, const json& body,
                const std::string& as) const {
    return server->api_json(method, path, body, {.token = as});
  }
  Response get(const std::string& path, const std::string& as) const {
    return server->api("GET", path, {.token = as});
  }

  // Fetches the role list on each call, so it also finds roles created earlier in the same test.
  // An unknown name gives an empty string, which would leave an empty segment in a path built from
  // it.
  std::string role_id(const std::string& name) const {
    for (const auto& r : get("/enterprise-admin/roles", admin).json_body())
      if (r["name"] == name) return r["id"];
    return {};
  }

  // The one-time token of the newest invitation letter in the outbox.
  std::string letter_token(const std::string& invitation) const {
    // The letter is a file named after the invitation's id. Parsing runs with exceptions off, so
    // an absent or malformed file yields a discarded value that is not an object, and the result
    // is an empty string.
    std::ifstream in(server->data_dir() / "outbox" / (invitation + ".json"));
    const auto letter = json::parse(in, nullptr, false);
    return letter.is_object() ? letter.value("token", "") : "";
  }

  // Invites, accepts and signs in; the new member's access token and id.
  std::pair<std::string, std::string> member(const std::string& email,
                                             const std::vector<std::string>& roles) {
    // Starts as an explicit array so that a member without roles is sent as [] and not as null.
    json ids = json::array();
    for (const auto& r : roles) ids.push_back(role_id(r));
    const auto invited = send("POST", "/enterprises/ent-demo/invitations",
                              {{"email", email}, {"roleIds", ids}}, admin);
    // These checks are EXPECT, because ASSERT cannot be used in a function that returns a value. A
    // failed step is recorded and the helper carries on, so a caller may still receive an empty
    // token.
    EXPECT_EQ(invited.status, 201) << invited.body;
    const auto inv = invited.json_body();
    // Accepting carries no access token: the letter's token is the only proof the invited person
    // has at this point.
    const auto accepted =
        server->api_json("POST", "/auth/invitations/accept",
                         {{"token", letter_token(inv["id"])}, {"password", "pass-word-1"}});
    EXPECT_EQ(accepted.status, 200) << accepted.body;
    // Signs in with the username that the acceptance answered, not with the invited address.
    const auto login = server->sign_in(accepted.json_body().value("username", ""), "pass-word-1");
    EXPECT_EQ(login.status, 200) << login.body;
    return {login.json_body().value("access_token", ""), inv["userId"]};
  }
};

// Follows one user from invitation to removal. The steps must stay in order, since each expected
// status depends on the grants left by the steps before it.
TEST_F(Admin, AnInvitedMemberGetsWhatItsRoleAndDirectGrantsGiveAtOnce) {
  const auto invited =
      send("POST", "/enterprises/ent-demo/invitations",
           {{"email", " New.Person@Example.com "}, {"roleIds", {role_id("viewer")}}}, admin);
  ASSERT_EQ(invited.status, 201) << invited.body;
  const std::string user = invited.json_body()["userId"];
  {
    // A user who has not accepted yet is listed only when includePending is set; the plain list
    // further down must not contain it.
    const auto all = get("/enterprises/ent-demo/users?includePending=true", admin).json_body();
    const auto u =
        std::find_if(all.begin(), all.end(), [&](const json& x) { return x["id"] == user; });
    ASSERT_NE(u, all.end());
    EXPECT_EQ((*u)["activated"], false);
    // The key must be absent for a pending user, not merely null.
    EXPECT_FALSE(u->contains("logtoUserId"));
    EXPECT_EQ((*u)["primaryEmail"], "new.person@example.com");
    EXPECT_EQ((*u)["roles"], json::array({"viewer"}));
    const auto active = get("/enterprises/ent-demo/users", admin).json_body();
    EXPECT_EQ(
        std::count_if(active.begin(), active.end(), [&](const json& x) { return x["id"] == user; }),
        0);
  }
  // Nobody signs in before accepting; a token works once.
  EXPECT_EQ(server->sign_in("new.person@example.com", "whatever-1").status, 401);
  const auto token = letter_token(invited.json_body()["id"]);
  ASSERT_FALSE(token.empty());
  // The letters hold tokens that let their bearer set a password, so the directory must give users
  // outside its owner and group no permission bits at all.
  const auto perms = std::filesystem::status(server->data_dir() / "outbox").permissions();
  EXPECT_EQ(perms & std::filesystem::perms::others_all, std::filesystem::perms::none);
  // A password that is too short is refused with 400 and must not spend the token, because the
  // next call succeeds with the same one.
  EXPECT_EQ(
      server
          ->api_json("POST", "/auth/invitations/accept", {{"token", token}, {"password", "short"}})
          .status,
      400);
  ASSERT_EQ(server
                ->api_json("POST", "/auth/invitations/accept",
                           {{"token", token}, {"password", "pass-word-1"}})
                .status,
            200);
  // The repeat is identical to the accepted call, so 404 can only come from the token having been
  // used.
  EXPECT_EQ(server
                ->api_json("POST", "/auth/invitations/accept",
                           {{"token", token}, {"password", "pass-word-1"}})
                .status,
            404);

  // The viewer role alone does not let it use this product...
  const auto first = server->sign_in("new.person@example.com", "pass-word-1");
  ASSERT_EQ(first.status, 200) << first.body;
  // This token is kept for the rest of the test and never refreshed. Each later change from 403 to
  // 201, or from 200 to 403, therefore comes from the server's current grants.
  const std::string t1 = first.json_body()["access_token"];
  EXPECT_EQ(get("/quilora/codes?limit=1", t1).status, 200);
  EXPECT_EQ(send("POST", "/quilora/domains", {{"hostname", "x.example.com"}}, t1).status, 403);
  EXPECT_EQ(get("/platform/products/quilora/access", t1).status, 403);

  // ...a direct grant does, and takes effect on the next request.
  const auto direct = "/enterprises/ent-demo/members/" + user + "/direct-scopes";
  // The launcher scope opens the product check and the manage scope opens domain creation; the
  // viewer role gave neither.
  ASSERT_EQ(
      send("PUT", direct, {{"scopes", {"launcher:quilora:read", "quilora:domain:manage"}}}, admin)
          .status,
      200);
  EXPECT_EQ(get(direct, admin).json_body()["scopes"],
            json::array({"launcher:quilora:read", "quilora:domain:manage"}));
  // Same request and same token as the one refused above; only the direct grant lies between them.
  EXPECT_EQ(send("POST", "/quilora/domains", {{"hostname", "x.example.com"}}, t1).status, 201);
  const auto eff =
      get("/enterprise-admin/effective-permissions?userId=" + user + "&roles=viewer", admin)
          .json_body();
  // The binary searches below work only on a sorted list, so the route has to answer the scopes in
  // ascending order. In an unsorted list a scope that is present could be missed.
  const auto scopes = eff["scopes"].get<std::vector<std::string>>();
  // The first scope comes from the viewer role and the second from the direct grant, so the answer
  // must merge both. That matches the two sources counted below.
  EXPECT_TRUE(std::ranges::binary_search(scopes, "quilora:code:read"));
  EXPECT_TRUE(std::ranges::binary_search(scopes, "quilora:domain:manage"));
  EXPECT_EQ(eff["dataScopePerModule"]["quilora"], 3);
  EXPECT_EQ(eff["sources"].size(), 2u);

  // Taking the role away refuses its routes at once.
  ASSERT_EQ(send("PATCH", "/enterprises/ent-demo/members/" + user + "/roles",
                 {{"roleIds", json::array()}}, admin)
                .status,
            200);
  EXPECT_EQ(get("/quilora/codes?limit=1", t1).status, 403);
  // Disabled, then removed: refused altogether.
  ASSERT_EQ(
      send("PATCH", "/enterprises/ent-demo/users/" + user, {{"disabled", true}}, admin).status,
      200);
  EXPECT_EQ(get("/users/me", t1).status, 403);
  EXPECT_EQ(server->sign_in("new.person@example.com", "pass-word-1").status, 403);
  ASSERT_EQ(server->api("DELETE", "/enterprises/ent-demo/users/" + user, {.token = admin}).status,
            200);
  // The old token is still answered with 403 after the user is gone, the same as while it was
  // disabled.
  EXPECT_EQ(get("/users/me", t1).status, 403);
}

// An enterprise administrator may hand out ordinary scopes, yet platform scopes must be refused on
// each route that could pass them on: direct scopes, a new role and an existing role's scope list.
TEST_F(Admin, OnlyAPlatformAdministratorGrantsPlatformScopes) {
  const auto [ea, ea_id] = member("ea@example.com", {"enterprise_admin"});
  ASSERT_FALSE(ea.empty());
  const auto viewer = std::string("usr-demo-viewer");
  const auto direct = "/enterprises/ent-demo/members/" + viewer + "/direct-scopes";
  // Covers exact names as well as patterns, since a wildcard such as "platform:*" would otherwise
  // bring in what the exact names are refused for. The message must end with the scope that was
  // refused.
  for (const auto& scope :
       {"platform:admin", "platform:tenant:read", "platform:*", "platform:admin:*"}) {
    const auto res = send("PUT", direct, {{"scopes", {scope}}}, ea);
    EXPECT_EQ(res.status, 403) << scope;
    EXPECT_EQ(res.json_body()["message"], std::string("平台级权限只能由平台管理员授予: ") + scope);
  }
  // This scope also starts with "platform:" and is accepted from the same caller, so the prefix
  // alone does not decide. A badly formed scope is a 400, not a question of rights.
  EXPECT_EQ(send("PUT", direct, {{"scopes", {"platform:openclaw:read"}}}, ea).status, 200);
  EXPECT_EQ(send("PUT", direct, {{"scopes", {"Bad Scope"}}}, ea).status, 400);
  // A role that carries the scope would reach its holders just as a direct grant does, so creating
  // one is held to the same rule.
  const auto custom = send("POST", "/enterprises/ent-demo/roles",
                           {{"name", "ops_temp"}, {"scopeNames", {"platform:tenant:read"}}}, ea);
  EXPECT_EQ(custom.status, 403);
  EXPECT_EQ(send("PUT", "/enterprise-admin/roles/" + role_id("member") + "/scopes",
                 {{"scopes", {"platform:*"}}}, ea)
                .status,
            403);
  // The platform administrator may, and what a member holds may be sent back unchanged.
  ASSERT_EQ(send("PUT", direct, {{"scopes", {"platform:tenant:read"}}}, admin).status, 200);
  EXPECT_EQ(send("PUT", direct, {{"scopes", {"platform:tenant:read", "quilora:domain:manage"}}}, ea)
                .status,
            200);
  // A sub-administrator's own escalation is refused the same way.
  EXPECT_EQ(send("PUT", "/enterprises/ent-demo/members/" + ea_id + "/direct-scopes",
                 {{"scopes", {"platform:admin"}}}, ea)
                .status,
            403);
}

// Covers the life of a custom role (naming, assignment, deletion) and then the changes a system
// role allows.
TEST_F(Admin, RolesKeepTheirNameRuleAndTheirHolders) {
  // One example for each way to break the rule: a leading digit, a capital letter, a doubled
  // underscore, a hyphen and an empty name.
  for (const auto& bad : {"1abc", "Promo", "a__b", "a-b", ""}) {
    const auto res = send("POST", "/enterprises/ent-demo/roles", {{"name", bad}}, admin);
    EXPECT_EQ(res.status, 400) << bad;
  }
  ASSERT_EQ(send("POST", "/enterprises/ent-demo/roles",
                 {{"name", "promo_temp"},
                  {"description", " 临时 "},
                  {"scopeNames", {"quilora:campaign:read"}}},
                 admin)
                .status,
            201);
  // The name is valid and was just created, so the second attempt is a conflict (409) and not a
  // bad request.
  EXPECT_EQ(send("POST", "/enterprises/ent-demo/roles", {{"name", "promo_temp"}}, admin).status,
            409);
  const auto id = role_id("promo_temp");
  // The role list is replaced as a whole, so "member" is sent again beside the new role; leaving
  // it out would take it away.
  ASSERT_EQ(send("PATCH", "/enterprises/ent-demo/members/usr-demo-outsider/roles",
                 {{"roleIds", {role_id("member"), id}}}, admin)
                .status,
            200);
  const auto outsider = server->access_token("outsider");
  EXPECT_EQ(get("/quilora/campaigns", outsider).status, 200);
  // The role can be deleted while somebody holds it. Its holder loses the scope at once, which the
  // unchanged outsider token shows by going from 200 to 403.
  ASSERT_EQ(server->api("DELETE", "/enterprises/ent-demo/roles/" + id, {.token = admin}).status,
            200);
  EXPECT_EQ(get("/quilora/campaigns", outsider).status, 403);
  // A system role cannot be deleted, with or without holders named in the request; the answer is a
  // conflict.
  EXPECT_EQ(
      server->api("DELETE", "/enterprises/ent-demo/roles/" + role_id("viewer"), {.token = admin})
          .status,
      409);
  // A system role can be customised and reset; its id travels encoded.
  const auto viewer = role_id("viewer");
  ASSERT_EQ(send("PUT", "/enterprise-admin/roles/" + viewer + "/scopes",
                 {{"scopes", {"quilora:code:read"}}}, admin)
                .status,
            200);
  // The two field names differ only in padding. Trimmed, they are the same, so the list read back
  // below holds a single "customer.phone".
  ASSERT_EQ(
      send("PATCH", "/enterprise-admin/roles/" + viewer,
           {{"dataScope", 2}, {"sensitiveFieldsExcluded", {" customer.phone ", "customer.phone"}}},
           admin)
          .status,
      200);
  // A data scope of 6 is out of range, and the whole request must fail with it. The empty field
  // list sent alongside must not be applied, which the check for "customer.phone" below confirms.
  EXPECT_EQ(send("PATCH", "/enterprise-admin/roles/" + viewer,
                 {{"dataScope", 6}, {"sensitiveFieldsExcluded", json::array()}}, admin)
                .status,
            400);
  auto roles = get("/enterprise-admin/roles", admin).json_body();
  auto v =
      std::find_if(roles.begin(), roles.end(), [](const json& r) { return r["name"] == "viewer"; });
  EXPECT_EQ((*v)["scopes"].size(), 1u);
  EXPECT_EQ((*v)["sensitiveFieldsExcluded"], json::array({"customer.phone"}));
  ASSERT_EQ(send("POST", "/enterprises/ent-demo/roles/" + viewer + "/reset", json::object(), admin)
                .status,
            200);
  // Assigning a new list invalidates the iterator into the old one, so the viewer role has to be
  // searched for again before it is read.
  roles = get("/enterprise-admin/roles", admin).json_body();
  v = std::find_if(roles.begin(), roles.end(), [](const json& r) { return r["name"] == "viewer"; });
  // Reset must undo both customisations: more scopes than the single one set above, and a data
  // scope back from 2 to 3.
  EXPECT_GT((*v)["scopes"].size(), 1u);
  EXPECT_EQ((*v)["dataScope"], 3);
  // The encoded slash belongs to the id and must not act as a path step. A role called "../" plus
  // the id does not exist, so the answer is 404; a 200 would mean the path had been resolved to
  // the viewer role.
  EXPECT_EQ(server
                ->api("PUT", "/enterprise-admin/roles/..%2F" + viewer + "/scopes", {.token = admin},
                      R"({"scopes":[]})")
                .status,
            404);
}

// Builds a chain of three departments, moves the middle one to the top and then takes the chain
// apart from its leaf.
TEST_F(Admin, DepartmentsMoveWithTheirSubtreeAndGuardTheirDeletion) {
  // Leaves parentId out when there is no parent. A failed creation is recorded and gives an empty
  // id.
  auto create = [&](const std::string& name, const json& parent) {
    json body = {{"name", name}};
    if (!parent.is_null()) body["parentId"] = parent;
    const auto res = send("POST", "/departments", body, admin);
    EXPECT_EQ(res.status, 201) << res.body;
    return res.json_body().value("id", "");
  };
  const auto a = create("甲", nullptr);
  const auto b = create("乙", a);
  const auto c = create("丙", b);
  // Both moves would close a loop: the first puts a department under its own grandchild, the
  // second under itself.
  EXPECT_EQ(send("PATCH", "/departments/" + a, {{"name", "甲"}, {"parentId", c}}, admin).status,
            400);
  EXPECT_EQ(send("PATCH", "/departments/" + b, {{"name", "乙"}, {"parentId", b}}, admin).status,
            400);
  // An explicit null parent moves the department to the top level.
  ASSERT_EQ(
      send("PATCH", "/departments/" + b, {{"name", "乙2"}, {"parentId", nullptr}}, admin).status,
      200);
  const auto tree = get("/departments", admin).json_body();
  // Searches only the outermost list, so finding the department here already proves that it became
  // a root.
  const auto moved =
      std::find_if(tree.begin(), tree.end(), [&](const json& n) { return n["id"] == b; });
  ASSERT_NE(moved, tree.end());
  EXPECT_EQ((*moved)["treePath"], "/" + b);
  // Only the parent was patched, yet the child's path must lose its old first part too: it was
  // below a and b, and now it is "/" + b + "/" + c.
  EXPECT_EQ((*moved)["children"][0]["treePath"], "/" + b + "/" + c);
  // Refused because a child department is still below it. The next refusal, for the leaf, has a
  // different cause: a remaining member, whose number the message states.
  EXPECT_EQ(server->api("DELETE", "/departments/" + b, {.token = admin}).status, 409);
  ASSERT_EQ(
      send("POST", "/departments/" + c + "/members", {{"userId", "usr-demo-viewer"}}, admin).status,
      201);
  const auto blocked = server->api("DELETE", "/departments/" + c, {.token = admin});
  EXPECT_EQ(blocked.status, 409);
  EXPECT_EQ(blocked.json_body()["message"], "该部门还有 1 名成员,请先移除");
  EXPECT_EQ(
      send("POST", "/departments/" + c + "/members", {{"userId", "usr-nobody"}}, admin).status,
      400);
  ASSERT_EQ(
      server->api("DELETE", "/departments/" + c + "/members/usr-demo-viewer", {.token = admin})
          .status,
      200);
  // The same deletion as the blocked one, allowed now that the last member has been removed.
  EXPECT_EQ(server->api("DELETE", "/departments/" + c, {.token = admin}).status, 200);
  // Reading needs a team scope; writing needs "shared:team:manage".
  const auto viewer = server->access_token("viewer");
  EXPECT_EQ(get("/departments", viewer).status, 403);
  // The outsider is the middle case: it may read departments but not create them, while the viewer
  // may do neither.
  EXPECT_EQ(get("/departments", server->access_token("outsider")).status, 200);
  EXPECT_EQ(send("POST", "/departments", {{"name", "x"}}, server->access_token("outsider")).status,
            403);
}

// The enterprise in the path has to match the one the caller is signed in to; even the `admin`
// account is refused for another one.
TEST_F(Admin, AnotherEnterpriseInThePathIsRefused) {
  EXPECT_EQ(get("/enterprises/ent-demo-labs/users", admin).status, 403);
  EXPECT_EQ(
      send("POST", "/enterprises/ent-demo-labs/invitations", {{"email", "x@y.z"}}, admin).status,
      403);
  // In the caller's own enterprise the address decides: one without an at sign is a 400, one that
  // is already taken a 409.
  EXPECT_EQ(
      send("POST", "/enterprises/ent-demo/invitations", {{"email", "no-at-sign"}}, admin).status,
      400);
  EXPECT_EQ(
      send("POST", "/enterprises/ent-demo/invitations", {{"email", "operator@demo.example"}}, admin)
          .status,
      409);
}

TEST_F(Admin, ShopSharesExpandGroupsAndDepartmentsAndSkipWhatExists) {
  // Shares are made for each pair of shop and user. The named shop and the group's shops make 4,
  // the named user and the department's member make 2, so 8 pairs must come out as 6 created plus
  // 2 skipped.
  const auto grant = send("POST", "/enterprise-admin/shop-membership",
                          {{"shopIds", {"shop-amazon-us"}},
                           {"shopGroupIds", {"grp-cn"}},
                           {"userIds", {"usr-demo-outsider"}},
                           {"deptIds", {"dep-east"}},
                           {"permission", "read"}},
                          admin);
  ASSERT_EQ(grant.status, 201) << grant.body;
  // 4 shops × (outsider + operator of 华东); operator already has two of them.
  EXPECT_EQ(grant.json_body()["created"], 6);
  EXPECT_EQ(grant.json_body()["skipped"], 2);
  // An unknown shop does not fail the request as a whole; it is reported in the "failed" list.
  EXPECT_EQ(
      send("POST", "/enterprise-admin/shop-membership",
           {{"shopIds", {"nope"}}, {"userIds", {"usr-demo-outsider"}}, {"permission", "read"}},
           admin)
          .json_body()["failed"]
          .size(),
      1u);
  // An empty user list with no departments leaves nobody to share with, which is refused and not
  // answered with zero shares.
  EXPECT_EQ(send("POST", "/enterprise-admin/shop-membership",
                 {{"shopIds", {"shop-douyin"}}, {"userIds", json::array()}, {"permission", "read"}},
                 admin)
                .status,
            400);
  const auto shares = get("/enterprise-admin/shop-membership?limit=2000", admin).json_body();
  // Revoking works by share id, so the ids are collected from the list. Four are expected, one for
  // each shop, since both skipped pairs belonged to the operator.
  json outsider = json::array();
  for (const auto& s : shares)
    if (s["userId"] == "usr-demo-outsider") outsider.push_back(s["id"]);
  ASSERT_EQ(outsider.size(), 4u);
  const auto revoked = send("POST", "/enterprise-admin/shop-membership/bulk-revoke",
                            {{"shareIds", outsider}}, admin);
  EXPECT_EQ(revoked.json_body()["revoked"], 4);
  // The outsider's effective shops come from shares and its roles' shop resources.
  ASSERT_EQ(send("POST", "/role-resource-grants",
                 {{"roleId", "member"}, {"resourceId", "shop-douyin"}}, admin)
                .status,
            201);
  const auto eff =
      get("/enterprise-admin/effective-permissions?userId=usr-demo-outsider", admin).json_body();
  ASSERT_EQ(eff["shops"].size(), 1u);
  EXPECT_EQ(eff["shops"][0]["via"], "member");
}

// The scope patterns of a sub-administrator act as grants while its record exists: the same token
// is refused before, allowed during and refused again after.
TEST_F(Admin, ASubAdministratorsPatternsAreWhatItMayDo) {
  // Two parts of this body must not survive: the departments, because the data scope is 3, and the
  // data scope for "other:*", because that pattern is not among the moduleScopes.
  const auto body =
      json{{"userId", "usr-demo-outsider"},
           {"moduleScopes", {"quilora:campaign:*"}},
           {"dataScope", 3},
           {"managedDeptIds", {"dep-east"}},
           {"moduleDataScopes",
            {{"quilora:campaign:*", {{"dataScope", 5}}}, {"other:*", {{"dataScope", 1}}}}}};
  const auto outsider = server->access_token("outsider");
  EXPECT_EQ(get("/quilora/campaigns", outsider).status, 403);
  const auto created = send("POST", "/sub-admins", body, admin);
  ASSERT_EQ(created.status, 201) << created.body;
  // A user can have only one such record, so sending the same body again is a conflict.
  EXPECT_EQ(send("POST", "/sub-admins", body, admin).status, 409);
  EXPECT_EQ(get("/quilora/campaigns", outsider).status, 200);
  const auto list = get("/sub-admins", admin).json_body();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["managedDeptIds"], json::array());  // only level 2 keeps them
  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(list[0]["moduleDataScopes"], (json{{"quilora:campaign:*", {{"dataScope", 5}}}}));
  // The module's own value wins here: 5 was set for the campaign pattern, against a general data
  // scope of 3.
  EXPECT_EQ(get("/enterprise-admin/effective-permissions?userId=usr-demo-outsider", admin)
                .json_body()["dataScopePerModule"]["quilora"],
            5);
  const auto [ea, ea_id] = member("ea2@example.com", {"enterprise_admin"});
  // Platform scopes are guarded on this route as well, so an enterprise administrator cannot add
  // them by editing a sub-administrator.
  EXPECT_EQ(send("PATCH", "/sub-admins/" + created.json_body()["id"].get<std::string>(),
                 {{"moduleScopes", {"platform:*"}}, {"dataScope", 1}}, ea)
                .status,
            403);
  ASSERT_EQ(server
                ->api("DELETE", "/sub-admins/" + created.json_body()["id"].get<std::string>(),
                      {.token = admin})
                .status,
            200);
  EXPECT_EQ(get("/quilora/campaigns", outsider).status, 403);
}

// Takes two requests through the queue, one for a module and one for a shop, and checks that
// approval changes what the requester may do.
TEST_F(Admin, AnApprovedRequestGrantsWhatWasAskedFor) {
  const auto outsider = server->access_token("outsider");
  EXPECT_EQ(get("/quilora/campaigns", outsider).status, 403);
  const auto asked = send(
      "POST", "/enterprise-admin/permission-requests",
      {{"targetType", "module"}, {"targetIds", {"quilora"}}, {"reason", " 看活动 "}}, outsider);
  ASSERT_EQ(asked.status, 201) << asked.body;
  const std::string id = asked.json_body()["id"];
  // The platform module cannot even be asked for. This request is refused at once and must not be
  // stored, which is why the requester's own list below has one entry.
  EXPECT_EQ(send("POST", "/enterprise-admin/permission-requests",
                 {{"targetType", "module"}, {"targetIds", {"platform"}}}, outsider)
                .status,
            403);
  // The member sees its own; the queue is the managers'.
  EXPECT_EQ(
      get("/enterprise-admin/permission-requests?mine=1&limit=200", outsider).json_body().size(),
      1u);
  // Without mine=1 the route answers the whole queue, and that needs a manager.
  EXPECT_EQ(get("/enterprise-admin/permission-requests?state=pending", outsider).status, 403);
  EXPECT_EQ(send("POST", "/enterprise-admin/permission-requests/" + id + "/approve", json::object(),
                 outsider)
                .status,
            403);
  const auto queue =
      get("/enterprise-admin/permission-requests?limit=500&state=pending", admin).json_body();
  EXPECT_EQ(queue.size(), 2u);  // with the demo request
  ASSERT_EQ(send("POST", "/enterprise-admin/permission-requests/" + id + "/approve",
                 {{"note", "ok"}}, admin)
                .status,
            200);
  // A request is decided once; a second approval is a conflict, not a silent success.
  EXPECT_EQ(send("POST", "/enterprise-admin/permission-requests/" + id + "/approve", json::object(),
                 admin)
                .status,
            409);
  // Approving a module request gives reading only: the campaigns can be listed, but creating one
  // is still refused.
  EXPECT_EQ(get("/quilora/campaigns", outsider).status, 200);
  EXPECT_EQ(send("POST", "/quilora/campaigns", {{"name", "x"}}, outsider).status, 403);
  // A shop request becomes a share; a stranger may not cancel one.
  const auto shop = send(
      "POST", "/enterprise-admin/permission-requests",
      {{"targetType", "shop"}, {"targetIds", {"shop-douyin"}}, {"requestedPermission", "write"}},
      outsider);
  const std::string shop_id = shop.json_body()["id"];
  // Cancelling is left to the requester, so even `admin` is refused. The approval right after it
  // works only because the request is still pending.
  EXPECT_EQ(send("POST", "/enterprise-admin/permission-requests/" + shop_id + "/cancel",
                 json::object(), admin)
                .status,
            403);
  ASSERT_EQ(send("POST", "/enterprise-admin/permission-requests/" + shop_id + "/approve",
                 json::object(), admin)
                .status,
            200);
  const auto eff =
      get("/enterprise-admin/effective-permissions?userId=usr-demo-outsider", admin).json_body();
  ASSERT_EQ(eff["shops"].size(), 1u);
  // The share takes its permission from requestedPermission, here "write".
  EXPECT_EQ(eff["shops"][0]["permission"], "write");
}

}  // namespace
}  // namespace platform_dev::testing
