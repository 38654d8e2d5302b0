// A minimal OpenID Connect identity provider on the same loopback server,
// so single sign-on can be exercised end to end without an outside service:
// discovery, the authorisation endpoint (a sign-in form for the people of
// the server's own directory, by e-mail and password), and the token
// endpoint of the code flow with PKCE (S256). Clients are registered by a
// platform administrator; their secrets are sealed, as the id tokens are
// signed with them (HS256).
#include "platform_dev/admin_config.h"
#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"
#include "platform_dev/jwt.h"
#include "platform_dev/password.h"
#include "platform_dev/sso.h"
#include "platform_dev/url.h"

namespace platform_dev {
namespace {

// Runs the code flow over two tables, one of clients and one of short-lived codes. The
// authorisation page and its form post both pass through check_request(); a correct password then
// stores the hash of a fresh code with the user's details and redirects the browser with the code
// itself. The token endpoint authenticates the client, takes the code out of the table, checks it
// against the request and the PKCE challenge, and signs an id token from the stored details. A
// client has to be registered before the rest can succeed.
constexpr std::string_view kPrefix = "/dev-idp";
// Followed by the client id when a secret is sealed and when it is opened; both places must build
// the same string or the secret does not open.
constexpr std::string_view kSecretPurpose = "dev-idp.client_secret:";
// In milliseconds, like now_ms(): a code lasts one minute. The id token's lifetime below is in
// seconds, as JWT times are.
constexpr std::int64_t kCodeLifetimeMs = 60 * 1000;
constexpr std::int64_t kIdTokenLifetimeS = 300;

// Discovery, the "iss" claim and the registration reply share this string, because a client
// compares the token's issuer with the discovered one exactly.
std::string issuer_of(const App& app) {
  return app.origin + std::string(kApiPrefix) + std::string(kPrefix);
}

Result discovery(Call& c) {
  const auto iss = issuer_of(c.app);
  return Reply::of(
      {{"issuer", iss},
       {"authorization_endpoint", iss + "/authorize"},
       {"token_endpoint", iss + "/token"},
       {"jwks_uri", iss + "/jwks"},
       {"response_types_supported", {"code"}},
       {"subject_types_supported", {"public"}},
       {"id_token_signing_alg_values_supported", {"HS256"}},
       {"scopes_supported", {"openid", "email", "profile"}},
       {"token_endpoint_auth_methods_supported", {"client_secret_basic", "client_secret_post"}},
       {"code_challenge_methods_supported", {"S256"}},
       {"grant_types_supported", {"authorization_code"}}});
}

Result jwks(Call&) {
  // Id tokens are signed with each client's own secret; there is no public key.
  return Reply::of({{"keys", json::array()}});
}

struct Client {
  std::string id, name, sealed_secret;
  std::vector<std::string> redirect_uris;
};

// Three outcomes: a storage error, an empty optional for an unknown id, or the client with its
// secret still sealed.
Found<Client> find_client(sql::Db& db, std::string_view id) {
  auto s =
      db.query("SELECT id, name, secret, redirect_uris FROM dev_idp_clients WHERE id = ?1", id);
  if (!s) return std::unexpected(s.error());
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<Client>{};
  return std::optional<Client>{
      Client{s->text(0), s->text(1), s->text(2), json_strings(s->text(3))}};
}

struct AuthRequest {
  std::string client_id, redirect_uri, state, nonce, challenge;
};

// An absent parameter reads as an empty string, so callers treat missing and blank alike.
std::string value(const std::multimap<std::string, std::string>& m, const std::string& k) {
  const auto it = m.find(k);
  return it == m.end() ? "" : it->second;
}

// Checks an authorisation request; a failure is a page (the redirect
// address is not trusted yet, so nothing is sent back to it).
std::expected<AuthRequest, Reply> check_request(App& app,
                                                const std::multimap<std::string, std::string>& q) {
  AuthRequest a{value(q, "client_id"), value(q, "redirect_uri"), value(q, "state"),
                value(q, "nonce"), value(q, "code_challenge")};
  const auto bad = [](std::string_view m) {
    return std::unexpected(
        sso::html_page(400, "授权请求无效", "<p class=\"error\">" + sso::html_escape(m) + "</p>"));
  };
  std::optional<Client> client;
  {
    // The guard lives in its own block, so it is released before the checks and before the caller
    // takes another.
    auto guard = app.store().read();
    auto found = find_client(guard.db(), a.client_id);
    if (!found) return std::unexpected(Reply::error(storage_failure(found.error()).error()));
    client = std::move(*found);
  }
  if (!client) return bad("未知的 client_id");
  // Compared as a whole string, with no prefix or pattern matching: a different query or trailing
  // slash counts as unregistered.
  if (std::find(client->redirect_uris.begin(), client->redirect_uris.end(), a.redirect_uri) ==
      client->redirect_uris.end())
    return bad("redirect_uri 未登记");
  if (value(q, "response_type") != "code") return bad("只支持 response_type=code");
  if (value(q, "scope").find("openid") == std::string::npos) return bad("scope 必须包含 openid");
  // PKCE is required of each client, and the method must be named: leaving it out, which the
  // standard reads as "plain", is refused.
  if (a.challenge.empty() || value(q, "code_challenge_method") != "S256")
    return bad("需要 PKCE(code_challenge_method=S256)");
  return a;
}

// Carries the request through the form as hidden fields, since nothing is stored between page and
// post. The method, response type and scope can be constants because check_request() has already
// insisted on them. The request's values and the e-mail are escaped, as they come from outside and
// land inside attributes.
Reply sign_in_form(const AuthRequest& a, int status, std::string_view error,
                   const std::string& email) {
  std::string body;
  if (!error.empty())
    body += "<p class=\"error\" role=\"alert\">" + sso::html_escape(error) + "</p>";
  body += "<form method=\"post\"><input type=\"hidden\" name=\"client_id\" value=\"" +
          sso::html_escape(a.client_id) +
          "\"><input type=\"hidden\" name=\"redirect_uri\" value=\"" +
          sso::html_escape(a.redirect_uri) + "\"><input type=\"hidden\" name=\"state\" value=\"" +
          sso::html_escape(a.state) + "\"><input type=\"hidden\" name=\"nonce\" value=\"" +
          sso::html_escape(a.nonce) + "\"><input type=\"hidden\" name=\"code_challenge\" value=\"" +
          sso::html_escape(a.challenge) +
          "\"><input type=\"hidden\" name=\"code_challenge_method\" value=\"S256\">"
          "<input type=\"hidden\" name=\"response_type\" value=\"code\">"
          "<input type=\"hidden\" name=\"scope\" value=\"openid email profile\">"
          "<label for=\"email\">邮箱</label><input id=\"email\" name=\"email\" type=\"email\" "
          "autocomplete=\"username\" required value=\"" +
          sso::html_escape(email) +
          "\"><label for=\"password\">密码</label><input id=\"password\" name=\"password\" "
          "type=\"password\" autocomplete=\"current-password\" required>"
          "<button type=\"submit\">登录并授权</button></form>";
  return sso::html_page(status, "开发身份提供方 · 登录", body);
}

Result authorize_page(Call& c) {
  auto a = check_request(c.app, c.req.query);
  if (!a) return a.error();
  return sign_in_form(*a, 200, "", "");
}

// Reads the request from the posted body and checks it again in full, because hidden fields can be
// altered in the browser. A failed sign-in shows the form again with the e-mail kept and the
// password left out.
Result authorize_submit(Call& c) {
  const auto form = parse_query(c.req.body);
  auto a = check_request(c.app, form);
  if (!a) return a.error();
  const auto email = trim(value(form, "email"));
  const auto pw = value(form, "password");
  std::optional<std::tuple<std::string, std::string, std::string>> user;  // id, hash, name
  {
    auto guard = c.app.store().read();
    // Matches the address without regard to case; if several users share it, the oldest account is
    // taken.
    auto s = guard->query(
        "SELECT id, password_hash, display_name FROM users WHERE lower(email) = lower(?1) ORDER "
        "BY created_at LIMIT 1",
        email);
    if (!s) return storage_failure(s.error());
    auto row = s->step();
    if (!row) return storage_failure(row.error());
    if (*row) user.emplace(s->text(0), s->text(1), s->text(2));
  }
  // With no such user, verify_against_nothing() still runs on the password, and the comma
  // expression then yields false. Both cases get the same message, so the page does not say
  // whether the address exists. The read guard has ended by now, so the check does not hold up the
  // store.
  const bool right = user ? password::verify(pw, std::get<1>(*user))
                          : (password::verify_against_nothing(pw), false);
  if (!right) return sign_in_form(*a, 401, "邮箱或密码错误", email);
  // 24 random bytes give 32 base64url characters. Only the hash goes into the table, so stored
  // rows do not reveal usable codes.
  const auto code = crypto::base64url_encode(crypto::random_bytes(24));
  {
    auto guard = c.app.store().lock();
    // Copies the e-mail and name into the row, so the token endpoint needs no look at the users
    // table. The e-mail is the trimmed text the person typed, not the spelling in the directory.
    auto r = guard->run(
        "INSERT INTO dev_idp_codes (code_hash, client_id, redirect_uri, user_id, email, name, "
        "nonce, code_challenge, expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        crypto::sha256_hex(code), a->client_id, a->redirect_uri, std::get<0>(*user), email,
        std::get<2>(*user), a->nonce, a->challenge, now_ms() + kCodeLifetimeMs);
    if (!r) return storage_failure(r.error());
  }
  const auto location = a->redirect_uri +
                        (a->redirect_uri.find('?') == std::string::npos ? "?" : "&") +
                        "code=" + percent_encode(code) + "&state=" + percent_encode(a->state);
  auto reply = Reply::of({{"location", location}}, 302);
  reply.header("Location", location);
  reply.header("Cache-Control", "no-store");
  return reply;
}

Reply token_error(int status, std::string_view error, std::string_view description) {
  auto r = Reply::of({{"error", error}, {"error_description", description}}, status);
  r.header("Cache-Control", "no-store");
  return r;
}

// The order matters: the client is authenticated before the code is touched, so a wrong secret
// does not use the code up, while a wrong redirect address or verifier after that does.
Result token(Call& c) {
  const auto form = parse_query(c.req.body);
  std::string client_id = value(form, "client_id");
  std::string client_secret = value(form, "client_secret");
  // A Basic header with a colon replaces the form's credentials; one that does not decode leaves
  // them in force. The text is split at the first colon before percent-decoding, so an encoded
  // colon inside the id stays part of it.
  if (auto basic = c.req.header("authorization"); basic && basic->starts_with("Basic ")) {
    const auto raw = crypto::base64_decode(basic->substr(6)).value_or("");
    const auto colon = raw.find(':');
    if (colon != std::string::npos) {
      client_id = percent_decode(raw.substr(0, colon), true).value_or("");
      client_secret = percent_decode(raw.substr(colon + 1), true).value_or("");
    }
  }
  if (value(form, "grant_type") != "authorization_code")
    return token_error(400, "unsupported_grant_type", "只支持 authorization_code");
  // Held to the end of the exchange, so reading and deleting the code are one step and two
  // requests cannot both redeem it.
  auto guard = c.app.store().lock();
  auto client = find_client(guard.db(), client_id);
  if (!client) return storage_failure(client.error());
  const auto secret = *client ? c.app.secrets.open((*client)->sealed_secret,
                                                   std::string(kSecretPurpose) + client_id)
                              : std::expected<std::string, std::string>(std::unexpected(""));
  // An unknown client, a secret that does not open and a wrong secret get the same answer.
  if (!secret || !crypto::equal_constant_time(*secret, client_secret))
    return token_error(401, "invalid_client", "客户端认证失败");
  const auto hash = crypto::sha256_hex(value(form, "code"));
  auto s = guard->query(
      "SELECT client_id, redirect_uri, user_id, email, name, nonce, code_challenge FROM "
      "dev_idp_codes WHERE code_hash = ?1 AND expires_at > ?2",
      hash, now_ms());
  if (!s) return storage_failure(s.error());
  auto row = s->step();
  if (!row) return storage_failure(row.error());
  const bool found = *row;
  // The row is copied out before the delete below. Positions follow the SELECT: 0 client, 1
  // redirect address, 2 user, 3 e-mail, 4 name, 5 nonce, 6 challenge.
  const std::vector<std::string> code =
      found ? std::vector<std::string>{s->text(0), s->text(1), s->text(2), s->text(3),
                                       s->text(4), s->text(5), s->text(6)}
            : std::vector<std::string>{};
  // A code is good once, whatever happens next.
  if (auto r = guard->run("DELETE FROM dev_idp_codes WHERE code_hash = ?1 OR expires_at <= ?2",
                          hash, now_ms());
      !r)
    return storage_failure(r.error());
  // A code is bound to the client and redirect address it was issued for; the short circuit on
  // found keeps the empty vector from being indexed.
  if (!found || code[0] != client_id || code[1] != value(form, "redirect_uri"))
    return token_error(400, "invalid_grant", "授权码无效或已使用");
  const auto verifier = value(form, "code_verifier");
  // S256 encodes the raw digest, so the 64 hex digits are turned back into 32 bytes before
  // base64url.
  const auto challenge =
      crypto::base64url_encode(crypto::unhex(crypto::sha256_hex(verifier)).value_or(""));
  if (verifier.empty() || !crypto::equal_constant_time(challenge, code[6]))
    return token_error(400, "invalid_grant", "PKCE 校验失败");
  // JWT times are whole seconds: at 1700000000123 ms, iat is 1700000000 and exp 1700000300.
  const auto now_s = now_ms() / 1000;
  const json claims = {{"iss", issuer_of(c.app)},
                       {"sub", "idp|" + code[2]},
                       {"aud", client_id},
                       {"iat", now_s},
                       {"exp", now_s + kIdTokenLifetimeS},
                       {"nonce", code[5]},
                       {"email", code[3]},
                       {"email_verified", true},
                       {"name", code[4]}};
  // The access token is random and is not stored here; the identity travels in the id token,
  // signed with the client's opened secret so that the client can check it with its own copy.
  auto reply = Reply::of({{"access_token", crypto::base64url_encode(crypto::random_bytes(24))},
                          {"token_type", "Bearer"},
                          {"expires_in", kIdTokenLifetimeS},
                          {"id_token", JwtSigner(*secret).sign(claims, kIdTokenType)}});
  reply.header("Cache-Control", "no-store");
  return reply;
}

// Creates a client and returns its secret in clear; the table keeps just the sealed form, so the
// caller must note it now.
Result register_client(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto name = required_text(*body, "name");
  if (!name) return std::unexpected(name.error());
  std::vector<std::string> uris;
  if (body->contains("redirectUris")) {
    if (!(*body)["redirectUris"].is_array()) return fail(400, "字段 redirectUris 必须是列表");
    for (const auto& u : (*body)["redirectUris"]) {
      if (!u.is_string() || !parse_absolute_url(u.get<std::string>()))
        return fail(400, "redirectUris 必须是绝对地址");
      uris.push_back(u.get<std::string>());
    }
  }
  // A missing or empty list falls back to the platform's own single sign-on callback.
  if (uris.empty())
    uris.push_back(c.app.origin + std::string(kApiPrefix) + "/auth/sso/oidc/callback");
  // Drawn before sealing, because the id is part of the seal's purpose.
  const auto id = crypto::random_id("idp-client-", 6);
  const auto secret = crypto::base64url_encode(crypto::random_bytes(24));
  auto sealed = c.app.secrets.seal(secret, std::string(kSecretPurpose) + id);
  if (!sealed) return fail(500, sealed.error());
  auto guard = c.app.store().lock();
  auto r = guard->run(
      "INSERT INTO dev_idp_clients (id, name, secret, redirect_uris, created_at) VALUES (?1, ?2, "
      "?3, ?4, ?5)",
      id, *name, *sealed, json(uris).dump(), now_ms());
  if (!r) return storage_failure(r.error());
  c.audited = true;  // the identity provider's own client list, not an enterprise's
  return Reply::of({{"clientId", id},
                    {"clientSecret", secret},
                    {"issuer", issuer_of(c.app)},
                    {"redirectUris", uris}},
                   201);
}

// The flow's routes are public, since browsers and clients arrive without a platform session; the
// handlers check passwords and client secrets themselves. Registration needs a signed-in platform
// administrator.
void add_routes(Router& r) {
  const std::string p(kPrefix);
  r.add({"GET", p + "/.well-known/openid-configuration", Access::Public, {}, false, discovery});
  r.add({"GET", p + "/jwks", Access::Public, {}, false, jwks});
  r.add({"GET", p + "/authorize", Access::Public, {}, false, authorize_page});
  r.add({"POST", p + "/authorize", Access::Public, {}, false, authorize_submit});
  r.add({"POST", p + "/token", Access::Public, {}, false, token});
  r.add({"POST", p + "/clients", Access::Signed, {"platform:admin"}, false, register_client});
}

}  // namespace

// Codes are keyed by their hash, which is how token() finds and deletes them. Expired rows stay
// until a later exchange with valid client credentials sweeps them.
Area dev_idp_area() {
  return {"dev-idp",
          {{"dev-idp-1", R"sql(
CREATE TABLE dev_idp_clients (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  secret TEXT NOT NULL,
  redirect_uris TEXT NOT NULL DEFAULT '[]',
  created_at INTEGER NOT NULL
);
CREATE TABLE dev_idp_codes (
  code_hash TEXT PRIMARY KEY,
  client_id TEXT NOT NULL,
  redirect_uri TEXT NOT NULL,
  user_id TEXT NOT NULL,
  email TEXT NOT NULL,
  name TEXT NOT NULL,
  nonce TEXT NOT NULL,
  code_challenge TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
)sql"}},
          add_routes,
          nullptr};
}

}  // namespace platform_dev
