// The enterprise's single sign-on connections: kept, checked and described
// for the identity provider. The OIDC client secret is sealed in the store;
// answers only say whether one is set, and an edit without a secret keeps
// the stored one.
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform_dev/admin_config.h"
#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/audit.h"
#include "platform_dev/crypto.h"
#include "platform_dev/http_client.h"
#include "platform_dev/json_body.h"
#include "platform_dev/sso.h"
#include "platform_dev/url.h"

namespace platform_dev::sso {
namespace {

// connection_of reads these by position, 0 to 8, so the order here and the indexes there must
// change together.
constexpr std::string_view kColumns =
    "id, enterprise_id, name, provider, is_enabled, enforce_login, config, client_secret, "
    "updated_at";
// Followed by the connection id. store_row seals with this text and test() opens with it, so both
// must build it the same way.
constexpr std::string_view kSecretPurpose = "sso.client_secret:";

Connection connection_of(const sql::Stmt& s) {
  return {s.text(0),
          s.text(1),
          s.text(2),
          s.text(3),
          s.int64(4) != 0,
          s.int64(5) != 0,
          admin::json_column(s, 6),
          s.optional_text(7),
          s.int64(8)};
}

// The form in which a connection goes into answers and audit records alike. It works on a copy of
// config and adds only whether a secret is set; the sealed value itself is not put in.
json answer_of(const Connection& c) {
  json config = c.config;
  if (c.provider == "oidc") config["hasClientSecret"] = c.sealed_secret.has_value();
  return {{"id", c.id},
          {"name", c.name},
          {"provider", c.provider},
          {"isEnabled", c.enabled},
          {"enforceLogin", c.enforce},
          {"config", config},
          {"updatedAt", iso8601_utc(c.updated_at)}};
}

// The result has two levels: an error when the query fails, and an empty value when the enterprise
// has no such id. A connection of another enterprise therefore counts as not found.
Found<Connection> find(sql::Db& db, std::string_view enterprise, std::string_view id) {
  return admin::first_row<Connection>(
      db.query("SELECT " + std::string(kColumns) +
                   " FROM sso_connections WHERE enterprise_id = ?1 AND id = ?2",
               enterprise, id),
      connection_of);
}

std::string lower(std::string v) {
  for (auto& ch : v) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return v;
}

bool web_url(std::string_view text) {
  const auto url = parse_absolute_url(text);
  return url && (url->origin.starts_with("http://") || url->origin.starts_with("https://"));
}

// Carries a checked connection from read_body to store_row. row.sealed_secret is still the stored,
// sealed secret; `secret` is plain text and must go through store_row, which seals it.
struct Written {
  Connection row;
  std::optional<std::string> secret;  // typed now; none keeps the stored one
};

// The body's connection on top of `base` (the stored one, for an edit).
std::expected<Written, HttpError> read_body(const json& body, Connection base, bool creating) {
  Written w{std::move(base), std::nullopt};
  auto name = optional_trimmed(body, "name");
  if (!name) return std::unexpected(name.error());
  if (*name)
    w.row.name = **name;
  else if (creating || body.contains("name"))
    return std::unexpected(HttpError{400, "连接名称不能为空"});
  auto provider = optional_trimmed(body, "provider");
  if (!provider) return std::unexpected(provider.error());
  // Case is ignored, and any other value than oidc is stored as saml. update() applies the same
  // rule to spot a change of protocol, so the two must agree.
  if (*provider)
    w.row.provider = lower(**provider) == "oidc" ? "oidc" : "saml";
  else if (creating)
    return std::unexpected(HttpError{400, "缺少字段 provider"});
  for (auto [key, out] :
       {std::pair{"isEnabled", &w.row.enabled}, {"enforceLogin", &w.row.enforce}}) {
    auto v = admin::optional_bool(body, key);
    if (!v) return std::unexpected(v.error());
    if (*v) *out = **v;
  }
  // A sent config replaces the stored one and is not merged into it: an OIDC edit that sends only
  // issuer drops clientId and is refused further down. Keys outside the list for the protocol are
  // not kept.
  if (body.contains("config")) {
    if (!body["config"].is_object())
      return std::unexpected(HttpError{400, "字段 config 必须是对象"});
    const auto& cfg = body["config"];
    json next = json::object();
    const auto keys = w.row.provider == "oidc"
                          ? std::vector<std::string>{"issuer", "clientId", "discoveryUrl"}
                          : std::vector<std::string>{"idpEntityId", "idpSsoUrl", "idpX509Cert"};
    for (const auto& k : keys) {
      auto v = optional_trimmed(cfg, k);
      if (!v) return std::unexpected(v.error());
      // The certificate alone survives being left out, so the other SAML fields can be edited
      // without pasting it again.
      if (*v)
        next[k] = **v;
      else if (k == "idpX509Cert" && w.row.config.contains(k))
        next[k] = w.row.config[k];
    }
    if (w.row.provider == "oidc") {
      // Kept apart from `next`, so the secret is not written to the config column. A blank one
      // counts as not sent, which leaves the stored secret in place; trim serves only this test
      // and is not applied to the value kept.
      auto secret = optional_text(cfg, "clientSecret");
      if (!secret) return std::unexpected(secret.error());
      if (*secret && !trim(**secret).empty()) w.secret = **secret;
    }
    w.row.config = std::move(next);
  }
  // The checks run on the merged result, even when no config was sent. That catches an edit that
  // changes only the provider: update() has emptied the config, so the required fields are missing
  // and it is refused.
  const auto& cfg = w.row.config;
  if (w.row.provider == "oidc") {
    if (!cfg.contains("issuer") || !cfg.contains("clientId"))
      return std::unexpected(HttpError{400, "OIDC 连接需要 issuer 与 clientId"});
    if (!web_url(cfg["issuer"].get<std::string>()))
      return std::unexpected(HttpError{400, "issuer 必须是 http(s) 地址"});
    if (cfg.contains("discoveryUrl") && !web_url(cfg["discoveryUrl"].get<std::string>()))
      return std::unexpected(HttpError{400, "discoveryUrl 必须是 http(s) 地址"});
    if (!w.secret && !w.row.sealed_secret)
      return std::unexpected(HttpError{400, "新建 OIDC 连接需要 clientSecret"});
  } else {
    if (!cfg.contains("idpEntityId") || !cfg.contains("idpSsoUrl"))
      return std::unexpected(HttpError{400, "SAML 连接需要 idpEntityId 与 idpSsoUrl"});
    if (!cfg.contains("idpX509Cert"))
      return std::unexpected(HttpError{400, "新建 SAML 连接需要 idpX509Cert 证书"});
  }
  return w;
}

std::expected<void, HttpError> store_row(App& app, sql::Db& db, const Written& w, bool creating) {
  // A SAML connection is written with no client secret. For OIDC the stored sealed value is
  // written back, unless a new one replaces it below.
  std::optional<std::string> sealed = w.row.provider == "oidc" ? w.row.sealed_secret : std::nullopt;
  if (w.secret) {
    auto s = app.secrets.seal(*w.secret, std::string(kSecretPurpose) + w.row.id);
    if (!s) return std::unexpected(HttpError{500, s.error()});
    sealed = *s;
  }
  const auto now = now_ms();
  // The two statements number their first parameters differently: the insert has the id as ?1 and
  // the enterprise as ?2, the update the other way round. The update does not touch created_at, so
  // an edit leaves the connection at its place in list().
  auto r = creating
               ? db.run(
                     "INSERT INTO sso_connections (id, enterprise_id, name, provider, "
                     "is_enabled, enforce_login, config, client_secret, created_at, updated_at) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)",
                     w.row.id, w.row.enterprise_id, w.row.name, w.row.provider, w.row.enabled,
                     w.row.enforce, w.row.config.dump(), sealed, now)
               : db.run(
                     "UPDATE sso_connections SET name = ?3, provider = ?4, is_enabled = ?5, "
                     "enforce_login = ?6, config = ?7, client_secret = ?8, updated_at = ?9 "
                     "WHERE enterprise_id = ?1 AND id = ?2",
                     w.row.enterprise_id, w.row.id, w.row.name, w.row.provider, w.row.enabled,
                     w.row.enforce, w.row.config.dump(), sealed, now);
  if (!r) return storage_failure(r.error());
  return {};
}

Result list(Call& c) {
  auto guard = c.app.store().read();
  json out = json::array();
  auto r = admin::each_row(
      guard->query("SELECT " + std::string(kColumns) +
                       " FROM sso_connections WHERE enterprise_id = ?1 ORDER BY created_at, id",
                   c.user().enterprise_id),
      [&](const sql::Stmt& s) { out.push_back(answer_of(connection_of(s))); });
  if (!r) return storage_failure(r.error());
  return Reply::of(out);
}

// Validates the body before it locks the store, then writes the row and its audit entry in one
// transaction, so neither is kept without the other.
Result create(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  Connection base;
  base.id = crypto::random_id("sso_", 8);
  base.enterprise_id = c.user().enterprise_id;
  auto w = read_body(*body, base, true);
  if (!w) return std::unexpected(w.error());
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  if (auto r = store_row(c.app, guard.db(), *w, true); !r) return std::unexpected(r.error());
  // Read back because store_row puts the new time and the sealed secret into the statement only
  // and not into `w`; the answer and the audit entry show the stored row.
  auto stored = find(guard.db(), w->row.enterprise_id, w->row.id);
  if (!stored || !*stored) return storage_failure(stored ? "row vanished" : stored.error());
  auto e = audit::of_call(c, "sso.create", "sso-connection", w->row.id);
  e.after = answer_of(**stored);
  if (auto r = audit::record(guard.db(), e); !r) return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of(answer_of(**stored), 201);
}

// Unlike create(), it opens the transaction before the body's fields are checked, because
// read_body needs the stored row to fill in what the body leaves out. A refused body returns
// before anything is written.
Result update(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  auto before = find(guard.db(), c.user().enterprise_id, c.param("id"));
  if (!before) return storage_failure(before.error());
  if (!*before) return fail(404, "单点登录连接不存在");
  auto base = **before;
  // A protocol change starts from an empty configuration and no secret.
  auto provider = optional_trimmed(*body, "provider");
  // Naming the protocol the connection already has changes nothing. With saml stored and "OIDC"
  // sent, the base is emptied, so read_body asks for issuer, clientId and clientSecret, and no old
  // certificate carries over.
  if (provider && *provider && (lower(**provider) == "oidc" ? "oidc" : "saml") != base.provider) {
    base.config = json::object();
    base.sealed_secret.reset();
  }
  auto w = read_body(*body, base, false);
  if (!w) return std::unexpected(w.error());
  if (auto r = store_row(c.app, guard.db(), *w, false); !r) return std::unexpected(r.error());
  auto after = find(guard.db(), w->row.enterprise_id, w->row.id);
  if (!after || !*after) return storage_failure(after ? "row vanished" : after.error());
  auto e = audit::of_call(c, "sso.update", "sso-connection", w->row.id);
  e.before = answer_of(**before);
  e.after = answer_of(**after);
  // hasClientSecret is true both before and after one secret replaces another, so this flag is
  // what shows the replacement in the audit entry. The secret itself is not recorded.
  if (w->secret) e.after->operator[]("clientSecretChanged") = true;
  if (auto r = audit::record(guard.db(), e); !r) return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of(answer_of(**after));
}

Result remove(Call& c) {
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  // Read first for two reasons: a missing id gives 404, and the audit entry needs the content that
  // the delete takes away.
  auto before = find(guard.db(), c.user().enterprise_id, c.param("id"));
  if (!before) return storage_failure(before.error());
  if (!*before) return fail(404, "单点登录连接不存在");
  auto r = guard->run("DELETE FROM sso_connections WHERE enterprise_id = ?1 AND id = ?2",
                      c.user().enterprise_id, c.param("id"));
  if (!r) return storage_failure(r.error());
  auto e = audit::of_call(c, "sso.delete", "sso-connection", c.param("id"));
  e.before = answer_of(**before);
  if (auto rec = audit::record(guard.db(), e); !rec) return storage_failure(rec.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::empty();
}

json item(std::string field, bool pass, std::string message) {
  return {{"field", std::move(field)}, {"pass", pass}, {"message", std::move(message)}};
}

// The certificate text as PEM, with or without its armour lines.
std::optional<std::string> certificate_problem(const std::string& text) {
  std::string pem = text;
  // Text pasted without armour is wrapped, since PEM_read_bio_X509 looks for these lines. A bare
  // base64 body and a full PEM file thus take the same path.
  if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    pem = "-----BEGIN CERTIFICATE-----\n" + text + "\n-----END CERTIFICATE-----\n";
  // The BIO reads from pem's own buffer without copying it, so pem has to outlive it; being
  // declared earlier, it is destroyed later.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return "无法读取证书";
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  if (!cert) return "不是有效的 X.509 证书";
  // X509_cmp_current_time is negative for a time already past and positive for one still to come,
  // so an end below 0 means expired and a start above 0 means not yet valid.
  if (X509_cmp_current_time(X509_get0_notAfter(cert.get())) < 0) return "证书已过期";
  if (X509_cmp_current_time(X509_get0_notBefore(cert.get())) > 0) return "证书尚未生效";
  return std::nullopt;
}

Result test(Call& c) {
  // Filled in the inner block so that the store's guard is released before the checks; a probe
  // waits for a remote server and must not hold it.
  std::optional<Connection> found;
  {
    auto guard = c.app.store().read();
    auto f = find(guard.db(), c.user().enterprise_id, c.param("id"));
    if (!f) return storage_failure(f.error());
    if (!*f) return fail(404, "单点登录连接不存在");
    found = std::move(*f);
  }
  const auto& cfg = found->config;
  const auto text = [&](const char* k) {
    return cfg.contains(k) && cfg[k].is_string() ? cfg[k].get<std::string>() : std::string();
  };
  json items = json::array();
  json answer = json::object();
  if (found->provider == "oidc") {
    const auto issuer = text("issuer");
    items.push_back(issuer.empty()    ? item("issuer", false, "缺少 issuer")
                    : web_url(issuer) ? item("issuer", true, "issuer 地址格式正确")
                                      : item("issuer", false, "issuer 不是 http(s) 地址"));
    items.push_back(text("clientId").empty() ? item("clientId", false, "缺少 clientId")
                                             : item("clientId", true, "已填写 clientId"));
    bool opens = false;
    // Opening is tried for real and the plain text is dropped. This tells a secret that is merely
    // stored from one that can still be opened.
    if (found->sealed_secret)
      opens = c.app.secrets.open(*found->sealed_secret, std::string(kSecretPurpose) + found->id)
                  .has_value();
    items.push_back(!found->sealed_secret ? item("clientSecret", false, "未设置 clientSecret")
                    : opens ? item("clientSecret", true, "clientSecret 已加密保存")
                            : item("clientSecret", false, "clientSecret 无法解开(密钥已更换?)"));
    if (!text("discoveryUrl").empty())
      items.push_back(web_url(text("discoveryUrl"))
                          ? item("discoveryUrl", true, "发现地址格式正确")
                          : item("discoveryUrl", false, "发现地址不是 http(s) 地址"));
    // The network is used only when probe=1 is asked for, and only for OIDC. Without it the answer
    // has no discoveryReachable.
    if (c.req.query_value("probe") == "1") {
      auto d = discover(issuer, text("discoveryUrl"));
      answer["discoveryReachable"] = d.has_value();
      answer["discoveryMessage"] =
          d ? "发现文档可访问,授权端点 " + d->authorization_endpoint : d.error();
    }
  } else {
    items.push_back(text("idpEntityId").empty()
                        ? item("idpEntityId", false, "缺少 IdP Entity ID")
                        : item("idpEntityId", true, "已填写 IdP Entity ID"));
    const auto url = text("idpSsoUrl");
    items.push_back(url.empty()    ? item("idpSsoUrl", false, "缺少 IdP 登录地址")
                    : web_url(url) ? item("idpSsoUrl", true, "IdP 登录地址格式正确")
                                   : item("idpSsoUrl", false, "IdP 登录地址不是 http(s) 地址"));
    const auto cert = text("idpX509Cert");
    const auto problem =
        cert.empty() ? std::optional<std::string>("缺少证书") : certificate_problem(cert);
    items.push_back(problem ? item("idpX509Cert", false, *problem)
                            : item("idpX509Cert", true, "证书可解析且在有效期内"));
  }
  // A probe that was not made counts as passed through the default true. With every item passing
  // but the discovery document out of reach, ok is false.
  const bool ok = std::all_of(items.begin(), items.end(),
                              [](const json& i) { return i["pass"].get<bool>(); }) &&
                  answer.value("discoveryReachable", true);
  answer["ok"] = ok;
  answer["items"] = items;
  return Reply::of(answer);
}

Result sp_metadata(Call& c) {
  auto guard = c.app.store().read();
  auto f = find(guard.db(), c.user().enterprise_id, c.param("id"));
  if (!f) return storage_failure(f.error());
  if (!*f) return fail(404, "单点登录连接不存在");
  // The id in the path gives each connection an entity ID and an assertion address of its own:
  // this base plus /metadata and plus /acs.
  const auto base = c.app.origin + std::string(kApiPrefix) + "/auth/sso/saml/" + (*f)->id;
  const auto xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<md:EntityDescriptor xmlns:md=\"urn:oasis:names:tc:SAML:2.0:metadata\" entityID=\"" +
      html_escape(base + "/metadata") +
      "\">\n"
      "  <md:SPSSODescriptor AuthnRequestsSigned=\"false\" WantAssertionsSigned=\"true\" "
      "protocolSupportEnumeration=\"urn:oasis:names:tc:SAML:2.0:protocol\">\n"
      "    "
      "<md:NameIDFormat>urn:oasis:names:tc:SAML:1.1:nameid-format:emailAddress</md:NameIDFormat>\n"
      "    <md:AssertionConsumerService Binding=\"urn:oasis:names:tc:SAML:2.0:bindings:HTTP-POST\" "
      "Location=\"" +
      html_escape(base + "/acs") +
      "\" index=\"0\" isDefault=\"true\"/>\n"
      "  </md:SPSSODescriptor>\n"
      "</md:EntityDescriptor>\n";
  return Reply::bytes(xml, "application/samlmetadata+xml; charset=utf-8");
}

}  // namespace

// When several OIDC connections are enabled the oldest wins, with the id settling equal times, so
// repeated calls on unchanged rows pick the same one. SAML connections are not considered.
Found<Connection> enabled_oidc(sql::Db& db, std::string_view enterprise_id) {
  return admin::first_row<Connection>(
      db.query("SELECT " + std::string(kColumns) +
                   " FROM sso_connections WHERE enterprise_id = ?1 AND provider = 'oidc' AND "
                   "is_enabled ORDER BY created_at, id LIMIT 1",
               enterprise_id),
      connection_of);
}

// Fetches the discovery document and returns its issuer and two endpoints, or a message that
// test() passes on as it is. A given discovery_url is used unchanged; without one the address is
// built from the issuer.
std::expected<Discovery, std::string> discover(const std::string& issuer,
                                               const std::string& discovery_url) {
  std::string where = discovery_url;
  if (where.empty()) {
    where = issuer;
    while (where.ends_with('/')) where.pop_back();
    where += "/.well-known/openid-configuration";
  }
  auto answer = http_client::send({.url = where});
  if (!answer) return std::unexpected("发现文档不可访问: " + answer.error());
  if (answer->status != 200)
    return std::unexpected("发现文档不可访问: HTTP " + std::to_string(answer->status));
  auto doc = parse_outside_json(answer->body);
  if (!doc || !doc->is_object()) return std::unexpected(std::string("发现文档不是 JSON 对象"));
  Discovery d;
  for (auto [key, out] : {std::pair{"issuer", &d.issuer},
                          {"authorization_endpoint", &d.authorization_endpoint},
                          {"token_endpoint", &d.token_endpoint}}) {
    if (!doc->contains(key) || !(*doc)[key].is_string())
      return std::unexpected("发现文档缺少 " + std::string(key));
    *out = (*doc)[key].get<std::string>();
  }
  // The comparison is exact. Trailing slashes are dropped only to build the address, so an issuer
  // configured with a final slash and published without one is refused here even though the
  // document was found.
  if (d.issuer != issuer)
    return std::unexpected("发现文档的 issuer(" + d.issuer + ")与连接配置不一致");
  if (!web_url(d.authorization_endpoint) || !web_url(d.token_endpoint))
    return std::unexpected(std::string("发现文档的端点地址无效"));
  return d;
}

// Besides the pages, sp_metadata uses this for XML attributes. That works because the apostrophe
// is written as a number, which XML and HTML both know, as they do the four named entities.
std::string html_escape(std::string_view text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

// Only the title is escaped. body_html goes in unchanged, so a caller must pass values through
// html_escape first.
Reply html_page(int status, std::string_view title, std::string_view body_html) {
  std::string page =
      "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" +
      html_escape(title) +
      "</title><style>body{font-family:sans-serif;max-width:28rem;margin:4rem auto;padding:0 "
      "1rem;color:#1a1825}label{display:block;margin:.75rem 0 .25rem}input{width:100%;padding:."
      "4rem}button{margin-top:1rem;padding:.5rem 1rem}.error{color:#b42318}</style></head><body>"
      "<h1>" +
      html_escape(title) + "</h1>" + std::string(body_html) + "</body></html>";
  auto reply = Reply::bytes(std::move(page), "text/html; charset=utf-8");
  reply.status = status;
  // The style block in the page needs 'unsafe-inline'; everything else the page might load is
  // blocked. Forms are not affected, since default-src does not cover where a form is sent.
  reply.header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  reply.header("Cache-Control", "no-store");
  return reply;
}

void add_admin_routes(Router& r) {
  using admin::kSettingsManage;
  r.add({"GET", "/sso", Access::Signed, kSettingsManage, false, list});
  r.add({"POST", "/sso", Access::Signed, kSettingsManage, false, create});
  r.add({"PATCH", "/sso/{id}", Access::Signed, kSettingsManage, false, update});
  r.add({"DELETE", "/sso/{id}", Access::Signed, kSettingsManage, false, remove});
  r.add({"POST", "/sso/{id}/test", Access::Signed, kSettingsManage, false, test, 0, false});
  r.add({"GET", "/sso/{id}/sp-metadata", Access::Signed, kSettingsManage, false, sp_metadata});
}

}  // namespace platform_dev::sso

namespace platform_dev {

// The area joins the admin and login routes under one name, and passes nullptr where the shops and
// serialization areas pass their seed function.
Area sso_area() {
  return {"sso",
          {{"sso-1", R"sql(
CREATE TABLE sso_connections (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL REFERENCES enterprises(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  provider TEXT NOT NULL,
  is_enabled INTEGER NOT NULL DEFAULT 0,
  enforce_login INTEGER NOT NULL DEFAULT 0,
  config TEXT NOT NULL DEFAULT '{}',
  client_secret TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX sso_connections_by_enterprise ON sso_connections (enterprise_id);
CREATE TABLE sso_states (
  state_hash TEXT PRIMARY KEY,
  connection_id TEXT NOT NULL,
  enterprise_id TEXT NOT NULL,
  nonce TEXT NOT NULL,
  code_verifier TEXT NOT NULL,
  return_to TEXT NOT NULL,
  token_endpoint TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
)sql"}},
          [](Router& r) {
            sso::add_admin_routes(r);
            sso::add_login_routes(r);
          },
          nullptr};
}

}  // namespace platform_dev
