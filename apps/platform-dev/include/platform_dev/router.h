#pragma once
// Routes by method and path pattern. Patterns are split at "/"; a segment
// "{name}" matches any one non-empty segment and is handed to the handler
// percent-decoded. Where several patterns match, the one with a literal
// segment at the first position where they differ wins, so
// "/notifications/clear" beats "/notifications/{id}".
//
// Access rules are declared with the route and enforced by `dispatch` before
// the handler runs: a signed route needs a valid bearer token; an
// "X-Enterprise-Id" header must name an enterprise the user belongs to; and a
// route with `any_scope` needs one of those scopes in that enterprise
// ("platform:admin" passes every scope check). The scopes are the member's
// effective permissions (access.h), read afresh for every request, so a
// route declares what it needs and gets the administrators' grants for free.
//
// Areas the console knows but this server does not serve yet can be named
// with `add_unbuilt_area`: a signed GET below such a prefix that no route
// matches answers an empty list instead of 404, for as long as no route at
// all lives below that prefix (so an area's first real route ends it).
//
// Routes are registered before the server starts and read concurrently
// afterwards; `dispatch` is thread-safe.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform_dev/http.h"

namespace platform_dev {

class App;

struct Principal {
  std::string user_id;
  std::string username;
  std::string enterprise_id;        // the header's enterprise, else the token's
  std::string company;              // that enterprise's company name
  std::vector<std::string> scopes;  // the user's scopes in that enterprise
  std::vector<std::string> roles;
  bool platform_admin = false;
  std::string session_id;             // the sign-in session of the token (may be empty)
  std::int64_t token_expires_at = 0;  // seconds since the epoch
  // Set when the call is made with an API key instead of a sign-in.
  std::string api_key_id;
  bool sandbox = false;

  bool disabled = false;  // the member was disabled by an administrator

  // Whether a held scope or pattern covers `scope` (see access::covers).
  [[nodiscard]] bool has_scope(std::string_view scope) const;
  // The site-wide administrator: passes every scope check. Only the exact
  // scope "platform:admin" counts, never a pattern that would cover it.
  [[nodiscard]] bool site_admin() const;
};

struct Call {
  const Request& req;
  App& app;
  std::map<std::string, std::string> params;
  std::optional<Principal> who;
  // Set once the handler wrote its own audit entry (audit.h); otherwise a
  // successful write of a signed route gets a plain one.
  bool audited = false;

  // The signed-in user; only valid in handlers of signed routes.
  [[nodiscard]] const Principal& user() const { return *who; }
  [[nodiscard]] const std::string& param(const std::string& name) const { return params.at(name); }
};

using Handler = std::function<Result(Call&)>;

enum class Access { Public, Signed };

struct Route {
  std::string method;
  std::string pattern;  // below the server root, e.g. "/api/v1/users/me"
  Access access = Access::Signed;
  std::vector<std::string> any_scope;
  // Event streams cannot send headers, so such a route also takes the access
  // token from the "access_token" query parameter.
  bool token_in_query = false;
  Handler handler;
  // Largest request body the route takes; 0: the server's default.
  std::size_t body_limit = 0;
  // A successful write of a signed route goes to the audit log unless this
  // is off (a user's own reading state, test hooks).
  bool audit = true;
  // The handler only reads, through store().read(), a bounded amount: it
  // runs on the network thread, saving the switch to a handler thread and
  // back. Anything that writes, hashes or may wait stays off it.
  bool quick = false;
};

// `route`, marked to run on the network thread (see Route::quick).
[[nodiscard]] inline Route quick(Route route) {
  route.quick = true;
  return route;
}

// Every API route lives below this prefix.
inline constexpr std::string_view kApiPrefix = "/api/v1";

class Router {
 public:
  // `pattern` is relative to kApiPrefix.
  void add(Route route);
  // `pattern` is below the server root, for the public pages outside the
  // API (a scanned code's link).
  void add_root(Route route);

  struct Match {
    const Route* route = nullptr;
    std::map<std::string, std::string> params;
  };
  // The best route for method and path; `path_known` tells a 405 from a 404.
  [[nodiscard]] std::optional<Match> match(const std::string& method, std::string_view path,
                                           bool* path_known = nullptr) const;

  // `prefix` is relative to kApiPrefix, e.g. "/quilora/campaigns".
  void add_unbuilt_area(std::string_view prefix);
  // Whether a GET of `path` that no route serves answers an empty list.
  [[nodiscard]] bool unbuilt(std::string_view path) const;

  [[nodiscard]] Reply dispatch(const Request& req, App& app) const;
  // Whether the request's route is quick (a preflight or no route: not).
  [[nodiscard]] bool quick(const Request& req) const;

  // The body limit for a request line: the matched route's, else `fallback`.
  [[nodiscard]] std::size_t body_limit(const std::string& method, std::string_view path,
                                       std::size_t fallback) const;
  // The largest limit any route declares, and at least `fallback`.
  [[nodiscard]] std::size_t largest_body_limit(std::size_t fallback) const;

 private:
  struct Entry {
    Route route;
    std::vector<std::string> segments;
  };
  std::vector<Entry> entries_;
  std::vector<std::vector<std::string>> unbuilt_;
};

[[nodiscard]] std::vector<std::string_view> split_path(std::string_view path);

}  // namespace platform_dev
