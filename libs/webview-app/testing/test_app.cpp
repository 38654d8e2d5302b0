/*
 * Builds an AppCore that needs no display: main-thread tasks run at once on the calling thread,
 * and delivered scripts collect in a list guarded by a mutex.
 */
#include "webview_app/test_app.h"

#include "../src/app_core.h"
#include "webview_app/runtime.h"

namespace webview_app::testing {

TestApp::TestApp(std::vector<std::shared_ptr<Window>> windows,
                 std::shared_ptr<StateRegistry> states)
    : core_(std::make_shared<AppCore>()) {
  core_->identity = {"orvane-test-app", "0.0.0", "com.orvane.test"};
  core_->states = states ? std::move(states) : std::make_shared<StateRegistry>();
  core_->runtime = std::make_unique<Runtime>();
  // Windows are keyed by label, so of two with the same label the later one stays.
  for (auto& window : windows) core_->windows[window->label()] = window;
  core_->to_main = [](std::function<void()> task) { task(); };
  // Captures the shared list, not `this`, so recording does not depend on the TestApp's lifetime.
  core_->deliver_script = [scripts = scripts_](const std::string& script) {
    std::lock_guard lock(scripts->mutex);
    scripts->all.push_back(script);
  };
  core_->running = true;
}

TestApp::~TestApp() {
  core_->running = false;
}

AppHandle TestApp::handle() const {
  return AppHandle(core_);
}

std::vector<std::string> TestApp::delivered() const {
  std::lock_guard lock(scripts_->mutex);
  return scripts_->all;
}

}  // namespace webview_app::testing
