// Sign-in, token refresh, sign-out, the product access check and the single
// sign-on emulation.
#include <algorithm>
#include <cctype>

#include "platform_dev/accounts.h"
#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/auth_session.h"
#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"
#include "platform_dev/password.h"
#include "platform_dev/sso.h"
#include "platform_dev/url.h"

namespace platform_dev {
namespace {

// Written by refresh_cookie and read back by refresh_cookie_of, which must agree on the name.
constexpr std::string_view kRefreshCookie = "orvane_refresh";
// 2,592,000 seconds. The cookie takes it in seconds and the table row in milliseconds, so both run
// out at about the same time.
constexpr std::int64_t kRefreshLifetimeS = 30LL * 24 * 3600;
// An unknown company, an unknown user and a wrong password share this text, so the answer does not
// tell which of them was wrong.
constexpr std::string_view kBadLogin = "公司名称、用户名或密码错误";
// Used alike for a missing, unknown, expired or already used token.
constexpr std::string_view kBadRefresh = "刷新令牌无效或已过期，请重新登录";

// Setting and clearing both go through here, because a browser replaces a cookie only when name
// and path match. An empty token with a max_age of 0 deletes it. HttpOnly keeps page scripts from
// reading it, and the path limits it to requests under the auth routes.
std::string refresh_cookie(const std::string& token, std::int64_t max_age) {
  return std::string(kRefreshCookie) + "=" + token +
         "; Path=/api/v1/auth; Max-Age=" + std::to_string(max_age) + "; HttpOnly; SameSite=Lax";
}

// A new refresh token for (user, enterprise) in a sign-in session, stored
// only as its hash.
std::expected<std::string, sql::Error> new_refresh_token(sql::Db& db, const std::string& user_id,
                                                         const std::string& enterprise_id,
                                                         const std::string& session_id) {
  // The plain token exists only in the return value. It cannot be recovered from the table later,
  // so the caller must hand it on at once.
  const auto token = "rt_" + crypto::base64url_encode(crypto::random_bytes(32));
  const auto now = now_ms();
  // The caller supplies db and with it the lock or transaction; nothing is locked or committed
  // here.
  auto r = db.run(
      "INSERT INTO refresh_tokens (token_hash, user_id, enterprise_id, created_at, expires_at, "
      "session_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      crypto::sha256_hex(token), user_id, enterprise_id, now, now + kRefreshLifetimeS * 1000,
      session_id);
  if (!r) return std::unexpected(r.error());
  return token;
}

std::string new_session_id() {
  return crypto::random_id("ses_", 12);
}

// The snake_case token set, with a freshly signed access token. A sign-in
// starts a session; its refreshes carry it on, and sign-out ends it.
std::expected<Reply, HttpError> token_reply(App& app, sql::Db& db, const User& user,
                                            const Membership& m, const std::string& session_id) {
  // The refresh token is stored first, so a storage failure ends the call before anything is
  // signed. In refresh the insert belongs to the caller's open transaction and is undone with it.
  auto refresh = new_refresh_token(db, user.id, m.enterprise_id, session_id);
  if (!refresh) return storage_failure(refresh.error());
  // Token times are in whole seconds, while the tables hold milliseconds.
  const auto now_s = now_ms() / 1000;
  // sid ties the access token to the session that logout ends. Scopes and roles are copied from
  // the membership as it is now, so a later change gets into a token only when the next one is
  // issued. organization_id and org_id carry the same value.
  const json access = {
      {"iss", "platform-dev"},
      {"sub", user.id},
      {"sid", session_id},
      {"iat", now_s},
      {"exp", now_s + app.config.access_ttl_s},
      {"jti", crypto::random_id("at_", 8)},
      {"preferred_username", user.username},
      {"company", m.company},
      {"scopes", m.scopes},
      {"organization_id", m.enterprise_id},
      {"org_id", m.enterprise_id},
      {"organization_roles", m.roles},
  };
  // The id token only says who the user is: it has no session, scopes or roles. It expires
  // together with the access token.
  const json id = {
      {"iss", "platform-dev"},
      {"sub", user.id},
      {"iat", now_s},
      {"exp", now_s + app.config.access_ttl_s},
      {"name", user.display_name},
      {"email", user.email},
      {"preferred_username", user.username},
  };
  // The two tokens are signed with different types, so that one can be told from the other.
  auto reply = Reply::of({
      {"access_token", app.signer.sign(access, kAccessTokenType)},
      {"token_type", "Bearer"},
      {"refresh_token", *refresh},
      {"id_token", app.signer.sign(id, kIdTokenType)},
      {"expires_in", app.config.access_ttl_s},
      {"org_id", m.enterprise_id},
      {"scopes", m.scopes},
  });
  // The refresh token goes out twice, in the body for callers that keep it themselves and in the
  // cookie for browsers. no-store keeps the reply with its tokens out of caches.
  reply.header("Set-Cookie", refresh_cookie(*refresh, kRefreshLifetimeS));
  reply.header("Cache-Control", "no-store");
  return reply;
}

// The steps run from cheap to costly: check the body, ask the limiter, look up the account, check
// the hash, then lock the store and issue tokens. A refused account therefore costs neither a
// lookup nor a hash.
Result headless_login(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto company = required_text(*body, "companyName");
  if (!company) return std::unexpected(company.error());
  auto username = required_text(*body, "username");
  if (!username) return std::unexpected(username.error());
  // The password is taken as typed: spaces are part of it.
  auto pw = required_text(*body, "password", false);
  if (!pw) return std::unexpected(pw.error());
  // Only the type is checked; the value plays no part in the sign-in.
  if (auto product = optional_text(*body, "productId"); !product)
    return std::unexpected(product.error());

  // The limiter's key is the company in lower case, a line break and the user name: "Acme" and
  // "li" give "acme\nli". Companies are matched without regard to case, so changing the case must
  // not start a fresh count. The line break keeps "ab" with "c" apart from "a" with "bc".
  std::string account = *company;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // the bytes of Chinese names can be.
  for (auto& ch : account) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  account += '\n' + *username;
  auto& limit = c.app.sign_in_limit;
  if (const auto wait = limit.refused(account, c.req.peer)) {
    // The wait is in seconds and the message rounds it up to minutes: 60 gives 1 and 61 gives 2.
    // Retry-After carries the exact seconds.
    auto reply = Reply::error(
        {429, "登录失败次数过多，请 " + std::to_string((*wait + 59) / 60) + " 分钟后再试"});
    reply.header("Retry-After", std::to_string(*wait));
    return reply;
  }

  // Both are filled inside the read guard and used after it is gone. user is set only when the
  // company was found too, so a correct password implies that enterprise holds a value.
  std::optional<User> user;
  std::optional<Enterprise> enterprise;
  {
    auto guard = c.app.store().read();
    auto e = find_enterprise_by_company(guard.db(), *company);
    if (!e) return storage_failure(e.error());
    if (*e) {
      // Said for any user name and password, as the public enforce-status says it.
      if ((*e)->sso_enforced) return fail(403, "该企业已启用强制 SSO 登录,请使用第三方账号登录");
      auto u = find_user_by_login(guard.db(), (*e)->id, *username);
      if (!u) return storage_failure(u.error());
      user = std::move(*u);
      enterprise = std::move(*e);
    }
  }
  // The hash is checked outside the store lock: it is the slow part. An
  // unknown company or user costs the same, so the time tells nothing.
  const bool right = user ? password::verify(*pw, user->password_hash)
                          : (password::verify_against_nothing(*pw), false);
  if (!right) {
    // A failure is counted for the account and the caller's address, also when the company or user
    // does not exist.
    limit.failed(account, c.req.peer);
    return fail(401, std::string(kBadLogin));
  }
  // The password was right, so the count is cleared even if the membership is refused below.
  limit.succeeded(account);

  // A write lock this time, since token_reply inserts a row. The membership is read under the same
  // lock, so it cannot change before the token is stored.
  auto guard = c.app.store().lock();
  auto m = find_membership(guard.db(), *user, enterprise->id);
  if (!m) return storage_failure(m.error());
  if (!*m) return fail(403, "该账号不属于此企业");
  if (auto refused = membership_refused(**m)) return std::unexpected(*refused);
  return token_reply(c.app, guard.db(), *user, **m, new_session_id());
}

// The refresh cookie travels with any page's request to this server, also
// from pages on other local ports; it is honoured only for the console's own
// origins (or a request without an Origin, which no browser page sends).
std::expected<std::string, HttpError> refresh_cookie_of(const Call& c) {
  // An empty result means there is no cookie and is not an error; the callers decide what to do
  // without one. The origin is checked only when there is a cookie to honour.
  auto token = c.req.cookie(kRefreshCookie).value_or("");
  if (token.empty()) return token;
  const auto origin = c.req.header("origin");
  if (origin && !c.app.origin_allowed(*origin) && *origin != c.app.origin)
    return fail(403, "来源不被允许");
  return token;
}

// A token in the body takes precedence over the cookie. Each token works once: it is revoked and
// replaced in one transaction, and the new one stays in the same session.
Result refresh(Call& c) {
  auto body = json_object(c.req, true);
  if (!body) return std::unexpected(body.error());
  auto given = optional_text(*body, "refreshToken");
  if (!given) return std::unexpected(given.error());
  auto org = optional_text(*body, "organizationId");
  if (!org) return std::unexpected(org.error());
  std::string token = given->value_or("");
  // The cookie is looked at only when the body names no token, so the origin check does not affect
  // callers that send their own.
  if (token.empty()) {
    auto cookie = refresh_cookie_of(c);
    if (!cookie) return std::unexpected(cookie.error());
    token = std::move(*cookie);
  }
  if (token.empty()) return fail(401, std::string(kBadRefresh));

  auto guard = c.app.store().lock();
  auto& db = guard.db();
  // The commit comes only after the new token is stored. A return before that leaves the old token
  // unspent, so the caller does not lose both.
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  // The conditions are in the query, so unknown, revoked and expired tokens all look like a
  // missing row. A token is already refused in the millisecond of its expires_at.
  auto row = db.query(
      "SELECT user_id, enterprise_id, session_id FROM refresh_tokens WHERE token_hash = ?1 AND "
      "revoked_at IS NULL AND expires_at > ?2",
      crypto::sha256_hex(token), now_ms());
  if (!row) return storage_failure(row.error());
  auto found = row->step();
  if (!found) return storage_failure(found.error());
  if (!*found) return fail(401, std::string(kBadRefresh));
  const auto user_id = row->text(0);
  // A given organizationId switches to that enterprise; a missing or empty one keeps the token's
  // own. The membership check below decides whether the switch is allowed.
  const auto enterprise_id = org->value_or("").empty() ? row->text(1) : **org;
  // session_id is null in rows older than the column, which was added in auth-2. Such a token gets
  // a new session at its next refresh.
  const auto session_id = row->optional_text(2).value_or(new_session_id());
  auto user = find_user(db, user_id);
  if (!user) return storage_failure(user.error());
  if (!*user) return fail(401, std::string(kBadRefresh));
  auto m = find_membership(db, **user, enterprise_id);
  if (!m) return storage_failure(m.error());
  // Refused before the token is spent, so the caller keeps a working one.
  if (!*m) return fail(403, "该账号不属于所选企业");
  if (auto refused = membership_refused(**m)) return std::unexpected(*refused);
  // The test on revoked_at is repeated in the update and exactly one row must change, so a token
  // can be spent only once.
  auto spent = db.run(
      "UPDATE refresh_tokens SET revoked_at = ?1 WHERE token_hash = ?2 AND revoked_at IS NULL",
      now_ms(), crypto::sha256_hex(token));
  if (!spent) return storage_failure(spent.error());
  if (*spent != 1) return fail(401, std::string(kBadRefresh));
  // The new row stores the enterprise of this membership, so after a switch later refreshes stay
  // there without naming it again.
  auto reply = token_reply(c.app, db, **user, **m, session_id);
  // Returning before the commit keeps the old token valid when the new one could not be stored.
  if (!reply) return reply;
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return reply;
}

// Signing out with no token, or with one that is unknown or already revoked, gives the same empty
// reply, so repeating it does no harm. Unlike in refresh, the cookie comes before the body.
Result logout(Call& c) {
  // Other tools may name the token in a body; the console sends none.
  if (!trim(c.req.body).empty() && !json_typed(c.req)) return fail(415, std::string(kNotJsonType));
  auto cookie = refresh_cookie_of(c);
  if (!cookie) return std::unexpected(cookie.error());
  std::string token = std::move(*cookie);
  if (token.empty()) {
    // An empty body is fine, but one that cannot be parsed is refused. Valid JSON without a
    // refreshToken string counts as having no token.
    auto body = parse_outside_json(c.req.body);
    if (!trim(c.req.body).empty() && !body) return fail(400, body.error());
    if (body && body->is_object() && body->contains("refreshToken") &&
        (*body)["refreshToken"].is_string())
      token = (*body)["refreshToken"].get<std::string>();
  }
  if (!token.empty()) {
    std::optional<std::string> session;
    {
      auto guard = c.app.store().lock();
      auto& db = guard.db();
      auto tx = sql::Transaction::begin(db);
      if (!tx) return storage_failure(tx.error());
      // The expiry is not tested here: an expired token that was never revoked can still end its
      // session, whose access tokens may have been issued later.
      auto live = db.query(
          "SELECT session_id FROM refresh_tokens WHERE token_hash = ?1 AND revoked_at IS NULL",
          crypto::sha256_hex(token));
      if (!live) return storage_failure(live.error());
      auto found = live->step();
      if (!found) return storage_failure(found.error());
      // session stays empty for an unknown token or a row without a session id. There is then no
      // session to end, only a token to revoke.
      if (*found) session = live->optional_text(0);
      auto r = db.run(
          "UPDATE refresh_tokens SET revoked_at = ?1 WHERE token_hash = ?2 AND revoked_at IS NULL",
          now_ms(), crypto::sha256_hex(token));
      if (!r) return storage_failure(r.error());
      if (session) {
        // OR IGNORE lets a session that is already listed keep its first end time instead of
        // failing on the primary key.
        auto ended = db.run("INSERT OR IGNORE INTO ended_sessions (id, ended_at) VALUES (?1, ?2)",
                            *session, now_ms());
        if (!ended) return storage_failure(ended.error());
      }
      if (auto done = tx->commit(); !done) return storage_failure(done.error());
    }
    // The hub is told after the commit and outside the lock, so it hears only of sessions whose
    // end is stored.
    if (session) c.app.hub.end_session(*session);
  }
  // The cookie is cleared even when no token was found, so the browser does not keep sending a
  // useless one.
  auto reply = Reply::empty();
  reply.header("Set-Cookie", refresh_cookie("", 0));
  return reply;
}

// For a product "designer" the scope asked for is "launcher:designer:read". A site administrator
// passes without it.
Result product_access(Call& c) {
  const auto& product = c.param("id");
  const auto& who = c.user();
  const bool ok = who.site_admin() || who.has_scope("launcher:" + product + ":read");
  if (!ok) return fail(403, "当前账号未获授权使用此应用，请联系管理员单独授权。");
  return Reply::of({{"productId", product}, {"authorized", true}});
}

Result sso_enforce_status(Call& c) {
  const auto company = trim(c.req.query_value("company").value_or(""));
  if (company.empty()) return fail(400, "缺少参数 company");
  // The company text is trimmed first, so surrounding spaces do not change the answer.
  auto guard = c.app.store().read();
  auto e = find_enterprise_by_company(guard.db(), company);
  if (!e) return storage_failure(e.error());
  // An unknown company reads as not enforced, so the answer does not tell
  // which companies exist.
  if (!*e || !(*e)->sso_enforced) return Reply::of({{"enforced", false}, {"provider", nullptr}});
  // An enforced company without a named provider gives an empty string, while null is kept for
  // companies that are not enforced.
  return Reply::of({{"enforced", true}, {"provider", (*e)->sso_provider.value_or("")}});
}

// Only a well-formed URL on exactly one of the allowed origins may be sent
// back to; the value goes into the Location header as it is.
bool return_allowed(const App& app, const std::string& target) {
  // The origins are compared whole after parsing, not as text prefixes, so an allowed port 5173
  // does not also match 51730.
  const auto url = parse_absolute_url(target);
  if (!url) return false;
  return std::any_of(app.config.allowed_origins.begin(), app.config.allowed_origins.end(),
                     [&](const std::string& origin) {
                       const auto allowed = parse_absolute_url(origin);
                       // A configured entry that cannot be parsed, or that has anything after its
                       // origin, matches nothing. The target may have any path, since only its
                       // origin is compared.
                       return allowed && allowed->rest.empty() && allowed->origin == url->origin;
                     });
}

// The provider name and returnTo are both checked before the company is looked up. Both ways out,
// through the identity provider or straight back, thus work with a checked target.
Result sso_authorize(Call& c) {
  static const std::vector<std::string> providers = {"feishu", "dingtalk", "wecom", "oidc"};
  const auto& provider = c.param("provider");
  if (std::find(providers.begin(), providers.end(), provider) == providers.end())
    return fail(404, "未知的单点登录提供方: " + provider);
  const auto target = c.req.query_value("returnTo").value_or("");
  if (target.empty()) return fail(400, "缺少参数 returnTo");
  if (!return_allowed(c.app, target)) return fail(400, "returnTo 不是允许的来源");
  // A company with an enabled OIDC connection signs in at its own identity
  // provider, whichever button started it.
  const auto slug = trim(c.req.query_value("slug").value_or(""));
  // An unknown slug is not an error: like a company without an enabled connection, it leads to the
  // direct hand-off below.
  if (!slug.empty()) {
    std::optional<sso::Connection> connection;
    {
      // The connection is moved out of this block so that the read guard is released before
      // begin_sign_in runs.
      auto guard = c.app.store().read();
      auto e = find_enterprise_by_company(guard.db(), slug);
      if (!e) return storage_failure(e.error());
      if (*e) {
        auto found = sso::enabled_oidc(guard.db(), (*e)->id);
        if (!found) return storage_failure(found.error());
        connection = std::move(*found);
      }
    }
    if (connection) return sso::begin_sign_in(c, *connection, target);
  }
  // Without a connection there is no identity provider: the hand-off goes
  // straight back.
  auto reply = Reply::of({{"location", target}, {"provider", provider}}, 302);
  reply.header("Location", target);
  return reply;
}

void add_routes(Router& r) {
  // Made now, so the first unknown name is not slower than the others.
  password::verify_against_nothing("");
  r.add({"POST", "/auth/headless-login", Access::Public, {}, false, headless_login});
  r.add({"POST", "/auth/refresh", Access::Public, {}, false, refresh});
  r.add({"POST", "/auth/logout", Access::Public, {}, false, logout});
  r.add({"GET", "/auth/sso/enforce-status", Access::Public, {}, false, sso_enforce_status});
  r.add({"GET", "/auth/sso/{provider}/authorize", Access::Public, {}, false, sso_authorize});
  // The only route here that needs a signed-in user, because product_access reads c.user(). The
  // others serve callers who have no valid access token yet or any more.
  r.add({"GET", "/platform/products/{id}/access", Access::Signed, {}, false, product_access});
}

}  // namespace

// Lets code outside this area sign a user in with the same kind of token. Each call starts a
// session of its own, so ending it leaves the user's other sessions alone. The caller must hold
// the store for writing.
std::expected<std::string, sql::Error> open_session(sql::Db& db, const std::string& user_id,
                                                    const std::string& enterprise_id) {
  return new_refresh_token(db, user_id, enterprise_id, new_session_id());
}

// Gives the Set-Cookie value for a token from open_session, with the same lifetime as after a
// normal sign-in.
std::string refresh_cookie_value(const std::string& token) {
  return refresh_cookie(token, kRefreshLifetimeS);
}

// Later columns come in steps of their own, so tables made by an earlier step gain them without
// being rebuilt. Those that are NOT NULL need a default for the existing rows: old memberships
// become enabled, activated and 'manual'.
Area auth_area() {
  // The company column ignores the case of ASCII letters, also for uniqueness, so "Acme" and
  // "ACME" cannot both exist; the sign-in limiter's key relies on that. User names are unique only
  // within an enterprise, which is why a sign-in must name the company.
  return {
      "auth",
      {{"auth-1", R"sql(
CREATE TABLE enterprises (
  id TEXT PRIMARY KEY,
  company TEXT NOT NULL UNIQUE COLLATE NOCASE,
  name TEXT NOT NULL,
  sso_enforced INTEGER NOT NULL DEFAULT 0,
  sso_provider TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL REFERENCES enterprises(id),
  username TEXT NOT NULL,
  display_name TEXT NOT NULL,
  email TEXT NOT NULL DEFAULT '',
  password_hash TEXT NOT NULL,
  platform_admin INTEGER NOT NULL DEFAULT 0,
  avatar_url TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE (enterprise_id, username)
);
CREATE TABLE memberships (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  enterprise_id TEXT NOT NULL REFERENCES enterprises(id) ON DELETE CASCADE,
  roles TEXT NOT NULL DEFAULT '[]',
  scopes TEXT NOT NULL DEFAULT '[]',
  PRIMARY KEY (user_id, enterprise_id)
);
CREATE TABLE refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  enterprise_id TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  revoked_at INTEGER
);
CREATE TABLE demo_seeded (id TEXT PRIMARY KEY, applied_at INTEGER NOT NULL);
)sql"},
       {"auth-2", R"sql(
ALTER TABLE refresh_tokens ADD COLUMN session_id TEXT;
CREATE TABLE ended_sessions (id TEXT PRIMARY KEY, ended_at INTEGER NOT NULL);
)sql"},
       {"auth-3", R"sql(
ALTER TABLE memberships ADD COLUMN disabled INTEGER NOT NULL DEFAULT 0;
ALTER TABLE memberships ADD COLUMN activated INTEGER NOT NULL DEFAULT 1;
ALTER TABLE memberships ADD COLUMN source TEXT NOT NULL DEFAULT 'manual';
ALTER TABLE memberships ADD COLUMN joined_at INTEGER;
ALTER TABLE users ADD COLUMN last_active_at INTEGER;
)sql"}},
      add_routes,
      nullptr,
  };
}

}  // namespace platform_dev
