/*
 * Gives application code its handle on the running app and the means to answer a call from a page.
 * AppHandle works through one shared AppCore; an event leaves as a ready script that the backend's
 * to_main carries to the main thread. Copies of a Responder share one reply slot, so whichever
 * copy answers first settles the call. The Builder setters store what run uses later, so they must
 * be called before it.
 */
#include "webview_app/app.h"

#include <unistd.h>

#include <array>

#include "app_core.h"
#include "orvane_base/process.h"

namespace webview_app {

Result<void> AppHandle::emit(const std::string& event, const nlohmann::json& payload) const {
  if (!is_valid_event_name(event)) {
    return std::unexpected("invalid event name `" + event +
                           "`: only letters, digits and \"-\", \"/\", \":\", \"_\" are allowed");
  }
  if (!core_->running || !core_->to_main)
    return std::unexpected(std::string("the application is not running"));
  auto script = event_script(core_->secrets, event, payload);
  auto core = core_;
  // Success means handed to the main thread, not delivered. The closure keeps the core alive and
  // tests `running` again, because the app may stop before the closure gets its turn.
  core_->to_main([core, script = std::move(script)] {
    if (core->running && core->deliver_script) core->deliver_script(script);
  });
  return {};
}

std::shared_ptr<Window> AppHandle::window(const std::string& label) const {
  auto it = core_->windows.find(label);
  return it == core_->windows.end() ? nullptr : it->second;
}

void AppHandle::spawn(std::function<boost::asio::awaitable<void>()> task) const {
  core_->runtime->spawn(std::move(task));
}

Runtime& AppHandle::runtime() const {
  return *core_->runtime;
}

Result<std::filesystem::path> AppHandle::resource_dir() const {
  auto exe = orvane_base::executable_path();
  if (!exe) return std::unexpected("unable to resolve the executable's path: " + exe.error());
  return exe->parent_path();
}

const AppIdentity& AppHandle::identity() const {
  return core_->identity;
}

const StateRegistry& AppHandle::states() const {
  return *core_->states;
}

namespace {

struct PendingReply {
  Responder::Reply reply;
  bool answered = false;
  ~PendingReply() {
    // A call must never stay pending in the page.
    if (!answered && reply) reply(std::unexpected(std::string("the command gave no answer")));
  }
};

}  // namespace

Responder::Responder(Reply reply) : reply_(std::make_shared<Reply>()) {
  // Wrap so that the first answer wins and an unanswered call is rejected.
  auto pending = std::make_shared<PendingReply>();
  // reply_ holds this object through the lambda below, so the destructor that rejects an
  // unanswered call runs when the last Responder copy goes.
  pending->reply = std::move(reply);
  *reply_ = [pending](Result<nlohmann::ordered_json> r) {
    if (pending->answered) return;
    // Set before the reply runs, so a second answer made from inside it is ignored too.
    pending->answered = true;
    pending->reply(std::move(r));
  };
}

void Responder::resolve(nlohmann::ordered_json value) const {
  (*reply_)(std::move(value));
}

void Responder::reject(std::string message) const {
  (*reply_)(std::unexpected(std::move(message)));
}

Builder::Builder() : states_(std::make_shared<StateRegistry>()) {}

Builder& Builder::commands(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::automation(bool allowed) {
  automation_ = allowed;
  return *this;
}

}  // namespace webview_app
