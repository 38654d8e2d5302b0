// Brand (white-label) scan domains. A development server cannot look at
// DNS: verifying marks the domain active at once and starts the
// certificate, which a refresh then reports as issued.
#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/json_body.h"

namespace platform_dev {
namespace {

const std::vector<std::string> kManage = {"quilora:domain:manage"};
// The issuing page lists the domains it may print on.
const std::vector<std::string> kList = {"quilora:domain:manage", "quilora:code:create",
                                        "quilora:code:read"};
constexpr std::string_view kCnameTarget = "edge.quilora.example";

Result list(Call& c) {
  auto guard = c.app.store().read();
  return codes::json_rows(
      guard->query("SELECT id, hostname, status, tls_status, verify_token, verified_at, created_at "
                   "FROM domains WHERE enterprise_id = ?1 ORDER BY created_at, rowid",
                   c.user().enterprise_id),
      [](const sql::Stmt& s) {
        json d = {{"id", s.text(0)},           {"hostname", s.text(1)},
                  {"status", s.text(2)},       {"tlsStatus", s.text(3)},
                  {"cnameTarget", kCnameTarget}, {"verifyToken", s.text(4)},
                  {"createdAt", iso8601_utc(s.int64(6))}};
        if (!s.is_null(5)) d["verifiedAt"] = iso8601_utc(s.int64(5));
        return d;
      });
}

Result add(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto text = required_text(*body, "hostname");
  if (!text) return std::unexpected(text.error());
  auto host = codes::hostname(*text);
  if (!host) return fail(400, "hostname 不是合法的域名");
  auto guard = c.app.store().lock();
  auto taken = guard->query("SELECT 1 FROM domains WHERE hostname = ?1", *host);
  if (!taken) return storage_failure(taken.error());
  auto row = taken->step();
  if (!row) return storage_failure(row.error());
  if (*row) return fail(409, "域名已被添加: " + *host);
  const auto id = crypto::random_id("dom_", 8);
  if (auto r = guard->run(
          "INSERT INTO domains (id, enterprise_id, hostname, status, tls_status, verify_token, "
          "created_at) VALUES (?1, ?2, ?3, 'pending', 'pending', ?4, ?5)",
          id, c.user().enterprise_id, *host, "quilora-verify=" + crypto::random_id("", 12),
          now_ms());
      !r)
    return storage_failure(r.error());
  return Reply::of({{"id", id}, {"hostname", *host}}, 201);
}

template <class... Args>
Result change(Call& c, std::string_view sql, const Args&... args) {
  auto guard = c.app.store().lock();
  auto r = guard->run(sql, c.param("domainId"), c.user().enterprise_id, args...);
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, "域名不存在");
  return Reply::empty();
}

Result verify(Call& c) {
  return change(c,
                "UPDATE domains SET status = 'active', verified_at = COALESCE(verified_at, ?3), "
                "tls_status = CASE tls_status WHEN 'active' THEN 'active' ELSE 'verifying' END "
                "WHERE id = ?1 AND enterprise_id = ?2",
                now_ms());
}

Result refresh(Call& c) {
  return change(c,
                "UPDATE domains SET tls_status = CASE WHEN status = 'active' THEN 'active' "
                "ELSE tls_status END WHERE id = ?1 AND enterprise_id = ?2");
}

Result remove(Call& c) {
  return change(c, "DELETE FROM domains WHERE id = ?1 AND enterprise_id = ?2");
}

std::expected<void, sql::Error> seed(sql::Db& db) {
  const auto now = now_ms();
  for (auto [host, active] : {std::pair{"scan.demo-brand.example", true},
                              std::pair{"go.demo-brand.example", false}}) {
    auto r = db.run(
        "INSERT INTO domains (id, enterprise_id, hostname, status, tls_status, verify_token, "
        "verified_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        crypto::random_id("dom_", 8), demo::kEnterpriseId, host, active ? "active" : "pending",
        active ? "active" : "pending", "quilora-verify=" + crypto::random_id("", 12),
        active ? std::optional<std::int64_t>(now) : std::nullopt, now);
    if (!r) return std::unexpected(r.error());
  }
  return {};
}

void add_routes(Router& r) {
  r.add({"GET", "/quilora/domains", Access::Signed, kList, false, list});
  r.add({"POST", "/quilora/domains", Access::Signed, kManage, false, add});
  r.add({"POST", "/quilora/domains/{domainId}/verify", Access::Signed, kManage, false, verify});
  r.add({"POST", "/quilora/domains/{domainId}/refresh", Access::Signed, kManage, false, refresh});
  r.add({"DELETE", "/quilora/domains/{domainId}", Access::Signed, kManage, false, remove});
}

}  // namespace

Area domains_area() {
  return {"domains",
          {{"domains-1", R"sql(
CREATE TABLE domains (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  hostname TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL,
  tls_status TEXT NOT NULL,
  verify_token TEXT NOT NULL,
  verified_at INTEGER,
  created_at INTEGER NOT NULL
);
)sql"}},
          add_routes, seed};
}

}  // namespace platform_dev
