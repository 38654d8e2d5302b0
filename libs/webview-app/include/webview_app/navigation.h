#pragma once
// Where the webview may go, and where downloads land. Pure functions; the
// GTK backend applies them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace webview_app {

enum class NavigationVerdict {
  Allow,         // stays in the webview
  OpenExternal,  // handed to the system browser
  Refuse,
};

// uri: the navigation's target. dev_url: the development address, when the
// build loads the page from there. user_gesture: the user clicked; external
// pages open in the browser only then.
[[nodiscard]] NavigationVerdict classify_navigation(std::string_view uri,
                                                    const std::optional<std::string>& dev_url,
                                                    bool user_gesture);

// A plain file name from a page-suggested one: no directories, no control
// characters, no leading dots, at most 200 bytes; "download" when nothing is
// left.
[[nodiscard]] std::string sanitize_download_name(std::string_view suggested);

// dir/name, or dir/"stem (n).ext" for the first n that does not exist yet.
[[nodiscard]] std::filesystem::path unique_download_path(const std::filesystem::path& dir,
                                                         const std::string& name);

}  // namespace webview_app
