/*
 * Turns an API key into a principal and charges its calls against a daily limit. Authentication
 * only reads, so it uses a snapshot connection; counting writes, so it takes the store's writing
 * connection. The principal's key id and sandbox flag are what tie the second step to the first.
 */
#include "platform_dev/api_keys.h"

#include "platform_dev/app.h"
#include "platform_dev/crypto.h"

namespace platform_dev::api_keys {

bool looks_like_key(std::string_view bearer) {
  return bearer.starts_with(kLivePrefix) || bearer.starts_with(kSandboxPrefix);
}

// The first ten characters of the ISO time are the date, so a day, and with it the quota, turns
// over at midnight UTC.
std::string usage_day(std::int64_t ms) {
  return iso8601_utc(ms).substr(0, 10);
}

std::expected<Principal, HttpError> authenticate(App& app, const Request& req,
                                                 std::string_view key) {
  auto guard = app.store().read();
  // The lookup compares SHA-256 hashes, so the presented key itself never enters the query.
  auto s = guard->query(
      "SELECT k.id, k.enterprise_id, k.label, k.mode, k.scopes, k.status, e.company "
      "FROM api_keys k JOIN enterprises e ON e.id = k.enterprise_id WHERE k.key_hash = ?1",
      crypto::sha256_hex(key));
  if (!s) return storage_failure(s.error());
  auto row = s->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(401, "API Key 无效");
  if (s->text(5) != "active") return fail(401, "API Key 已吊销");
  const auto enterprise = s->text(1);
  // The enterprise comes from the key. The header is optional and may be empty, but one naming
  // another enterprise is refused.
  if (auto header = req.header("x-enterprise-id");
      header && !header->empty() && *header != enterprise)
    return fail(403, "无权访问该企业");
  Principal p;
  p.api_key_id = s->text(0);
  p.user_id = "apikey:" + p.api_key_id;
  p.username = s->optional_text(2).value_or(p.api_key_id);
  p.enterprise_id = enterprise;
  p.company = s->text(6);
  p.sandbox = s->text(3) == "sandbox";
  auto scopes = json::parse(s->text(4), nullptr, false);
  if (scopes.is_array())
    for (const auto& v : scopes)
      if (v.is_string()) p.scopes.push_back(v.get<std::string>());
  return p;
}

std::expected<void, HttpError> count_call(App& app, const Principal& who) {
  // Sandbox calls leave before the lock is taken: they are neither limited nor counted, and
  // last_used_at stays unchanged.
  if (who.sandbox) return {};
  const auto now = now_ms();
  const auto day = usage_day(now);
  // Declared before the transaction, so on an early return the rollback runs while the lock is
  // still held.
  auto guard = app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto s = db.query(
      "SELECT k.daily_limit, COALESCE(u.count, 0) FROM api_keys k LEFT JOIN api_key_usage u "
      "ON u.key_id = k.id AND u.day = ?2 WHERE k.id = ?1",
      who.api_key_id, day);
  if (!s) return storage_failure(s.error());
  auto row = s->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(401, "API Key 无效");
  // A limit that is NULL, zero or negative means no limit. With a limit of 100, a stored count of
  // 99 passes and becomes 100, and the next call gets the 429. Check and increment share one
  // immediate transaction, so two calls cannot both take the last place.
  if (!s->is_null(0) && s->int64(0) > 0 && s->int64(1) >= s->int64(0))
    return fail(429, "API Key 今日配额已用完");
  if (auto r = db.run("INSERT INTO api_key_usage (key_id, day, count) VALUES (?1, ?2, 1) "
                      "ON CONFLICT (key_id, day) DO UPDATE SET count = count + 1",
                      who.api_key_id, day);
      !r)
    return storage_failure(r.error());
  if (auto r = db.run("UPDATE api_keys SET last_used_at = ?2 WHERE id = ?1", who.api_key_id, now);
      !r)
    return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return {};
}

}  // namespace platform_dev::api_keys
