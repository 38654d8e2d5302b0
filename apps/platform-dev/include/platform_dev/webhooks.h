#pragma once
// Webhook deliveries: an event of an enterprise is queued once per active
// endpoint subscribed to it, and a sender thread POSTs each queued delivery
// to its endpoint, signed with the endpoint's secret. A failed attempt is
// retried twice with a growing pause, then the delivery is "failed" until an
// operator asks for another attempt. Every attempt is kept on the row.
//
// Signature: "X-Quilora-Signature: sha256=<hex>", the HMAC-SHA256 of
// "<X-Quilora-Timestamp>.<body>" under the endpoint's secret.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform_dev/http.h"
#include "platform_dev/sqlite.h"
#include "platform_dev/store.h"

namespace platform_dev::webhooks {

inline constexpr std::array<std::string_view, 8> kEvents = {
    "scan.created",     "code.activated",    "code.bound",      "code.voided",
    "verify.completed", "campaign.redeemed", "profile.segment", "receipt.verified"};

// Automatic attempts of a delivery, and the pause before each retry.
inline constexpr int kAttempts = 3;
inline constexpr std::array<std::int64_t, 2> kRetryPauseMs = {2000, 6000};

// Queues `event` with `data` for each subscribed endpoint; answers how many
// were queued. The caller holds the store's writing connection.
[[nodiscard]] std::expected<int, sql::Error> enqueue(sql::Db& db, std::string_view enterprise,
                                                     std::string_view event, const json& data);

// The signature header's value for `body` sent at `timestamp`.
[[nodiscard]] std::string signature(std::string_view secret, std::string_view timestamp,
                                    std::string_view body);

// The sealed form of an endpoint's secret and back (bound to the endpoint id).
[[nodiscard]] std::string seal_secret(std::string_view vault_key, std::string_view endpoint_id,
                                      std::string_view secret);

// Gives every endpoint stored without a secret (demo rows) a fresh one.
[[nodiscard]] std::expected<void, sql::Error> seal_missing_secrets(sql::Db& db,
                                                                   std::string_view vault_key);

class Sender {
 public:
  Sender(Store& store, std::string vault_key);
  ~Sender();
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  // Something was queued: look at the queue now rather than at the next tick.
  void wake();

 private:
  void run(std::stop_token stop);
  // One due delivery sent and its attempt recorded; false when none was due.
  bool send_one();

  Store& store_;
  const std::string vault_key_;
  std::mutex mutex_;
  std::condition_variable_any woken_;
  bool pending_ = false;
  std::jthread thread_;
};

}  // namespace platform_dev::webhooks
