// Issuing, listing, exporting and changing codes through the real server.
#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

class Codes : public SignedInTest {
 protected:
  Response post(const std::string& path, const json& body, const std::string& as = "") const {
    return server->api_json("POST", path, body, {.token = as.empty() ? token : as});
  }
  Response get(const std::string& path, const std::string& as = "") const {
    return server->api("GET", path, {.token = as.empty() ? token : as});
  }
  json issue(json body) const {
    const auto res = post("/quilora/codes/batch", body);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json_body();
  }
  json code(const std::string& t) const { return get("/quilora/codes/" + t).json_body(); }
};

TEST_F(Codes, IssuingAllocatesTokensAndSequenceNumbers) {
  const auto a = issue({{"segmentPrefix", "zq"}, {"count", 5}, {"segmentName", "测试段"},
                        {"idempotencyKey", "k-1"}, {"resolutionType", "sku"}, {"ref", "SKU-1"}});
  EXPECT_EQ(a["count"], 5);
  EXPECT_EQ(a["seqStart"], 1);
  EXPECT_EQ(a["seqEnd"], 5);
  EXPECT_EQ(a["bound"], "sku:SKU-1");
  ASSERT_EQ(a["tokens"].size(), 5u);
  for (const auto& t : a["tokens"]) {
    const std::string s = t;
    EXPECT_EQ(s.size(), 14u);
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](char ch) { return std::isalnum(ch) != 0; }));
  }
  const auto first = code(a["tokens"][0]);
  EXPECT_EQ(first["status"], "assigned");
  EXPECT_EQ(first["segmentPrefix"], "ZQ");
  EXPECT_EQ(first["targetRef"], "SKU-1");

  // The next batch on the segment continues its numbering; a blank one
  // leaves the codes printed.
  const auto b = issue({{"segmentPrefix", "ZQ"}, {"count", 3}, {"idempotencyKey", "k-2"}});
  EXPECT_EQ(b["seqStart"], 6);
  EXPECT_EQ(b["seqEnd"], 8);
  EXPECT_FALSE(b.contains("bound"));
  EXPECT_EQ(code(b["tokens"][0])["status"], "printed");

  const auto segments = get("/quilora/codes/segments").json_body();
  const auto seg = std::find_if(segments.begin(), segments.end(),
                                [](const json& s) { return s["prefix"] == "ZQ"; });
  ASSERT_NE(seg, segments.end());
  EXPECT_EQ((*seg)["name"], "测试段");
  EXPECT_EQ((*seg)["issuedCount"], 8);
  EXPECT_EQ((*seg)["status"], "active");
  const auto batches = get("/quilora/codes/batches").json_body();
  EXPECT_EQ(batches[0]["batchId"], b["batchId"]);
  EXPECT_EQ(batches[0]["seqStart"], 6);
  EXPECT_EQ(batches[0]["seqEnd"], 8);
  EXPECT_EQ(batches[0]["byStatus"]["printed"], 3);
}

TEST_F(Codes, OneIdempotencyKeyGivesOneBatch) {
  const json body = {{"segmentPrefix", "ID"}, {"count", 4}, {"idempotencyKey", "same-key"},
                     {"label", "重试"}};
  const auto first = issue(body);
  const auto again = issue(body);
  EXPECT_EQ(again["batchId"], first["batchId"]);
  EXPECT_EQ(again["tokens"], first["tokens"]);
  const auto batches = get("/quilora/codes/batches").json_body();
  EXPECT_EQ(std::count_if(batches.begin(), batches.end(),
                          [](const json& b) { return b["segmentPrefix"] == "ID"; }),
            1);
  // The same key for another request is refused rather than answered with
  // a batch the caller did not ask for.
  auto other = body;
  other["count"] = 5;
  EXPECT_EQ(post("/quilora/codes/batch", other).status, 409);
  // A fresh key issues a new batch.
  other["idempotencyKey"] = "another-key";
  EXPECT_NE(issue(other)["batchId"], first["batchId"]);
}

TEST_F(Codes, ConcurrentIssuesNeverShareASequenceNumber) {
  constexpr int kThreads = 8, kEach = 40;
  std::vector<json> results(kThreads);
  {
    std::vector<std::jthread> workers;
    for (int i = 0; i < kThreads; ++i)
      workers.emplace_back([&, i] {
        results[i] = post("/quilora/codes/batch",
                          {{"segmentPrefix", "CC"}, {"count", kEach},
                           {"idempotencyKey", "c-" + std::to_string(i)}})
                         .json_body();
      });
  }
  std::set<std::int64_t> seqs;
  std::set<std::string> tokens;
  for (const auto& r : results) {
    ASSERT_TRUE(r.contains("seqStart")) << r.dump();
    for (std::int64_t s = r["seqStart"]; s <= r["seqEnd"].get<std::int64_t>(); ++s)
      EXPECT_TRUE(seqs.insert(s).second) << "sequence number " << s << " given twice";
    for (const auto& t : r["tokens"]) tokens.insert(t.get<std::string>());
  }
  EXPECT_EQ(seqs.size(), std::size_t{kThreads * kEach});
  EXPECT_EQ(*seqs.begin(), 1);
  EXPECT_EQ(*seqs.rbegin(), kThreads * kEach);
  EXPECT_EQ(tokens.size(), std::size_t{kThreads * kEach});
}

TEST_F(Codes, BadIssueRequestsAreRefused) {
  const json base = {{"segmentPrefix", "BD"}, {"count", 1}};
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"segmentPrefix", "B"}}, "segmentPrefix"},
      {{{"segmentPrefix", "B-"}}, "segmentPrefix"},
      {{{"count", 0}}, "count"},
      {{{"count", 1000001}}, "count"},
      {{{"count", "5"}}, "count"},
      {{{"count", 2.5}}, "count"},
      {{{"resolutionType", "url"}, {"ref", "x"}}, "resolutionType"},
      {{{"ref", "x"}}, "ref"},
      {{{"resolutionType", "item"}}, "ref"},
      {{{"label", 7}}, "label"},
  };
  for (const auto& [change, field] : cases) {
    auto body = base;
    body.update(change);
    const auto res = post("/quilora/codes/batch", body);
    EXPECT_EQ(res.status, 400) << body.dump();
    EXPECT_NE(res.json_body()["message"].get<std::string>().find(field), std::string::npos)
        << res.body;
  }
  EXPECT_EQ(post("/quilora/codes/batch", base, server->access_token("viewer")).status, 403);
}

TEST_F(Codes, StatusRules) {
  const auto batch = issue({{"segmentPrefix", "ST"}, {"count", 3}});
  const std::string t = batch["tokens"][0];
  const auto path = "/quilora/codes/" + t;
  const json sku = {{"resolutionType", "sku"}, {"ref", "SKU-9"}, {"url", ""}};

  EXPECT_EQ(post(path + "/bind", sku).json_body()["status"], "assigned");
  EXPECT_EQ(post(path + "/bind", sku).status, 409);  // already bound: re-bind instead
  EXPECT_EQ(post(path + "/rebind", {{"resolutionType", "url"}, {"ref", ""},
                                    {"url", "javascript:alert(1)"}})
                .status,
            400);
  const auto rebound = post(path + "/rebind", {{"resolutionType", "url"}, {"ref", ""},
                                               {"url", "https://shop.example/p/1"}})
                           .json_body();
  EXPECT_EQ(rebound["targetUrl"], "https://shop.example/p/1");

  // The first scan activates a bound code and freezes its binding.
  const auto scanned = post("/dev/codes/" + t + "/scans",
                            {{"channel", "wechat"}, {"geo", {{"province", "浙江"}}}}, admin)
                           .json_body();
  EXPECT_EQ(scanned["status"], "active");
  EXPECT_TRUE(scanned.contains("activatedAt"));
  EXPECT_EQ(post(path + "/rebind", sku).status, 409);
  const auto scans = get(path + "/scans").json_body();
  ASSERT_EQ(scans.size(), 1u);
  EXPECT_EQ(scans[0]["channel"], "wechat");
  EXPECT_EQ(scans[0]["geo"]["province"], "浙江");

  // A scan of an unbound code does not activate it.
  const std::string blank = batch["tokens"][1];
  EXPECT_EQ(post("/dev/codes/" + blank + "/scans", json::object(), admin).json_body()["status"],
            "printed");

  const auto voided = post(path + "/void", {{"reason", "  破损  "}}).json_body();
  EXPECT_EQ(voided["status"], "void");
  EXPECT_EQ(voided["voidReason"], "破损");
  EXPECT_EQ(post(path + "/void", {{"reason", "again"}}).status, 409);
  EXPECT_EQ(post(path + "/rebind", sku).status, 409);
  EXPECT_EQ(post("/quilora/codes/" + blank + "/void", json::object()).json_body()["status"],
            "void");

  const auto stats = get("/quilora/codes/batch/" + batch["batchId"].get<std::string>() + "/stats")
                         .json_body();
  EXPECT_EQ(stats["total"], 3);
  EXPECT_EQ(stats["byStatus"]["void"], 2);
  EXPECT_EQ(stats["byStatus"]["printed"], 1);
  EXPECT_EQ(stats["byStatus"]["active"], 0);
  EXPECT_NEAR(stats["activatedRate"].get<double>(), 1.0 / 3, 1e-9);

  EXPECT_EQ(get("/quilora/codes/NOSUCHTOKEN000").status, 404);
  EXPECT_EQ(post("/quilora/codes/NOSUCHTOKEN000/void", json::object()).status, 404);
}

TEST_F(Codes, BindingAWholeBatchBindsOnlyItsBlankCodes) {
  const auto batch = issue({{"segmentPrefix", "BB"}, {"count", 4}});
  const std::string id = batch["batchId"];
  post("/quilora/codes/" + batch["tokens"][0].get<std::string>() + "/void", json::object());
  const auto res = post("/quilora/codes/batch/" + id + "/bind",
                        {{"resolutionType", "group"}, {"ref", "G-1"}, {"url", ""}});
  EXPECT_EQ(res.json_body()["bound"], 3) << res.body;
  EXPECT_EQ(code(batch["tokens"][1])["targetRef"], "G-1");
  EXPECT_EQ(code(batch["tokens"][0])["status"], "void");
}

TEST_F(Codes, ListingPagesAndFilters) {
  const auto batch = issue({{"segmentPrefix", "PG"}, {"count", 45}});
  const std::string id = batch["batchId"];
  const auto page = [&](const std::string& query) {
    return get("/quilora/codes?" + query).json_body();
  };
  const auto p1 = page("batchId=" + id + "&limit=20&offset=0");
  ASSERT_EQ(p1.size(), 20u);
  EXPECT_EQ(p1[0]["token"], batch["tokens"][0]);
  EXPECT_EQ(p1[0]["batchId"], id);
  EXPECT_EQ(page("batchId=" + id + "&limit=20&offset=20")[0]["token"], batch["tokens"][20]);
  EXPECT_EQ(page("batchId=" + id + "&limit=20&offset=40").size(), 5u);
  EXPECT_EQ(page("batchId=" + id + "&limit=0").size(), 0u);
  EXPECT_EQ(page("segment=PG&limit=100").size(), 45u);
  EXPECT_EQ(page("segment=PG&status=assigned").size(), 0u);
  EXPECT_EQ(page("segment=PG&status=printed&limit=20").size(), 20u);
  EXPECT_EQ(page("batchId=nope").size(), 0u);
  // A status filter inside a batch pages by offset over the matching codes.
  post("/quilora/codes/" + batch["tokens"][3].get<std::string>() + "/void", json::object());
  const auto voided = page("batchId=" + id + "&status=void");
  ASSERT_EQ(voided.size(), 1u);
  EXPECT_EQ(voided[0]["token"], batch["tokens"][3]);
  EXPECT_EQ(page("batchId=" + id + "&status=printed&limit=20&offset=40").size(), 4u);
  EXPECT_EQ(page("batchId=" + id + "&limit=20&offset=40").size(), 5u);
  // Without filters the newest batch comes first.
  EXPECT_EQ(page("limit=1")[0]["token"], batch["tokens"][0]);
  EXPECT_EQ(get("/quilora/codes?limit=-1").status, 400);
  EXPECT_EQ(get("/quilora/codes?offset=x").status, 400);
}

TEST_F(Codes, HugeLimitsAndOffsetsReadAsTheEndOfTheList) {
  const std::string id = issue({{"segmentPrefix", "HO"}, {"count", 3}})["batchId"];
  for (const std::string offset : {"9223372036854775807", "9223372036854775806",
                                   "99999999999999999999999999", "1000000000000"}) {
    for (const auto& filter : {"batchId=" + id + "&", "batchId=" + id + "&status=printed&",
                               std::string("segment=HO&"), std::string()}) {
      const auto res = get("/quilora/codes?" + filter + "offset=" + offset);
      EXPECT_EQ(res.status, 200) << filter << offset << ": " << res.body;
      EXPECT_EQ(res.json_body(), json::array()) << filter << offset;
    }
  }
  const auto all = get("/quilora/codes?batchId=" + id + "&limit=9223372036854775807");
  EXPECT_EQ(all.status, 200) << all.body;
  EXPECT_EQ(all.json_body().size(), 3u);
  const auto many = get("/notifications?limit=99999999999999999999&offset=9223372036854775807");
  EXPECT_EQ(many.status, 200) << many.body;
  EXPECT_EQ(many.json_body()["data"], json::array());
}

// Runs `work` on its own thread and, until it is done, `probe` one call
// after another; answers the slowest probe and the time `work` took.
template <class Work, class Probe>
std::pair<std::chrono::duration<double>, std::chrono::duration<double>> probe_during(Work work,
                                                                                     Probe probe) {
  using Clock = std::chrono::steady_clock;
  std::atomic<bool> busy = true;
  const auto start = Clock::now();
  Clock::time_point end;
  std::jthread worker([&] {
    work();
    end = Clock::now();
    busy = false;
  });
  std::chrono::duration<double> slowest{0};
  while (busy) {
    const auto t = Clock::now();
    probe();
    slowest = std::max<std::chrono::duration<double>>(slowest, Clock::now() - t);
  }
  worker.join();
  return {slowest, end - start};
}

TEST_F(Codes, OthersAreAnsweredWhileALargeIssueIsWritten) {
  int status = 0;
  const auto [slowest, issuing] = probe_during(
      [&] {
        status = post("/quilora/codes/batch", {{"segmentPrefix", "LG"}, {"count", 200'000}}).status;
      },
      [&] {
        EXPECT_EQ(get("/users/me").status, 200);
        EXPECT_EQ(get("/quilora/codes?limit=5").status, 200);
      });
  ASSERT_EQ(status, 200);
  // Waiting for the issue's transaction would take about as long as the issue.
  EXPECT_LT(slowest * 4, issuing) << slowest.count() << " s of " << issuing.count() << " s";
}

TEST_F(Codes, SegmentsAreRenamedAndArchivedNeverDeleted) {
  issue({{"segmentPrefix", "SG"}, {"count", 1}});
  const auto put = [&](const json& body) {
    return server->api_json("PUT", "/quilora/codes/segments/SG", body, {.token = token});
  };
  EXPECT_EQ(put({{"name", "主段"}, {"note", "说明"}, {"defaultResolutionType", "sku"}}).body, "{}");
  auto find = [&] {
    for (const auto& s : get("/quilora/codes/segments").json_body())
      if (s["prefix"] == "SG") return s;
    return json();
  };
  EXPECT_EQ(find()["name"], "主段");
  EXPECT_EQ(find()["defaultResolutionType"], "sku");
  EXPECT_EQ(put({{"name", "主段"}, {"note", ""}}).status, 200);
  EXPECT_FALSE(find().contains("defaultResolutionType"));
  EXPECT_FALSE(find().contains("note"));
  EXPECT_EQ(put({{"defaultResolutionType", "blank"}}).status, 400);

  EXPECT_EQ(put({{"status", "archived"}}).status, 200);
  EXPECT_EQ(find()["status"], "archived");
  EXPECT_EQ(post("/quilora/codes/batch", {{"segmentPrefix", "SG"}, {"count", 1}}).status, 409);
  EXPECT_EQ(put({{"status", "active"}}).status, 200);
  EXPECT_EQ(post("/quilora/codes/batch", {{"segmentPrefix", "SG"}, {"count", 1}}).status, 200);
  EXPECT_EQ(put({{"status", "deleted"}}).status, 400);
  EXPECT_EQ(server->api_json("PUT", "/quilora/codes/segments/QQ", {{"name", "x"}}, {.token = token})
                .status,
            404);
}

TEST_F(Codes, CsvExportHasOneLinePerCode) {
  const auto batch = issue({{"segmentPrefix", "CV"}, {"count", 3}});
  const std::string id = batch["batchId"];
  const auto res = get("/quilora/codes/batch/" + id + "/export");
  ASSERT_EQ(res.status, 200) << res.body;
  const std::string csv = res.json_body()["csv"];
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(csv.substr(at, end - at));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "seq,token,url,segment,batch,status");
  const std::string t = batch["tokens"][1];
  EXPECT_EQ(lines[2], "2," + t + ",https://q.quilora.example/q/" + t + ",CV," + id + ",printed");
  EXPECT_EQ(get("/quilora/codes/batch/nope/export").status, 404);
}

struct ZipClose {
  void operator()(zip_t* z) const { zip_close(z); }
};

// The number of members of a ZIP archive held in memory; -1 when unreadable.
zip_int64_t zip_members(const std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (src == nullptr) return -1;
  std::unique_ptr<zip_t, ZipClose> archive(zip_open_from_source(src, ZIP_RDONLY, &error));
  if (!archive) {
    zip_source_free(src);
    return -1;
  }
  return zip_get_num_entries(archive.get(), 0);
}

TEST_F(Codes, QrExportsRunBesideOtherRequests) {
  const std::string id = issue({{"segmentPrefix", "QP"}, {"count", 3000}})["batchId"];
  std::vector<Response> archives(4);
  const auto [slowest, exporting] = probe_during(
      [&] {
        std::vector<std::jthread> exporters;
        for (auto& out : archives)
          exporters.emplace_back(
              [&, to = &out] { *to = get("/quilora/codes/batch/" + id + "/export-qr"); });
      },
      [&] { EXPECT_EQ(get("/users/me").status, 200); });
  // With every request thread making images, a request would wait for one
  // whole archive.
  EXPECT_LT(slowest * 4, exporting) << slowest.count() << " s of " << exporting.count() << " s";
  for (const auto& res : archives) {
    ASSERT_EQ(res.status, 200) << res.error << res.body.substr(0, 200);
    // Sent while it is made, so no length is known up front.
    EXPECT_EQ(res.header("transfer-encoding"), "chunked");
    EXPECT_EQ(zip_members(res.body), 3000);
  }
}

TEST_F(Codes, QrPackHoldsOneDecodablePngPerCode) {
  const auto batch = issue({{"segmentPrefix", "QR"}, {"count", 12}});
  const std::string id = batch["batchId"];
  const auto res = get("/quilora/codes/batch/" + id + "/export-qr?domain=Scan.Demo-Brand.example");
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.header("content-type"), "application/zip");
  EXPECT_NE(res.header("content-disposition").value_or("").find("quilora-qr-" + id + ".zip"),
            std::string::npos);

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(res.body.data(), res.body.size(), 0, &error);
  ASSERT_NE(src, nullptr);
  std::unique_ptr<zip_t, ZipClose> archive(zip_open_from_source(src, ZIP_RDONLY, &error));
  ASSERT_TRUE(archive) << zip_error_strerror(&error);
  ASSERT_EQ(zip_get_num_entries(archive.get(), 0), 12);
  std::string second;
  for (zip_int64_t i = 0; i < 12; ++i) {
    const std::string name = zip_get_name(archive.get(), i, 0);
    const std::string t = batch["tokens"][i];
    const auto seq = (i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
    EXPECT_EQ(name, seq + "-" + t + ".png");
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(archive.get(), i, 0, &st), 0);
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(archive.get(), i, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zip_fread(f, data.data(), data.size()), static_cast<zip_int64_t>(data.size()));
    zip_fclose(f);
    EXPECT_TRUE(data.starts_with("\x89PNG\r\n\x1a\n")) << name;
    if (i == 1) second = data;
  }

  EXPECT_EQ(get("/quilora/codes/batch/" + id + "/export-qr?domain=bad%20host").status, 400);
  EXPECT_EQ(get("/quilora/codes/batch/nope/export-qr").status, 404);

  if (std::system("command -v zbarimg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "zbarimg (Debian zbar-tools) is not installed: QR content left unchecked";
  const auto png = server->data_dir() / "second.png";
  std::ofstream(png, std::ios::binary) << second;
  const auto out = server->data_dir() / "second.txt";
  ASSERT_EQ(std::system(("zbarimg --raw -q '" + png.string() + "' > '" + out.string() + "'").c_str()),
            0);
  std::ifstream in(out);
  std::string decoded;
  std::getline(in, decoded);
  EXPECT_EQ(decoded, "https://scan.demo-brand.example/q/" + batch["tokens"][1].get<std::string>());
}

TEST_F(Codes, CodesBelongToTheirEnterprise) {
  const std::string t = issue({{"segmentPrefix", "EN"}, {"count", 1}})["tokens"][0];
  const auto res = server->api("GET", "/quilora/codes/" + t,
                               {.token = token, .enterprise = "ent-demo-labs"});
  EXPECT_EQ(res.status, 404);
  const auto list = server->api("GET", "/quilora/codes?segment=EN",
                                {.token = token, .enterprise = "ent-demo-labs"});
  EXPECT_EQ(list.json_body(), json::array());
  EXPECT_EQ(get("/quilora/codes/" + t, server->access_token("viewer")).status, 200);
}

TEST_F(Codes, CovertCodesAreCheckedNotShown) {
  const std::string t = issue({{"segmentPrefix", "CO"}, {"count", 1}})["tokens"][0];
  const auto verify = [&](const std::string& covert) {
    return post("/quilora/covert/verify", {{"token", t}, {"covert", covert}}).json_body();
  };
  EXPECT_EQ(verify("ANY"), (json{{"hasCovert", false}, {"genuine", false}}));
  const auto assigned = post("/quilora/covert/assign", {{"token", t}}).json_body();
  const std::string covert = assigned["covert"];
  EXPECT_EQ(covert.size(), 10u);
  EXPECT_EQ(verify(covert), (json{{"hasCovert", true}, {"genuine", true}}));
  EXPECT_EQ(verify(covert + "X"), (json{{"hasCovert", true}, {"genuine", false}}));
  EXPECT_EQ(code(t)["hasCovert"], true);
  EXPECT_EQ(code(t).dump().find(covert), std::string::npos);
  EXPECT_EQ(post("/quilora/covert/assign", {{"token", "NOSUCHTOKEN000"}}).status, 404);
  EXPECT_EQ(post("/quilora/covert/assign", {{"token", t}}, server->access_token("viewer")).status,
            403);
}

TEST_F(Codes, TraceNodesAreAppendedInOrder) {
  const std::string t = issue({{"segmentPrefix", "TR"}, {"count", 1}})["tokens"][0];
  EXPECT_EQ(get("/quilora/trace/tokens/" + t).json_body(), json::array());
  EXPECT_EQ(post("/quilora/trace/nodes", {{"token", t}, {"stage", "raw_material"},
                                          {"data", {{"note", "茶园 A"}}}})
                .status,
            201);
  EXPECT_EQ(post("/quilora/trace/nodes", {{"token", t}, {"stage", "qc"}}).status, 201);
  const auto nodes = get("/quilora/trace/tokens/" + t).json_body();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]["stage"], "raw_material");
  EXPECT_EQ(nodes[0]["data"]["note"], "茶园 A");
  EXPECT_EQ(nodes[1]["stage"], "qc");
  EXPECT_EQ(nodes[1]["data"], json::object());
  EXPECT_EQ(post("/quilora/trace/nodes", {{"token", t}, {"stage", "shipping"}}).status, 400);
  EXPECT_EQ(post("/quilora/trace/nodes", {{"token", t}, {"stage", "qc"}, {"data", "x"}}).status,
            400);
  EXPECT_EQ(post("/quilora/trace/nodes", {{"token", "NOSUCHTOKEN000"}, {"stage", "qc"}}).status,
            404);
  const std::string id = nodes[0]["id"];
  EXPECT_EQ(server->api("DELETE", "/quilora/trace/nodes/" + id, {.token = token}).status, 404);
}

TEST_F(Codes, BrandDomains) {
  const auto add = [&](const std::string& host) {
    return post("/quilora/domains", {{"hostname", host}});
  };
  ASSERT_EQ(add(" Codes.Example.com ").status, 201);
  EXPECT_EQ(add("codes.example.com").status, 409);
  EXPECT_EQ(add("not a host").status, 400);
  EXPECT_EQ(add("nodot").status, 400);
  auto list = get("/quilora/domains").json_body();
  const auto mine = std::find_if(list.begin(), list.end(),
                                 [](const json& d) { return d["hostname"] == "codes.example.com"; });
  ASSERT_NE(mine, list.end());
  EXPECT_EQ((*mine)["status"], "pending");
  EXPECT_FALSE(mine->contains("verifiedAt"));
  const std::string id = (*mine)["id"];
  // The DNS check takes its time (the integrations tests follow it through).
  EXPECT_EQ(post("/quilora/domains/" + id + "/verify", json::object()).status, 200);
  EXPECT_EQ(post("/quilora/domains/" + id + "/refresh", json::object()).status, 200);
  list = get("/quilora/domains").json_body();
  for (const auto& d : list)
    if (d["id"] == id) {
      EXPECT_EQ(d["status"], "verifying");
    }
  EXPECT_EQ(server->api("DELETE", "/quilora/domains/" + id, {.token = token}).status, 200);
  EXPECT_EQ(server->api("DELETE", "/quilora/domains/" + id, {.token = token}).status, 404);
}

TEST_F(Codes, DemoDataHasBatchesWithScans) {
  const auto batches = get("/quilora/codes/batches").json_body();
  ASSERT_GE(batches.size(), 4u);
  double activated = 0;
  for (const auto& b : batches) activated += b["activatedRate"].get<double>();
  EXPECT_GT(activated, 0);
  const auto active = get("/quilora/codes?status=active&limit=1").json_body();
  ASSERT_EQ(active.size(), 1u);
  const auto scans = get("/quilora/codes/" + active[0]["token"].get<std::string>() + "/scans")
                         .json_body();
  ASSERT_FALSE(scans.empty());
  EXPECT_TRUE(scans[0]["geo"].contains("country"));
  bool traced = false;
  for (const auto& b : batches) {
    if (b.value("label", "") != "溯源试点") continue;
    const auto first = get("/quilora/codes?limit=1&batchId=" + b["batchId"].get<std::string>());
    const auto nodes =
        get("/quilora/trace/tokens/" + first.json_body()[0]["token"].get<std::string>()).json_body();
    traced = nodes.size() == 5 && nodes[0]["stage"] == "raw_material";
  }
  EXPECT_TRUE(traced);
  const auto segments = get("/quilora/codes/segments").json_body();
  EXPECT_TRUE(std::any_of(segments.begin(), segments.end(),
                          [](const json& s) { return s["status"] == "archived"; }));
}

}  // namespace
}  // namespace platform_dev::testing
