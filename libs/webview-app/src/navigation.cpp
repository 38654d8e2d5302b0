#include "webview_app/navigation.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "webview_app/context.h"

namespace webview_app {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// scheme://authority, lower-cased; empty when the URI has no authority.
std::string origin_of(std::string_view uri) {
  auto colon = uri.find("://");
  if (colon == std::string_view::npos) return {};
  auto rest = uri.substr(colon + 3);
  auto end = rest.find_first_of("/?#");
  return lower(uri.substr(0, colon + 3 + (end == std::string_view::npos ? rest.size() : end)));
}

bool is_app_or_dev(std::string_view uri, const std::optional<std::string>& dev_url) {
  auto origin = origin_of(uri);
  if (origin == kAppOrigin) return true;
  return dev_url && !origin.empty() && origin == origin_of(*dev_url);
}

}  // namespace

NavigationVerdict classify_navigation(std::string_view uri,
                                      const std::optional<std::string>& dev_url,
                                      bool user_gesture) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos) return NavigationVerdict::Refuse;
  auto scheme = lower(uri.substr(0, colon));
  if (scheme == "about") {
    auto what = lower(uri.substr(colon + 1));
    return what == "blank" || what == "srcdoc" ? NavigationVerdict::Allow
                                               : NavigationVerdict::Refuse;
  }
  if (scheme == "blob") {
    return is_app_or_dev(uri.substr(colon + 1), dev_url) ? NavigationVerdict::Allow
                                                         : NavigationVerdict::Refuse;
  }
  if (is_app_or_dev(uri, dev_url)) return NavigationVerdict::Allow;
  if ((scheme == "http" || scheme == "https") && !origin_of(uri).empty()) {
    return user_gesture ? NavigationVerdict::OpenExternal : NavigationVerdict::Refuse;
  }
  return NavigationVerdict::Refuse;
}

std::string sanitize_download_name(std::string_view suggested) {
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
  if (!std::filesystem::exists(candidate, ec)) return candidate;
  auto dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
  for (int n = 1;; ++n) {
    candidate = dir / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
}

}  // namespace webview_app
