// Brand (white-label) scan domains: pending (records to be created) ->
// verifying -> active or error; the certificate pending -> verifying ->
// active or error.
//
// A development server can neither look at DNS nor ask a certificate
// authority, so both are stood in for by time: a DNS check settles one step
// (--domain-step-ms) after "verify", the certificate one step after that.
// A host in the reserved top-level domain "invalid" (which never resolves)
// fails its DNS check. The states advance whenever the list is read, a
// domain is verified or refreshed.
#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/json_body.h"

namespace platform_dev {
namespace {

// Keeps an enterprise's scan domains and moves them through a DNS step and a certificate step by
// comparing stored start times with the clock. No timer runs here: advance does the moving when a
// request calls it, under the write lock. verify and refresh only set a state and a start time
// through change, which then calls advance. A domain that passes its DNS step is also handed to
// allow_site_domain, and remove takes the matching allowlist entry away again.
const std::vector<std::string> kManage = {"quilora:domain:manage"};
// The issuing page lists the domains it may print on.
const std::vector<std::string> kList = {"quilora:domain:manage", "quilora:code:create",
                                        "quilora:code:read"};
// Not stored per domain but added to each list entry, so a new value shows up at once for domains
// added earlier.
constexpr std::string_view kCnameTarget = "edge.quilora.example";

bool never_resolves(std::string_view host) {
  // The dot is part of the test: "old.brand.invalid" matches, while "notinvalid" does not. The
  // comparison is case-sensitive.
  return host.ends_with(".invalid");
}

// Moves every domain of the enterprise whose step has run its time.
std::expected<void, sql::Error> advance(sql::Db& db, std::string_view enterprise,
                                        std::int64_t step_ms) {
  // One reading of the clock serves both steps. With a step of 1000 ms and a verify at 5000, a
  // first call at 9000 sets verified_at and tls_started_at to 6000, and the last update then finds
  // 6000 <= 8000 and activates the certificate in the same call.
  const auto now = now_ms();
  auto s = db.query(
      "SELECT id, hostname FROM domains WHERE enterprise_id = ?1 AND status = 'verifying' AND "
      "step_started_at <= ?2",
      enterprise, now - step_ms);
  if (!s) return std::unexpected(s.error());
  // The rows are collected before anything is updated, because changing a table while a SELECT on
  // it is still being stepped can make SQLite show or skip changed rows unpredictably.
  std::vector<std::pair<std::string, std::string>> checked;
  for (;;) {
    auto more = s->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    checked.emplace_back(s->text(0), s->text(1));
  }
  for (const auto& [id, host] : checked) {
    std::expected<int, sql::Error> r;
    if (never_resolves(host)) {
      r = db.run("UPDATE domains SET status = 'error', tls_status = 'error' WHERE id = ?1", id);
    } else {
      // Settled when its step ended, whenever the list was read since.
      r = db.run(
          "UPDATE domains SET status = 'active', verified_at = COALESCE(verified_at, "
          "step_started_at + ?2), tls_status = 'verifying', tls_started_at = step_started_at + ?2 "
          "WHERE id = ?1",
          id, step_ms);
      if (r) {
        if (auto a = allow_site_domain(db, enterprise, host); !a) return a;
      }
    }
    if (!r) return std::unexpected(r.error());
  }
  // Must follow the loop, so that domains which have just become active are considered too.
  auto r = db.run(
      "UPDATE domains SET tls_status = 'active' WHERE enterprise_id = ?1 AND status = 'active' "
      "AND tls_status = 'verifying' AND tls_started_at <= ?2",
      enterprise, now - step_ms);
  if (!r) return std::unexpected(r.error());
  return {};
}

Result list(Call& c) {
  {
    // Reading the list writes as well, hence the write lock first. The block releases it before
    // the read guard is taken.
    auto writer = c.app.store().lock();
    if (auto r = advance(writer.db(), c.user().enterprise_id, c.app.config.domain_step_ms); !r)
      return storage_failure(r.error());
  }
  auto guard = c.app.store().read();
  return codes::json_rows(
      guard->query("SELECT id, hostname, status, tls_status, verify_token, verified_at, created_at "
                   "FROM domains WHERE enterprise_id = ?1 ORDER BY created_at, rowid",
                   c.user().enterprise_id),
      [](const sql::Stmt& s) {
        json d = {{"id", s.text(0)},
                  {"hostname", s.text(1)},
                  {"status", s.text(2)},
                  {"tlsStatus", s.text(3)},
                  {"cnameTarget", kCnameTarget},
                  {"verifyToken", s.text(4)},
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
  // Searches all enterprises, since a hostname may belong to only one. The write lock is already
  // held, so two requests cannot both find the name free; the UNIQUE column backs this up.
  auto taken = guard->query("SELECT 1 FROM domains WHERE hostname = ?1", *host);
  if (!taken) return storage_failure(taken.error());
  auto row = taken->step();
  if (!row) return storage_failure(row.error());
  if (*row) return fail(409, "域名已被添加: " + *host);
  const auto id = crypto::random_id("dom_", 8);
  // The new domain stays pending, with no start time, until verify is called; advance picks up
  // only rows that are verifying.
  if (auto r = guard->run(
          "INSERT INTO domains (id, enterprise_id, hostname, status, tls_status, verify_token, "
          "created_at) VALUES (?1, ?2, ?3, 'pending', 'pending', ?4, ?5)",
          id, c.user().enterprise_id, *host, "quilora-verify=" + crypto::random_id("", 12),
          now_ms());
      !r)
    return storage_failure(r.error());
  return Reply::of({{"id", id}, {"hostname", *host}}, 201);
}

// The SQL must take the domain id as ?1 and the enterprise as ?2, with further values from ?3.
// SQLite counts matched rows even if their values stay the same, so verifying an already active
// domain succeeds and 404 means that no such domain exists. Advancing under the same lock lets a
// very short step settle within this request.
template <class... Args>
Result change(Call& c, std::string_view sql, const Args&... args) {
  auto guard = c.app.store().lock();
  auto r = guard->run(sql, c.param("domainId"), c.user().enterprise_id, args...);
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, "域名不存在");
  if (auto a = advance(guard.db(), c.user().enterprise_id, c.app.config.domain_step_ms); !a)
    return storage_failure(a.error());
  return Reply::empty();
}

// Starts (or restarts, after an error) the DNS check; an active domain stays.
Result verify(Call& c) {
  // All three CASE expressions see the status from before the update, so their order does not
  // matter. Calling this during a running check sets the start time again and the wait begins
  // anew.
  return change(c,
                "UPDATE domains SET status = CASE status WHEN 'active' THEN 'active' ELSE "
                "'verifying' END, step_started_at = CASE status WHEN 'active' THEN "
                "step_started_at ELSE ?3 END, tls_status = CASE status WHEN 'active' THEN "
                "tls_status ELSE 'pending' END WHERE id = ?1 AND enterprise_id = ?2",
                now_ms());
}

// Re-checks the certificate; one that failed or never started is asked for again.
Result refresh(Call& c) {
  // Only an active domain with a failed or pending certificate gets a new start time. In other
  // states the row keeps its values, and the call merely lets advance catch up.
  return change(c,
                "UPDATE domains SET tls_status = CASE WHEN status = 'active' AND tls_status IN "
                "('error', 'pending') THEN 'verifying' ELSE tls_status END, tls_started_at = "
                "CASE WHEN status = 'active' AND tls_status IN ('error', 'pending') THEN ?3 ELSE "
                "tls_started_at END WHERE id = ?1 AND enterprise_id = ?2",
                now_ms());
}

Result remove(Call& c) {
  auto guard = c.app.store().lock();
  // Has to run before the domain is deleted, because the subquery reads the hostname from that
  // row; in the reverse order it would find nothing and the entry would remain. Entries from
  // sources other than 'site' are kept.
  auto r = guard->run(
      "DELETE FROM redirect_allowlist WHERE source = 'site' AND enterprise_id = ?2 AND domain = "
      "(SELECT hostname FROM domains WHERE id = ?1 AND enterprise_id = ?2)",
      c.param("domainId"), c.user().enterprise_id);
  if (!r) return storage_failure(r.error());
  r = guard->run("DELETE FROM domains WHERE id = ?1 AND enterprise_id = ?2", c.param("domainId"),
                 c.user().enterprise_id);
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, "域名不存在");
  return Reply::empty();
}

std::expected<void, sql::Error> seed(sql::Db& db) {
  const auto now = now_ms();
  // One domain for each resting state. The failed one ends in .invalid, so verifying it again
  // leads back to an error.
  for (auto [host, status] : {std::pair{"scan.demo-brand.example", "active"},
                              std::pair{"go.demo-brand.example", "pending"},
                              std::pair{"old.demo-brand.invalid", "error"}}) {
    const bool active = std::string_view(status) == "active";
    auto r = db.run(
        "INSERT INTO domains (id, enterprise_id, hostname, status, tls_status, verify_token, "
        "verified_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        crypto::random_id("dom_", 8), demo::kEnterpriseId, host, status,
        active ? "active" : (std::string_view(status) == "error" ? "error" : "pending"),
        "quilora-verify=" + crypto::random_id("", 12),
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
  // The order matters, as the second script alters the table made by the first. Its columns are
  // nullable, so existing rows need no value, and a NULL start time never satisfies the <= tests
  // in advance.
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
)sql"},
           {"domains-2", R"sql(
ALTER TABLE domains ADD COLUMN step_started_at INTEGER;
ALTER TABLE domains ADD COLUMN tls_started_at INTEGER;
)sql"}},
          add_routes,
          seed};
}

}  // namespace platform_dev
