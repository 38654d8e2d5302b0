// The OIDC authorisation code flow behind the login page's single sign-on:
// the hand-off goes to the company's identity provider with a state, a nonce
// and a PKCE challenge; the provider's answer comes back to the callback,
// which redeems the code, verifies the signed id token (HS256 under the
// client secret, as OIDC allows for confidential clients), finds the member
// by the token's e-mail, starts a sign-in session and hands it to the
// console as its refresh cookie before sending the browser back.
#include "platform_dev/admin_config.h"
#include "platform_dev/app.h"
#include "platform_dev/audit.h"
#include "platform_dev/auth_session.h"
#include "platform_dev/crypto.h"
#include "platform_dev/http_client.h"
#include "platform_dev/json_body.h"
#include "platform_dev/jwt.h"
#include "platform_dev/sso.h"

namespace platform_dev::sso {
namespace {

// Ten minutes in milliseconds: 10 * 60 * 1000 = 600,000. begin_sign_in adds this to now_ms() for
// expires_at, so the user has that long to finish at the provider.
constexpr std::int64_t kStateLifetimeMs = 10 * 60 * 1000;
// Joined with the connection id to form the second argument of secrets.open, so connection "c1"
// opens its secret under "sso.client_secret:c1".
constexpr std::string_view kSecretPurpose = "sso.client_secret:";
constexpr std::string_view kCallback = "/auth/sso/oidc/callback";

// Used in both the authorisation request and the code exchange. OAuth requires the two
// redirect_uri values to be identical, so build them here and nowhere else.
std::string callback_url(const App& app) {
  return app.origin + std::string(kApiPrefix) + std::string(kCallback);
}

// PKCE's S256 hashes to raw bytes, but sha256_hex gives 64 hex digits. They are turned back into
// 32 bytes before encoding; encoding the hex text itself would give a challenge the provider could
// not match.
std::string challenge_of(std::string_view verifier) {
  return crypto::base64url_encode(crypto::unhex(crypto::sha256_hex(verifier)).value_or(""));
}

// The message can carry text from outside, such as the provider's error parameter or an e-mail
// from the token, so it is escaped here and callers pass it raw. An empty return_to leaves out the
// link, which is the case until the state row has been read.
Reply failure_page(std::string_view message, const std::string& return_to) {
  std::string body = "<p class=\"error\">" + html_escape(message) + "</p>";
  if (!return_to.empty())
    body += "<p><a href=\"" + html_escape(return_to) + "\">返回登录页</a></p>";
  return html_page(400, "单点登录失败", body);
}

// The fields are filled by position from the SELECT in take_state. All six are strings, so a
// changed order in one place still compiles but puts values in the wrong fields.
struct PendingState {
  std::string connection_id, enterprise_id, nonce, verifier, return_to, token_endpoint;
};

// Takes the state row (once: it is deleted as it is read).
std::expected<std::optional<PendingState>, sql::Error> take_state(sql::Db& db,
                                                                  const std::string& state) {
  // The table holds only the hash of the state, so the incoming value is hashed before the lookup.
  const auto hash = crypto::sha256_hex(state);
  auto s = db.query(
      "SELECT connection_id, enterprise_id, nonce, code_verifier, return_to, token_endpoint "
      "FROM sso_states WHERE state_hash = ?1 AND expires_at > ?2",
      hash, now_ms());
  if (!s) return std::unexpected(s.error());
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  // Stays empty when the state is unknown, already used or expired; the caller cannot tell these
  // apart and shows one message for all of them.
  std::optional<PendingState> out;
  if (*row)
    out = PendingState{s->text(0), s->text(1), s->text(2), s->text(3), s->text(4), s->text(5)};
  // Also clears out every other expired row, so abandoned sign-ins do not pile up. The two time
  // tests complement each other: a row with expires_at 1,000 is accepted at 999, and refused and
  // deleted at 1,000.
  if (auto r = db.run("DELETE FROM sso_states WHERE state_hash = ?1 OR expires_at <= ?2", hash,
                      now_ms());
      !r)
    return std::unexpected(r.error());
  return out;
}

// OIDC lets "aud" be one string or an array. With client id "b", both "b" and ["a", "b"] pass; an
// empty array, a missing match or another JSON type fails.
bool audience_holds(const json& aud, const std::string& client_id) {
  if (aud.is_string()) return aud.get<std::string>() == client_id;
  if (!aud.is_array()) return false;
  for (const auto& a : aud)
    if (a.is_string() && a.get<std::string>() == client_id) return true;
  return false;
}

struct Member {
  std::string user_id;
  std::string email;
};

// Works in two locked stretches with the HTTP exchange between them, so the store is not held
// while the provider answers. The state is used up in the first stretch, before any other check,
// so a failed attempt has to start again from the login page.
Result callback(Call& c) {
  const auto state = c.req.query_value("state").value_or("");
  if (state.empty()) return failure_page("缺少 state 参数", "");
  std::optional<PendingState> pending;
  std::optional<Connection> connection;
  {
    auto guard = c.app.store().lock();
    auto taken = take_state(guard.db(), state);
    if (!taken) return storage_failure(taken.error());
    pending = std::move(*taken);
    if (pending) {
      // The connection may have been disabled or replaced while the user was at the provider. It
      // must still be enabled, belong to the same enterprise and be the one enabled_oidc returns;
      // otherwise connection stays empty and the sign-in stops below.
      auto s = guard->query(
          "SELECT id FROM sso_connections WHERE id = ?1 AND enterprise_id = ?2 AND is_enabled",
          pending->connection_id, pending->enterprise_id);
      if (!s) return storage_failure(s.error());
      auto row = s->step();
      if (!row) return storage_failure(row.error());
      if (*row) {
        auto found = enabled_oidc(guard.db(), pending->enterprise_id);
        if (!found) return storage_failure(found.error());
        if (*found && (*found)->id == pending->connection_id) connection = std::move(*found);
      }
    }
  }
  if (!pending) return failure_page("登录请求已过期或无效,请重新发起单点登录", "");
  // A reference into pending, used until the final redirect, so pending must not be reset or moved
  // from after this point.
  const auto& back = pending->return_to;
  if (auto error = c.req.query_value("error"))
    return failure_page("身份提供方拒绝了登录: " + *error, back);
  if (!connection) return failure_page("单点登录连接已停用", back);
  const auto code = c.req.query_value("code").value_or("");
  if (code.empty()) return failure_page("身份提供方未返回授权码", back);
  auto secret = c.app.secrets.open(connection->sealed_secret.value_or(""),
                                   std::string(kSecretPurpose) + connection->id);
  if (!secret) return failure_page("连接的 clientSecret 无法解开", back);
  const auto client_id = connection->config.value("clientId", "");
  const auto issuer = connection->config.value("issuer", "");

  const auto form = "grant_type=authorization_code&code=" + percent_encode(code) +
                    "&redirect_uri=" + percent_encode(callback_url(c.app)) +
                    "&code_verifier=" + percent_encode(pending->verifier);
  // The client authenticates with HTTP Basic. Id and secret are percent-encoded before being
  // joined, as OAuth asks, so a colon inside either one cannot be taken for the separator.
  auto answer = http_client::send(
      {.method = "POST",
       .url = pending->token_endpoint,
       .headers = {{"Authorization",
                    "Basic " + crypto::base64_encode(percent_encode(client_id) + ":" +
                                                     percent_encode(*secret))}},
       .body = form,
       .content_type = "application/x-www-form-urlencoded"});
  if (!answer) return failure_page("无法兑换授权码: " + answer.error(), back);
  auto tokens = parse_outside_json(answer->body);
  // One message covers a bad status, an unreadable body and a missing id_token, so it can report
  // HTTP 200 when the answer merely lacked the token.
  if (answer->status != 200 || !tokens || !tokens->is_object() || !tokens->contains("id_token") ||
      !(*tokens)["id_token"].is_string())
    return failure_page("身份提供方拒绝兑换授权码(HTTP " + std::to_string(answer->status) + ")",
                        back);
  const JwtSigner verifier(*secret);
  // JWT times count in seconds, hence the division of now_ms() by 1000.
  auto claims =
      verifier.verify((*tokens)["id_token"].get<std::string>(), kIdTokenType, now_ms() / 1000);
  if (!claims) return failure_page("id token 校验失败: " + claims.error(), back);
  // A valid signature alone is not enough: the token must also name the configured issuer, be
  // meant for this client id and carry the nonce stored for this very sign-in, which ties it to
  // the request that began here.
  if (claims->value("iss", "") != issuer) return failure_page("id token 的签发方不符", back);
  if (!claims->contains("aud") || !audience_holds((*claims)["aud"], client_id))
    return failure_page("id token 的受众不是本应用", back);
  if (claims->value("nonce", "") != pending->nonce)
    return failure_page("id token 的 nonce 不符", back);
  const auto email = claims->value("email", "");
  if (email.empty()) return failure_page("id token 没有 email", back);

  // The session and its audit entry share one transaction, and the cookie is set only after the
  // commit, so the browser does not receive a session that was not stored.
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  // The e-mail is compared without regard to case and only among this enterprise's members. If
  // several accounts match, the oldest one is used. With no match the sign-in is refused; no
  // account is created.
  auto s = guard->query(
      "SELECT u.id FROM users u JOIN memberships m ON m.user_id = u.id WHERE m.enterprise_id = "
      "?1 AND lower(u.email) = lower(?2) ORDER BY u.created_at LIMIT 1",
      pending->enterprise_id, email);
  if (!s) return storage_failure(s.error());
  auto row = s->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return failure_page("账号 " + email + " 不是本企业的成员", back);
  const auto user_id = s->text(0);
  auto refresh = open_session(guard.db(), user_id, pending->enterprise_id);
  if (!refresh) return storage_failure(refresh.error());
  audit::Entry e;
  e.enterprise_id = pending->enterprise_id;
  e.source = "logto";
  e.actor_user_id = user_id;
  e.action = "sso.sign-in";
  e.resource_type = "sso-connection";
  e.resource_id = connection->id;
  e.ip = c.req.peer;
  e.after = json{{"connection", connection->name},
                 {"email", email},
                 {"ua", c.req.header("user-agent").value_or("")}};
  if (auto r = audit::record(guard.db(), e); !r) return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  auto reply = Reply::of({{"location", back}}, 302);
  reply.header("Location", back);
  reply.header("Set-Cookie", refresh_cookie_value(*refresh));
  reply.header("Cache-Control", "no-store");
  return reply;
}

}  // namespace

// Runs discovery first, so a provider that cannot be reached leaves no state row behind. The row
// must be stored before the redirect goes out, because callback accepts only states it finds
// there.
Result begin_sign_in(Call& c, const Connection& connection, const std::string& return_to) {
  const auto issuer = connection.config.value("issuer", "");
  auto d = discover(issuer, connection.config.value("discoveryUrl", ""));
  if (!d) return failure_page(d.error(), return_to);
  const auto state = crypto::base64url_encode(crypto::random_bytes(24));
  const auto nonce = crypto::base64url_encode(crypto::random_bytes(16));
  // 32 random bytes encode to 43 characters, the shortest verifier PKCE allows; fewer bytes would
  // break that limit.
  const auto verifier = crypto::base64url_encode(crypto::random_bytes(32));
  {
    auto guard = c.app.store().lock();
    // The state is stored hashed, but nonce and verifier are stored as they are because callback
    // needs their values. Keeping the token endpoint spares callback a second discovery.
    auto r = guard->run(
        "INSERT INTO sso_states (state_hash, connection_id, enterprise_id, nonce, code_verifier, "
        "return_to, token_endpoint, expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        crypto::sha256_hex(state), connection.id, connection.enterprise_id, nonce, verifier,
        return_to, d->token_endpoint, now_ms() + kStateLifetimeMs);
    if (!r) return storage_failure(r.error());
  }
  const auto& ep = d->authorization_endpoint;
  // The endpoint may already have a query: "https" URLs ending in "/auth" get "?", while
  // "/auth?tenant=x" gets "&".
  const auto location =
      ep + (ep.find('?') == std::string::npos ? "?" : "&") +
      "response_type=code&client_id=" + percent_encode(connection.config.value("clientId", "")) +
      "&redirect_uri=" + percent_encode(callback_url(c.app)) +
      "&scope=" + percent_encode("openid email profile") + "&state=" + percent_encode(state) +
      "&nonce=" + percent_encode(nonce) + "&code_challenge=" + challenge_of(verifier) +
      "&code_challenge_method=S256";
  // The location holds a single-use state, so a cached copy of this redirect would lead to a
  // refused callback.
  auto reply = Reply::of({{"location", location}}, 302);
  reply.header("Location", location);
  reply.header("Cache-Control", "no-store");
  return reply;
}

// The callback is public because the browser arrives without a session. The path is registered
// without kApiPrefix, which callback_url puts in front.
void add_login_routes(Router& r) {
  r.add({"GET", std::string(kCallback), Access::Public, {}, false, callback});
}

}  // namespace platform_dev::sso
