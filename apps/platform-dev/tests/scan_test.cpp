// A printed code scanned through the real server and its renderer program:
// the published page, the recorded scan with place and device, activation,
// the visitor cookie, the fallback once the page is archived, unknown codes.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// Uses the node binary kept under the source tree when it exists and otherwise passes the bare
// name node. The paths start from ORVANE_SOURCE_DIR, so the working directory does not matter.
std::vector<std::string> renderer_args() {
  const std::filesystem::path node = ORVANE_SOURCE_DIR "/.tools/node/bin/node";
  return {"--renderer", ORVANE_SOURCE_DIR "/apps/edge-dev/server.mjs", "--node",
          std::filesystem::exists(node) ? node.string() : "node"};
}

class Scan : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = PlatformServer::start({.extra_args = renderer_args()});
    // A fatal failure in SetUp makes gtest skip the test body, so the tests may use server and
    // token unchecked.
    ASSERT_TRUE(s) << s.error();
    server = std::move(*s);
    token = server->access_token("operator");
    ASSERT_FALSE(token.empty());
  }
  // A fresh code bound to an item, so its first scan activates it.
  std::string bound_code() const {
    // The batch request carries the binding too, so no separate bind call follows. The check is an
    // EXPECT because gtest's ASSERT macros need a function returning void.
    const auto res = server->api_json(
        "POST", "/quilora/codes/batch",
        {{"segmentPrefix", "SC"}, {"count", 1}, {"resolutionType", "item"}, {"ref", "SKU-SCAN"}},
        {.token = token});
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json_body()["tokens"][0];
  }
  Response scan(const std::string& code, Options o = {}) const {
    return http_request(server->port(), "GET", "/q/" + code, "", o);
  }
  std::unique_ptr<PlatformServer> server;
  std::string token;
};

const std::pair<std::string, std::string> kPhone = {
    "User-Agent",
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148 "
    "MicroMessenger/8.0.50"};
// Percent-encoded UTF-8 for 浙江 and 杭州. The country is sent as cn and must be recorded as CN.
const std::pair<std::string, std::string> kHangzhou = {
    "X-Quilora-Geo", "country=cn&region=%E6%B5%99%E6%B1%9F&city=%E6%9D%AD%E5%B7%9E"};

TEST_F(Scan, AScanShowsThePublishedPageAndIsRecorded) {
  const auto code = bound_code();
  const auto res = scan(code, {.headers = {kPhone, kHangzhou}});
  ASSERT_EQ(res.status, 200) << res.body << server->log();
  EXPECT_EQ(res.header("content-type"), "text/html; charset=utf-8");
  EXPECT_NE(res.body.find("<title>春季新品验真页</title>"), std::string::npos);
  EXPECT_NE(res.body.find("正品 · 首次激活"), std::string::npos) << "the first scan";
  // The shop link carries the code, and allowed links lead on.
  EXPECT_NE(res.body.find("quilora_ref=" + code), std::string::npos);
  EXPECT_NE(res.body.find("href=\"https://www.demo-brand.example/\""), std::string::npos);
  // The policy is searched for in the page body, where its quotes are HTML-escaped.
  EXPECT_NE(res.body.find("script-src &#39;none&#39;"), std::string::npos);
  ASSERT_EQ(res.set_cookies.size(), 1u);
  EXPECT_TRUE(res.set_cookies[0].starts_with("ql_vid=v")) << res.set_cookies[0];

  const auto record = server->api("GET", "/quilora/codes/" + code, {.token = token}).json_body();
  EXPECT_EQ(record["status"], "active");
  const auto scans =
      server->api("GET", "/quilora/codes/" + code + "/scans", {.token = token}).json_body();
  ASSERT_EQ(scans.size(), 1u) << scans.dump();
  EXPECT_EQ(scans[0]["channel"], "wechat");
  EXPECT_EQ(scans[0]["geo"], (json{{"country", "CN"}, {"region", "浙江"}, {"city", "杭州"}}));
  EXPECT_EQ(scans[0]["device"]["os"], "ios");
  EXPECT_EQ(scans[0]["device"]["type"], "mobile");

  // The same visitor again: the cookie is kept, and the page says it is not the first scan.
  const auto cookie = res.set_cookies[0].substr(0, res.set_cookies[0].find(';'));
  // The cookie was cut at the first semicolon, since a browser sends back name=value without the
  // attributes.
  const auto again = scan(code, {.headers = {kPhone, {"Cookie", cookie}}});
  ASSERT_EQ(again.status, 200);
  EXPECT_TRUE(again.set_cookies.empty());
  EXPECT_NE(again.body.find("已激活 · 非首次"), std::string::npos);
  const auto both =
      server->api("GET", "/quilora/codes/" + code + "/scans", {.token = token}).json_body();
  ASSERT_EQ(both.size(), 2u);
  // Equal ids tie both scans to one visitor, whichever order the list comes in.
  EXPECT_EQ(both[0]["device"]["id"], both[1]["device"]["id"]);
}

TEST_F(Scan, ArchivingThePageFallsBackAndUnknownCodesAreNotFound) {
  const auto code = bound_code();
  ASSERT_EQ(
      server->api("PUT", "/quilora/experiences/exp_demo_spring/archive", {.token = token}).status,
      200);
  // The code itself is known, so a missing page still answers 200 with a fallback text; the
  // unknown code below gets 404.
  auto res = scan(code);
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.body.find("春季新品验真页"), std::string::npos);
  EXPECT_NE(res.body.find("品牌暂未发布落地页"), std::string::npos);

  // Another published page takes over.
  const auto made = server->api_json(
      "POST", "/quilora/experiences",
      {{"name", "<b>新页</b>"},
       {"tree", {{"nodes", {{{"id", "n1"}, {"type", "Text"}, {"props", {{"text", "新内容"}}}}}}}}},
      {.token = token});
  ASSERT_EQ(made.status, 201) << made.body;
  const std::string id = made.json_body()["id"];
  ASSERT_EQ(server->api("PUT", "/quilora/experiences/" + id + "/publish", {.token = token}).status,
            200);
  res = scan(code);
  EXPECT_NE(res.body.find("新内容"), std::string::npos);
  EXPECT_NE(res.body.find("<title>&lt;b&gt;新页&lt;/b&gt;</title>"), std::string::npos);
  const auto hosted = http_request(server->port(), "GET", "/e/" + id);
  EXPECT_EQ(hosted.status, 200);
  EXPECT_NE(hosted.body.find("新内容"), std::string::npos);

  res = scan("NOSUCHTOKEN000");
  EXPECT_EQ(res.status, 404);
  EXPECT_NE(res.body.find("未找到该码"), std::string::npos);
  EXPECT_EQ(http_request(server->port(), "GET", "/e/exp_nope").status, 404);
}

TEST_F(Scan, ARendererThatDiedIsStartedAgain) {
  const auto code = bound_code();
  ASSERT_EQ(scan(code).status, 200);
  const auto log = server->log();
  const auto at = log.find("experience renderer started (pid ");
  ASSERT_NE(at, std::string::npos) << log;
  // stoi stops at the first character that is not a digit, so the rest of the log after the pid
  // does no harm.
  const int pid =
      std::stoi(log.substr(at + std::string_view("experience renderer started (pid ").size()));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // Dead once it is a zombie (platform-dev has not reaped it yet) or gone.
  const auto state = [&] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // A stat line reads like "4321 (node) Z 1". The name may itself hold spaces or brackets, so
    // the search is for the last bracket, here at index 10, and the state letter is two further
    // on, at 12.
    const auto paren = line.rfind(')');
    // When the process is gone the line stays empty and counts as X. Testing for npos first keeps
    // the addition from wrapping round.
    return paren == std::string::npos || paren + 2 >= line.size() ? 'X' : line[paren + 2];
  };
  // SIGKILL takes effect a little later, so a scan sent at once could still reach the old process.
  // The wait is capped at 400 polls of 25 ms, about 10 seconds.
  for (int i = 0; i < 400 && state() != 'Z' && state() != 'X'; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  const auto again = scan(code);
  EXPECT_EQ(again.status, 200) << again.body << server->log();
  EXPECT_NE(again.body.find("春季新品验真页"), std::string::npos);
  const auto after = server->log();
  // The search begins one past the first start line, so that line cannot match again.
  EXPECT_NE(after.find("experience renderer started", at + 1), std::string::npos)
      << "a second program answered";
}

TEST(ScanWithoutRenderer, AnswersThatRenderingIsOff) {
  auto s = PlatformServer::start();
  ASSERT_TRUE(s) << s.error();
  const auto res = http_request((*s)->port(), "GET", "/q/ANYTOKEN000000");
  // No --renderer is passed, and the code was never issued. The answer is still 503, not the 404
  // that an unknown code gets from a server with a renderer.
  EXPECT_EQ(res.status, 503);
}

}  // namespace
}  // namespace platform_dev::testing
