#pragma once
// Where the webview may go, and where downloads land. Pure functions; the
// GTK backend applies them.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webview_app {

enum class NavigationVerdict {
  Allow,         // stays in the webview
  OpenExternal,  // handed to the system: the browser, or a scheme's own handler
  Refuse,
};

// uri: the navigation's target. dev_url: the development address, when the
// build loads the page from there. user_gesture: the user clicked; external
// pages open in the browser only then.
[[nodiscard]] NavigationVerdict classify_navigation(std::string_view uri,
                                                    const std::optional<std::string>& dev_url,
                                                    bool user_gesture);

// Sign-in hand-off. The page may send the window to the backend's sign-in
// address (a top-level navigation it starts itself, to an address under
// `handoff_prefix`); from then on the pages that sign-in leads through stay in
// the window, whatever their origin, until one of:
//   - the window is back on the app origin (the sign-in's return),
//   - the user clicks a link (it follows the ordinary rules),
//   - `handoff_timeout` has passed.
// A hand-off that ends with the window elsewhere sends it back to the app: a
// foreign page left in the window could go nowhere. The bridge stays closed
// while the window is off the app; that is the bridge's own check.
//
// Ordinary rules (classify_navigation) apply to everything else, apart from
// the system schemes above.

struct NavigationPolicy {
  std::optional<std::string> dev_url;
  // An absolute http(s) address ending in "/", e.g.
  // "https://api.example.com/api/v1/auth/sso/"; none: no hand-offs.
  std::optional<std::string> handoff_prefix;
  std::chrono::milliseconds handoff_timeout = std::chrono::minutes(10);
  // Schemes (lower case, e.g. "orvane-launcher") that another program of the
  // system serves: a link to "<scheme>://..." that the user clicks on the
  // app's own page goes to the system's handler, the window stays. Nothing
  // else reaches them: no script, no redirect, no foreign page.
  std::vector<std::string> system_schemes;
};

enum class NavigationKind {
  LinkClick,    // the user followed a link
  PageStarted,  // the page went by itself: script, form, reload, history
  Redirect,     // the server redirected the navigation under way
};

struct NavigationRequest {
  std::string_view from;  // the window's address now
  std::string_view uri;   // where it would go
  NavigationKind kind = NavigationKind::PageStarted;
  bool user_gesture = false;
  bool new_window = false;  // asks for another window
};

using SteadyTime = std::chrono::steady_clock::time_point;

// Per window. Engaged `handoff_until`: a hand-off is under way until then.
struct NavigationState {
  std::optional<SteadyTime> handoff_until;
  friend bool operator==(const NavigationState&, const NavigationState&) = default;
};

struct NavigationDecision {
  NavigationVerdict verdict = NavigationVerdict::Refuse;
  NavigationState state;
  // The hand-off ended with the window off the app: load the app's start page.
  bool return_to_app = false;
  // An allowed redirect to the app's own scheme, which the network does not
  // follow: ignore it and load its target instead.
  bool load_target = false;
};

[[nodiscard]] NavigationDecision decide_navigation(const NavigationPolicy& policy,
                                                   const NavigationState& state,
                                                   const NavigationRequest& request,
                                                   SteadyTime now);

struct HandoffEnd {
  NavigationState state;
  bool return_to_app = false;
};

// Ends a hand-off from outside a navigation: its time-out, a failed load.
[[nodiscard]] HandoffEnd end_handoff(const NavigationPolicy& policy, const NavigationState& state,
                                     std::string_view from);

// The app origin, and the development address's origin when there is one:
// where the page is ours.
[[nodiscard]] std::vector<std::string> app_origins(const std::optional<std::string>& dev_url);

// A plain file name from a page-suggested one: no directories, no control
// characters, no leading dots, at most 200 bytes; "download" when nothing is
// left.
[[nodiscard]] std::string sanitize_download_name(std::string_view suggested);

// dir/name, or dir/"stem (n).ext" for the first n that does not exist yet.
[[nodiscard]] std::filesystem::path unique_download_path(const std::filesystem::path& dir,
                                                         const std::string& name);

}  // namespace webview_app
