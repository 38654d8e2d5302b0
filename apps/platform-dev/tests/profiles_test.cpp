// Profiles, tags and segments through the real server: merging and splitting
// keep every identity and event, tag and RFM changes, materialised counts
// against an independent count over the listed profiles, and access rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// Requests made through get() and post() pass through with_token(), and ok() turns a response into
// its body after checking for 200. The remaining helpers read profiles back in a form that can be
// compared before and after a change.
class Profiles : public SignedInTest {
 protected:
  Response get(const std::string& path, const Options& as = {}) const {
    return server->api("GET", path, with_token(as));
  }
  Response post(const std::string& path, const json& body, const Options& as = {}) const {
    return server->api_json("POST", path, body, with_token(as));
  }
  // The check is not fatal, so the body of a failed response is still returned and later checks
  // may fail as well.
  json ok(const Response& res) const {
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json_body();
  }
  // Fills in the fixture's token only when none is given. Options that carry just an enterprise
  // keep it and still sign in, but a request without any token has to use server->api directly.
  Options with_token(Options o) const {
    if (o.token.empty()) o.token = token;
    return o;
  }
  // The list holds masters only: a profile that was merged into another drops out of it until it
  // is split again.
  json masters() const { return ok(get("/quilora/profiles")); }

  // Identities as "type:value", and the events, of one profile.
  std::multiset<std::string> identities(const std::string& id) const {
    // A multiset ignores order but keeps duplicates. If two profiles share an identity, a merge
    // that loses one copy is noticed, which a plain set would hide.
    std::multiset<std::string> out;
    const auto profile = ok(get("/quilora/profiles/" + id));
    for (const auto& i : profile["identities"])
      out.insert(i["type"].get<std::string>() + ":" + i["value"].get<std::string>());
    return out;
  }
  // Kind, reference and time are joined into one string, so two events count as equal only if all
  // three agree.
  std::multiset<std::string> events(const std::string& id) const {
    std::multiset<std::string> out;
    const auto profile = ok(get("/quilora/profiles/" + id));
    for (const auto& e : profile["events"])
      out.insert(e["kind"].get<std::string>() + ":" + e["ref"].get<std::string>() + "@" +
                 e["ts"].get<std::string>());
    return out;
  }
  // Two masters that both hold identities and events.
  std::pair<std::string, std::string> two_masters() const {
    // Events are read with one request per profile, so they are fetched only for candidates that
    // have identities, and the search stops at two.
    std::vector<std::string> ids;
    for (const auto& p : masters()) {
      const std::string id = p["id"];
      if (!p["identities"].empty() && !events(id).empty()) ids.push_back(id);
      if (ids.size() == 2) break;
    }
    EXPECT_EQ(ids.size(), 2u);
    // The check above does not stop the function. With fewer than two ids, at() throws and ends
    // the test, where plain indexing would read past the end.
    return {ids.at(0), ids.at(1)};
  }
};

TEST_F(Profiles, DemoMastersCarryKeysAttributesAndTags) {
  const auto list = masters();
  ASSERT_GE(list.size(), 250u);
  int with_quality = 0, with_email = 0, without_email = 0;
  for (const auto& p : list) {
    for (const auto* key : {"id", "keys", "identities", "attrs", "tags", "firstSeen", "lastSeen"})
      ASSERT_TRUE(p.contains(key)) << key << " missing in " << p.dump();
    // mergedInto marks a profile that has been merged away, so no listed master may carry it.
    EXPECT_FALSE(p.contains("mergedInto")) << p.dump();
    with_quality += p["attrs"].contains("dataQuality");
    (p["keys"].contains("email") ? with_email : without_email)++;
  }
  EXPECT_GT(with_quality, 0);
  // The demo data has to contain both kinds, profiles with an email and profiles without.
  EXPECT_GT(with_email, 0);
  EXPECT_GT(without_email, 0);

  const std::string id = list[0]["id"];
  const auto one = ok(get("/quilora/profiles/" + id));
  EXPECT_EQ(one["id"], id);
  EXPECT_TRUE(one["events"].is_array());
  EXPECT_EQ(get("/quilora/profiles/nope").status, 404);
}

TEST_F(Profiles, MergeThenSplitKeepsEveryIdentityAndEvent) {
  const auto [a, b] = two_masters();
  // The state of both profiles is recorded before the merge; it serves to build the expected union
  // and later to prove that the split restores it exactly.
  const auto ids_a = identities(a), ids_b = identities(b);
  const auto ev_a = events(a), ev_b = events(b);
  const auto before = masters().size();

  // The path names the profile that gives up its place and the body the one that stays, so b goes
  // into a.
  ASSERT_EQ(post("/quilora/profiles/" + b + "/merge", {{"intoProfile", a}}).status, 200);
  auto all_ids = ids_a;
  // Inserting into a multiset adds up: 3 identities and 2 more give 5, even if some are equal.
  all_ids.insert(ids_b.begin(), ids_b.end());
  auto all_events = ev_a;
  all_events.insert(ev_b.begin(), ev_b.end());
  EXPECT_EQ(identities(a), all_ids);
  EXPECT_EQ(events(a), all_events);
  // b can still be read by its id, but it is empty and points to a.
  EXPECT_TRUE(identities(b).empty());
  EXPECT_EQ(ok(get("/quilora/profiles/" + b))["mergedInto"], a);
  EXPECT_EQ(masters().size(), before - 1);

  auto record = ok(get("/quilora/profiles/" + a + "/merges"));
  ASSERT_EQ(record["mergedIn"].size(), 1u) << record.dump();
  EXPECT_EQ(record["mergedIn"][0]["id"], b);
  // The record keeps the merged profile's keys, although b itself no longer shows any identities.
  EXPECT_FALSE(record["mergedIn"][0]["keys"].empty());
  EXPECT_EQ(record["log"][0]["reason"], "manual_merge");
  EXPECT_EQ(record["log"][0]["fromProfile"], b);
  EXPECT_EQ(record["log"][0]["intoProfile"], a);

  // Neither end of a merge can take part in another until it is split.
  EXPECT_EQ(post("/quilora/profiles/" + a + "/merge", {{"intoProfile", b}}).status, 409);
  // a is already part of a merge, yet these two answer 400 and 404 and not 409: a merge into
  // itself and an unknown target are told apart from a conflict.
  EXPECT_EQ(post("/quilora/profiles/" + a + "/merge", {{"intoProfile", a}}).status, 400);
  EXPECT_EQ(post("/quilora/profiles/" + a + "/merge", {{"intoProfile", "nope"}}).status, 404);

  // A split is asked for on the profile that was merged away, not on the one that took it in.
  ASSERT_EQ(post("/quilora/profiles/" + b + "/unmerge", json::object()).status, 200);
  EXPECT_EQ(identities(a), ids_a);
  EXPECT_EQ(identities(b), ids_b);
  EXPECT_EQ(events(a), ev_a);
  EXPECT_EQ(events(b), ev_b);
  EXPECT_FALSE(ok(get("/quilora/profiles/" + b)).contains("mergedInto"));
  EXPECT_EQ(masters().size(), before);

  record = ok(get("/quilora/profiles/" + a + "/merges"));
  EXPECT_TRUE(record["mergedIn"].empty());
  // Splitting adds an entry and does not remove the one for the merge, so the log holds at least
  // 2. The newest comes first, and its direction is reversed: from a back to b.
  ASSERT_GE(record["log"].size(), 2u);
  EXPECT_EQ(record["log"][0]["reason"], "manual_unmerge");
  EXPECT_EQ(record["log"][0]["fromProfile"], a);
  EXPECT_EQ(record["log"][0]["intoProfile"], b);

  // b is a master again, so there is nothing left to split.
  EXPECT_EQ(post("/quilora/profiles/" + b + "/unmerge", json::object()).status, 409);
}

TEST_F(Profiles, AMergedChildsOwnChildrenFollowItAndSplitApart) {
  const auto list = masters();
  // Three neighbouring entries of one listing, so the profiles are sure to be different.
  const std::string a = list[3]["id"], b = list[4]["id"], c = list[5]["id"];
  const auto ids_a = identities(a), ids_b = identities(b), ids_c = identities(c);
  ASSERT_EQ(post("/quilora/profiles/" + c + "/merge", {{"intoProfile", b}}).status, 200);
  ASSERT_EQ(post("/quilora/profiles/" + b + "/merge", {{"intoProfile", a}}).status, 200);
  // After c into b and b into a, c points straight at a and not at b. a then lists both of them as
  // merged in, which gives 2.
  EXPECT_EQ(ok(get("/quilora/profiles/" + c))["mergedInto"], a);
  EXPECT_EQ(ok(get("/quilora/profiles/" + a + "/merges"))["mergedIn"].size(), 2u);
  ASSERT_EQ(post("/quilora/profiles/" + b + "/unmerge", json::object()).status, 200);
  // Splitting b off does not make c a master; c needs a split of its own before all three are back
  // to their first state.
  ASSERT_EQ(post("/quilora/profiles/" + c + "/unmerge", json::object()).status, 200);
  EXPECT_EQ(identities(a), ids_a);
  EXPECT_EQ(identities(b), ids_b);
  EXPECT_EQ(identities(c), ids_c);
}

TEST_F(Profiles, TagsAndRfmRefresh) {
  const std::string id = masters()[0]["id"];
  const auto tags_path = "/quilora/segments/tags/" + id;
  auto add = [&](const std::string& tag) {
    return post("/quilora/segments/tags/add",
                {{"profileId", id}, {"tag", tag}, {"source", "manual"}});
  };
  ASSERT_EQ(add(" 门店/上海?a=1 ").status, 200);
  // The tag is compared after trimming, so the version without blanks is the same tag and is not
  // added again.
  EXPECT_EQ(add("门店/上海?a=1").json_body()["added"], false);
  ASSERT_EQ(add("vip").status, 200);
  // "r9" has the form of an RFM tag, a letter and digits, and "rfm:champion" does not. The refresh
  // below must remove the first and keep the second.
  ASSERT_EQ(add("r9").status, 200);
  ASSERT_EQ(add("rfm:champion").status, 200);
  auto tags = ok(get(tags_path));
  EXPECT_NE(std::find(tags.begin(), tags.end(), "门店/上海?a=1"), tags.end()) << tags.dump();
  EXPECT_EQ(add("  ").status, 400);
  EXPECT_EQ(post("/quilora/segments/tags/add", {{"profileId", "nope"}, {"tag", "x"}}).status, 404);

  // A tag holding "/" and "?" reaches the server encoded.
  EXPECT_EQ(server
                ->api("DELETE", tags_path + "/%E9%97%A8%E5%BA%97%2F%E4%B8%8A%E6%B5%B7%3Fa%3D1",
                      {.token = token})
                .status,
            200);
  EXPECT_EQ(server->api("DELETE", tags_path + "/never-there", {.token = token}).status, 404);

  auto res = post("/quilora/segments/rfm/" + id + "/refresh", json::object());
  ASSERT_EQ(res.status, 200) << res.body;
  const auto fresh = res.json_body()["tags"];
  ASSERT_EQ(fresh.size(), 3u);
  tags = ok(get(tags_path));
  // Copied into a set for lookups by name; the refreshed tags must be found on the profile and not
  // only in the reply.
  std::set<std::string> have(tags.begin(), tags.end());
  for (const auto& t : fresh) EXPECT_TRUE(have.contains(t.get<std::string>())) << tags.dump();
  // Only letter-and-digit RFM tags are replaced; others stay.
  EXPECT_TRUE(have.contains("vip"));
  EXPECT_TRUE(have.contains("rfm:champion"));
  EXPECT_FALSE(have.contains("r9"));
  int letter_tags = 0;
  // Counts the tags made of one of the letters R, F or M in either case and then digits only: "r9"
  // would count, "vip" and "rfm:champion" do not. Exactly 3 means that no RFM tag from before the
  // refresh is left beside the new ones.
  for (const auto& t : have)
    letter_tags += t.size() >= 2 && std::string("RFMrfm").find(t[0]) != std::string::npos &&
                   std::all_of(t.begin() + 1, t.end(), ::isdigit);
  EXPECT_EQ(letter_tags, 3) << tags.dump();
}

TEST_F(Profiles, IntentsAndQualityCheck) {
  std::string id;
  // The quality check is read for email and phone below, so the profile needs both keys.
  for (const auto& p : masters())
    if (p["keys"].contains("email") && p["keys"].contains("phone")) {
      id = p["id"];
      break;
    }
  ASSERT_FALSE(id.empty());
  const auto intent = "/quilora/profiles/" + id + "/intent";
  EXPECT_EQ(post(intent, {{"kind", "wishlist"}, {"value", " SKU-TEA-001 "}}).status, 200);
  // A number is accepted as a value and comes back as the text "42".
  EXPECT_EQ(post(intent, {{"kind", "saved_cart"}, {"value", 42}}).status, 200);
  EXPECT_EQ(post(intent, {{"kind", "stolen"}, {"value", "x"}}).status, 400);
  EXPECT_EQ(post(intent, {{"kind", "wishlist"}, {"value", "  "}}).status, 400);
  const auto signals = ok(get(intent));
  // Signals come newest first, so the cart is at 0 and the wishlist entry, trimmed, at 1. The
  // profile may already have older ones, hence "at least" 2.
  ASSERT_GE(signals.size(), 2u);
  EXPECT_EQ(signals[0]["kind"], "saved_cart");
  EXPECT_EQ(signals[0]["value"], "42");
  EXPECT_EQ(signals[1]["value"], "SKU-TEA-001");

  ASSERT_EQ(post("/quilora/profiles/" + id + "/verify-quality", json::object()).status, 200);
  const auto quality = ok(get("/quilora/profiles/" + id))["attrs"]["dataQuality"];
  EXPECT_EQ(quality["status"], "ok");
  EXPECT_TRUE(quality["qualityScore"].is_number());
  // Only the type is checked, because whether the contact can be reached depends on the chosen
  // profile.
  EXPECT_TRUE(quality["checks"]["email"]["deliverable"].is_boolean());
  EXPECT_TRUE(quality["checks"]["phone"]["exists"].is_boolean());
  EXPECT_TRUE(quality["checkedAt"].is_string());
  const auto risk = ok(get("/quilora/profiles/" + id))["attrs"]["riskTags"];
  // The risk tag and the invalidContact flag must agree in either direction. If riskTags is absent
  // it reads as null, which has nothing to iterate, so tagged is false.
  const bool tagged = std::find(risk.begin(), risk.end(), "invalid_contact") != risk.end();
  EXPECT_EQ(tagged, quality["invalidContact"].get<bool>());
}

// A test-side reading of the rules over the listed profiles.
bool holds(const json& rules, const json& profile) {
  // All parts must hold together, and a part that is absent restricts nothing, so empty rules
  // match each profile.
  const auto& tags = profile["tags"];
  auto has = [&](const json& t) { return std::find(tags.begin(), tags.end(), t) != tags.end(); };
  const auto t = rules.value("tags", json::object());
  for (const auto& x : t.value("all", json::array()))
    if (!has(x)) return false;
  // Checked only if "any" is present. An empty "any" list would match no profile, as none_of is
  // true for an empty range.
  if (t.contains("any") && std::none_of(t["any"].begin(), t["any"].end(), has)) return false;
  for (const auto& x : t.value("none", json::array()))
    if (has(x)) return false;
  for (const auto& c : rules.value("attrs", json::array())) {
    json v = profile["attrs"];
    const std::string path = c["path"];
    std::size_t start = 0;
    bool present = true;
    // Walks down a dotted path. For "lastBasket.total" the dot is at 10, so the first key is
    // "lastBasket" and start becomes 11; the second key is "total", with no further dot, and the
    // loop ends. A missing key or a value that is not an object clears present and stops the walk.
    while (present) {
      const auto dot = path.find('.', start);
      const auto key =
          path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      present = v.is_object() && v.contains(key);
      if (present) v = v[key];
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    const std::string op = c["op"];
    // Each operator needs the attribute to be present, so a profile without consent.ad_signals
    // does not equal false. Only these five operators are judged; any other is passed over, so a
    // rule set below that uses a new one needs a branch here.
    if (op == "exists" && !present) return false;
    if (op == "eq" && !(present && v == c["value"])) return false;
    if (op == "gte" && !(present && v.is_number() && v.get<double>() >= c["value"].get<double>()))
      return false;
    // "in" looks for the profile's value in the rule's list, while "contains" below looks for the
    // rule's value in the profile's list.
    if (op == "in" &&
        !(present && std::find(c["value"].begin(), c["value"].end(), v) != c["value"].end()))
      return false;
    if (op == "contains" &&
        !(present && v.is_array() && std::find(v.begin(), v.end(), c["value"]) != v.end()))
      return false;
  }
  return true;
}

TEST_F(Profiles, MaterialisedCountsEqualAnIndependentCount) {
  // The sets go from no rules at all to combinations, and between them use each tag list and each
  // operator that holds() knows.
  const std::vector<json> rule_sets = {
      json::object(),
      {{"tags", {{"all", {"vip"}}}}},
      {{"tags", {{"any", {"R5", "R4"}}, {"none", {"at_risk"}}}}},
      {{"tags", {{"any", {"F5", "F4"}}}},
       {"attrs", {{{"path", "lastBasket.total"}, {"op", "gte"}, {"value", 300}}}}},
      {{"attrs",
        {{{"path", "city"}, {"op", "in"}, {"value", {"上海", "杭州"}}},
         {{"path", "favourites"}, {"op", "contains"}, {"value", "茶饮"}},
         {{"path", "consent.ad_signals"}, {"op", "exists"}}}}},
      {{"attrs", {{{"path", "consent.ad_signals"}, {"op", "eq"}, {"value", false}}}}},
  };
  // Read once for all rule sets: creating and materialising segments does not change the profiles.
  const auto list = masters();
  for (const auto& rules : rule_sets) {
    std::set<std::string> expected;
    for (const auto& p : list)
      if (holds(rules, p)) expected.insert(p["id"].get<std::string>());

    auto created = post("/quilora/segments", {{"name", "独立计数"}, {"rules", rules}});
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string id = created.json_body()["id"];
    // The preview counts from the rules alone, without a stored segment, and must give the same
    // number as the materialised one.
    auto preview = post("/quilora/segments/preview", {{"rules", rules}});
    EXPECT_EQ(ok(preview)["count"], expected.size()) << rules.dump();
    auto res = post("/quilora/segments/" + id + "/materialize", json::object());
    EXPECT_EQ(ok(res)["count"], expected.size()) << rules.dump();
    const auto members = ok(get("/quilora/segments/" + id + "/members"));
    // Comparing the ids catches a segment that has the right size but the wrong members.
    EXPECT_EQ(std::set<std::string>(members.begin(), members.end()), expected) << rules.dump();
  }
  // With an empty list all counts would be 0 and each comparison above would pass without testing
  // anything.
  EXPECT_GT(list.size(), 0u);
}

TEST_F(Profiles, SegmentLifecycleAndRefusals) {
  const auto before = ok(get("/quilora/segments"));
  ASSERT_EQ(before.size(), 3u);
  int materialised = 0;
  // memberCount is present only for segments that have been materialised, so counting the key
  // tells how many there are: 2 of 3.
  for (const auto& s : before) materialised += s.contains("memberCount");
  EXPECT_EQ(materialised, 2);

  // No rules at all is every master.
  auto res = post("/quilora/segments", {{"name", "  全体  "}});
  ASSERT_EQ(res.status, 200) << res.body;
  const std::string id = res.json_body()["id"];
  EXPECT_EQ(res.json_body()["name"], "全体");
  EXPECT_EQ(res.json_body()["rules"], json::object());
  EXPECT_FALSE(res.json_body().contains("memberCount"));
  EXPECT_EQ(ok(post("/quilora/segments/" + id + "/materialize", json::object()))["count"],
            masters().size());
  auto listed = ok(get("/quilora/segments"));
  // The newest segment is listed first, so index 0 is the one just created.
  EXPECT_EQ(listed[0]["id"], id);
  EXPECT_EQ(listed[0]["memberCount"], masters().size());

  // New rules drop the old count until the next materialisation.
  res = server->api_json("PUT", "/quilora/segments/" + id,
                         {{"name", "仅 VIP"}, {"rules", {{"tags", {{"all", {"vip"}}}}}}},
                         {.token = token});
  ASSERT_EQ(res.status, 200) << res.body;
  listed = ok(get("/quilora/segments"));
  EXPECT_EQ(listed[0]["name"], "仅 VIP");
  EXPECT_FALSE(listed[0].contains("memberCount"));

  // A value holding SQL changes nothing: it matches no profile and the
  // tables are as they were.
  const auto profiles_before = masters().size();
  res = post("/quilora/segments",
             {{"name", "注入"},
              {"rules",
               {{"tags", {{"any", {"x') OR 1=1; DROP TABLE profiles; --"}}}},
                {"attrs", {{{"path", "city"}, {"op", "eq"}, {"value", "' OR '1'='1"}}}}}}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(
      ok(post("/quilora/segments/" + res.json_body()["id"].get<std::string>() + "/materialize",
              json::object()))["count"],
      0);
  EXPECT_EQ(masters().size(), profiles_before);
  // The 3 demo segments plus the 2 created here make 5.
  EXPECT_EQ(ok(get("/quilora/segments")).size(), 5u);

  struct Bad {
    json body;
    std::string message;
  };
  // In order: a blank name, text where "gt" needs a number, "gt" without a value, and an operator
  // that is not supported.
  const std::vector<Bad> bad = {
      {{{"name", "  "}}, "分群名不能为空"},
      {{{"name", "x"},
        {"rules", {{"attrs", {{{"path", "price"}, {"op", "gt"}, {"value", "abc"}}}}}}},
       "需要数字值"},
      {{{"name", "x"}, {"rules", {{"attrs", {{{"path", "price"}, {"op", "gt"}}}}}}}, "需要值"},
      {{{"name", "x"}, {"rules", {{"attrs", {{{"path", "price"}, {"op", "like"}, {"value", 1}}}}}}},
       "不支持的运算符"},
  };
  for (const auto& b : bad) {
    res = post("/quilora/segments", b.body);
    EXPECT_EQ(res.status, 400) << b.body.dump();
    // Only the telling part of the message is searched for, so the wording around it may change.
    EXPECT_NE(res.json_body()["message"].get<std::string>().find(b.message), std::string::npos)
        << res.body;
  }
  // Still 5: a refused segment must not be stored. The delete below brings it to 4.
  EXPECT_EQ(ok(get("/quilora/segments")).size(), 5u);

  ASSERT_EQ(server->api("DELETE", "/quilora/segments/" + id, {.token = token}).status, 200);
  EXPECT_EQ(ok(get("/quilora/segments")).size(), 4u);
  EXPECT_EQ(post("/quilora/segments/" + id + "/materialize", json::object()).status, 404);
  EXPECT_EQ(server->api("DELETE", "/quilora/segments/" + id, {.token = token}).status, 404);
}

TEST_F(Profiles, ReadersMayLookButNotChange) {
  const auto viewer = server->access_token("viewer");
  ASSERT_FALSE(viewer.empty());
  const Options as_viewer{.token = viewer};
  // These ids are real and are read with the fixture's own token, so a refusal below cannot be put
  // down to an unknown profile or segment.
  const std::string id = masters()[0]["id"];
  const std::string other = masters()[1]["id"];
  const std::string segment = ok(get("/quilora/segments"))[0]["id"];
  for (const auto& path : {"/quilora/profiles", "/quilora/segments"})
    EXPECT_EQ(get(path, as_viewer).status, 200) << path;
  EXPECT_EQ(get("/quilora/profiles/" + id, as_viewer).status, 200);
  EXPECT_EQ(get("/quilora/segments/tags/" + id, as_viewer).status, 200);

  struct Write {
    std::string method, path;
    json body;
  };
  // A null body marks a request to be sent without one. The unmerge targets a profile that was
  // never merged, which answers 409 to someone with the right, so 403 shows that the right is
  // checked first.
  const std::vector<Write> writes = {
      {"POST", "/quilora/segments/tags/add", {{"profileId", id}, {"tag", "x"}}},
      {"DELETE", "/quilora/segments/tags/" + id + "/vip", nullptr},
      {"POST", "/quilora/segments/rfm/" + id + "/refresh", json::object()},
      {"POST", "/quilora/profiles/" + id + "/intent", {{"kind", "wishlist"}, {"value", "x"}}},
      {"POST", "/quilora/profiles/" + id + "/verify-quality", json::object()},
      {"POST", "/quilora/profiles/" + other + "/merge", {{"intoProfile", id}}},
      {"POST", "/quilora/profiles/" + other + "/unmerge", json::object()},
      {"POST", "/quilora/segments", {{"name", "x"}}},
      {"PUT", "/quilora/segments/" + segment, {{"name", "x"}}},
      {"DELETE", "/quilora/segments/" + segment, nullptr},
      {"POST", "/quilora/segments/" + segment + "/materialize", json::object()},
  };
  const auto tags_before = ok(get("/quilora/segments/tags/" + id));
  for (const auto& w : writes) {
    const auto res = w.body.is_null() ? server->api(w.method, w.path, as_viewer)
                                      : server->api_json(w.method, w.path, w.body, as_viewer);
    EXPECT_EQ(res.status, 403) << w.method << " " << w.path << " " << res.body;
    // Sent through the server directly, because the fixture's post() and get() would fill in a
    // token. The missing sign-in is reported even without a body.
    EXPECT_EQ(server->api(w.method, w.path).status, 401) << w.path;
  }
  // Tags, segment count and profile count are compared after all the attempts, so a write that was
  // carried out despite its 403 would show.
  EXPECT_EQ(ok(get("/quilora/segments/tags/" + id)), tags_before);
  EXPECT_EQ(ok(get("/quilora/segments")).size(), 3u);
  EXPECT_EQ(masters().size(), ok(get("/quilora/profiles", as_viewer)).size());

  // Another enterprise sees none of these profiles.
  const Options labs{.enterprise = "ent-demo-labs"};
  EXPECT_EQ(ok(get("/quilora/profiles", labs)).size(), 0u);
  EXPECT_EQ(get("/quilora/profiles/" + id, labs).status, 404);
}

}  // namespace
}  // namespace platform_dev::testing
