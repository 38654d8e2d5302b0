/*
 * Holds the route table, picks the route for a method and path, and runs a request through its
 * checks to the handler. Patterns and request paths are cut by the same split_path and compared
 * segment by segment. dispatch works in a fixed order: match, authenticate, check scopes, apply
 * the API key limits, call the handler, record the write. A Match points at a route inside
 * entries_, so it is good only while that entry stays in place.
 */
#include "platform_dev/router.h"

#include <algorithm>
#include <iostream>

#include "platform_dev/access.h"
#include "platform_dev/api_keys.h"
#include "platform_dev/app.h"
#include "platform_dev/audit.h"
#include "platform_dev/authn.h"

namespace platform_dev {

bool Principal::has_scope(std::string_view scope) const {
  return std::any_of(scopes.begin(), scopes.end(),
                     [&](const std::string& held) { return access::covers(held, scope); });
}

// The scope must be held under exactly this name; unlike has_scope, this does not consult
// access::covers.
bool Principal::site_admin() const {
  return platform_admin ||
         std::find(scopes.begin(), scopes.end(), "platform:admin") != scopes.end();
}

// Runs of slashes count as one, so "/a//b/" gives "a" and "b". The pieces are views into the
// caller's text and must not outlive it.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    if (path.front() == '/') {
      path.remove_prefix(1);
      continue;
    }
    const auto slash = path.find('/');
    out.push_back(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
  }
  return out;
}

void Router::add(Route route) {
  route.pattern = std::string(kApiPrefix) + route.pattern;
  add_root(std::move(route));
}

void Router::add_root(Route route) {
  Entry entry;
  // The segments are copied out before the route, and the pattern they view, is moved away.
  for (auto s : split_path(route.pattern)) entry.segments.emplace_back(s);
  entry.route = std::move(route);
  entries_.push_back(std::move(entry));
}

namespace {
// At least one character is needed between the braces; "{}" is treated as a literal.
bool is_param(const std::string& segment) {
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

// Literal positions of a pattern, for ranking: a literal earlier wins.
std::vector<bool> shape(const std::vector<std::string>& segments) {
  std::vector<bool> out;
  for (const auto& s : segments) out.push_back(!is_param(s));
  return out;
}
}  // namespace

std::optional<Router::Match> Router::match(const std::string& method, std::string_view path,
                                           bool* path_known) const {
  const auto raw = split_path(path);
  // Trailing slashes are not significant; empty inner segments are not valid.
  std::vector<std::string> decoded;
  // Decoding comes after splitting, so an encoded slash stays inside its segment. A segment that
  // fails to decode ends the match before path_known is written, so callers must initialise the
  // flag.
  for (auto s : raw) {
    auto d = percent_decode(s);
    if (!d) return std::nullopt;
    decoded.push_back(std::move(*d));
  }
  if (path_known) *path_known = false;
  const Entry* best = nullptr;
  for (const auto& e : entries_) {
    if (e.segments.size() != decoded.size()) continue;
    bool ok = true;
    for (std::size_t i = 0; i < decoded.size() && ok; ++i)
      ok = is_param(e.segments[i]) ? !decoded[i].empty() : e.segments[i] == decoded[i];
    if (!ok) continue;
    // Set before the method is compared, which lets dispatch tell 405 from 404.
    if (path_known) *path_known = true;
    if (e.route.method != method) continue;
    // Shapes compare left to right with true above false: "/a/{x}" (1,0) beats "/{y}/b" (0,1). On
    // equal shapes the route added first stays.
    if (best == nullptr || shape(e.segments) > shape(best->segments)) best = &e;
  }
  if (best == nullptr) return std::nullopt;
  Match m{&best->route, {}};
  for (std::size_t i = 0; i < decoded.size(); ++i)
    if (is_param(best->segments[i]))
      m.params[best->segments[i].substr(1, best->segments[i].size() - 2)] = decoded[i];
  return m;
}

// A route limit of 0 means the route sets none of its own.
std::size_t Router::body_limit(const std::string& method, std::string_view path,
                               std::size_t fallback) const {
  auto m = match(method, path);
  if (!m || m->route->body_limit == 0) return fallback;
  return m->route->body_limit;
}

std::size_t Router::largest_body_limit(std::size_t fallback) const {
  std::size_t out = fallback;
  for (const auto& e : entries_) out = std::max(out, e.route.body_limit);
  return out;
}

void Router::add_unbuilt_area(std::string_view prefix) {
  const std::string full = std::string(kApiPrefix) + std::string(prefix);
  std::vector<std::string> segments;
  for (auto s : split_path(full)) segments.emplace_back(s);
  unbuilt_.push_back(std::move(segments));
}

namespace {
template <class Segments>
bool starts_with(const Segments& path, const std::vector<std::string>& prefix) {
  // The size test must come first, because std::equal reads as many path elements as the prefix
  // has.
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}
}  // namespace

// An area stops being unbuilt once a registered route lies under its prefix. The path segments are
// compared here without percent-decoding.
bool Router::unbuilt(std::string_view path) const {
  const auto segments = split_path(path);
  return std::any_of(unbuilt_.begin(), unbuilt_.end(), [&](const auto& prefix) {
    return starts_with(segments, prefix) &&
           std::none_of(entries_.begin(), entries_.end(),
                        [&](const Entry& e) { return starts_with(e.segments, prefix); });
  });
}

bool Router::quick(const Request& req) const {
  if (req.method == "OPTIONS") return false;
  auto m = match(req.method, req.path);
  return m && m->route->quick;
}

Reply Router::dispatch(const Request& req, App& app) const {
  bool known = false;
  auto m = match(req.method, req.path, &known);
  if (!m) {
    if (known) return Reply::error({405, "不支持的请求方法"});
    if (req.method == "GET" && unbuilt(req.path)) {
      auto who = authenticate(app, req, false);
      if (!who) return Reply::error(who.error());
      return Reply::of(json::array()).header("X-Platform-Dev", "area not built yet");
    }
    return Reply::error({404, "未找到: " + req.method + " " + req.path});
  }
  Call call{req, app, std::move(m->params), std::nullopt};
  const Route& route = *m->route;
  if (route.access == Access::Signed) {
    auto who = authenticate(app, req, route.token_in_query);
    if (!who) return Reply::error(who.error());
    // Holding one of the listed scopes is enough, an empty list admits every authenticated caller,
    // and site admins skip the test.
    if (!route.any_scope.empty() && !who->site_admin() &&
        std::none_of(route.any_scope.begin(), route.any_scope.end(),
                     [&](const std::string& s) { return who->has_scope(s); }))
      return Reply::error({403, "缺少权限: " + route.any_scope.front()});
    if (!who->api_key_id.empty()) {
      // A key reaches only routes that name scopes (not the user's own
      // routes); a sandbox key's writes change nothing.
      if (route.any_scope.empty()) return Reply::error({403, "API Key 不能调用该接口"});
      // Counted before the sandbox shortcut, so sandbox writes use up calls as well.
      if (auto counted = api_keys::count_call(app, *who); !counted)
        return Reply::error(counted.error());
      // The handler is not run, which is why nothing changes.
      if (who->sandbox && req.method != "GET") return Reply::of({{"sandbox", true}});
    }
    call.who = std::move(*who);
  }
  auto result = route.handler(call);
  if (!result) return Reply::error(result.error());
  // Only successful, non-streamed writes are recorded here. A handler that sets call.audited
  // suppresses this record.
  if (route.access == Access::Signed && route.audit && req.method != "GET" && !call.audited &&
      result->status < 300 && !result->stream)
    audit::record_write(call, route.pattern);
  return std::move(*result);
}

}  // namespace platform_dev
