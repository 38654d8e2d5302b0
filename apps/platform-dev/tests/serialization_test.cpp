// Serialised items through the real server: the bulk import's check and
// real run, its row problems, binding rules by code status, and an import
// killed midway leaving nothing behind.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// Default SKU of the helpers. The killed-import test counts on it having no items on a new server.
constexpr const char* kSku = "SKU-TEA-002";

class Serialization : public SignedInTest {
 protected:
  // With no binding in the request the codes come out unbound, with status printed. Keys in extra
  // replace those set here.
  std::vector<std::string> issue(int count, const json& extra = json::object()) const {
    json body = {{"segmentPrefix", "SZ"}, {"count", count}};
    body.update(extra);
    const auto res = server->api_json("POST", "/quilora/codes/batch", body, {.token = token});
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json_body()["tokens"].get<std::vector<std::string>>();
  }
  Response bulk(const json& rows, bool dry_run, const std::string& sku = kSku,
                const std::string& as = "") const {
    return server->api_json("POST", "/quilora/serialization/items/bulk",
                            {{"skuId", sku}, {"rows", rows}, {"dryRun", dry_run}},
                            {.token = as.empty() ? token : as});
  }
  json items(const std::string& sku = kSku) const {
    const auto res = server->api("GET", std::string("/quilora/serialization/items?skuId=") + sku,
                                 {.token = token});
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json_body();
  }
  json code(const std::string& t) const {
    return server->api("GET", "/quilora/codes/" + t, {.token = token}).json_body();
  }
};

TEST_F(Serialization, DemoSkuHasBoundItems) {
  const auto list = items("SKU-TEA-001");
  ASSERT_EQ(list.size(), 12u) << list.dump();
  EXPECT_EQ(list[0]["serial"], "LJ250-0001");
  EXPECT_EQ(list[0]["lot"], "L2026A");
  EXPECT_EQ(list[0]["mfgDate"], "2026-03-18");
  EXPECT_EQ(list[0]["boundStatus"], "assigned");
  // The binding is checked from both ends: the item names its code, and that code's targetRef
  // names the item.
  const auto c = code(list[0]["boundToken"]);
  EXPECT_EQ(c["resolutionType"], "item");
  EXPECT_EQ(c["targetRef"], list[0]["id"]);
}

TEST_F(Serialization, ACheckChangesNothingAndTheImportDoesWhatItPromised) {
  const auto t = issue(4);
  // The first two rows are good, the third names an unknown code, and the fourth repeats serial
  // SN-1 under another code. That makes 2 bound and 2 errors, reported in row order.
  const json rows = {
      {{"token", t[0]}, {"serial", "SN-1"}, {"lot", "L1"}, {"mfgDate", "2026-06-01"}},
      {{"token", t[1]}, {"serial", "SN-2"}},
      {{"token", "NOPE-NOT-A-CODE"}, {"serial", "SN-3"}},
      {{"token", t[2]}, {"serial", "SN-1"}}};
  const auto before = items().size();
  auto res = bulk(rows, true);
  ASSERT_EQ(res.status, 200) << res.body;
  auto check = res.json_body();
  EXPECT_EQ(check["dryRun"], true);
  EXPECT_EQ(check["bound"], 2);
  EXPECT_EQ(check["errorCount"], 2);
  ASSERT_EQ(check["errors"].size(), 2u);
  EXPECT_EQ(check["errors"][0]["token"], "NOPE-NOT-A-CODE");
  EXPECT_EQ(check["errors"][0]["reason"], "码不存在");
  EXPECT_EQ(check["errors"][1]["reason"], "文件内序列号重复");
  EXPECT_EQ(items().size(), before);
  // t[0] would have been bound by a real run, but after the check it is still printed.
  EXPECT_EQ(code(t[0])["status"], "printed");

  res = bulk(rows, false);
  ASSERT_EQ(res.status, 200) << res.body;
  const auto done = res.json_body();
  EXPECT_EQ(done["dryRun"], false);
  EXPECT_EQ(done["bound"], check["bound"]);
  EXPECT_EQ(done["errors"], check["errors"]);
  EXPECT_EQ(items().size(), before + 2);
  EXPECT_EQ(code(t[0])["status"], "assigned");
  EXPECT_EQ(code(t[0])["resolutionType"], "item");
  // This row was refused for its serial, so its code stays free.
  EXPECT_EQ(code(t[2])["status"], "printed");

  // The same file again binds nothing more.
  res = bulk(rows, false);
  EXPECT_EQ(res.json_body()["bound"], 0);
  EXPECT_EQ(items().size(), before + 2);
}

TEST_F(Serialization, RowProblemsFollowTheCodeStatusRules) {
  const auto t = issue(8);
  // t[0] voided, t[1] bound to a link, t[2] bound to this SKU as a whole,
  // t[3] bound and then scanned (active).
  ASSERT_EQ(
      server->api_json("POST", "/quilora/codes/" + t[0] + "/void", json::object(), {.token = token})
          .status,
      200);
  ASSERT_EQ(
      server
          ->api_json("POST", "/quilora/codes/" + t[1] + "/bind",
                     {{"resolutionType", "url"}, {"url", "https://q.example/x"}}, {.token = token})
          .status,
      200);
  ASSERT_EQ(server
                ->api_json("POST", "/quilora/codes/" + t[2] + "/bind",
                           {{"resolutionType", "sku"}, {"ref", kSku}}, {.token = token})
                .status,
            200);
  ASSERT_EQ(server
                ->api_json("POST", "/quilora/codes/" + t[3] + "/bind",
                           {{"resolutionType", "sku"}, {"ref", kSku}}, {.token = token})
                .status,
            200);
  ASSERT_EQ(
      server->api_json("POST", "/dev/codes/" + t[3] + "/scans", json::object(), {.token = admin})
          .status,
      200);
  struct Case {
    json row;
    std::string reason;  // empty: binds
  };
  // t[1] and t[2] are both bound already, yet t[2] goes through because moving from this SKU to
  // one of its items is a narrowing. 2026-02-30 has the right shape but is no calendar date. A
  // serial of one space counts as missing. t[7] comes twice and only its second row is refused, so
  // 2 rows bind.
  const std::vector<Case> cases = {
      {{{"token", t[0]}, {"serial", "V-1"}}, "码已作废,不能绑定"},
      {{{"token", t[1]}, {"serial", "U-1"}}, "码已绑定,如需变更请改绑"},
      {{{"token", t[2]}, {"serial", "S-1"}}, ""},
      {{{"token", t[3]}, {"serial", "A-1"}}, "码已激活,改绑被冻结"},
      {{{"token", ""}, {"serial", "E-1"}}, "缺少码号"},
      {{{"token", t[4]}, {"serial", " "}}, "缺少序列号"},
      {{{"token", t[5]}, {"serial", "D-1"}, {"mfgDate", "2026-02-30"}}, "生产日期应为 YYYY-MM-DD"},
      {{{"token", t[6]}, {"serial", std::string(129, 's')}}, "序列号过长"},
      {{{"token", t[7]}, {"serial", "OK-1"}, {"lot", "L9"}}, ""},
      {{{"token", t[7]}, {"serial", "OK-2"}}, "文件内码号重复"},
  };
  json rows = json::array();
  for (const auto& c : cases) rows.push_back(c.row);
  const auto res = bulk(rows, false);
  ASSERT_EQ(res.status, 200) << res.body;
  const auto out = res.json_body();
  EXPECT_EQ(out["bound"], 2);
  std::map<int, std::string> reasons;
  for (const auto& e : out["errors"]) reasons[e["row"].get<int>()] = e["reason"];
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Reported rows count from 1, so case i is looked up as i + 1. A row without an entry compares
    // as the empty reason, which catches refusals nobody expected as well.
    const auto it = reasons.find(static_cast<int>(i) + 1);
    EXPECT_EQ(it == reasons.end() ? "" : it->second, cases[i].reason) << cases[i].row.dump();
  }
  // The SKU-bound code was narrowed to its item.
  EXPECT_EQ(code(t[2])["resolutionType"], "item");
  // A serial once imported is taken for the SKU.
  const auto again = bulk(json::array({{{"token", t[4]}, {"serial", "OK-1"}}}), true).json_body();
  // t[4] is still free, since its own row had no serial, so the serial is the one thing left to
  // refuse.
  EXPECT_EQ(again["errors"][0]["reason"], "序列号已存在");
}

TEST_F(Serialization, RefusesBadRequestsAndWritesWithoutTheRight) {
  const auto t = issue(1);
  // The row itself is good, so the answers below come from the SKU or the caller's rights.
  const json row = json::array({{{"token", t[0]}, {"serial", "X-1"}}});
  EXPECT_EQ(bulk(row, false, "no-such-sku").status, 404);
  EXPECT_EQ(server
                ->api_json("POST", "/quilora/serialization/items/bulk",
                           {{"skuId", kSku}, {"rows", "x"}}, {.token = token})
                .status,
            400);
  // A token that is not a text refuses the whole request, unlike an empty one, which is a problem
  // of its row.
  EXPECT_EQ(
      server
          ->api_json("POST", "/quilora/serialization/items/bulk",
                     {{"skuId", kSku}, {"rows", json::array({{{"token", 5}}})}}, {.token = token})
          .status,
      400);
  EXPECT_EQ(server->api("GET", "/quilora/serialization/items", {.token = token}).status, 400);

  const auto viewer = server->access_token("viewer");
  // The check needs the same right as the import, though it writes nothing.
  EXPECT_EQ(bulk(row, true, kSku, viewer).status, 403);
  EXPECT_EQ(bulk(row, false, kSku, viewer).status, 403);
  EXPECT_EQ(server->api("GET", "/quilora/serialization/items?skuId=SKU-TEA-001", {.token = viewer})
                .status,
            200);
  EXPECT_EQ(code(t[0])["status"], "printed");
}

// A missing file counts as 0, so the log can be measured before the server has created it.
std::uintmax_t size_of(const std::filesystem::path& p) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(p, ec);
  return ec ? 0 : n;
}

// 100 000 rows go through in one request; a server killed while applying
// them leaves no item and no bound code behind.
TEST(SerializationImport, AKilledImportLeavesNothingAndARerunBindsEverything) {
  constexpr int kRows = 100'000;
  TempDir dir;
  const auto data = dir.path() / "data";
  std::vector<std::string> tokens;
  std::string batch;
  {
    auto first = PlatformServer::start({.data_dir = data});
    ASSERT_TRUE(first) << first.error();
    const auto res = (*first)->api_json("POST", "/quilora/codes/batch",
                                        {{"segmentPrefix", "KL"}, {"count", kRows}},
                                        {.token = (*first)->access_token("operator")});
    ASSERT_EQ(res.status, 200) << res.body.substr(0, 200);
    tokens = res.json_body()["tokens"].get<std::vector<std::string>>();
    batch = res.json_body()["batchId"];
    // A clean stop checkpoints the log, so from the next start on the log
    // grows only with what the import writes.
    ASSERT_EQ((*first)->stop(), 0);
  }
  json rows = json::array();
  for (int i = 0; i < kRows; ++i)
    rows.push_back({{"token", tokens[i]}, {"serial", "K-" + std::to_string(i)}, {"lot", "L1"}});
  // Built once, before the second server starts, so the rerun sends exactly the same request.
  const std::string body = json{{"skuId", kSku}, {"rows", rows}, {"dryRun", false}}.dump();

  auto second = PlatformServer::start({.data_dir = data});
  ASSERT_TRUE(second) << second.error();
  const auto operator_token = (*second)->access_token("operator");
  // SQLite keeps its write-ahead log beside the database, under the same name with -wal added.
  const auto wal = data / "platform.db-wal";
  // Measured after signing in, so anything that writes is not taken for the import.
  const auto start_size = size_of(wal);
  // launch::async forces a thread of its own; a deferred call would not start until get.
  auto pending = std::async(std::launch::async, [&] {
    return (*second)->api("POST", "/quilora/serialization/items/bulk", {.token = operator_token},
                          body);
  });
  // Wait until the import has written well into its transaction.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  // Ends once the log has grown by 512 KiB, on an early answer, or at the deadline. The 1 ms wait
  // on the answer also paces the loop.
  while (size_of(wal) < start_size + 512 * 1024 &&
         pending.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline) {
  }
  // A zero wait only asks for the state. With an answer already in, killing the server would prove
  // nothing.
  ASSERT_NE(pending.wait_for(std::chrono::seconds(0)), std::future_status::ready)
      << "the import answered before it could be interrupted";
  (*second)->kill_now();
  // Status 0 is what the client gives when no HTTP answer came. get also waits until the request
  // thread is done with the server object.
  EXPECT_EQ(pending.get().status, 0);

  // Opening the database recovers from the log, and SQLite ignores the part of it that was never
  // committed.
  auto third = PlatformServer::start({.data_dir = data});
  ASSERT_TRUE(third) << third.error();
  const Options as{.token = (*third)->access_token("operator")};
  const auto listed =
      (*third)->api("GET", std::string("/quilora/serialization/items?skuId=") + kSku, as);
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(listed.json_body().size(), 0u);
  // One row is enough to show that some code stayed bound, so the limit keeps the reply short.
  const auto bound =
      (*third)->api("GET", "/quilora/codes?batchId=" + batch + "&status=assigned&limit=1", as);
  EXPECT_EQ(bound.json_body().size(), 0u) << bound.body.substr(0, 200);

  const auto rerun = (*third)->api("POST", "/quilora/serialization/items/bulk", as, body);
  ASSERT_EQ(rerun.status, 200) << rerun.body.substr(0, 200);
  // A serial or code left over from the killed run would be refused as taken, so the full count
  // also shows that nothing remained.
  EXPECT_EQ(rerun.json_body()["bound"], kRows);
  EXPECT_EQ(rerun.json_body()["errorCount"], 0);
  const auto stats =
      (*third)->api("GET", "/quilora/codes/batch/" + batch + "/stats", as).json_body();
  // A second count, asked for by batch, that does not rest on the import's own reply.
  EXPECT_EQ(stats["byStatus"]["assigned"], kRows);
}

}  // namespace
}  // namespace platform_dev::testing
