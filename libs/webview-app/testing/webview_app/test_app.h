#pragma once
// An application without a display, for testing what runs against an
// AppHandle: the given windows and states, a real runtime, and every script
// the app would deliver to its pages recorded (delivered at once, on the
// emitting thread).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "webview_app/app.h"
#include "webview_app/window.h"

namespace webview_app::testing {

class TestApp {
 public:
  explicit TestApp(std::vector<std::shared_ptr<Window>> windows = {},
                   std::shared_ptr<StateRegistry> states = nullptr);
  ~TestApp();
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;

  [[nodiscard]] AppHandle handle() const;
  [[nodiscard]] std::vector<std::string> delivered() const;

 private:
  struct Scripts {
    std::mutex mutex;
    std::vector<std::string> all;
  };
  std::shared_ptr<AppCore> core_;
  std::shared_ptr<Scripts> scripts_ = std::make_shared<Scripts>();
};

}  // namespace webview_app::testing
