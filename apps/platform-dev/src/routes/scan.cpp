// The public side of a printed code: "/q/<token>", the path every issued
// link carries (on the scan domain, which is this server in development).
// A scan is recorded (with place, device and channel, so the dashboard,
// trace and inspection count it, and the first one activates a bound code),
// decided (access gate, then routing) and answered with the published
// experience, drawn by the same renderer as the builder's preview.
// "/e/<experienceId>" is an experience's hosted link, without a code.
#include "platform_dev/scan.h"
#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/crypto.h"
#include "platform_dev/experiences.h"

namespace platform_dev {
namespace {

// Answers scans of printed codes and hosted experience links with a page or a redirect. For a
// code, scan_code has record store the scan and decide its outcome in one transaction, then builds
// the page context and picks a reply from the outcome. The hosted link only looks up the published
// experience and records nothing. Both send their pages through render, which calls the external
// renderer after the store lock is released. A small script lets other sites embed the hosted link
// in a frame.
constexpr std::string_view kFallbackTree =
    R"({"nodes":[{"id":"n_fallback","type":"Text","props":{"text":"该码已由平台登记。品牌暂未发布落地页,感谢您的购买。"}}]})";
// Serves both for a token with no code and for a hosted link whose experience is missing or
// unpublished.
constexpr std::string_view kUnknownTree =
    R"({"nodes":[{"id":"n_unknown","type":"Text","props":{"text":"未找到该码。请核对包装上的二维码,或联系品牌客服。"}}]})";
// Max-Age counts seconds, so this is 31536000, one year.
constexpr std::int64_t kVisitorCookieAge = 365LL * 24 * 3600;

struct Page {
  json tree;
  json context;
  int status = 200;
};

// Sends a page tree to the renderer and wraps the HTML. A disabled renderer gives 503 and a failed
// one 502; the failure's details go to stderr and not to the visitor. A null visitor means that no
// cookie is considered.
Result render(App& app, const Page& page, const scan::Visitor* visitor) {
  if (!app.renderer.enabled())
    return fail(
        503,
        "扫码页渲染服务未启用(启动 platform-dev 时用 --renderer 指定 apps/edge-dev/server.mjs)");
  auto drawn = app.renderer.render(page.tree, page.context);
  if (!drawn) {
    std::fprintf(stderr, "[platform-dev] scan page not rendered: %s\n", drawn.error().c_str());
    return fail(502, "扫码页渲染失败");
  }
  auto reply = Reply::bytes(std::move(drawn->html), "text/html; charset=utf-8");
  reply.status = page.status;
  // Keeps browsers from reusing a stored page, so opening the code again reaches the server and is
  // recorded again.
  reply.header("Cache-Control", "no-store");
  // Set only for a newly made id, so the year runs from the first page and is not renewed.
  // SameSite=Lax still lets the cookie travel when a link is opened from another site or app.
  if (visitor && visitor->new_id)
    reply.header("Set-Cookie", "ql_vid=" + visitor->device["id"].get<std::string>() +
                                   "; Path=/; Max-Age=" + std::to_string(kVisitorCookieAge) +
                                   "; HttpOnly; SameSite=Lax");
  return reply;
}

json base_context(const App& app, std::string_view token) {
  json ctx = {{"apiBase", app.origin + std::string(kApiPrefix)}};
  if (!token.empty()) ctx["token"] = token;
  return ctx;
}

struct Scanned {
  std::string enterprise;
  // The status as read before this scan may activate the code, so the first scan of a bound code
  // shows "assigned" on its page.
  std::string status_before;
  std::string verdict;
  scan::Outcome outcome;
  // Filled only when the outcome's kind is "experience" and a published version was found.
  std::optional<experiences::Published> experience;
  std::vector<std::string> allow;
};

// Records the scan and decides it, in one transaction.
std::expected<std::optional<Scanned>, HttpError> record(App& app, const std::string& token,
                                                        const scan::Visitor& visitor) {
  auto guard = app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto code = db.query("SELECT id, enterprise_id, status FROM codes WHERE token = ?1", token);
  if (!code) return storage_failure(code.error());
  auto row = code->step();
  if (!row) return storage_failure(row.error());
  // An empty optional means an unknown token, which is not an error; nothing has been written at
  // this point.
  if (!*row) return std::optional<Scanned>{};
  const auto code_id = code->int64(0);
  Scanned out{code->text(1), code->text(2), "", {}, std::nullopt, {}};
  const auto ts = now_ms();
  const auto scan_id = crypto::random_id("scan_", 8);
  if (auto r =
          db.run("INSERT INTO code_scans (id, code_id, ts, channel, geo, device) VALUES (?1, "
                 "?2, ?3, ?4, ?5, ?6)",
                 scan_id, code_id, ts, visitor.channel, visitor.geo.dump(), visitor.device.dump());
      !r)
    return storage_failure(r.error());
  // Only "assigned" moves to "active", so later scans leave activated_at alone. It gets the same
  // timestamp as the scan row.
  if (out.status_before == "assigned")
    if (auto r = db.run("UPDATE codes SET status = 'active', activated_at = ?2 WHERE id = ?1",
                        code_id, ts);
        !r)
      return storage_failure(r.error());
  // Runs after the insert because it reads the verdict back from the new row and counts that row
  // too: a device that scanned this code twice before gets 3. The CASE yields NULL for malformed
  // device JSON, so such old rows are not counted and do not make the query fail.
  auto judged = db.query(
      "SELECT s.verdict, (SELECT COUNT(*) FROM code_scans p WHERE p.code_id = s.code_id AND "
      "CASE WHEN json_valid(p.device) THEN json_extract(p.device, '$.id') END = ?2) "
      "FROM code_scans s WHERE s.id = ?1",
      scan_id, visitor.device.value("id", ""));
  if (!judged) return storage_failure(judged.error());
  if (auto r = judged->step(); !r) return storage_failure(r.error());
  // A verdict that is null in the stored row is taken as genuine.
  out.verdict = judged->optional_text(0).value_or("genuine");
  const scan::ScanContext ctx{out.enterprise, token, out.verdict, visitor, judged->int64(1), ts};
  auto outcome = scan::decide(db, ctx);
  if (!outcome) return storage_failure(outcome.error());
  out.outcome = std::move(*outcome);
  if (out.outcome.kind == "experience") {
    auto published = experiences::published(db, out.enterprise, out.outcome.ref);
    if (!published) return storage_failure(published.error());
    out.experience = std::move(*published);
  }
  auto allow = experiences::allowed_domains(db, out.enterprise);
  if (!allow) return storage_failure(allow.error());
  out.allow = std::move(*allow);
  // Scan, activation and decision are kept together: an error in any lookup above returns before
  // this commit.
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return std::optional<Scanned>{std::move(out)};
}

bool allowed_redirect(const std::string& url, const std::vector<std::string>& allow) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  const auto proto = url.substr(0, scheme);
  if (proto != "https" && proto != "http") return false;
  auto host = url.substr(scheme + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  if (host.find('@') != std::string::npos) return false;
  host = host.substr(0, host.find(':'));
  for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto entry : allow) {
    // The wildcard prefix makes no difference: "*.example.com" and "example.com" both match the
    // domain itself and its subdomains. The dot added in the comparison keeps badexample.com from
    // matching. Entries are compared as stored, while the host has been lowered.
    if (entry.starts_with("*.")) entry = entry.substr(2);
    if (!entry.empty() && (host == entry || host.ends_with("." + entry))) return true;
  }
  return false;
}

Result scan_code(Call& c) {
  const auto& token = c.param("token");
  const auto visitor = scan::visitor_of(c.req);
  // The lock taken in record ends with that call, so a slow renderer does not hold up the store.
  auto scanned = record(c.app, token, visitor);
  if (!scanned) return std::unexpected(scanned.error());
  json ctx = base_context(c.app, token);
  if (!visitor.lang.empty()) ctx["lang"] = visitor.lang;
  if (!*scanned) {
    ctx["verify"] = {{"verdict", "invalid"}};
    return render(c.app, {json::parse(kUnknownTree), ctx, 404}, &visitor);
  }
  const auto& s = **scanned;
  ctx["verify"] = {{"verdict", s.verdict}, {"status", s.status_before}};
  ctx["allow"] = s.allow;
  ctx["ent"] = s.enterprise;
  if (visitor.geo.contains("country")) ctx["region"] = visitor.geo["country"];
  const auto& o = s.outcome;
  // A redirect to a host outside the list is not an error: it carries no experience, so it falls
  // through to the fallback page.
  if (o.kind == "redirect" && allowed_redirect(o.url, s.allow)) {
    Reply r;
    r.status = 302;
    r.body.clear();
    r.content_type.clear();
    r.header("Location", o.url);
    r.header("Cache-Control", "no-store");
    return r;
  }
  // The scan is already committed here, so a denied visit still counts as a scan.
  if (o.kind == "deny") {
    const json tree = {{"nodes",
                        {{{"id", "n_deny"},
                          {"type", "Text"},
                          {"props", {{"text", o.reason.empty() ? "访问被拒绝" : o.reason}}}}}}};
    return render(c.app, {tree, ctx, 403}, &visitor);
  }
  // Empty when the outcome is of another kind or its experience has no published version; the
  // fallback text follows.
  if (s.experience) {
    ctx["brand"] = {{"name", s.experience->name}};
    return render(c.app, {s.experience->tree, ctx, 200}, &visitor);
  }
  return render(c.app, {json::parse(kFallbackTree), ctx, 200}, &visitor);
}

Result hosted(Call& c) {
  std::optional<experiences::Published> published;
  std::vector<std::string> allow;
  std::string enterprise;
  {
    // The inner block ends the read guard before rendering starts. The enterprise comes from the
    // experience's own row, as a public link has no signed-in user.
    auto guard = c.app.store().read();
    auto s = guard->query("SELECT enterprise_id FROM experiences WHERE id = ?1",
                          c.param("experienceId"));
    if (!s) return storage_failure(s.error());
    auto row = s->step();
    if (!row) return storage_failure(row.error());
    if (*row) {
      enterprise = s->text(0);
      auto p = experiences::published(guard.db(), enterprise, c.param("experienceId"));
      if (!p) return storage_failure(p.error());
      published = std::move(*p);
      auto a = experiences::allowed_domains(guard.db(), enterprise);
      if (!a) return storage_failure(a.error());
      allow = std::move(*a);
    }
  }
  json ctx = base_context(c.app, "");
  if (!published) return render(c.app, {json::parse(kUnknownTree), ctx, 404}, nullptr);
  ctx["allow"] = allow;
  ctx["ent"] = enterprise;
  ctx["brand"] = {{"name", published->name}};
  return render(c.app, {published->tree, ctx, 200}, nullptr);
}

// Turns every <div data-quilora-exp="ID"> of the host page into a sandboxed
// frame of the hosted link.
constexpr std::string_view kEmbedScript = R"js((function () {
  var base = (document.currentScript && new URL(document.currentScript.src).origin) || '';
  document.querySelectorAll('div[data-quilora-exp]').forEach(function (div) {
    if (div.querySelector('iframe')) return;
    var f = document.createElement('iframe');
    f.src = base + '/e/' + encodeURIComponent(div.getAttribute('data-quilora-exp'));
    f.title = 'Quilora';
    f.setAttribute('sandbox', 'allow-forms allow-popups');
    f.style.cssText = 'width:100%;min-height:560px;border:0;border-radius:12px';
    div.appendChild(f);
  });
})();
)js";

Result embed_script(Call&) {
  auto r = Reply::bytes(std::string(kEmbedScript), "text/javascript; charset=utf-8");
  // The script is the same for everyone, so it may be cached for five minutes, unlike the pages.
  r.header("Cache-Control", "public, max-age=300");
  return r;
}

void add_routes(Router& r) {
  r.add_root({"GET", "/q/{token}", Access::Public, {}, false, scan_code});
  r.add_root({"GET", "/e/{experienceId}", Access::Public, {}, false, hosted});
  r.add_root({"GET", "/embed.js", Access::Public, {}, false, embed_script});
}

}  // namespace

// Has no tables and no seed of its own; it works on the codes, scans and experiences that other
// areas store.
Area scan_area() {
  return {"scan", {}, add_routes, nullptr};
}

}  // namespace platform_dev
