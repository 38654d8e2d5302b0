#pragma once
// The desktop application's configuration and embedded content, assembled
// into the framework's context.

#include <expected>
#include <string>

#include "embed/content_table.h"
#include "embed/embedded.h"
#include "webview_app/context.h"

namespace orvane::desktop {

inline constexpr const char* kProductName = "orvane-quilora-console";
// One version for the whole project, from its build.
inline constexpr const char* kVersion = ORVANE_VERSION;
inline constexpr const char* kIdentifier = "com.orvane.quilora";
inline constexpr const char* kMainWindow = "main";
// Only development builds load the console from here.
inline constexpr const char* kDevUrl = "http://127.0.0.1:5113/";
// The backend's API base, the same the console is built with.
inline constexpr const char* kApiBase = ORVANE_API_BASE;

struct ContextSources {
  const embed::ContentTable* content;
  const embed::EmbeddedIcon* icon;  // may be null
  bool use_dev_url = false;
  bool verbose = false;  // debug lines about asset fallbacks
  std::string version = kVersion;
  std::string dev_url = kDevUrl;
  std::string api_base = kApiBase;
};

// The configured window and capability, as data.
[[nodiscard]] webview_app::WindowConfig main_window_config();
[[nodiscard]] std::vector<webview_app::Capability> capabilities();

// Fails for a malformed version, development address or API base: a build
// defect.
[[nodiscard]] std::expected<webview_app::Context, std::string> build_context(
    const ContextSources& sources);

// The context from what this binary carries.
[[nodiscard]] std::expected<webview_app::Context, std::string> build_shipped_context(bool verbose);

}  // namespace orvane::desktop
