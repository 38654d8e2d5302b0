#include "webview_app/navigation.h"

#include <gtest/gtest.h>

#include <fstream>

namespace webview_app {
namespace {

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

TEST(Downloads, NamesAreReducedToAPlainFileName) {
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
  for (int i = 0; i < 100; ++i) chinese += "码";
  auto cut = sanitize_download_name(chinese);
  EXPECT_LE(cut.size(), 200u);
  EXPECT_EQ(cut.size() % 3, 0u);
}

TEST(Downloads, ExistingFilesAreNotOverwritten) {
  auto dir = std::filesystem::temp_directory_path() / ("wva-dl-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  EXPECT_EQ(unique_download_path(dir, "codes.csv"), dir / "codes.csv");
  std::ofstream(dir / "codes.csv") << "x";
  EXPECT_EQ(unique_download_path(dir, "codes.csv"), dir / "codes (1).csv");
  std::ofstream(dir / "codes (1).csv") << "x";
  EXPECT_EQ(unique_download_path(dir, "codes.csv"), dir / "codes (2).csv");
  std::ofstream(dir / "README") << "x";
  EXPECT_EQ(unique_download_path(dir, "README"), dir / "README (1)");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace webview_app
