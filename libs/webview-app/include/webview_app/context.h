#pragma once
// The application context: configuration, embedded content and icon, built
// once before the run loop and immutable afterwards.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace webview_app {

struct WindowConfig {
  std::string label;
  std::string title;
  // Path inside the application scheme, e.g. "index.html".
  std::string url;
  double width = 800;  // logical pixels
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  bool fullscreen = false;
  bool visible = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool focus = true;
  bool shadow = true;
  bool transparent = false;
  bool maximized = false;
  bool always_on_top = false;
};

// A set of framework operations the page may call in the windows it names.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  // Fully qualified framework commands, e.g. "plugin:window|is_maximized".
  std::set<std::string> permissions;
};

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

// One served resource.
struct SchemeResponse {
  std::vector<uint8_t> body;
  std::string content_type;
};

// Maps the URL path of an application-scheme request to a response; none
// means not found. Called on the main thread for every request.
using SchemeResolver = std::function<std::optional<SchemeResponse>(std::string_view path)>;

struct Icon {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

struct Context {
  AppIdentity identity;
  std::vector<WindowConfig> windows;
  std::vector<Capability> capabilities;
  SchemeResolver assets;
  std::optional<Icon> icon;
  // Development builds may load the page from here instead (http URL).
  std::optional<std::string> dev_url;
  // The backend's sign-in address prefix, under which the page may hand the
  // window off (see navigation.h); none: the window never leaves the app.
  std::optional<std::string> handoff_prefix;
  // Schemes the system opens when the user clicks a link to them (see
  // NavigationPolicy::system_schemes).
  std::vector<std::string> system_schemes;
};

// Origin of the embedded content.
inline constexpr std::string_view kAppScheme = "orvane";
inline constexpr std::string_view kAppOrigin = "orvane://app";

}  // namespace webview_app
