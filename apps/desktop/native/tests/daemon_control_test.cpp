// The app's control handler and daemon user token behind a real control server.

#include <gtest/gtest.h>

#include "daemon_control.h"
#include "daemon_fixture.h"
#include "test_http_server.h"

namespace orvane::desktop {
namespace {

using nlohmann::json;
using orvane_cmd::testing::DaemonTest;

// One event as the handler passed it to the emit callback. The defaulted comparison lets whole
// lists of them be checked at once.
struct Emitted {
  std::string event;
  json payload;
  bool operator==(const Emitted&) const = default;
};

// Runs QuiloraControlHandler behind the fixture's control server and collects what it emits. The
// callback and take_emitted both lock mutex_ before they touch emitted_.
class DaemonControlTest : public DaemonTest {
 protected:
  void SetUp() override {
    start(std::make_shared<QuiloraControlHandler>(
        [this](const std::string& event, const json& payload) {
          std::lock_guard lock(mutex_);
          emitted_.push_back({event, payload});
        }));
  }
  std::vector<Emitted> take_emitted() {
    // Exchanging with an empty list under the lock also clears it, so each case sees only its own
    // events.
    std::lock_guard lock(mutex_);
    return std::exchange(emitted_, {});
  }
  // Wraps the fixture's own auth_ store, so a token set through it is the one the running server's
  // API requests use.
  QuiloraDaemonAuth state() { return QuiloraDaemonAuth{auth_}; }

  std::mutex mutex_;
  std::vector<Emitted> emitted_;
};

struct WhitelistCase {
  std::string kind;
  std::string target;
  json args;
  long status;
  json answer;
  // Empty when the request must emit nothing.
  std::optional<Emitted> emitted;
};

TEST_F(DaemonControlTest, OnlyWhitelistedKindsEmit) {
  const json ok = {{"ok", true}};
  auto refused = [](const std::string& text) { return json{{"error", text}}; };
  // For "emit" the target is the event name, and args the payload. For "invoke", switch_panel
  // becomes app:switch-panel, while emit takes both from args: a missing or non-string event falls
  // back to app:custom, and a missing payload to null. Kind and target are matched exactly, so
  // "Emit" and "Switch_panel" get a 400.
  const std::vector<WhitelistCase> cases = {
      {"emit", "app:custom", {{"a", 1}}, 200, ok, Emitted{"app:custom", {{"a", 1}}}},
      {"emit", "anything/else", nullptr, 200, ok, Emitted{"anything/else", nullptr}},
      {"invoke",
       "switch_panel",
       {{"panel", "codes"}},
       200,
       ok,
       Emitted{"app:switch-panel", {{"panel", "codes"}}}},
      {"invoke", "emit", {{"event", "e1"}, {"payload", {1}}}, 200, ok, Emitted{"e1", {1}}},
      {"invoke", "emit", json::object(), 200, ok, Emitted{"app:custom", nullptr}},
      {"invoke", "emit", {{"event", 5}, {"payload", 2}}, 200, ok, Emitted{"app:custom", 2}},
      {"invoke", "emit", "not an object", 200, ok, Emitted{"app:custom", nullptr}},
      {"invoke", "reload", nullptr, 400, refused("quilora daemon 不支持 invoke reload(白名单外)"),
       std::nullopt},
      {"Emit", "x", nullptr, 400, refused("quilora daemon 不支持 Emit x(白名单外)"), std::nullopt},
      {"API", "", nullptr, 400, refused("quilora daemon 不支持 API (白名单外)"), std::nullopt},
      {"invoke", "Switch_panel", nullptr, 400,
       refused("quilora daemon 不支持 invoke Switch_panel(白名单外)"), std::nullopt},
  };
  for (const WhitelistCase& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.target);
    auto response = control({{"kind", c.kind}, {"target", c.target}, {"args", c.args}});
    EXPECT_EQ(response.status, c.status);
    // Parsing without exceptions turns a malformed body into a discarded value, so the comparison
    // fails and prints the body instead of throwing.
    EXPECT_EQ(json::parse(response.body, nullptr, false), c.answer) << response.body;
    auto emitted = take_emitted();
    if (c.emitted) {
      EXPECT_EQ(emitted, std::vector<Emitted>{*c.emitted});
    } else {
      EXPECT_TRUE(emitted.empty());
    }
  }
}

TEST_F(DaemonControlTest, DaemonUserTokenEnablesAndWithdrawsApiRequests) {
  // Echoes the authorization header, so the answer shows which token the control server attached
  // to the forwarded request.
  orvane_test::TestHttpServer backend{[](const orvane_test::RecordedRequest& req) {
    return orvane_test::CannedResponse{200, "application/json",
                                       json{{"auth", req.header("authorization")}}.dump()};
  }};
  const json api = {{"kind", "api"}, {"method", "GET"}, {"path", "/me"}};
  const json refused = {{"error", "桌面端未登录(无当前用户凭证)"}};

  // No token has been set yet, so the request is refused.
  EXPECT_EQ(json::parse(control(api).body), refused);
  ASSERT_TRUE(set_daemon_user_token(state(), "user-token", backend.base_url(), "o1"));
  auto response = control(api);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(json::parse(response.body), (json{{"auth", "Bearer user-token"}}));
  EXPECT_EQ(auth_->get()->org_id, "o1");

  // An empty token withdraws the credential even though an API base is given; the store is then
  // empty, not filled with blanks.
  ASSERT_TRUE(set_daemon_user_token(state(), "", backend.base_url(), std::nullopt));
  EXPECT_FALSE(auth_->get().has_value());
  response = control(api);
  EXPECT_EQ(response.status, 400);
  EXPECT_EQ(json::parse(response.body), refused);
}

// Only an empty token clears the store. An empty API base is kept as it is.
TEST_F(DaemonControlTest, TokenWithoutApiBaseKeepsTheBaseEmpty) {
  ASSERT_TRUE(set_daemon_user_token(state(), "t", "", std::nullopt));
  auto stored = auth_->get();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->api_base, "");  // the request helper then uses its default base
}

}  // namespace
}  // namespace orvane::desktop
