#pragma once
// The application layer: a builder that assembles state, the command handler
// and the setup hook, and a clonable handle to the running application.
//
// Threads: the builder and everything it calls back (setup hook, command
// handler, window events) run on the main thread. AppHandle is thread-safe:
// emit() and spawn() may be called from any thread; window() only on the main
// thread.

#include <any>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "webview_app/context.h"
#include "webview_app/runtime.h"
#include "webview_app/window.h"

namespace webview_app {

class AppCore;

// Managed state, one value per type, registered before run.
class StateRegistry {
 public:
  template <class T>
  void put(T value) {
    std::lock_guard lock(mutex_);
    items_[typeid(T)] = std::make_shared<T>(std::move(value));
  }
  // Null when no state of that type was registered.
  template <class T>
  [[nodiscard]] std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(typeid(T));
    return it == items_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> items_;
};

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  // Sends the event to every listener of every window. Fails only when the
  // event name is not acceptable or the application has ended.
  [[nodiscard]] Result<void> emit(const std::string& event, const nlohmann::json& payload) const;
  // Main thread only. Null when no window has that label.
  [[nodiscard]] std::shared_ptr<Window> window(const std::string& label) const;
  void spawn(std::function<boost::asio::awaitable<void>()> task) const;
  [[nodiscard]] Runtime& runtime() const;
  // The directory holding the executable's bundled resources.
  [[nodiscard]] Result<std::filesystem::path> resource_dir() const;
  [[nodiscard]] const AppIdentity& identity() const;
  template <class T>
  [[nodiscard]] std::shared_ptr<T> state() const {
    return states().get<T>();
  }

 private:
  [[nodiscard]] const StateRegistry& states() const;
  std::shared_ptr<AppCore> core_;
};

// Answers one page call exactly once; later answers are dropped. Copies share
// the call. Main thread only. Values keep their key order on the way out.
class Responder {
 public:
  using Reply = std::function<void(Result<nlohmann::ordered_json>)>;
  explicit Responder(Reply reply);
  void resolve(nlohmann::ordered_json value) const;
  void reject(std::string message) const;

 private:
  std::shared_ptr<Reply> reply_;
};

struct Invocation {
  std::string command;
  nlohmann::json args;  // always an object
  Responder responder;
  AppHandle app;
};

// Returns whether it took the call; a call nobody takes is refused with
// "Command {name} not found".
using CommandHandler = std::function<bool(const Invocation&)>;
using SetupHook = std::function<Result<void>(AppHandle&)>;

struct RunError {
  enum class Kind { Setup, Runtime } kind;
  std::string message;
};

class Builder {
 public:
  Builder();  // the framework's defaults

  template <class T>
  Builder& manage(T state) {
    states_->put(std::move(state));
    return *this;
  }
  Builder& commands(CommandHandler handler);
  Builder& setup(SetupHook hook);
  // Lets WebKitWebDriver take over the application's own view.
  Builder& automation(bool allowed);

  // Creates the configured windows (hidden ones stay hidden), calls the setup
  // hook and runs the event loop until the last window closes.
  [[nodiscard]] std::expected<void, RunError> run(Context context);

 private:
  std::shared_ptr<StateRegistry> states_;
  CommandHandler handler_;
  SetupHook setup_;
  bool automation_ = false;
};

}  // namespace webview_app
