/*
 * Queues webhook events as database rows and delivers them from a background thread as signed HTTP
 * POSTs. enqueue writes one pending row for each match of an active endpoint with the event;
 * Sender picks the oldest due row, opens the endpoint's sealed secret, posts the stored payload
 * and records the result. A failed attempt is put back with a later due time until its automatic
 * attempts run out. The rows hold the queue's state, so pending deliveries survive a restart, and
 * the thread only needs a wake-up to react sooner.
 */
#include "platform_dev/webhooks.h"

#include <curl/curl.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform_dev/crypto.h"

namespace platform_dev::webhooks {
namespace {

// Sealing and opening must pass the same text here, which ties a sealed secret to its endpoint's
// id.
std::string aad_of(std::string_view endpoint_id) {
  return "webhook:" + std::string(endpoint_id);
}

struct Due {
  std::string id, url, body, sealed, endpoint_id, event;
  std::int64_t attempts = 0, auto_left = 0;
};

// The oldest delivery whose time has come, if any.
std::expected<std::optional<Due>, sql::Error> next_due(sql::Db& db, std::int64_t now) {
  // Rows with the same due time go out in seq order. The join reads the URL and secret as they are
  // now, so a retry uses the endpoint's current values.
  auto s = db.query(
      "SELECT d.id, e.url, d.payload, e.secret_sealed, e.id, d.event_type, d.attempts, "
      "d.auto_left FROM webhook_deliveries d JOIN webhook_endpoints e ON e.id = d.endpoint_id "
      "WHERE d.status = 'pending' AND d.next_attempt_at <= ?1 ORDER BY d.next_attempt_at, d.seq "
      "LIMIT 1",
      now);
  if (!s) return std::unexpected(s.error());
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::nullopt;
  return Due{s->text(0), s->text(1), s->text(2),  s->blob(3),
             s->text(4), s->text(5), s->int64(6), s->int64(7)};
}

struct Outcome {
  long status = 0;  // 0: no HTTP answer
  std::string error;
};

// Claims the whole chunk as consumed: a smaller count would make curl abort the transfer, and
// without a callback curl would print the answer to stdout.
std::size_t discard(char*, std::size_t size, std::size_t n, void*) {
  return size * n;
}

struct FreeCurl {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct FreeList {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

Outcome post(const Due& d, std::string_view secret) {
  std::unique_ptr<CURL, FreeCurl> curl(curl_easy_init());
  if (!curl) return {0, "curl unavailable"};
  // The same seconds value goes into the header and the signature, so the receiver can compute the
  // signature again. A retry gets a fresh time and thus another signature.
  const auto ts = std::to_string(now_ms() / 1000);
  curl_slist* raw = nullptr;
  for (const auto& h :
       {std::string("Content-Type: application/json"),
        std::string("User-Agent: platform-dev-webhooks"), "X-Quilora-Event: " + d.event,
        "X-Quilora-Delivery: " + d.id, "X-Quilora-Timestamp: " + ts,
        "X-Quilora-Signature: " + signature(secret, ts, d.body)})
    raw = curl_slist_append(raw, h.c_str());
  // curl does not copy the list, so it has to live until the transfer is over.
  std::unique_ptr<curl_slist, FreeList> headers(raw);
  char error[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, d.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is not followed; a 302 answer ends up as the failure "HTTP 302".
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals for timeouts, which is needed in a program with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  // This limit covers the whole transfer, connecting included, and so bounds how long one endpoint
  // can hold up the queue.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // curl keeps only this pointer, so the body must stay unchanged until the transfer ends.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, d.body.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(d.body.size()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  const auto rc = curl_easy_perform(c);
  // The buffer holds the more detailed message but may be empty, in which case the general text
  // for the code is used.
  if (rc != CURLE_OK) return {0, error[0] != 0 ? error : curl_easy_strerror(rc)};
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return {status, status >= 200 && status < 300 ? "" : "HTTP " + std::to_string(status)};
}

}  // namespace

// Signs the timestamp, a dot and the body, as in "1700000000.{}", so changing either the time or
// the body changes the result. Receivers must build the same text from the raw body they get.
std::string signature(std::string_view secret, std::string_view timestamp, std::string_view body) {
  std::string signed_text(timestamp);
  signed_text += '.';
  signed_text += body;
  return "sha256=" + crypto::hex(crypto::hmac_sha256(secret, signed_text));
}

std::string seal_secret(std::string_view vault_key, std::string_view endpoint_id,
                        std::string_view secret) {
  return crypto::seal(vault_key, secret, aad_of(endpoint_id));
}

// Gives a new random secret to endpoints whose sealed one is empty. A later run selects only rows
// that are still empty, so secrets already set are kept.
std::expected<void, sql::Error> seal_missing_secrets(sql::Db& db, std::string_view vault_key) {
  auto s = db.query("SELECT id FROM webhook_endpoints WHERE length(secret_sealed) = 0");
  if (!s) return std::unexpected(s.error());
  // The ids are collected first, so the table is not updated while the SELECT is still walking it.
  std::vector<std::string> ids;
  for (;;) {
    auto more = s->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    ids.push_back(s->text(0));
  }
  for (const auto& id : ids) {
    const auto sealed =
        seal_secret(vault_key, id, "whsec_" + crypto::base64url_encode(crypto::random_bytes(24)));
    if (sealed.empty()) return std::unexpected(std::string("cannot seal a webhook secret"));
    auto u = db.query("UPDATE webhook_endpoints SET secret_sealed = ?2 WHERE id = ?1", id);
    if (!u) return std::unexpected(u.error());
    // Bound apart from the id, because the sealed bytes must be stored as a blob and a string
    // argument would be bound as text.
    u->bind_blob(2, sealed);
    if (auto r = u->run(); !r) return std::unexpected(r.error());
  }
  return {};
}

// Returns the number of deliveries queued, 0 when no endpoint wants the event. It opens no
// transaction, so after an error the rows already inserted remain unless the caller rolls back. It
// does not wake the Sender either; without a call to wake, the next tick finds the rows.
std::expected<int, sql::Error> enqueue(sql::Db& db, std::string_view enterprise,
                                       std::string_view event, const json& data) {
  auto s = db.query(
      "SELECT e.id FROM webhook_endpoints e, json_each(e.events) ev WHERE e.enterprise_id = ?1 "
      "AND e.status = 'active' AND ev.value = ?2",
      enterprise, event);
  if (!s) return std::unexpected(s.error());
  std::vector<std::string> endpoints;
  for (;;) {
    auto more = s->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    endpoints.push_back(s->text(0));
  }
  const auto now = now_ms();
  for (const auto& endpoint : endpoints) {
    const auto id = crypto::random_id("dlv_", 8);
    const json body = {{"id", id},
                       {"type", event},
                       {"createdAt", iso8601_utc(now)},
                       {"enterpriseId", enterprise},
                       {"data", data}};
    // The payload is stored as finished text, so retries send the same bytes and the same id, by
    // which a receiver can spot repeats. Using now as next_attempt_at makes the row due at once.
    auto r = db.run(
        "INSERT INTO webhook_deliveries (id, enterprise_id, endpoint_id, event_type, payload, "
        "status, attempts, auto_left, next_attempt_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, "
        "'pending', 0, ?6, ?7, ?7)",
        id, enterprise, endpoint, event, body.dump(), kAttempts, now);
    if (!r) return std::unexpected(r.error());
  }
  return static_cast<int>(endpoints.size());
}

Sender::Sender(Store& store, std::string vault_key)
    : store_(store), vault_key_(std::move(vault_key)) {
  // Started in the body, after the store and key that the thread reads have been set.
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

Sender::~Sender() {
  // The jthread joins when it is destroyed, so shutdown can wait for a post in progress to finish
  // or time out.
  thread_.request_stop();
  woken_.notify_all();
}

void Sender::wake() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a wake that arrives while run is still sending is remembered and the
    // next wait returns at once.
    pending_ = true;
  }
  woken_.notify_all();
}

void Sender::run(std::stop_token stop) {
  pthread_setname_np(pthread_self(), "pdev-webhooks");
  while (!stop.stop_requested()) {
    // Sends until nothing is due, checking for a stop between deliveries.
    while (!stop.stop_requested() && send_one()) {
    }
    std::unique_lock lock(mutex_);
    // Retries come due without a wake-up; a short tick finds them.
    woken_.wait_for(lock, stop, std::chrono::milliseconds(500), [this] { return pending_; });
    pending_ = false;
  }
}

// Handles one due delivery and returns true, even if the endpoint refused it, so that run goes on
// to the next. False means nothing is due or the lookup failed.
bool Sender::send_one() {
  std::optional<Due> due;
  {
    // The store is locked only for the lookup here and again for the record below, not during the
    // HTTP call, so a slow endpoint does not block other writers.
    auto guard = store_.lock();
    auto found = next_due(guard.db(), now_ms());
    if (!found) {
      std::fprintf(stderr, "[platform-dev] webhook queue: %s\n", found.error().c_str());
      return false;
    }
    due = std::move(*found);
  }
  if (!due) return false;
  const auto secret = crypto::open(vault_key_, due->sealed, aad_of(due->endpoint_id));
  // A secret that cannot be opened counts as a failed attempt with no HTTP status, so the row uses
  // up its attempts like others.
  const Outcome outcome =
      secret ? post(*due, *secret) : Outcome{0, "endpoint secret cannot be read"};
  const bool delivered = outcome.status >= 200 && outcome.status < 300;
  const auto left = due->auto_left - 1;
  const auto attempt = due->attempts + 1;
  std::string status = "pending";
  std::int64_t next = 0;
  if (delivered) {
    status = "delivered";
  } else if (left <= 0) {
    status = "failed";
  } else {
    // A manual retry is one attempt (auto_left 1), so `left` here is 1 or 2.
    const auto pause = std::clamp<std::int64_t>(kAttempts - 1 - left, 0, kRetryPauseMs.size() - 1);
    next = now_ms() + kRetryPauseMs[static_cast<std::size_t>(pause)];
  }
  const auto now = now_ms();
  auto guard = store_.lock();
  // The status test leaves a row alone if it stopped being pending during the post. A status of 0
  // and an empty error are stored as NULL.
  auto r = guard->run(
      "UPDATE webhook_deliveries SET status = ?2, attempts = ?3, auto_left = ?4, status_code = ?5, "
      "last_error = ?6, next_attempt_at = ?7, last_attempt_at = ?8, delivered_at = ?9 "
      "WHERE id = ?1 AND status = 'pending'",
      due->id, status, attempt, std::max<std::int64_t>(left, 0),
      outcome.status > 0 ? std::optional<std::int64_t>(outcome.status) : std::nullopt,
      outcome.error.empty() ? std::nullopt : std::optional<std::string>(outcome.error), next, now,
      delivered ? std::optional<std::int64_t>(now) : std::nullopt);
  if (!r) std::fprintf(stderr, "[platform-dev] webhook record: %s\n", r.error().c_str());
  return true;
}

}  // namespace platform_dev::webhooks
