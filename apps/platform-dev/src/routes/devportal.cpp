// The open platform: API keys (kept as hashes, shown once), publishable keys
// for consumer-side pages, webhook endpoints and their delivery log.
#include <algorithm>
#include <set>

#include "platform_dev/api_keys.h"
#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/json_body.h"
#include "platform_dev/url.h"
#include "platform_dev/webhooks.h"

namespace platform_dev {
namespace {

// Serves the calls by which an enterprise manages its API keys, publishable keys and webhook
// endpoints, and defines and seeds the tables behind them. Handlers that take a body check it
// before they take the store lock, then run SQL tied to the caller's enterprise_id and turn a
// storage error or an unmatched row into an HTTP failure. One helper makes the secrets; the plain
// text goes out in the creating reply, while the tables get a hash, a shortened form or a sealed
// blob. Scopes, origins and events are kept as JSON arrays in TEXT columns. Failed deliveries can
// be put back to pending here, after which wake_webhooks is called.
const std::vector<std::string> kManage = {"quilora:openplatform:manage"};

// The full set of scopes a key may carry; create_api_key answers 400 for anything else. The scope
// in kManage is absent, so no key made here can hold the scope that guards these management
// routes.
const std::vector<std::string> kKeyScopes = {
    "quilora:code:read",       "quilora:code:create",     "quilora:code:manage",
    "quilora:binding:read",    "quilora:binding:create",  "quilora:routing:read",
    "quilora:routing:manage",  "quilora:campaign:read",   "quilora:campaign:create",
    "quilora:campaign:manage", "quilora:profile:read",    "quilora:profile:manage",
    "quilora:experience:read", "quilora:activation:read", "quilora:receipt:read"};

// Counts characters of the whole key, including its fixed prefix. Creation and seeding both cut
// with this constant, so keys made either way show the same length in the list.
constexpr std::size_t kPrefixLength = 12;

// The 24 random bytes encode to exactly 32 base64url characters, with no padding because 24 is
// divisible by 3. A "whsec_" secret is therefore 38 characters long.
std::string new_secret(std::string_view prefix) {
  return std::string(prefix) + crypto::base64url_encode(crypto::random_bytes(24));
}

// A list of distinct texts; `allowed` (when given) bounds what may appear.
std::expected<std::vector<std::string>, HttpError> text_list(const json& body,
                                                             const std::string& key) {
  const auto it = body.find(key);
  // A missing field and an explicit null both count as an empty list. Callers that need at least
  // one entry, such as create_api_key and endpoint_of, must test for that themselves.
  if (it == body.end() || it->is_null()) return std::vector<std::string>{};
  if (!it->is_array()) return fail(400, "字段 " + key + " 必须是列表");
  std::vector<std::string> out;
  for (const auto& v : *it) {
    if (!v.is_string()) return fail(400, "字段 " + key + " 只能包含字符串");
    auto t = trim(v.get<std::string>());
    // Trimming comes before the duplicate test, so [" a", "a", ""] yields just "a". Blank entries
    // are dropped without an error, and the first occurrence decides the order.
    if (!t.empty() && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  }
  return out;
}

std::vector<std::string> parsed_list(const std::string& text) {
  std::vector<std::string> out;
  // The false argument turns off parse exceptions: malformed text gives a discarded value, which
  // is not an array, so the result is an empty list instead of a throw in the middle of building a
  // reply.
  auto v = json::parse(text, nullptr, false);
  if (v.is_array())
    for (const auto& s : v)
      if (s.is_string()) out.push_back(s.get<std::string>());
  return out;
}

// ---- API keys ----

json api_key_json(const sql::Stmt& s) {
  // The column numbers are positions in kKeyColumns. Adding or moving a column there means
  // renumbering here, since nothing checks that the two agree.
  json k = {{"id", s.text(0)},
            {"keyPrefix", s.text(1)},
            {"status", s.text(3)},
            {"mode", s.text(4)},
            {"scopes", parsed_list(s.text(5))},
            {"usedToday", s.int64(8)},
            {"createdAt", iso8601_utc(s.int64(9))}};
  if (!s.is_null(2)) k["label"] = s.text(2);
  // An unlimited key reports dailyLimit as an explicit null, whereas a missing label or last use
  // leaves the field out altogether. Clients see two different shapes for "none".
  k["dailyLimit"] = s.is_null(6) ? json(nullptr) : json(s.int64(6));
  if (!s.is_null(7)) k["lastUsedAt"] = iso8601_utc(s.int64(7));
  return k;
}

// Expects the query to alias api_keys as k and api_key_usage as u. COALESCE covers a key with no
// usage row for the day, which then reports 0 rather than null.
constexpr std::string_view kKeyColumns =
    "k.id, k.key_prefix, k.label, k.status, k.mode, k.scopes, k.daily_limit, k.last_used_at, "
    "COALESCE(u.count, 0), k.created_at";

Result list_api_keys(Call& c) {
  auto guard = c.app.store().read();
  // The day test sits in the join condition, not in WHERE. In WHERE it would drop keys that have
  // no usage row for the day, instead of listing them with a count of 0. The rowid breaks ties
  // between keys created in the same millisecond.
  return codes::json_rows(
      guard->query(std::string("SELECT ") + std::string(kKeyColumns) +
                       " FROM api_keys k LEFT JOIN api_key_usage u ON u.key_id = k.id AND "
                       "u.day = ?2 WHERE k.enterprise_id = ?1 ORDER BY k.created_at DESC, "
                       "k.rowid DESC",
                   c.user().enterprise_id, api_keys::usage_day(now_ms())),
      api_key_json);
}

Result create_api_key(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto scopes = text_list(*body, "scopes");
  if (!scopes) return std::unexpected(scopes.error());
  if (scopes->empty()) return fail(400, "至少选择一个权限范围");
  for (const auto& s : *scopes) {
    // Two separate tests: a scope outside kKeyScopes is refused for everyone with 400, and a
    // grantable one the caller lacks is refused with 403. A site admin skips only the second test.
    if (std::find(kKeyScopes.begin(), kKeyScopes.end(), s) == kKeyScopes.end())
      return fail(400, "API Key 不能持有权限 " + s);
    // Nobody hands a key more than they hold themselves.
    if (!c.user().site_admin() && !c.user().has_scope(s))
      return fail(403, "你没有权限 " + s + ",不能授予 API Key");
  }
  auto label = optional_trimmed(*body, "label");
  if (!label) return std::unexpected(label.error());
  auto mode = optional_trimmed(*body, "mode");
  if (!mode) return std::unexpected(mode.error());
  const std::string m = mode->value_or("live");
  if (m != "live" && m != "sandbox") return fail(400, "mode 只能是 live 或 sandbox");
  // The mode is visible in the key itself through its prefix, and is also stored in its own
  // column. Only "live" and "sandbox" get this far, which the CHECK on that column requires too.
  const auto key = new_secret(m == "live" ? api_keys::kLivePrefix : api_keys::kSandboxPrefix);
  const auto id = crypto::random_id("key_", 8);
  const auto now = now_ms();
  auto guard = c.app.store().lock();
  // Only the SHA-256 of the key and its first characters are written, so the full key cannot be
  // rebuilt from the row. daily_limit is not set and stays NULL, meaning no limit until set_quota
  // is called.
  if (auto r = guard->run(
          "INSERT INTO api_keys (id, enterprise_id, key_hash, key_prefix, label, mode, scopes, "
          "status, created_by, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'active', ?8, ?9)",
          id, c.user().enterprise_id, crypto::sha256_hex(key), key.substr(0, kPrefixLength), *label,
          m, json(*scopes).dump(), c.user().user_id, now);
      !r)
    return storage_failure(r.error());
  // Built from the local values instead of reading the row back. The zero usage and null limit
  // hold because the key has only just been created; "key" is a field that the list reply does not
  // have.
  json out = {{"id", id},
              {"key", key},
              {"keyPrefix", key.substr(0, kPrefixLength)},
              {"status", "active"},
              {"mode", m},
              {"scopes", *scopes},
              {"usedToday", 0},
              {"dailyLimit", nullptr},
              {"createdAt", iso8601_utc(now)}};
  if (*label) out["label"] = **label;
  return Reply::of(out, 201);
}

Result revoke_api_key(Call& c) {
  auto guard = c.app.store().lock();
  // The row is kept and only marked, so the usage rows that refer to it stay valid and the key
  // still appears in the list. Because of the status condition a second revoke matches nothing and
  // gets 404, and the first revoked_at is preserved.
  auto r = guard->run(
      "UPDATE api_keys SET status = 'revoked', revoked_at = ?3 WHERE id = ?1 AND "
      "enterprise_id = ?2 AND status = 'active'",
      c.param("keyId"), c.user().enterprise_id, now_ms());
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, "API Key 不存在或已吊销");
  return Reply::empty();
}

Result set_quota(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  const auto it = body->find("dailyLimit");
  // A fraction such as 1.5, and also 1.0, is not an integer to the JSON library and is refused. An
  // unsigned value above the signed 64-bit maximum turns negative in the conversion and fails the
  // same test.
  if (it == body->end() || !it->is_number_integer() ||
      (it->is_number_integer() && it->get<std::int64_t>() < 0))
    return fail(400, "dailyLimit 必须是非负整数(0 表示不限)");
  const auto limit = it->get<std::int64_t>();
  auto guard = c.app.store().lock();
  // Zero is turned into NULL because the table's CHECK admits only NULL or a positive limit. So 0
  // removes the quota, while 500 is stored as 500. A revoked key can no longer be changed and
  // yields 404.
  auto r = guard->run(
      "UPDATE api_keys SET daily_limit = ?3 WHERE id = ?1 AND enterprise_id = ?2 AND "
      "status = 'active'",
      c.param("keyId"), c.user().enterprise_id,
      limit > 0 ? std::optional<std::int64_t>(limit) : std::nullopt);
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, "API Key 不存在或已吊销");
  return Reply::empty();
}

// ---- publishable keys ----

std::expected<std::vector<std::string>, HttpError> origins_of(const json& body) {
  // Returns the parsed origins, not the texts as sent. An empty list is a valid result, and one
  // bad entry rejects the whole request.
  auto list = text_list(body, "allowedOrigins");
  if (!list) return std::unexpected(list.error());
  std::vector<std::string> out;
  for (const auto& text : *list) {
    auto url = parse_absolute_url(text);
    if (!url || (!url->rest.empty() && url->rest != "/") ||
        (!url->origin.starts_with("https://") && !url->origin.starts_with("http://")))
      return fail(400, "来源必须形如 https://shop.example.com(不带路径): " + text);
    // text_list has already removed equal texts, but different texts can share an origin, for
    // instance one with and one without the final slash. This second test keeps such a pair from
    // being stored twice.
    if (std::find(out.begin(), out.end(), url->origin) == out.end()) out.push_back(url->origin);
  }
  return out;
}

std::string masked(std::string_view key) {
  // Shows the first 10 and last 4 characters. For a "pk_live_" key of 40 characters that is the
  // fixed prefix, two random characters, an ellipsis and the last four. The key must have at least
  // 4 characters, or the subtraction wraps around.
  return std::string(key.substr(0, 10)) + "…" + std::string(key.substr(key.size() - 4));
}

Result list_publishable(Call& c) {
  auto guard = c.app.store().read();
  return codes::json_rows(
      guard->query("SELECT id, key_masked, label, status, allowed_origins, created_at FROM "
                   "publishable_keys WHERE enterprise_id = ?1 ORDER BY created_at DESC, rowid "
                   "DESC",
                   c.user().enterprise_id),
      [](const sql::Stmt& s) {
        // keyMasked comes from the column filled at creation; it cannot be worked out later, as
        // the table holds only the key's hash.
        json k = {{"id", s.text(0)},
                  {"keyMasked", s.text(1)},
                  {"status", s.text(3)},
                  {"allowedOrigins", parsed_list(s.text(4))},
                  {"createdAt", iso8601_utc(s.int64(5))}};
        if (!s.is_null(2)) k["label"] = s.text(2);
        return k;
      });
}

Result create_publishable(Call& c) {
  auto body = json_object(c.req, true);
  if (!body) return std::unexpected(body.error());
  auto label = optional_trimmed(*body, "label");
  if (!label) return std::unexpected(label.error());
  // Origins are optional at creation: without the field, "[]" is stored, and set_origins can fill
  // the list later.
  auto origins = origins_of(*body);
  if (!origins) return std::unexpected(origins.error());
  const auto key = new_secret("pk_live_");
  const auto id = crypto::random_id("pk_", 8);
  auto guard = c.app.store().lock();
  if (auto r = guard->run(
          "INSERT INTO publishable_keys (id, enterprise_id, key_hash, key_masked, label, status, "
          "allowed_origins, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'active', ?6, ?7)",
          id, c.user().enterprise_id, crypto::sha256_hex(key), masked(key), *label,
          json(*origins).dump(), now_ms());
      !r)
    return storage_failure(r.error());
  // The only reply that carries the full publishable key. The masked form is computed by the same
  // function as the stored one, so it matches what the list shows.
  return Reply::of(
      {{"id", id}, {"key", key}, {"keyMasked", masked(key)}, {"allowedOrigins", *origins}}, 201);
}

// Shared by the updates of a publishable key. The SQL must use ?1 for the key id and ?2 for the
// enterprise; extra arguments bind from ?3 on. A statement that leaves out the enterprise
// condition would reach other enterprises' keys, and one without the status test would lose the
// 404 for revoked keys.
template <class... Args>
Result change_publishable(Call& c, std::string_view sql, const Args&... args) {
  auto guard = c.app.store().lock();
  auto r = guard->run(sql, c.param("keyId"), c.user().enterprise_id, args...);
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, "publishable key 不存在或已吊销");
  return Reply::empty();
}

Result set_origins(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  // text_list treats a missing field as an empty list, so without this test a body that forgot the
  // field would wipe the stored origins. An explicit null or [] is taken as a wish to clear them.
  if (!body->contains("allowedOrigins")) return fail(400, "缺少字段 allowedOrigins");
  auto origins = origins_of(*body);
  if (!origins) return std::unexpected(origins.error());
  return change_publishable(c,
                            "UPDATE publishable_keys SET allowed_origins = ?3 WHERE id = ?1 AND "
                            "enterprise_id = ?2 AND status = 'active'",
                            json(*origins).dump());
}

Result revoke_publishable(Call& c) {
  return change_publishable(c,
                            "UPDATE publishable_keys SET status = 'revoked', revoked_at = ?3 "
                            "WHERE id = ?1 AND enterprise_id = ?2 AND status = 'active'",
                            now_ms());
}

// ---- webhooks ----

struct Endpoint {
  // Put together from the parsed origin and rest, so it is the parser's form of the address and
  // may differ from the text that was sent.
  std::string url;
  // Non-empty, free of duplicates, and limited to names found in webhooks::kEvents.
  std::vector<std::string> events;
};

// Used for both registering and updating, so an update has to send the complete url and events;
// neither may be left out to keep its old value.
std::expected<Endpoint, HttpError> endpoint_of(const Request& req) {
  auto body = json_object(req);
  if (!body) return std::unexpected(body.error());
  auto text = required_text(*body, "url");
  if (!text) return std::unexpected(text.error());
  auto url = parse_absolute_url(*text);
  // Unlike an allowed origin, a callback may have a path. The 2048 limit is measured in bytes on
  // the text as sent, before the address is put together again.
  if (!url || (!url->origin.starts_with("https://") && !url->origin.starts_with("http://")) ||
      text->size() > 2048)
    return fail(400, "回调 URL 必须是 http(s) 地址");
  auto events = text_list(*body, "events");
  if (!events) return std::unexpected(events.error());
  if (events->empty()) return fail(400, "至少订阅一个事件");
  for (const auto& e : *events)
    if (std::find(webhooks::kEvents.begin(), webhooks::kEvents.end(), e) == webhooks::kEvents.end())
      return fail(400, "未知事件: " + e);
  return Endpoint{url->origin + url->rest, *events};
}

Result list_webhooks(Call& c) {
  auto guard = c.app.store().read();
  return codes::json_rows(
      guard->query("SELECT id, url, events, status, created_at FROM webhook_endpoints WHERE "
                   "enterprise_id = ?1 ORDER BY created_at DESC, rowid DESC",
                   c.user().enterprise_id),
      [](const sql::Stmt& s) {
        return json{{"id", s.text(0)},
                    {"url", s.text(1)},
                    {"events", parsed_list(s.text(2))},
                    {"status", s.text(3)},
                    {"createdAt", iso8601_utc(s.int64(4))}};
      });
}

// The endpoint's signing secret is in the answer of its registration only.
Result add_webhook(Call& c) {
  auto endpoint = endpoint_of(c.req);
  if (!endpoint) return std::unexpected(endpoint.error());
  // The id has to exist before sealing because seal_secret takes it along with the vault key.
  // Generating a different id for the row afterwards would separate the blob from the id it was
  // sealed with.
  const auto id = crypto::random_id("whe_", 8);
  const auto secret = new_secret("whsec_");
  const auto sealed = webhooks::seal_secret(c.app.vault_key, id, secret);
  if (sealed.empty()) return storage_failure("cannot seal a webhook secret");
  auto guard = c.app.store().lock();
  // The fifth argument is only a placeholder that keeps the numbering: the sealed secret is a blob
  // and is bound to ?5 separately below. The statement is prepared here but has not run yet.
  auto stmt = guard->query(
      "INSERT INTO webhook_endpoints (id, enterprise_id, url, events, status, secret_sealed, "
      "created_at) VALUES (?1, ?2, ?3, ?4, 'active', ?5, ?6)",
      id, c.user().enterprise_id, endpoint->url, json(endpoint->events).dump(), std::nullopt,
      now_ms());
  if (!stmt) return storage_failure(stmt.error());
  // Must come before run(), which would otherwise insert NULL into secret_sealed and violate its
  // NOT NULL rule.
  stmt->bind_blob(5, sealed);
  if (auto r = stmt->run(); !r) return storage_failure(r.error());
  return Reply::of({{"id", id}, {"secret", secret}}, 201);
}

Result update_webhook(Call& c) {
  auto endpoint = endpoint_of(c.req);
  if (!endpoint) return std::unexpected(endpoint.error());
  auto guard = c.app.store().lock();
  // Leaves the id, status and sealed secret alone, so receivers can go on verifying with the
  // secret they got at registration.
  auto r = guard->run(
      "UPDATE webhook_endpoints SET url = ?3, events = ?4 WHERE id = ?1 AND enterprise_id = ?2",
      c.param("webhookId"), c.user().enterprise_id, endpoint->url, json(endpoint->events).dump());
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, "Webhook 不存在");
  return Reply::empty();
}

Result delete_webhook(Call& c) {
  auto guard = c.app.store().lock();
  // The row is really removed, unlike a revoked key. The schema declares ON DELETE CASCADE from
  // deliveries to their endpoint, so the delivery log belongs to the endpoint's lifetime.
  auto r = guard->run("DELETE FROM webhook_endpoints WHERE id = ?1 AND enterprise_id = ?2",
                      c.param("webhookId"), c.user().enterprise_id);
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, "Webhook 不存在");
  return Reply::empty();
}

Result list_deliveries(Call& c) {
  const auto endpoint = c.req.query_value("endpointId");
  const auto status = c.req.query_value("status");
  auto guard = c.app.store().read();
  // Each filter is switched off when its parameter binds as NULL, so one statement serves all four
  // combinations. An unknown status or endpoint gives an empty list rather than an error. seq
  // orders deliveries created in the same millisecond, and only the newest 500 matches are
  // returned.
  return codes::json_rows(
      guard->query("SELECT id, endpoint_id, event_type, attempts, status_code, status, "
                   "last_error, created_at, last_attempt_at FROM webhook_deliveries WHERE "
                   "enterprise_id = ?1 AND (?2 IS NULL OR endpoint_id = ?2) AND (?3 IS NULL OR "
                   "status = ?3) ORDER BY created_at DESC, seq DESC LIMIT 500",
                   c.user().enterprise_id, endpoint, status),
      [](const sql::Stmt& s) {
        // Status code, error text and last attempt are left out while NULL, as they can be for a
        // delivery that has not been tried.
        json d = {{"id", s.text(0)},        {"endpointId", s.text(1)},
                  {"eventType", s.text(2)}, {"attempts", s.int64(3)},
                  {"status", s.text(5)},    {"createdAt", iso8601_utc(s.int64(7))}};
        if (!s.is_null(4)) d["statusCode"] = s.int64(4);
        if (!s.is_null(6)) d["error"] = s.text(6);
        if (!s.is_null(8)) d["lastAttemptAt"] = iso8601_utc(s.int64(8));
        return d;
      });
}

Result retry_delivery(Call& c) {
  {
    // The lock is held from the status check to the update, so the delivery cannot change state in
    // between through another holder of the lock. The check also proves ownership, which is why
    // the update can select by id alone.
    auto guard = c.app.store().lock();
    auto s =
        guard->query("SELECT status FROM webhook_deliveries WHERE id = ?1 AND enterprise_id = ?2",
                     c.param("deliveryId"), c.user().enterprise_id);
    if (!s) return storage_failure(s.error());
    auto row = s->step();
    if (!row) return storage_failure(row.error());
    if (!*row) return fail(404, "投递记录不存在");
    if (s->text(0) != "failed") return fail(409, "只有失败的投递可以重投");
    // Makes the delivery due at once, with auto_left set to 1. The attempts counter is not reset,
    // so it keeps the tries made before the retry.
    if (auto r = guard->run(
            "UPDATE webhook_deliveries SET status = 'pending', auto_left = 1, next_attempt_at = "
            "?2 WHERE id = ?1",
            c.param("deliveryId"), now_ms());
        !r)
      return storage_failure(r.error());
  }
  // Called after the block above has ended and released the store lock, when the row is already
  // pending and due.
  c.app.wake_webhooks();
  return Reply::empty();
}

Result docs(Call&) {
  static constexpr std::string_view kPage = R"html(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>Quilora 开放 API(开发替身)</title></head>
<body><h1>Quilora 开放 API</h1>
<p>服务端调用在 <code>Authorization: Bearer &lt;API Key&gt;</code> 中携带密钥;密钥只能调用其权限范围内的接口,按 UTC 自然日计配额,超出返回 429。</p>
<p>Webhook 请求头:<code>X-Quilora-Event</code>、<code>X-Quilora-Delivery</code>、<code>X-Quilora-Timestamp</code>、<code>X-Quilora-Signature: sha256=HMAC-SHA256(secret, timestamp + "." + body)</code>。</p>
</body></html>)html";
  // The policy forbids loading any resource, so scripts, styles or images added to this page would
  // not work unless the header is changed with it.
  return Reply::bytes(std::string(kPage), "text/html; charset=utf-8")
      .header("Content-Security-Policy", "default-src 'none'");
}

// The names in braces must match what the handlers pass to c.param. GET on webhooks/deliveries
// does not compete with webhooks/{webhookId}, since that pattern is registered only for PUT and
// DELETE. The docs page is the one public route.
void add_routes(Router& r) {
  r.add({"GET", "/quilora/devportal/api-keys", Access::Signed, kManage, false, list_api_keys});
  r.add({"POST", "/quilora/devportal/api-keys", Access::Signed, kManage, false, create_api_key});
  r.add({"DELETE", "/quilora/devportal/api-keys/{keyId}", Access::Signed, kManage, false,
         revoke_api_key});
  r.add({"PUT", "/quilora/devportal/api-keys/{keyId}/quota", Access::Signed, kManage, false,
         set_quota});
  r.add({"GET", "/quilora/devportal/webhooks", Access::Signed, kManage, false, list_webhooks});
  r.add({"POST", "/quilora/devportal/webhooks", Access::Signed, kManage, false, add_webhook});
  r.add({"PUT", "/quilora/devportal/webhooks/{webhookId}", Access::Signed, kManage, false,
         update_webhook});
  r.add({"DELETE", "/quilora/devportal/webhooks/{webhookId}", Access::Signed, kManage, false,
         delete_webhook});
  r.add({"GET", "/quilora/devportal/webhooks/deliveries", Access::Signed, kManage, false,
         list_deliveries});
  r.add({"POST", "/quilora/devportal/webhooks/deliveries/{deliveryId}/retry", Access::Signed,
         kManage, false, retry_delivery});
  r.add({"GET", "/quilora/publishable-keys", Access::Signed, kManage, false, list_publishable});
  r.add({"POST", "/quilora/publishable-keys", Access::Signed, kManage, false, create_publishable});
  r.add({"POST", "/quilora/publishable-keys/{keyId}/origins", Access::Signed, kManage, false,
         set_origins});
  r.add({"POST", "/quilora/publishable-keys/{keyId}/revoke", Access::Signed, kManage, false,
         revoke_publishable});
  r.add({"GET", "/quilora/open/docs", Access::Public, {}, false, docs});
}

// Times are integers in milliseconds, while a usage day is text and one half of that table's
// primary key, giving one counter per key and day. In webhook_deliveries seq is the integer row
// key used for ordering, and id is the name clients see. The due index begins with status and
// next_attempt_at, the two columns a retry sets.
constexpr std::string_view kTables = R"sql(
CREATE TABLE api_keys (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  key_hash TEXT NOT NULL UNIQUE,
  key_prefix TEXT NOT NULL,
  label TEXT,
  mode TEXT NOT NULL CHECK (mode IN ('live', 'sandbox')),
  scopes TEXT NOT NULL,
  status TEXT NOT NULL,
  daily_limit INTEGER CHECK (daily_limit IS NULL OR daily_limit > 0),
  last_used_at INTEGER,
  created_by TEXT,
  created_at INTEGER NOT NULL,
  revoked_at INTEGER
);
CREATE INDEX api_keys_by_enterprise ON api_keys (enterprise_id, created_at);
CREATE TABLE api_key_usage (
  key_id TEXT NOT NULL REFERENCES api_keys (id),
  day TEXT NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY (key_id, day)
);
CREATE TABLE publishable_keys (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  key_hash TEXT NOT NULL UNIQUE,
  key_masked TEXT NOT NULL,
  label TEXT,
  status TEXT NOT NULL,
  allowed_origins TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  revoked_at INTEGER
);
CREATE TABLE webhook_endpoints (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  url TEXT NOT NULL,
  events TEXT NOT NULL,
  status TEXT NOT NULL,
  secret_sealed BLOB NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE webhook_deliveries (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  enterprise_id TEXT NOT NULL,
  endpoint_id TEXT NOT NULL REFERENCES webhook_endpoints (id) ON DELETE CASCADE,
  event_type TEXT NOT NULL,
  payload TEXT NOT NULL,
  status TEXT NOT NULL,
  attempts INTEGER NOT NULL,
  auto_left INTEGER NOT NULL,
  status_code INTEGER,
  last_error TEXT,
  next_attempt_at INTEGER NOT NULL,
  last_attempt_at INTEGER,
  delivered_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX webhook_deliveries_due ON webhook_deliveries (status, next_attempt_at);
CREATE INDEX webhook_deliveries_by_endpoint ON webhook_deliveries (endpoint_id, created_at);
)sql";

// Demo rows: keys whose secrets were never kept (only their hashes), and an
// endpoint on a reserved address with a delivered and a failed delivery.
std::expected<void, sql::Error> seed(sql::Db& db) {
  const auto now = now_ms();
  const auto e = demo::kEnterpriseId;
  struct Key {
    const char* label;
    const char* mode;
    // Braced strings build a JSON array, even when there is just one, so dump() writes the same
    // form that parsed_list reads back.
    json scopes;
    std::optional<std::int64_t> limit;
    // Calls counted for the current day; 0 means the key has never been used, and then both the
    // usage row and last_used_at are left out.
    std::int64_t used;
  };
  const std::vector<Key> keys = {
      {"ERP 同步", "live", {"quilora:code:read", "quilora:code:create"}, 1000, 820},
      {"数据仓库", "live", {"quilora:profile:read"}, std::nullopt, 42},
      {"联调环境", "sandbox", {"quilora:code:read"}, std::nullopt, 0}};
  for (const auto& k : keys) {
    const auto key = new_secret(std::string_view(k.mode) == "live" ? api_keys::kLivePrefix
                                                                   : api_keys::kSandboxPrefix);
    const auto id = crypto::random_id("key_", 8);
    // Created one day before now and, if used, last used one hour before now, so the demo times
    // stay plausible whenever the database is first filled.
    auto r = db.run(
        "INSERT INTO api_keys (id, enterprise_id, key_hash, key_prefix, label, mode, scopes, "
        "status, daily_limit, last_used_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
        "'active', ?8, ?9, ?10)",
        id, e, crypto::sha256_hex(key), key.substr(0, kPrefixLength), k.label, k.mode,
        k.scopes.dump(), k.limit,
        k.used > 0 ? std::optional<std::int64_t>(now - 3600 * 1000) : std::nullopt,
        now - 86400 * 1000);
    if (!r) return std::unexpected(r.error());
    // Runs after the key's insert because the usage row refers to it. The count belongs to the
    // current usage day only, so usedToday drops back to 0 when the day changes.
    if (k.used > 0) {
      r = db.run("INSERT INTO api_key_usage (key_id, day, count) VALUES (?1, ?2, ?3)", id,
                 api_keys::usage_day(now), k.used);
      if (!r) return std::unexpected(r.error());
    }
  }
  // The origins are given as ready JSON text, since they go straight into the column without
  // passing through origins_of.
  for (auto [label, origins] : {std::pair{"官网小票采集", R"(["https://shop.demo-brand.example"])"},
                                std::pair{"活动页", "[]"}}) {
    const auto key = new_secret("pk_live_");
    auto r = db.run(
        "INSERT INTO publishable_keys (id, enterprise_id, key_hash, key_masked, label, status, "
        "allowed_origins, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'active', ?6, ?7)",
        crypto::random_id("pk_", 8), e, crypto::sha256_hex(key), masked(key), label, origins, now);
    if (!r) return std::unexpected(r.error());
  }
  // The demo endpoint's secret is sealed when the server first starts (the
  // vault key is not known here); until then it has none and cannot send.
  const auto endpoint = std::string("whe_demo");
  auto stmt = db.query(
      "INSERT INTO webhook_endpoints (id, enterprise_id, url, events, status, secret_sealed, "
      "created_at) VALUES (?1, ?2, ?3, ?4, 'active', x'', ?5)",
      endpoint, e, "https://hooks.demo-brand.example/quilora",
      R"(["scan.created","code.activated"])", now);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto r = stmt->run(); !r) return std::unexpected(r.error());
  int n = 0;
  // The rows lie 30, 20 and 10 minutes in the past as n goes from 0 to 2, so the last one tops the
  // list. The failed row gives retry_delivery something it will accept; the delivered ones answer
  // 409.
  for (auto [event, status, code, attempts] : {std::tuple{"scan.created", "delivered", 200, 1},
                                               std::tuple{"code.activated", "failed", 503, 3},
                                               std::tuple{"scan.created", "delivered", 200, 2}}) {
    auto r = db.run(
        "INSERT INTO webhook_deliveries (id, enterprise_id, endpoint_id, event_type, payload, "
        "status, attempts, auto_left, status_code, next_attempt_at, last_attempt_at, created_at) "
        "VALUES (?1, ?2, ?3, ?4, '{}', ?5, ?6, 0, ?7, ?8, ?8, ?8)",
        crypto::random_id("dlv_", 8), e, endpoint, event, status, attempts, code,
        now - (3 - n) * 600 * 1000);
    if (!r) return std::unexpected(r.error());
    ++n;
  }
  return {};
}

}  // namespace

Area devportal_area() {
  return {"devportal", {{"devportal-1", std::string(kTables)}}, add_routes, seed};
}

}  // namespace platform_dev
