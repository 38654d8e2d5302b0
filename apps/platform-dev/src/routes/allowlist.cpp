// The redirect allowlist (the hosts that scans, buttons and form redirects
// may lead to) and the brand's ad units. Entries synchronised from a
// verified site are read-only here; only manual ones can be removed.
#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/json_body.h"

namespace platform_dev {
namespace {

// The builder reads the list to warn about redirects; routing and the gate
// check their addresses against it.
const std::vector<std::string> kRead = {"quilora:experience:read",    "quilora:experience:update",
                                        "quilora:experience:manage",  "quilora:routing:read",
                                        "quilora:accesscontrol:read", "quilora:openplatform:manage",
                                        "quilora:adapter:configure",  "quilora:domain:manage"};
// All three scopes also stand in kRead, so whoever may change the list may also see it. A scope
// added here belongs in kRead too.
const std::vector<std::string> kManage = {"quilora:openplatform:manage",
                                          "quilora:adapter:configure", "quilora:domain:manage"};
// The ad units have only a reading route here, so no managing scopes go with them.
const std::vector<std::string> kAdRead = {"quilora:experience:read", "quilora:experience:update",
                                          "quilora:experience:manage"};

// Rows come oldest first. rowid settles ties, so entries stored in the same millisecond keep the
// order in which they were inserted.
Result list(Call& c) {
  auto guard = c.app.store().read();
  return codes::json_rows(
      guard->query("SELECT id, domain, source, created_at FROM redirect_allowlist "
                   "WHERE enterprise_id = ?1 ORDER BY created_at, rowid",
                   c.user().enterprise_id),
      [](const sql::Stmt& s) {
        // The column numbers follow the SELECT above; a column added in the middle shifts the ones
        // after it.
        return json{{"id", s.text(0)},
                    {"domain", s.text(1)},
                    {"source", s.text(2)},
                    {"createdAt", iso8601_utc(s.int64(3))}};
      });
}

// A host name, or one with a leading "*." for every host below it.
std::optional<std::string> allow_entry(const std::string& text) {
  // Only a leading "*." is taken off before the check, so "*.shop.example" is checked as
  // "shop.example". A star anywhere else stays in the text and is left to codes::hostname to
  // judge.
  const bool wildcard = text.starts_with("*.");
  auto host = codes::hostname(wildcard ? text.substr(2) : text);
  if (!host) return std::nullopt;
  // The result is built from the host that codes::hostname returned, not from the typed text, so
  // the stored form is the one that function settled on.
  return wildcard ? "*." + *host : *host;
}

// The body is read and checked before the store is locked, so a bad request never holds up other
// writers. The 'manual' written here is what remove later looks for.
Result add(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto text = required_text(*body, "domain");
  if (!text) return std::unexpected(text.error());
  auto domain = allow_entry(*text);
  if (!domain) return fail(400, "domain 不是合法的域名");
  auto guard = c.app.store().lock();
  // The conflict clause covers only the enterprise and domain pair. A clash of ids would come back
  // as a storage error, not as an existing domain.
  const auto id = crypto::random_id("alw_", 8);
  auto r = guard->run(
      "INSERT INTO redirect_allowlist (id, enterprise_id, domain, source, created_by, created_at) "
      "VALUES (?1, ?2, ?3, 'manual', ?4, ?5) ON CONFLICT (enterprise_id, domain) DO NOTHING",
      id, c.user().enterprise_id, *domain, c.user().user_id, now_ms());
  if (!r) return storage_failure(r.error());
  // No row inserted means the domain is already listed, whether added by hand or synchronised from
  // a site. "*.shop.example" and "shop.example" are different texts, so both can be listed.
  if (*r == 0) return fail(409, "域名已在白名单: " + *domain);
  return Reply::of({{"id", id}, {"domain", *domain}, {"source", "manual"}}, 201);
}

// The source is looked up first so that a missing entry (404) and a synchronised one (409) get
// different answers. Both statements run under one lock, so the entry cannot change between the
// check and the delete.
Result remove(Call& c) {
  auto guard = c.app.store().lock();
  auto s =
      guard->query("SELECT source FROM redirect_allowlist WHERE enterprise_id = ?1 AND domain = ?2",
                   c.user().enterprise_id, c.param("domain"));
  if (!s) return storage_failure(s.error());
  // A step has three outcomes: an error, no row, or a row. The unique pair of enterprise and
  // domain means there is at most one row to look at.
  auto row = s->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "白名单中没有该域名: " + c.param("domain"));
  if (s->text(0) != "manual") return fail(409, "该域名由站点同步,不能手工移除");
  if (auto r = guard->run("DELETE FROM redirect_allowlist WHERE enterprise_id = ?1 AND domain = ?2",
                          c.user().enterprise_id, c.param("domain"));
      !r)
    return storage_failure(r.error());
  return Reply::empty();
}

// ad_units has no time column, so rowid gives the order of insertion. Disabled units are listed
// too, and the caller tells them apart by the enabled flag.
Result list_ad_units(Call& c) {
  auto guard = c.app.store().read();
  return codes::json_rows(guard->query("SELECT id, name, network, ad_format, enabled FROM ad_units "
                                       "WHERE enterprise_id = ?1 ORDER BY rowid",
                                       c.user().enterprise_id),
                          [](const sql::Stmt& s) {
                            return json{{"id", s.text(0)},
                                        {"name", s.text(1)},
                                        {"network", s.text(2)},
                                        {"adFormat", s.text(3)},
                                        {"enabled", s.int64(4) != 0}};
                          });
}

// Entries are removed by domain, not by id: the {domain} part of the path is what remove reads
// with c.param.
void add_routes(Router& r) {
  r.add({"GET", "/quilora/allowlist", Access::Signed, kRead, false, list});
  r.add({"POST", "/quilora/allowlist", Access::Signed, kManage, false, add});
  r.add({"DELETE", "/quilora/allowlist/{domain}", Access::Signed, kManage, false, remove});
  r.add({"GET", "/monetization/ad-units", Access::Signed, kAdRead, false, list_ad_units});
}

// The UNIQUE pair is needed by add: its ON CONFLICT clause names these two columns, and SQLite
// rejects such a statement when no unique constraint matches. created_by may be null, as it is for
// the seeded rows.
constexpr std::string_view kTables = R"sql(
CREATE TABLE redirect_allowlist (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  domain TEXT NOT NULL,
  source TEXT NOT NULL,
  created_by TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE (enterprise_id, domain)
);
CREATE TABLE ad_units (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  name TEXT NOT NULL,
  network TEXT NOT NULL,
  ad_format TEXT NOT NULL,
  enabled INTEGER NOT NULL
);
)sql";

// The first failed insert ends the seeding and its error goes to the caller. Rows inserted before
// it are not undone here.
std::expected<void, sql::Error> seed(sql::Db& db) {
  const auto now = now_ms();
  constexpr std::int64_t kDay = 24LL * 3600 * 1000;
  // The age drops by 7 before each use, so the three entries are 23, 16 and 9 days old and the
  // list shows them in the order written below.
  int age = 30;
  // Both kinds of source are present, so the demo has two entries that remove refuses and one that
  // it deletes.
  for (auto [domain, source] : {std::pair{"demo-brand.example", "site"},
                                {"shop.demo-brand.example", "site"},
                                {"docs.demo-brand.example", "manual"}})
    if (auto r = db.run("INSERT INTO redirect_allowlist (id, enterprise_id, domain, source, "
                        "created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                        crypto::random_id("alw_", 8), demo::kEnterpriseId, domain, source,
                        now - (age -= 7) * kDay);
        !r)
      return std::unexpected(r.error());
  // The last unit is disabled, which gives the list a row whose enabled value is false.
  for (auto [id, name, network, format, enabled] :
       {std::tuple{"adu_demo_banner", "首页横幅", "orvane-ads", "banner", 1},
        {"adu_demo_native", "信息流原生", "partner-network", "native", 1},
        {"adu_demo_old", "旧版插屏(已停用)", "orvane-ads", "interstitial", 0}})
    if (auto r = db.run("INSERT INTO ad_units (id, enterprise_id, name, network, ad_format, "
                        "enabled) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                        id, demo::kEnterpriseId, name, network, format, enabled);
        !r)
      return std::unexpected(r.error());
  return {};
}

}  // namespace

Area allowlist_area() {
  return {"allowlist", {{"allowlist-1", std::string(kTables)}}, add_routes, seed};
}

}  // namespace platform_dev
