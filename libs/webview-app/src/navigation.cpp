/*
 * Decides which addresses a web view may load, and picks file names for downloads.
 * classify_navigation judges a URI by scheme and origin alone; decide_navigation starts from that
 * verdict and adjusts it for a timed handoff, during which the window may visit outside web pages.
 * The handoff lives in the NavigationState that is passed in and returned, so a caller has to keep
 * the returned state for its next decision. end_handoff closes a handoff without a navigation. The
 * download helpers share nothing with this: one reduces a suggested name to a plain file name, the
 * other finds a free path for it.
 */
#include "webview_app/navigation.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "webview_app/context.h"

#include "orvane_base/text.h"

namespace webview_app {
namespace {

// scheme://authority, lower-cased; empty when the URI has no authority.
std::string origin_of(std::string_view uri) {
  auto colon = uri.find("://");
  if (colon == std::string_view::npos) return {};
  auto rest = uri.substr(colon + 3);
  auto end = rest.find_first_of("/?#");
  return orvane_base::ascii_lower(
      uri.substr(0, colon + 3 + (end == std::string_view::npos ? rest.size() : end)));
}

bool is_app_or_dev(std::string_view uri, const std::optional<std::string>& dev_url) {
  auto origin = origin_of(uri);
  if (origin == kAppOrigin) return true;
  // Without the empty test, two URIs that both lack an authority would count as the same origin.
  return dev_url && !origin.empty() && origin == origin_of(*dev_url);
}

bool is_web(std::string_view uri) {
  auto origin = origin_of(uri);
  return origin.starts_with("http://") ? origin.size() > 7
                                       : origin.starts_with("https://") && origin.size() > 8;
}

// origin_of without the scheme's default port, so "http://h:80" names "http://h".
std::string web_origin(std::string_view uri) {
  auto origin = origin_of(uri);
  for (std::string_view suffix : {":80", ":443"}) {
    bool http = origin.starts_with("http://");
    if (origin.ends_with(suffix) && ((suffix == ":80") == http)) {
      origin.resize(origin.size() - suffix.size());
    }
  }
  return origin;
}

std::string_view path_of(std::string_view uri) {
  auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return {};
  auto rest = uri.substr(scheme_end + 3);
  auto slash = rest.find_first_of("/?#");
  if (slash == std::string_view::npos || rest[slash] != '/') return {};
  rest.remove_prefix(slash);
  return rest.substr(0, rest.find_first_of("?#"));
}

// Below the prefix only plain segments count: no escapes, no dot segments, so
// no server can read the address as something outside it.
bool under_prefix(std::string_view uri, const std::string& prefix) {
  if (!is_web(uri) || web_origin(uri) != web_origin(prefix)) return false;
  auto path = path_of(uri);
  auto base = path_of(prefix);
  // The prefix path must end in a slash; otherwise "/login" would also admit "/loginother".
  if (base.empty() || base.back() != '/' || !path.starts_with(base)) return false;
  auto rest = path.substr(base.size());
  if (rest.empty()) return false;
  std::size_t start = 0;
  // A trailing slash leaves start equal to the size; the empty last segment passes and the loop
  // then breaks.
  while (start <= rest.size()) {
    auto end = rest.find('/', start);
    auto segment = rest.substr(start, end == std::string_view::npos ? end : end - start);
    if (segment == "." || segment == "..") return false;
    // unsigned char keeps isalnum defined for bytes above 0x7f. '%' is not accepted below, which
    // is what rejects "%2e%2e".
    for (unsigned char c : segment) {
      if (!std::isalnum(c) && c != '-' && c != '_' && c != '.' && c != '~') return false;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

// "<scheme>://" followed by printable ASCII without spaces: nothing the
// handler could read as a second argument or an option.
bool is_system_link(std::string_view uri, const std::vector<std::string>& schemes) {
  auto sep = uri.find("://");
  if (sep == std::string_view::npos || sep + 3 == uri.size()) return false;
  auto scheme = orvane_base::ascii_lower(uri.substr(0, sep));
  // Only the URI's scheme is lower-cased, so entries in `schemes` must already be lower case to
  // match.
  if (std::ranges::find(schemes, scheme) == schemes.end()) return false;
  return std::ranges::all_of(uri, [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

}  // namespace

NavigationVerdict classify_navigation(std::string_view uri,
                                      const std::optional<std::string>& dev_url,
                                      bool user_gesture) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos) return NavigationVerdict::Refuse;
  auto scheme = orvane_base::ascii_lower(uri.substr(0, colon));
  if (scheme == "about") {
    // The whole remainder must match, so "about:blank#x" is refused.
    auto what = orvane_base::ascii_lower(uri.substr(colon + 1));
    return what == "blank" || what == "srcdoc" ? NavigationVerdict::Allow
                                               : NavigationVerdict::Refuse;
  }
  if (scheme == "blob") {
    return is_app_or_dev(uri.substr(colon + 1), dev_url) ? NavigationVerdict::Allow
                                                         : NavigationVerdict::Refuse;
  }
  if (is_app_or_dev(uri, dev_url)) return NavigationVerdict::Allow;
  if ((scheme == "http" || scheme == "https") && !origin_of(uri).empty()) {
    // Outside pages never load in the window by this verdict; without a user gesture they are not
    // handed on either.
    return user_gesture ? NavigationVerdict::OpenExternal : NavigationVerdict::Refuse;
  }
  return NavigationVerdict::Refuse;
}

NavigationDecision decide_navigation(const NavigationPolicy& policy, const NavigationState& state,
                                     const NavigationRequest& request, SteadyTime now) {
  const auto& dev = policy.dev_url;
  // The deadline itself is already too late: at now == handoff_until the handoff is over.
  const bool active = state.handoff_until && now < *state.handoff_until;
  // `from` must be an app or dev page, so a page reached during the handoff cannot renew the
  // deadline by visiting the prefix again.
  const bool starts = !request.new_window && request.kind == NavigationKind::PageStarted &&
                      policy.handoff_prefix && is_app_or_dev(request.from, dev) &&
                      under_prefix(request.uri, *policy.handoff_prefix);
  // An expired handoff is dropped here by starting from an empty state; the end check further down
  // relies on that.
  NavigationDecision d{classify_navigation(request.uri, dev, request.user_gesture),
                       active ? state : NavigationState{}, false};
  if (starts) {
    d.verdict = NavigationVerdict::Allow;
    d.state.handoff_until = now + policy.handoff_timeout;
  } else if (active && request.kind == NavigationKind::LinkClick) {
    // A link click ends the handoff and keeps the plain verdict.
    d.state = {};
  } else if (active && !request.new_window) {
    // The origin test matters because about:blank is also allowed, yet loading it must not end the
    // handoff.
    if (d.verdict == NavigationVerdict::Allow && is_app_or_dev(request.uri, dev)) {
      d.state = {};  // back home: the sign-in is over
    } else if (is_web(request.uri)) {
      // Replaces the OpenExternal or Refuse that classify_navigation gives outside web pages.
      d.verdict = NavigationVerdict::Allow;
    }
  }
  if (request.kind == NavigationKind::LinkClick && request.user_gesture &&
      is_app_or_dev(request.from, dev) && is_system_link(request.uri, policy.system_schemes)) {
    d.verdict = NavigationVerdict::OpenExternal;
  }
  // Comparing old and new state catches both endings, a clear above and an expired deadline. With
  // the deadline at 100, now at 100 and `from` on an outside page, a refused request sets
  // return_to_app, since nothing else leads home.
  if (state.handoff_until && !d.state.handoff_until) {
    const bool goes_home = d.verdict == NavigationVerdict::Allow && !request.new_window &&
                           is_app_or_dev(request.uri, dev);
    d.return_to_app = !is_app_or_dev(request.from, dev) && !goes_home;
  }
  // Covers redirects to an app address that is not http or https; a dev server on http is left out
  // by is_web.
  d.load_target = d.verdict == NavigationVerdict::Allow &&
                  request.kind == NavigationKind::Redirect && !request.new_window &&
                  is_app_or_dev(request.uri, dev) && !is_web(request.uri);
  return d;
}

HandoffEnd end_handoff(const NavigationPolicy& policy, const NavigationState& state,
                       std::string_view from) {
  // The deadline is not checked, so an expired handoff that is still stored also counts as one to
  // end.
  if (!state.handoff_until) return {state, false};
  return {{}, !is_app_or_dev(from, policy.dev_url)};
}

std::vector<std::string> app_origins(const std::optional<std::string>& dev_url) {
  std::vector<std::string> out{std::string(kAppOrigin)};
  if (dev_url && !origin_of(*dev_url).empty()) out.push_back(origin_of(*dev_url));
  return out;
}

std::string sanitize_download_name(std::string_view suggested) {
  // Directories go first, with either separator, so "../.profile" becomes ".profile" and then,
  // with leading dots stripped, "profile". "dir/" leaves nothing and ends as "download".
  auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name;
  for (unsigned char c : suggested) {
    if (c < 0x20 || c == 0x7f) continue;
    name.push_back(static_cast<char>(c));
  }
  auto first = name.find_first_not_of(". ");
  name = first == std::string::npos ? std::string() : name.substr(first);
  while (!name.empty() && (name.back() == ' ')) name.pop_back();
  constexpr std::size_t kMax = 200;
  if (name.size() > kMax) {
    // name[cut] is the first byte dropped. If a three-byte character fills 199 to 201, cut moves
    // from 200 to 199 and the whole character goes.
    std::size_t cut = kMax;
    // Never split a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name.empty() ? std::string("download") : name;
}

std::filesystem::path unique_download_path(const std::filesystem::path& dir,
                                           const std::string& name) {
  std::error_code ec;
  auto candidate = dir / name;
  // With an error code, exists reports false on failure instead of throwing, so the candidate is
  // returned then too.
  if (!std::filesystem::exists(candidate, ec)) return candidate;
  auto dot = name.rfind('.');
  // Only the last extension is split off: "a.tar.gz" becomes "a.tar (1).gz". A name whose only dot
  // comes first, like ".rc", is all stem.
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
  for (int n = 1;; ++n) {
    candidate = dir / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
}

}  // namespace webview_app
