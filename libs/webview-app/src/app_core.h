#pragma once
// Shared state behind AppHandle. Internal to the framework.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "webview_app/app.h"
#include "webview_app/bridge.h"

namespace webview_app {

class AppCore {
 public:
  AppIdentity identity;
  std::shared_ptr<StateRegistry> states;
  std::unique_ptr<Runtime> runtime;
  BridgeSecrets secrets;
  // Main thread only.
  std::map<std::string, std::shared_ptr<Window>> windows;
  std::atomic<bool> running{false};
  std::atomic<uint64_t> listener_ids{0};
  // Installed by the backend; runs on the main thread with a ready script.
  std::function<void(const std::string& script)> deliver_script;
  // Installed by the backend; marshals a closure onto the main thread.
  std::function<void(std::function<void()>)> to_main;
};

}  // namespace webview_app
