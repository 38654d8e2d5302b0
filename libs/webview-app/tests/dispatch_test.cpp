// One page message through the platform-neutral routing every backend uses.

#include "../src/dispatch.h"

#include <gtest/gtest.h>

#include "webview_app/core_commands.h"
#include "webview_app/fake_window.h"
#include "webview_app/runtime.h"

namespace webview_app {
namespace {

using nlohmann::json;

struct Routed {
  std::optional<Result<nlohmann::ordered_json>> answer;
  std::vector<std::string> handled;
};

// GoogleTest builds a new fixture for every test, so the core, its key and the window state set
// here carry nothing over from one test to another.
class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() {
    core_->identity = {"orvane-test-app", "0.1.1", "com.orvane.test"};
    core_->states = std::make_shared<StateRegistry>();
    // A message is accepted only with this key: "k3y" gets through below, while "nope" is refused.
    core_->secrets.key = "k3y";
    window_.maximized = true;
  }

  // Both callbacks write into the local result by reference, so this relies on the answer arriving
  // before dispatch_bridge_message returns.
  Routed send(const json& message, std::vector<Capability> capabilities) {
    Routed routed;
    CommandHandler handler = [&routed](const Invocation& call) {
      routed.handled.push_back(call.command);
      // The name is recorded before this check, so a declined command still shows up in handled.
      // Returning false leaves the answer to the dispatcher, which reports "Command nobody not
      // found".
      if (call.command != "app_command") return false;
      call.responder.resolve(nlohmann::ordered_json{{"got", call.args}});
      return true;
    };
    DispatchTarget target{&window_, "main", capabilities, handler};
    dispatch_bridge_message(
        core_, message.dump(), target,
        Responder([&routed](Result<nlohmann::ordered_json> r) { routed.answer = std::move(r); }));
    return routed;
  }

  std::shared_ptr<AppCore> core_ = std::make_shared<AppCore>();
  testing::FakeWindow window_;
};

TEST_F(DispatchTest, FrameworkCommandsAnswerUnderTheWindowsPermissionsAndTheRestGoToTheApp) {
  const std::vector<Capability> main_only = {{"default", {"main"}, default_core_permissions()}};
  // Same permissions, but granted to "other" while send() dispatches as "main", so only the window
  // label differs from main_only.
  const std::vector<Capability> elsewhere = {{"default", {"other"}, default_core_permissions()}};
  const json maximized = {{"key", "k3y"}, {"command", "plugin:window|is_maximized"}};

  auto granted = send(maximized, main_only);
  ASSERT_TRUE(granted.answer && *granted.answer) << granted.answer->error();
  EXPECT_EQ(**granted.answer, true);
  EXPECT_TRUE(granted.handled.empty());

  auto refused = send(maximized, elsewhere);
  ASSERT_TRUE(refused.answer);
  EXPECT_FALSE(*refused.answer);
  // A refused framework command must not fall through to the app's handler.
  EXPECT_TRUE(refused.handled.empty());

  auto app = send({{"key", "k3y"}, {"command", "app_command"}, {"args", {{"a", 1}}}}, main_only);
  ASSERT_TRUE(app.answer && *app.answer);
  EXPECT_EQ((**app.answer)["got"], (json{{"a", 1}}));

  auto unknown = send({{"key", "k3y"}, {"command", "nobody"}}, main_only);
  EXPECT_EQ(unknown.handled, std::vector<std::string>{"nobody"});
  ASSERT_TRUE(unknown.answer);
  EXPECT_EQ(unknown.answer->error(), "Command nobody not found");

  auto wrong_key = send({{"key", "nope"}, {"command", "app_command"}}, main_only);
  // The key is checked before routing: app_command would have been answered had it reached the
  // handler.
  EXPECT_TRUE(wrong_key.handled.empty());
  EXPECT_EQ(wrong_key.answer->error(), "bridge call refused");
}

}  // namespace
}  // namespace webview_app
