/*
 * Checks where a webview window may navigate and which names downloaded files get. The navigation
 * tests are mostly tables: a row supplies the state, the request and a fixed time, and the
 * decision must return the expected verdict and next state. A sign-in hand-off lives entirely in
 * that state as a deadline, which is passed in and handed back, so rows do not depend on each
 * other or on real waiting. The download tests cover cleaning a suggested name and then finding a
 * free path for it, the latter against real files in a temporary directory.
 */
#include "webview_app/navigation.h"

#include <gtest/gtest.h>

#include <fstream>

namespace webview_app {
namespace {

// One navigation decision: state and request in; verdict, state and the two
// follow-ups out.
struct DecisionCase {
  const char* what;
  // State before the decision. It is empty when no hand-off is under way and otherwise holds the
  // time at which the hand-off expires.
  NavigationState state;
  std::string from;
  std::string uri;
  NavigationKind kind;
  bool gesture;
  bool new_window;
  NavigationVerdict verdict;
  NavigationState after;
  // Both follow-ups default to false, so rows name them only when one is expected or to stress
  // that none is.
  bool return_to_app = false;
  bool load_target = false;
};

// Decides every row from its own starting state at the same moment. The resulting state is
// compared but not fed into the next row, so rows can be reordered or added freely. The checks are
// EXPECTs, so one wrong row does not hide the others, and the label tells which row failed.
void expect_decisions(const NavigationPolicy& policy, const std::vector<DecisionCase>& cases,
                      SteadyTime now) {
  for (const auto& c : cases) {
    NavigationRequest request{c.from, c.uri, c.kind, c.gesture, c.new_window};
    auto d = decide_navigation(policy, c.state, request, now);
    EXPECT_EQ(d.verdict, c.verdict) << c.what;
    EXPECT_EQ(d.state, c.after) << c.what;
    EXPECT_EQ(d.return_to_app, c.return_to_app) << c.what;
    EXPECT_EQ(d.load_target, c.load_target) << c.what;
  }
}

// Covers classification without any hand-off: the app's own origin stays in the window, a web
// address leaves for the browser only with a user gesture, and other schemes are refused even with
// one.
TEST(Navigation, StaysOnTheAppOriginAndSendsTheWebToTheBrowser) {
  const std::optional<std::string> dev = "http://127.0.0.1:5113/";
  struct Case {
    const char* uri;
    bool gesture;
    std::optional<std::string> dev_url;
    NavigationVerdict verdict;
  };
  const std::vector<Case> cases = {
      {"orvane://app/index.html", false, {}, NavigationVerdict::Allow},
      {"orvane://app/members?x=1", false, {}, NavigationVerdict::Allow},
      {"ORVANE://APP/", false, {}, NavigationVerdict::Allow},
      {"orvane://other/index.html", false, {}, NavigationVerdict::Refuse},
      {"orvane://app.evil/", false, {}, NavigationVerdict::Refuse},
      {"about:blank", false, {}, NavigationVerdict::Allow},
      {"blob:orvane://app/5c1e", false, {}, NavigationVerdict::Allow},
      {"blob:https://example.com/5c1e", false, {}, NavigationVerdict::Refuse},
      {"https://example.com/docs", true, {}, NavigationVerdict::OpenExternal},
      {"http://example.com/", true, {}, NavigationVerdict::OpenExternal},
      {"https://example.com/docs", false, {}, NavigationVerdict::Refuse},
      {"http://127.0.0.1:5113/members", false, dev, NavigationVerdict::Allow},
      {"http://127.0.0.1:5113/members", true, {}, NavigationVerdict::OpenExternal},
      {"http://127.0.0.1:5114/", true, dev, NavigationVerdict::OpenExternal},
      {"file:///etc/passwd", true, {}, NavigationVerdict::Refuse},
      {"javascript:alert(1)", true, {}, NavigationVerdict::Refuse},
      {"data:text/html,hi", true, {}, NavigationVerdict::Refuse},
      {"orvane-launcher://product/1?action=upgrade", true, {}, NavigationVerdict::Refuse},
      {"no-scheme", true, {}, NavigationVerdict::Refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_navigation(c.uri, c.dev_url, c.gesture), c.verdict) << c.uri;
  }
}

// The sign-in hand-off, one row per situation.
TEST(Navigation, SignInHandOffKeepsItsPagesInTheWindowUntilTheReturn) {
  using enum NavigationKind;
  using V = NavigationVerdict;
  // A fixed moment instead of the real clock makes the deadlines exact. Starting an hour after the
  // clock's epoch keeps times just before t0, such as the expired deadline, later than the epoch.
  const auto t0 = SteadyTime{} + std::chrono::hours(1);
  const auto timeout = std::chrono::minutes(10);
  const NavigationPolicy policy{std::nullopt, "http://127.0.0.1:4200/api/v1/auth/sso/", timeout};
  const NavigationState idle;
  // Starting a hand-off at t0 must give exactly this state, a deadline ten minutes later, so the
  // same value serves both as input and as expected result.
  const NavigationState busy{t0 + timeout};
  // One second past its deadline at t0. The state still holds a value, so the decision has to
  // compare it with the current time and not merely see that it is set.
  const NavigationState expired{t0 - std::chrono::seconds(1)};
  const std::string app = "orvane://app/login";
  const std::string authorize =
      "http://127.0.0.1:4200/api/v1/auth/sso/feishu/"
      "authorize?returnTo=orvane%3A%2F%2Fapp&slug=demo";
  const std::string idp = "https://idp.example.com/oauth/login?client=1";
  const std::vector<DecisionCase> cases = {
      // Starting: only the page itself, from the app, to the backend's sign-in path.
      {"start by script", idle, app, authorize, PageStarted, false, false, V::Allow, busy, false},
      {"start from a click handler", idle, app, authorize, PageStarted, true, false, V::Allow, busy,
       false},
      {"restart from the app", busy, app, authorize, PageStarted, false, false, V::Allow, busy,
       false},
      {"a link is no hand-off", idle, app, authorize, LinkClick, true, false, V::OpenExternal, idle,
       false},
      {"nor a new window", idle, app, authorize, PageStarted, true, true, V::OpenExternal, idle,
       false},
      {"nor from a foreign page", idle, idp, authorize, PageStarted, false, false, V::Refuse, idle,
       false},
      {"other backend paths", idle, app, "http://127.0.0.1:4200/api/v1/auth/login", PageStarted,
       false, false, V::Refuse, idle, false},
      {"the prefix alone", idle, app, "http://127.0.0.1:4200/api/v1/auth/sso/", PageStarted, false,
       false, V::Refuse, idle, false},
      {"escapes below the prefix", idle, app,
       "http://127.0.0.1:4200/api/v1/auth/sso/%2e%2e/%2e%2e/admin", PageStarted, false, false,
       V::Refuse, idle, false},
      {"dot segments", idle, app, "http://127.0.0.1:4200/api/v1/auth/sso/../../admin", PageStarted,
       false, false, V::Refuse, idle, false},
      {"another port", idle, app, "http://127.0.0.1:4201/api/v1/auth/sso/feishu/authorize",
       PageStarted, false, false, V::Refuse, idle, false},
      {"another scheme", idle, app, "https://127.0.0.1:4200/api/v1/auth/sso/feishu/authorize",
       PageStarted, false, false, V::Refuse, idle, false},
      {"user info before the host", idle, app,
       "http://x@127.0.0.1:4200/api/v1/auth/sso/feishu/authorize", PageStarted, false, false,
       V::Refuse, idle, false},
      {"a look-alike host", idle, app,
       "http://127.0.0.1:4200.evil.example/api/v1/auth/sso/feishu/authorize", PageStarted, false,
       false, V::Refuse, idle, false},
      // Under way: the provider's pages stay, by redirect, script or form.
      {"redirect to the provider", busy, authorize, idp, Redirect, false, false, V::Allow, busy,
       false},
      {"the provider's form", busy, idp, "https://idp.example.com/oauth/submit", PageStarted, true,
       false, V::Allow, busy, false},
      {"plain http too", busy, idp, "http://sso.corp.example/cb?code=1", Redirect, false, false,
       V::Allow, busy, false},
      {"other schemes still refused", busy, idp, "file:///etc/passwd", PageStarted, false, false,
       V::Refuse, busy, false},
      {"no pop-ups in the window", busy, idp, "https://idp.example.com/help", PageStarted, false,
       true, V::Refuse, busy, false},
      // Ending.
      {"the return to the app", busy, "http://127.0.0.1:4200/api/v1/auth/sso/feishu/callback",
       "orvane://app", Redirect, false, false, V::Allow, idle, false, true},
      {"a click on the provider's page", busy, idp, "https://idp.example.com/terms", LinkClick,
       true, false, V::OpenExternal, idle, true},
      {"a click opening another window", busy, idp, "https://idp.example.com/terms", LinkClick,
       true, true, V::OpenExternal, idle, true},
      {"a click on the app while leaving it", busy, app, "https://example.com/docs", LinkClick,
       true, false, V::OpenExternal, idle, false},
      {"a click home", busy, idp, "orvane://app/login", LinkClick, true, false, V::Allow, idle,
       false},
      {"after the time-out", expired, idp, "https://idp.example.com/oauth/submit", PageStarted,
       true, false, V::OpenExternal, idle, true},
      {"after the time-out, home anyway", expired, idp, "orvane://app/", Redirect, false, false,
       V::Allow, idle, false, true},
      // Without a hand-off nothing changes.
      {"an ordinary web link", idle, app, "https://example.com/", LinkClick, true, false,
       V::OpenExternal, idle, false},
      {"an ordinary scripted trip", idle, app, "https://example.com/", PageStarted, false, false,
       V::Refuse, idle, false},
  };
  expect_decisions(policy, cases, t0);

  // This request is reused below with only the parts that matter changed. Under the first policy
  // it starts a hand-off.
  NavigationRequest start{app, authorize, PageStarted, false, false};
  // Without a prefix the sign-in address is just another web address, and a scripted trip there
  // has no gesture, so it is refused.
  EXPECT_EQ(decide_navigation({std::nullopt, std::nullopt, timeout}, idle, start, t0).verdict,
            V::Refuse)
      << "no hand-offs without a prefix";
  const NavigationPolicy dev{"http://127.0.0.1:5113/", policy.handoff_prefix, timeout};
  // The request must now come from the development origin, which counts as the app's own page once
  // dev_url is set.
  start.from = "http://127.0.0.1:5113/login";
  EXPECT_EQ(decide_navigation(dev, idle, start, t0).state, busy)
      << "the development page hands off too";
  NavigationRequest dev_home{idp, "http://127.0.0.1:5113/login", Redirect, false, false};
  auto home = decide_navigation(dev, busy, dev_home, t0);
  EXPECT_EQ(home.state, idle);
  EXPECT_FALSE(home.load_target) << "the network follows redirects to http itself";
  // The prefix spells out port 443 while the request leaves it out and writes part of the host in
  // capitals. As 443 is the default for https, both name the same origin and the hand-off starts.
  const NavigationPolicy default_port{std::nullopt, "https://api.example.com:443/api/v1/auth/sso/",
                                      timeout};
  start = {app, "https://API.example.com/api/v1/auth/sso/wecom/authorize?x=1", PageStarted, false,
           false};
  EXPECT_EQ(decide_navigation(default_port, idle, start, t0).state, busy)
      << "a default port and case do not matter";
}

// A launcher's scheme: only a click by the user on the app's own page hands it
// to the system; the window stays where it is.
TEST(Navigation, SystemSchemesOpenOnlyOnAUsersClickOnTheApp) {
  using enum NavigationKind;
  using V = NavigationVerdict;
  const auto t0 = SteadyTime{} + std::chrono::hours(1);
  const auto timeout = std::chrono::minutes(10);
  // The time-out keeps its default here. No row starts a hand-off, so no expected state is
  // computed from it; busy brings its own deadline.
  const NavigationPolicy policy{.dev_url = "http://127.0.0.1:5113/",
                                .handoff_prefix = "http://127.0.0.1:4200/api/v1/auth/sso/",
                                .system_schemes = {"orvane-launcher"}};
  const NavigationState idle;
  const NavigationState busy{t0 + timeout};
  const std::string upgrade = "orvane-launcher://product/quilora?action=upgrade";
  const std::string app = "orvane://app/dashboard";
  const std::string idp = "https://idp.example.com/login";
  // Opening needs a link click, a user gesture and an app page together, and rows drop one of
  // these at a time. The verdict and the hand-off are separate matters: a click on the provider's
  // page is refused, yet it still ends the hand-off and asks for the return to the app. The last
  // rows show that a configured scheme is not enough, because the address must also have slashes,
  // something after them, and no spaces or control characters.
  const std::vector<DecisionCase> cases = {
      {"a click on the app", idle, app, upgrade, LinkClick, true, false, V::OpenExternal, idle},
      {"a click asking for a new window", idle, app, upgrade, LinkClick, true, true,
       V::OpenExternal, idle},
      {"upper-case scheme", idle, app, "ORVANE-LAUNCHER://product/quilora?action=upgrade",
       LinkClick, true, false, V::OpenExternal, idle},
      {"on the development page", idle, "http://127.0.0.1:5113/dashboard", upgrade, LinkClick, true,
       false, V::OpenExternal, idle},
      {"a click during a hand-off ends it", busy, app, upgrade, LinkClick, true, false,
       V::OpenExternal, idle},
      {"a script", idle, app, upgrade, PageStarted, false, false, V::Refuse, idle},
      {"a script in a click handler", idle, app, upgrade, PageStarted, true, false, V::Refuse,
       idle},
      {"a redirect", idle, app, upgrade, Redirect, false, false, V::Refuse, idle},
      {"a link without the user", idle, app, upgrade, LinkClick, false, false, V::Refuse, idle},
      {"a foreign page", idle, idp, upgrade, LinkClick, true, false, V::Refuse, idle},
      {"a provider's page ends its hand-off", busy, idp, upgrade, LinkClick, true, false, V::Refuse,
       idle, true},
      {"a scheme not named", idle, app, "orvane-other://product/quilora", LinkClick, true, false,
       V::Refuse, idle},
      {"the scheme without an address", idle, app, "orvane-launcher://", LinkClick, true, false,
       V::Refuse, idle},
      {"the scheme without slashes", idle, app, "orvane-launcher:product", LinkClick, true, false,
       V::Refuse, idle},
      {"a space", idle, app, "orvane-launcher://product/quilora --help", LinkClick, true, false,
       V::Refuse, idle},
      {"a control character", idle, app, "orvane-launcher://product/\nquilora", LinkClick, true,
       false, V::Refuse, idle},
  };
  expect_decisions(policy, cases, t0);
  NavigationRequest click{app, upgrade, LinkClick, true, false};
  // This is the request that opens under the configured policy, so the empty scheme list alone
  // causes the refusal.
  EXPECT_EQ(decide_navigation({}, idle, click, t0).verdict, V::Refuse)
      << "no system schemes unless configured";
}

// Ending a hand-off always gives the idle state. The window is sent home only if a hand-off was
// under way and the current page is not the app's.
TEST(Navigation, AHandOffEndedFromOutsideSendsAForeignPageHome) {
  const NavigationPolicy policy{std::nullopt, "http://127.0.0.1:4200/api/v1/auth/sso/",
                                std::chrono::minutes(10)};
  // end_handoff takes no current time, so this deadline only marks a hand-off as under way.
  const NavigationState busy{SteadyTime{} + std::chrono::hours(1)};
  struct Case {
    NavigationState state;
    const char* from;
    bool return_to_app;
  };
  // An empty page address cannot be shown to be the app's, so it counts as foreign and leads home.
  // With no hand-off, even a foreign page is left alone.
  const std::vector<Case> cases = {
      {busy, "https://idp.example.com/login", true},
      {busy, "orvane://app/login", false},
      {busy, "", true},
      {{}, "https://idp.example.com/login", false},
  };
  for (const auto& c : cases) {
    auto end = end_handoff(policy, c.state, c.from);
    EXPECT_EQ(end.state, NavigationState{}) << c.from;
    EXPECT_EQ(end.return_to_app, c.return_to_app) << c.from;
  }
}

TEST(Navigation, AppOriginsIncludeTheDevelopmentAddress) {
  EXPECT_EQ(app_origins(std::nullopt), std::vector<std::string>{"orvane://app"});
  // An origin has no path, so the trailing slash of the configured address is dropped. The app's
  // own origin comes first.
  EXPECT_EQ(app_origins("http://127.0.0.1:5113/"),
            (std::vector<std::string>{"orvane://app", "http://127.0.0.1:5113"}));
}

TEST(Downloads, NamesAreReducedToAPlainFileName) {
  // Only the last path component counts, with either kind of slash, and leading dots go:
  // "../../.bashrc" becomes ".bashrc" and then "bashrc". Control characters are removed and outer
  // spaces trimmed, while inner spaces stay. If nothing is left, as with "...", the name is
  // "download". The long name is 304 bytes and is cut at 200, which costs it its extension.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"codes.csv", "codes.csv"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"dir\\win.txt", "win.txt"},
      {"a\nb\tc.csv", "abc.csv"},
      {"...", "download"},
      {"", "download"},
      {"  批次 1.zip  ", "批次 1.zip"},
      {std::string(300, 'x') + ".csv", std::string(200, 'x')},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_download_name(in), out) << in;
  // A cut never splits a UTF-8 sequence.
  std::string chinese;
  // Each character takes three bytes, 300 in all. 200 is not a multiple of three, so the cut must
  // fall back to 198 bytes or fewer, and a remainder would mean a split character.
  for (int i = 0; i < 100; ++i) chinese += "码";
  auto cut = sanitize_download_name(chinese);
  EXPECT_LE(cut.size(), 200u);
  EXPECT_EQ(cut.size() % 3, 0u);
}

TEST(Downloads, ExistingFilesAreNotOverwritten) {
  // The process id keeps test processes running at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("wva-dl-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  EXPECT_EQ(unique_download_path(dir, "codes.csv"), dir / "codes.csv");
  // The temporary stream closes at the end of the statement, so the file exists before the next
  // call looks for a free name.
  std::ofstream(dir / "codes.csv") << "x";
  EXPECT_EQ(unique_download_path(dir, "codes.csv"), dir / "codes (1).csv");
  std::ofstream(dir / "codes (1).csv") << "x";
  EXPECT_EQ(unique_download_path(dir, "codes.csv"), dir / "codes (2).csv");
  // With no extension the number goes at the end; in "codes (1).csv" it goes before the extension.
  std::ofstream(dir / "README") << "x";
  EXPECT_EQ(unique_download_path(dir, "README"), dir / "README (1)");
  // Reached even after a failed check, because EXPECT does not leave the test as ASSERT would.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace webview_app
