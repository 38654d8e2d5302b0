// Shop connections and the shop platforms' app installation. A connected
// shop and an active brand domain join the redirect allowlist (the
// allowlist area's table) as synchronised entries.
//
// App installation is a stand-in: the real authorisation page belongs to the
// shop platform and needs the platform's app credentials, which cannot exist
// here. The install address is this server's own page, which plays that
// part: approving there calls the callback, which connects the shop as the
// real callback would.
#include <array>

#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/json_body.h"

namespace platform_dev {
namespace {

const std::vector<std::string> kManage = {"quilora:openplatform:manage"};
constexpr std::array<std::string_view, 2> kAppPlatforms = {"shopify", "shoplazza"};
constexpr std::int64_t kInstallTtlMs = 15 * 60 * 1000;

// Accepts 1 to 40 characters of lower-case letters, digits, hyphen and underscore, so "woo" passes
// and "Shopify" does not. The characters are read as unsigned because islower and isdigit are
// undefined for negative values.
bool platform_key(std::string_view key) {
  if (key.empty() || key.size() > 40) return false;
  for (unsigned char ch : key)
    if (!(std::islower(ch) || std::isdigit(ch) || ch == '-' || ch == '_')) return false;
  return true;
}

bool app_platform(std::string_view key) {
  return std::find(kAppPlatforms.begin(), kAppPlatforms.end(), key) != kAppPlatforms.end();
}

// Replaces one character at a time, so the ampersand that a replacement inserts is not escaped a
// second time. Both kinds of quotes are covered, which lets the result stand inside an attribute
// value.
std::string html_escape(std::string_view text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(ch);
    }
  }
  return out;
}

// The title is escaped here, in both places it appears, but body_html goes in as it is: a caller
// must escape every value it puts there, as authorize() and callback() do with the domain.
Reply page(const std::string& title, const std::string& body_html, int status = 200) {
  Reply r =
      Reply::bytes("<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" +
                       html_escape(title) + "</title></head><body><main><h1>" + html_escape(title) +
                       "</h1>" + body_html + "</main></body></html>",
                   "text/html; charset=utf-8");
  r.status = status;
  // The page may load nothing, neither scripts nor styles nor images. form-action limits forms to
  // this origin, which is where the approval form of authorize() posts.
  r.header("Content-Security-Policy", "default-src 'none'; form-action 'self'");
  r.header("Cache-Control", "no-store");
  return r;
}

// A domain already on the enterprise's list keeps its row and its source, and the call still
// succeeds, so it can be repeated for the same domain.
std::expected<void, sql::Error> allow(sql::Db& db, std::string_view enterprise,
                                      std::string_view domain, std::string_view source) {
  auto r = db.run(
      "INSERT INTO redirect_allowlist (id, enterprise_id, domain, source, created_at) VALUES "
      "(?1, ?2, ?3, ?4, ?5) ON CONFLICT (enterprise_id, domain) DO NOTHING",
      crypto::random_id("alw_", 8), enterprise, domain, source, now_ms());
  if (!r) return std::unexpected(r.error());
  return {};
}

// ---- connections ----

Result list(Call& c) {
  auto guard = c.app.store().read();
  // credentialRef falls back in order: the connection's own reference, then "vault:" plus the
  // platform if platform_credentials has a row for the enterprise or for '*', else null, which
  // leaves the key out. rowid settles the order of rows created in the same millisecond.
  return codes::json_rows(
      guard->query("SELECT i.id, i.platform, i.shop_domain, i.status, COALESCE(i.credential_ref, "
                   "(SELECT 'vault:' || p.platform FROM platform_credentials p WHERE p.platform = "
                   "i.platform AND p.enterprise_id IN (i.enterprise_id, '*') LIMIT 1)), "
                   "i.last_checked_at, i.created_at FROM integrations i WHERE i.enterprise_id = ?1 "
                   "ORDER BY i.created_at, i.rowid",
                   c.user().enterprise_id),
      [](const sql::Stmt& s) {
        json i = {{"id", s.text(0)},
                  {"platform", s.text(1)},
                  {"shopDomain", s.text(2)},
                  {"status", s.text(3)},
                  {"createdAt", iso8601_utc(s.int64(6))}};
        if (!s.is_null(4)) i["credentialRef"] = s.text(4);
        if (!s.is_null(5)) i["lastCheckedAt"] = iso8601_utc(s.int64(5));
        return i;
      });
}

struct Shop {
  std::string platform, domain;
};

// add() and install() both come through here, so the domain they store is the host codes::hostname
// returns and not the text typed in. The unique key on the shop therefore compares like with like.
std::expected<Shop, HttpError> shop_of(std::string_view platform, std::string_view domain) {
  if (!platform_key(platform)) return fail(400, "platform 不是合法的平台标识");
  auto host = codes::hostname(trim(domain));
  if (!host) return fail(400, "shopDomain 不是合法的域名");
  return Shop{std::string(platform), *host};
}

Result add(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto platform = required_text(*body, "platform");
  if (!platform) return std::unexpected(platform.error());
  auto domain = required_text(*body, "shopDomain");
  if (!domain) return std::unexpected(domain.error());
  auto shop = shop_of(*platform, *domain);
  if (!shop) return std::unexpected(shop.error());
  const auto id = crypto::random_id("int_", 8);
  auto guard = c.app.store().lock();
  auto r = guard->run(
      "INSERT INTO integrations (id, enterprise_id, platform, shop_domain, status, created_at) "
      "VALUES (?1, ?2, ?3, ?4, 'disconnected', ?5) ON CONFLICT (enterprise_id, platform, "
      "shop_domain) DO NOTHING",
      id, c.user().enterprise_id, shop->platform, shop->domain, now_ms());
  if (!r) return storage_failure(r.error());
  // DO NOTHING reports no error for a shop already listed; a count of 0 inserted rows is the only
  // sign of it. The id made above is then dropped.
  if (*r == 0) return fail(409, "该店铺已登记: " + shop->domain);
  return Reply::of({{"id", id}}, 201);
}

Result set_status(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto status = required_text(*body, "status");
  if (!status) return std::unexpected(status.error());
  if (*status != "connected" && *status != "disconnected")
    return fail(400, "status 只能是 connected 或 disconnected");
  auto guard = c.app.store().lock();
  auto r = guard->run("UPDATE integrations SET status = ?3 WHERE id = ?1 AND enterprise_id = ?2",
                      c.param("integrationId"), c.user().enterprise_id, *status);
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, "连接不存在");
  return Reply::empty();
}

Result remove(Call& c) {
  auto guard = c.app.store().lock();
  auto r = guard->run("DELETE FROM integrations WHERE id = ?1 AND enterprise_id = ?2",
                      c.param("integrationId"), c.user().enterprise_id);
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, "连接不存在");
  return Reply::empty();
}

// ---- app installation ----

Result install(Call& c) {
  const auto& platform = c.param("platform");
  if (!app_platform(platform)) return fail(400, "该平台不支持一键安装: " + platform);
  auto shop = shop_of(platform, c.req.query_value("shop").value_or(""));
  if (!shop) return std::unexpected(shop.error());
  // 24 random bytes make 32 base64url characters. The table gets only the SHA-256 of the state, so
  // the usable value leaves in the returned address alone, and later steps must hash what they
  // receive to find the row.
  const auto state = crypto::base64url_encode(crypto::random_bytes(24));
  auto guard = c.app.store().lock();
  if (auto r = guard->run(
          "INSERT INTO app_installs (state_hash, enterprise_id, platform, shop_domain, "
          "created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
          crypto::sha256_hex(state), c.user().enterprise_id, platform, shop->domain, now_ms());
      !r)
    return storage_failure(r.error());
  return Reply::of({{"url", c.app.origin + std::string(kApiPrefix) + "/quilora/apps/" + platform +
                                "/authorize?state=" + state}});
}

struct Pending {
  std::string enterprise, platform, domain;
};

// Finds the install a state belongs to; authorize() and callback() both pass through it. The error
// is a finished Reply and not an HttpError, because for a dead link the person in the browser gets
// a page to read.
std::expected<Pending, Reply> pending_install(sql::Db& db, const std::string& platform,
                                              const std::string& state) {
  auto s = db.query(
      "SELECT enterprise_id, shop_domain, created_at, used_at FROM app_installs WHERE "
      "state_hash = ?1 AND platform = ?2",
      crypto::sha256_hex(state), platform);
  if (!s) return std::unexpected(Reply::error({500, "服务器内部错误"}));
  auto row = s->step();
  if (!row) return std::unexpected(Reply::error({500, "服务器内部错误"}));
  // The missing row has to be tested first, since there are columns to read only when a row was
  // found. An unknown, used or expired state gets the same page. The limit is inclusive: a state
  // created at time 0 works at 900 000 ms and is expired at 900 001.
  if (!*row || !s->is_null(3) || s->int64(2) + kInstallTtlMs < now_ms())
    return std::unexpected(
        page("授权链接无效", "<p>授权链接已失效或已使用,请回到控制台重新发起安装。</p>", 400));
  return Pending{s->text(0), platform, s->text(1)};
}

// Shows the approval form and changes nothing, so the page can be reloaded; the state is used up
// only by the post to callback().
Result authorize(Call& c) {
  const auto state = c.req.query_value("state").value_or("");
  auto guard = c.app.store().read();
  auto p = pending_install(guard.db(), c.param("platform"), state);
  if (!p) return std::move(p.error());
  // The action is relative: from .../apps/shopify/authorize it leads to .../apps/shopify/callback,
  // so the platform in the path stays the same. The state travels on in a hidden field.
  return page(p->platform + " 应用授权(开发替身)",
              "<p>店铺 <strong>" + html_escape(p->domain) +
                  "</strong> 将安装 Quilora 应用,授权后自动连接并注入体验块。</p>"
                  "<form method=\"post\" action=\"callback\"><input type=\"hidden\" "
                  "name=\"state\" value=\"" +
                  html_escape(state) + "\"><button type=\"submit\">授权安装</button></form>");
}

Result callback(Call& c) {
  const auto form = parse_query(c.req.body);
  const auto it = form.find("state");
  const std::string state = it == form.end() ? "" : it->second;
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  // The state is checked again, because time has passed since the form was shown. The guard is
  // held from this check to the commit, so the state cannot be used by another call in between.
  auto p = pending_install(db, c.param("platform"), state);
  if (!p) return std::move(p.error());
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  const auto now = now_ms();
  const auto ref = "app:" + crypto::random_id("", 6);
  // Marked used in the same transaction that connects the shop: if a later step fails, the mark is
  // rolled back too and the link still works.
  if (auto r = db.run("UPDATE app_installs SET used_at = ?2 WHERE state_hash = ?1",
                      crypto::sha256_hex(state), now);
      !r)
    return storage_failure(r.error());
  // A shop already registered through add() is switched to 'connected' and gets the new reference,
  // but keeps its id and created_at; the fresh id is used only for a new row.
  if (auto r = db.run(
          "INSERT INTO integrations (id, enterprise_id, platform, shop_domain, status, "
          "credential_ref, last_checked_at, created_at) VALUES (?1, ?2, ?3, ?4, 'connected', ?5, "
          "?6, ?6) ON CONFLICT (enterprise_id, platform, shop_domain) DO UPDATE SET status = "
          "'connected', credential_ref = excluded.credential_ref, last_checked_at = "
          "excluded.last_checked_at",
          crypto::random_id("int_", 8), p->enterprise, p->platform, p->domain, ref, now);
      !r)
    return storage_failure(r.error());
  if (auto r = allow(db, p->enterprise, p->domain, "platform_app"); !r)
    return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return page("已连接", "<p>店铺 <strong>" + html_escape(p->domain) +
                            "</strong> 已连接,可以关闭此页并回到控制台刷新。</p>");
}

// The authorize and callback routes are public and need no permission: they take the enterprise
// from the install row found by the state, not from a signed-in user.
void add_routes(Router& r) {
  r.add({"GET", "/quilora/integrations", Access::Signed, kManage, false, list});
  r.add({"POST", "/quilora/integrations", Access::Signed, kManage, false, add});
  r.add({"PUT", "/quilora/integrations/{integrationId}/status", Access::Signed, kManage, false,
         set_status});
  r.add(
      {"DELETE", "/quilora/integrations/{integrationId}", Access::Signed, kManage, false, remove});
  r.add({"GET", "/quilora/apps/{platform}/install", Access::Signed, kManage, false, install});
  r.add({"GET", "/quilora/apps/{platform}/authorize", Access::Public, {}, false, authorize});
  r.add({"POST", "/quilora/apps/{platform}/callback", Access::Public, {}, false, callback});
}

// The unique key of integrations is what the ON CONFLICT clauses of add() and callback() name, so
// it must change together with them. used_at stays null until callback() uses the state.
constexpr std::string_view kTables = R"sql(
CREATE TABLE integrations (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  platform TEXT NOT NULL,
  shop_domain TEXT NOT NULL,
  status TEXT NOT NULL,
  credential_ref TEXT,
  last_checked_at INTEGER,
  created_at INTEGER NOT NULL,
  UNIQUE (enterprise_id, platform, shop_domain)
);
CREATE TABLE app_installs (
  state_hash TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  platform TEXT NOT NULL,
  shop_domain TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  used_at INTEGER
);
)sql";

std::expected<void, sql::Error> seed(sql::Db& db) {
  const auto e = demo::kEnterpriseId;
  const auto now = now_ms();
  struct Row {
    const char* platform;
    const char* domain;
    const char* status;
    std::optional<std::string> ref;
  };
  for (const auto& row : {Row{"shopify", "demo-brand.myshopify.com", "connected", "app:demo01"},
                          Row{"woo", "shop.demo-brand.example", "connected", std::nullopt},
                          Row{"shoplazza", "demo-brand.myshoplaza.com", "error", std::nullopt}}) {
    auto r = db.run(
        "INSERT INTO integrations (id, enterprise_id, platform, shop_domain, status, "
        "credential_ref, last_checked_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)",
        crypto::random_id("int_", 8), e, row.platform, row.domain, row.status, row.ref,
        now - 2 * 3600 * 1000);
    if (!r) return std::unexpected(r.error());
  }
  if (auto r = allow(db, e, "demo-brand.myshopify.com", "platform_app"); !r) return r;
  // Copies the enterprise's active brand domains into the allowlist; randomblob runs for each row,
  // so each gets its own id. The domains table must exist and be filled by the time this seed
  // runs.
  auto r = db.run(
      "INSERT OR IGNORE INTO redirect_allowlist (id, enterprise_id, domain, source, created_at) "
      "SELECT 'alw_' || lower(hex(randomblob(8))), enterprise_id, hostname, 'site', ?2 FROM "
      "domains WHERE enterprise_id = ?1 AND status = 'active'",
      e, now);
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace

// Active brand domains are allowed targets by themselves (source "site").
std::expected<void, sql::Error> allow_site_domain(sql::Db& db, std::string_view enterprise,
                                                  std::string_view domain) {
  return allow(db, enterprise, domain, "site");
}

Area shops_area() {
  return {"shops", {{"shops-1", std::string(kTables)}}, add_routes, seed};
}

}  // namespace platform_dev
