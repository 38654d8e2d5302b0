// The enterprise's own applications on the office-messaging platforms: their
// credentials (secrets sealed, never answered), a test message through the
// relay (im_relay.h), and removal back to the platform's fallback.
#include <algorithm>
#include <array>

#include "platform_dev/admin_config.h"
#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/audit.h"
#include "platform_dev/crypto.h"
#include "platform_dev/http_client.h"
#include "platform_dev/im_relay.h"
#include "platform_dev/json_body.h"

namespace platform_dev {
namespace im {

namespace {
// Stores one row of app credentials per enterprise and messaging provider, and uses them to sign
// messages posted to a relay. save seals the secret fields and configured opens the app secret
// again, both under a string built by purpose. The routes turn rows into JSON through setting and
// setting_of, and the audit records reuse that JSON, so a secret shows up in either as a flag and
// not as a value. save, test and remove commit their write together with its audit record.
// complete and configured read the columns below by position, so their order matters.
constexpr std::string_view kColumns =
    "provider, app_id, corp_id, agent_id, secret, webhook_token, webhook_aes_key, approval_codes, "
    "last_tested_at, updated_at";

// Ties a sealed value to its field, enterprise and provider: enterprise e1, provider p and
// "secret" give integration.secret:e1:p. save hands this string to seal and configured hands it to
// open, so a change of format here also changes what the rows already stored are opened with.
std::string purpose(std::string_view enterprise, std::string_view provider, std::string_view what) {
  return "integration." + std::string(what) + ":" + std::string(enterprise) + ":" +
         std::string(provider);
}

// Configured: an identity (app id, else corp id) and a secret.
bool complete(const sql::Stmt& s) {
  // Columns 1, 2 and 4 are app_id, corp_id and secret. The ids are NOT NULL with an empty default,
  // hence the test for empty text, while secret is nullable and is tested for NULL. A row with
  // only corp_id and a secret passes.
  return (!s.text(1).empty() || !s.text(2).empty()) && !s.is_null(4);
}
}  // namespace

// Finds the application to send with. An empty provider matches every row of the enterprise, and
// the complete row whose provider stands earliest in kProviders wins. Callers must tell three
// outcomes apart: a target, an empty optional when no row qualifies, and an error text when the
// query or the opening of a secret fails.
std::expected<std::optional<Target>, std::string> configured(App& app, sql::Db& db,
                                                             std::string_view enterprise,
                                                             std::string_view provider) {
  auto s = db.query("SELECT " + std::string(kColumns) +
                        " FROM integration_settings WHERE enterprise_id = ?1 AND (?2 = '' OR "
                        "provider = ?2)",
                    enterprise, provider);
  if (!s) return std::unexpected(s.error());
  std::optional<Target> best;
  // One past the last valid rank. If the list held three names, their ranks would be 0 to 2, and a
  // provider that is not in it would get 3 from std::find and be skipped below, since 3 is not
  // less than 3.
  std::size_t best_rank = kProviders.size();
  for (;;) {
    auto row = s->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    // Incomplete rows drop out before the ranking, so a half-filled provider early in the list
    // does not hide a complete one after it.
    if (!complete(*s)) continue;
    const auto p = s->text(0);
    const auto rank = static_cast<std::size_t>(std::find(kProviders.begin(), kProviders.end(), p) -
                                               kProviders.begin());
    // The query has no ORDER BY, so rows may come in any order: ranks 2, 0, 1 set the target twice
    // and skip the last. Testing before the secret is opened avoids unsealing one that cannot win.
    if (rank >= best_rank) continue;
    // The purpose uses the row's own provider, not the parameter, which may be empty. A secret
    // that will not open ends the whole search with an error.
    auto secret = app.secrets.open(s->text(4), purpose(enterprise, p, "secret"));
    if (!secret) return std::unexpected("集成 " + p + " 的 secret 无法解开");
    // From here on the target carries the secret in the clear, because send needs it as the
    // signing key.
    best = Target{p, s->text(1), s->text(2), s->text(3), *secret};
    best_rank = rank;
  }
  return best;
}

// Posts the message to the relay under the target's identity and waits for the answer. Success is
// a 2xx status; other outcomes come back as text that test shows to the user and release_due
// stores in the outbox. Both callers let go of the store before calling, since the request may
// last until its timeout.
std::expected<void, std::string> send(const App& app, const Target& t, const json& message) {
  if (!app.config.im_relay)
    return std::unexpected(std::string("未配置消息中继地址(--im-relay),消息无法发出"));
  // Works on a copy. The identity fields are assigned after it is made, so they replace fields of
  // the same name in the message.
  json body = message;
  body["provider"] = t.provider;
  body["appId"] = t.app_id;
  body["corpId"] = t.corp_id;
  body["agentId"] = t.agent_id;
  // Serialised once, because the signature has to cover the very bytes that are sent. The replace
  // handler substitutes invalid UTF-8, where the library's default would throw.
  const auto text = body.dump(-1, ' ', false, json::error_handler_t::replace);
  // Milliseconds cut to whole seconds: 1700000000999 becomes "1700000000". The same string goes
  // into the header and into the signed text.
  const auto ts = std::to_string(now_ms() / 1000);
  // The signed text is the timestamp, a newline and the body, under HMAC-SHA256 with the
  // application's secret, written as hex. The receiver needs the timestamp header to rebuild it.
  // The secret itself goes into neither the headers nor the body.
  auto answer = http_client::send(
      {.method = "POST",
       .url = *app.config.im_relay + "/" + t.provider + "/messages",
       .headers = {{"X-Orvane-Timestamp", ts},
                   {"X-Orvane-Signature",
                    crypto::hex(crypto::hmac_sha256(t.secret, ts + "\n" + text))}},
       .body = text,
       .content_type = "application/json",
       .timeout = std::chrono::seconds(5)});
  if (!answer) return std::unexpected(answer.error());
  if (answer->status < 200 || answer->status >= 300) {
    // The relay's own reason is added only when its answer is a JSON object with a text message;
    // for anything else the status code has to do.
    std::string why;
    if (auto b = parse_outside_json(answer->body);
        b && b->is_object() && b->contains("message") && (*b)["message"].is_string())
      why = ": " + (*b)["message"].get<std::string>();
    return std::unexpected("消息平台拒绝了消息(HTTP " + std::to_string(answer->status) + ")" + why);
  }
  return {};
}

}  // namespace im

namespace {

using im::kProviders;

// Builds the answer for one provider, from a row or, when s is null, from defaults alone. The row
// must have the column order that setting selects, which is the same as the first nine names of
// kColumns.
json setting_of(const App& app, std::string_view provider, const sql::Stmt* s) {
  // Comes from the server's configuration alone, so it is reported whether or not the enterprise
  // has its own row.
  const bool fallback =
      std::find(app.config.im_platform_apps.begin(), app.config.im_platform_apps.end(), provider) !=
      app.config.im_platform_apps.end();
  json out = {{"provider", provider},    {"configured", false}, {"platformFallback", fallback},
              {"lastTestedAt", nullptr}, {"appId", nullptr},    {"corpId", nullptr},
              {"agentId", nullptr},      {"hasSecret", false},  {"approvalCodes", json::object()}};
  if (s == nullptr) return out;
  // The id columns hold empty text when unset; the answer shows that as null.
  const auto opt = [&](int col) { return s->text(col).empty() ? json() : json(s->text(col)); };
  out["appId"] = opt(1);
  out["corpId"] = opt(2);
  out["agentId"] = opt(3);
  out["hasSecret"] = !s->is_null(4);
  out["hasWebhookToken"] = !s->is_null(5);
  out["hasWebhookAesKey"] = !s->is_null(6);
  out["approvalCodes"] = admin::json_column(*s, 7);
  // The same rule as im::complete. The two must change together, or the list would call a provider
  // configured that im::configured passes over.
  out["configured"] = (!s->text(1).empty() || !s->text(2).empty()) && !s->is_null(4);
  if (!s->is_null(8)) out["lastTestedAt"] = iso8601_utc(s->int64(8));
  return out;
}

// Reads one provider's row on the caller's handle, so save and remove can call it inside their
// transaction. An empty optional means that there is no row, which is not an error.
std::expected<std::optional<json>, sql::Error> setting(App& app, sql::Db& db,
                                                       std::string_view enterprise,
                                                       std::string_view provider) {
  auto s = db.query(
      "SELECT provider, app_id, corp_id, agent_id, secret, webhook_token, webhook_aes_key, "
      "approval_codes, last_tested_at FROM integration_settings WHERE enterprise_id = ?1 AND "
      "provider = ?2",
      enterprise, provider);
  if (!s) return std::unexpected(s.error());
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<json>{};
  // The statement is local to this function; passing its address is fine because setting_of builds
  // a JSON value that owns its text before the statement goes away.
  return std::optional<json>{setting_of(app, provider, &*s)};
}

// Answers an entry for each known provider in kProviders order, with defaults for those without a
// row. One read guard spans the loop.
Result list(Call& c) {
  auto guard = c.app.store().read();
  json out = json::array();
  for (auto p : kProviders) {
    auto s = setting(c.app, guard.db(), c.user().enterprise_id, p);
    if (!s) return storage_failure(s.error());
    out.push_back(*s ? **s : setting_of(c.app, p, nullptr));
  }
  return Reply::of(out);
}

// Refuses unknown names before a handler touches the store, so only names from kProviders reach
// the purpose strings and the table.
std::expected<std::string, HttpError> known_provider(const Call& c) {
  const auto& p = c.param("provider");
  if (std::find(kProviders.begin(), kProviders.end(), p) == kProviders.end())
    return std::unexpected(HttpError{404, "未知的消息平台: " + p});
  return p;
}

// Creates or replaces one provider's settings. Ids and approval codes are replaced as a whole, so
// a body without appId stores an empty one, while secrets that are not sent stay as they are.
// Parsing and sealing come before the lock, so bad input opens no transaction.
Result save(Call& c) {
  auto provider = known_provider(c);
  if (!provider) return std::unexpected(provider.error());
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  // Slots 0 to 2 are the ids and 3 to 5 the secrets. The order of keys, the order of what further
  // down and the 3 + i arithmetic all depend on this.
  std::array<std::optional<std::string>, 6> v;
  const std::array<const char*, 6> keys = {"appId",  "corpId",       "agentId",
                                           "secret", "webhookToken", "webhookAesKey"};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto t = i < 3 ? optional_trimmed(*body, keys[i]) : optional_text(*body, keys[i]);
    if (!t) return std::unexpected(t.error());
    v[i] = std::move(*t);
    // An empty secret counts as not sent. Sealed, it would be a non-null value and the COALESCE in
    // the upsert would overwrite the stored one.
    if (i >= 3 && v[i] && v[i]->empty()) v[i].reset();
  }
  // Stays an empty object when the field is absent or null, and the upsert then clears the stored
  // codes.
  json codes = json::object();
  if (body->contains("approvalCodes") && !(*body)["approvalCodes"].is_null()) {
    if (!(*body)["approvalCodes"].is_object()) return fail(400, "字段 approvalCodes 必须是对象");
    for (const auto& [k, code] : (*body)["approvalCodes"].items()) {
      if (!code.is_string()) return fail(400, "审批编码必须是文本");
      const auto key = trim(k), value = trim(code.get<std::string>());
      // Pairs left blank by trimming are dropped, not refused: {" a ": " 1 ", "b": ""} is stored
      // as {"a": "1"}.
      if (!key.empty() && !value.empty()) codes[key] = value;
    }
  }
  const auto& ent = c.user().enterprise_id;
  std::array<std::optional<std::string>, 3> sealed;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!v[3 + i]) continue;
    // The first name must be the word that configured passes to purpose for the app secret.
    static constexpr std::array<std::string_view, 3> what = {"secret", "webhook_token",
                                                             "webhook_aes_key"};
    auto s = c.app.secrets.seal(*v[3 + i], im::purpose(ent, *provider, what[i]));
    if (!s) return fail(500, s.error());
    sealed[i] = *s;
  }
  // The lock is held from the first read to the commit, so before and after differ by this write
  // alone.
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  auto before = setting(c.app, guard.db(), ent, *provider);
  if (!before) return storage_failure(before.error());
  // Blank secrets keep the stored ones.
  auto r = guard->run(
      "INSERT INTO integration_settings (enterprise_id, provider, app_id, corp_id, agent_id, "
      "secret, webhook_token, webhook_aes_key, approval_codes, updated_at) VALUES (?1, ?2, ?3, ?4, "
      "?5, ?6, ?7, ?8, ?9, ?10) ON CONFLICT (enterprise_id, provider) DO UPDATE SET app_id = "
      "excluded.app_id, corp_id = excluded.corp_id, agent_id = excluded.agent_id, secret = "
      "COALESCE(excluded.secret, secret), webhook_token = COALESCE(excluded.webhook_token, "
      "webhook_token), webhook_aes_key = COALESCE(excluded.webhook_aes_key, webhook_aes_key), "
      "approval_codes = excluded.approval_codes, updated_at = excluded.updated_at",
      ent, *provider, v[0].value_or(""), v[1].value_or(""), v[2].value_or(""), sealed[0], sealed[1],
      sealed[2], codes.dump(), now_ms());
  if (!r) return storage_failure(r.error());
  // Read again inside the transaction because the upsert merges: hasSecret can be true although
  // this request sent none.
  auto after = setting(c.app, guard.db(), ent, *provider);
  if (!after || !*after) return storage_failure(after ? "row vanished" : after.error());
  auto e = audit::of_call(c, "integration.save", "integration", *provider);
  if (*before) e.before = **before;
  e.after = **after;
  // Notes which secrets were sent, such as secretChanged, even if the value equals the old one.
  // The flags go into the audit copy and not into the reply.
  for (std::size_t i = 0; i < 3; ++i)
    if (v[3 + i]) (*e.after)[std::string(keys[3 + i]) + "Changed"] = true;
  if (auto rec = audit::record(guard.db(), e); !rec) return storage_failure(rec.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::of(**after);
}

// Sends a text to the caller's own username with the stored credentials. A missing setup or a
// failed send is an ordinary reply with ok false and the reason; an unknown provider or a storage
// failure on the write is an HTTP error.
Result test(Call& c) {
  auto provider = known_provider(c);
  if (!provider) return std::unexpected(provider.error());
  const auto& ent = c.user().enterprise_id;
  // Declared outside the block so that it outlives the read guard, which must be gone before the
  // network call.
  std::expected<std::optional<im::Target>, std::string> target;
  {
    auto guard = c.app.store().read();
    target = im::configured(c.app, guard.db(), ent, *provider);
  }
  std::optional<std::string> error;
  if (!target)
    error = target.error();
  else if (!*target)
    error = "该平台尚未配置企业自有应用";
  else if (auto sent = im::send(c.app, **target,
                                {{"msgType", "text"},
                                 {"text", "Orvane Quilora 集成测试消息"},
                                 {"to", c.user().username}});
           !sent)
    error = sent.error();
  // Taken only after the send. The time is stamped for failed tests too; without a row the UPDATE
  // matches nothing, and the audit record is still written.
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  auto r = guard->run(
      "UPDATE integration_settings SET last_tested_at = ?3 WHERE enterprise_id = ?1 AND provider "
      "= ?2",
      ent, *provider, now_ms());
  if (!r) return storage_failure(r.error());
  auto e = audit::of_call(c, "integration.test", "integration", *provider);
  e.after = json{{"ok", !error}, {"error", error ? json(*error) : json()}};
  if (auto rec = audit::record(guard.db(), e); !rec) return storage_failure(rec.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  if (error) return Reply::of({{"ok", false}, {"error", *error}});
  return Reply::of({{"ok", true}});
}

// Deletes the row with its sealed secrets and codes. A second call finds no row, answers 404 and
// writes no audit record.
Result remove(Call& c) {
  auto provider = known_provider(c);
  if (!provider) return std::unexpected(provider.error());
  const auto& ent = c.user().enterprise_id;
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  auto before = setting(c.app, guard.db(), ent, *provider);
  if (!before) return storage_failure(before.error());
  if (!*before) return fail(404, "该平台没有企业自有配置");
  auto r = guard->run("DELETE FROM integration_settings WHERE enterprise_id = ?1 AND provider = ?2",
                      ent, *provider);
  if (!r) return storage_failure(r.error());
  auto e = audit::of_call(c, "integration.remove", "integration", *provider);
  e.before = **before;
  if (auto rec = audit::record(guard.db(), e); !rec) return storage_failure(rec.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::empty();
}

// The {provider} segment must keep its name, since known_provider looks it up by that word.
void add_routes(Router& r) {
  using namespace admin;
  r.add({"GET", "/integrations/settings", Access::Signed, kIntegrationsRead, false, list});
  r.add({"PUT", "/integrations/settings/{provider}", Access::Signed, kIntegrationsManage, false,
         save});
  r.add({"POST", "/integrations/settings/{provider}/test", Access::Signed, kIntegrationsManage,
         false, test});
  r.add({"DELETE", "/integrations/settings/{provider}", Access::Signed, kIntegrationsManage, false,
         remove});
}

}  // namespace

// The primary key is the conflict target of save's upsert and allows one row per enterprise and
// provider. The secret columns are nullable because NULL stands for not set. The closing nullptr
// takes the place where other areas pass their seed function, so this one adds no demo rows.
Area integrations_area() {
  return {"integrations",
          {{"integrations-1", R"sql(
CREATE TABLE integration_settings (
  enterprise_id TEXT NOT NULL REFERENCES enterprises(id) ON DELETE CASCADE,
  provider TEXT NOT NULL,
  app_id TEXT NOT NULL DEFAULT '',
  corp_id TEXT NOT NULL DEFAULT '',
  agent_id TEXT NOT NULL DEFAULT '',
  secret TEXT,
  webhook_token TEXT,
  webhook_aes_key TEXT,
  approval_codes TEXT NOT NULL DEFAULT '{}',
  last_tested_at INTEGER,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (enterprise_id, provider)
);
)sql"}},
          add_routes,
          nullptr};
}

}  // namespace platform_dev
