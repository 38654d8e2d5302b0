#pragma once
// Everything a route handler reaches: settings, store, token signer, live
// event hub and the server's own origin. Built once at start; the members are
// thread-safe as their own headers state.
#include <memory>
#include <string>

#include "platform_dev/config.h"
#include "platform_dev/edge_renderer.h"
#include "platform_dev/jwt.h"
#include "platform_dev/notify_hub.h"
#include "platform_dev/router.h"
#include "platform_dev/secret_box.h"
#include "platform_dev/sign_in_limit.h"
#include "platform_dev/store.h"
#include "platform_dev/webhooks.h"

namespace platform_dev {

class App {
 public:
  App(Config config, std::unique_ptr<Store> store, std::string secret)
      : config(std::move(config)),
        signer(std::move(secret)),
        renderer(this->config.renderer_script, this->config.node),
        store_(std::move(store)) {}

  Config config;
  Store& store() { return *store_; }
  JwtSigner signer;
  NotifyHub hub;
  SignInLimit sign_in_limit;
  Router router;
  EdgeRenderer renderer;
  // Seals the secrets kept in the store; its key comes from a setting.
  SecretBox secrets;
  std::string origin;  // "http://127.0.0.1:<bound port>", set once listening
  // The secrets key's bytes, for the open platform's sealed credentials and
  // webhook secrets (AES-256-GCM with their own associated data).
  std::string vault_key;
  // Set by main while the sender runs (it is destroyed before the app).
  webhooks::Sender* webhook_sender = nullptr;
  // After queuing deliveries, once the store lock is released.
  void wake_webhooks() {
    if (webhook_sender != nullptr) webhook_sender->wake();
  }

  [[nodiscard]] bool origin_allowed(std::string_view origin_value) const;

 private:
  std::unique_ptr<Store> store_;
};

}  // namespace platform_dev
