/*
 * Turns a set of sources into the framework's context. build_context checks the version,
 * development address, API base and content in that order and returns the first error, so a
 * context exists only once its inputs have passed. It then adds the window, the permissions, an
 * asset callback over the embedded table and an optional icon. build_shipped_context supplies the
 * linked-in content and the build's own settings.
 */
#include "app_context.h"

#include <cstdio>
#include <regex>

#include "embed/serve.h"
#include "webview_app/core_commands.h"

extern const orvane::embed::ContentTable orvane_console_content;
extern const orvane::embed::EmbeddedIcon orvane_window_icon;

namespace orvane::desktop {
namespace {

// Three numbers without leading zeros, then optional suffixes: "1.2.3-beta+5" passes, "01.2.3" and
// "1.2" do not.
bool valid_version(const std::string& v) {
  static const std::regex semver(
      R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$)");
  return std::regex_match(v, semver);
}

bool valid_dev_url(const std::string& url) {
  static const std::regex http(R"(^http://(127\.0\.0\.1|localhost|\[::1\]):[0-9]{1,5}/.*$)");
  return std::regex_match(url, http);
}

bool valid_api_base(const std::string& url) {
  static const std::regex web(R"(^https?://[^/?#@\s]+(/[A-Za-z0-9._~/-]*)?$)");
  return std::regex_match(url, web) && !url.ends_with("/");
}

}  // namespace

webview_app::WindowConfig main_window_config() {
  webview_app::WindowConfig w;
  w.label = kMainWindow;
  w.title = "Orvane 澜栈 控制台";
  w.url = "index.html";
  w.width = 1280;
  w.height = 800;
  w.min_width = 960;
  w.min_height = 600;
  w.center = false;
  w.fullscreen = false;
  // Window fitting sizes and places the window, then shows it.
  w.visible = false;
  return w;
}

std::vector<webview_app::Capability> capabilities() {
  return {{"default", {kMainWindow}, webview_app::default_core_permissions()}};
}

std::expected<webview_app::Context, std::string> build_context(const ContextSources& sources) {
  webview_app::Context ctx;
  ctx.identity = {kProductName, sources.version, kIdentifier};
  if (!valid_version(ctx.identity.version)) {
    return std::unexpected("invalid version `" + ctx.identity.version + "` in the configuration");
  }
  // The development address is checked only when it is used, so a malformed one does not stop
  // other builds.
  if (sources.use_dev_url) {
    if (!valid_dev_url(sources.dev_url)) {
      return std::unexpected("invalid development address `" + sources.dev_url +
                             "` in the configuration");
    }
    ctx.dev_url = sources.dev_url;
  }
  if (!valid_api_base(sources.api_base)) {
    return std::unexpected("invalid API base `" + sources.api_base + "` in the configuration");
  }
  // The console's single sign-on starts here and comes back to orvane://app.
  ctx.handoff_prefix = sources.api_base + "/auth/sso/";
  // The update pill's upgrade link goes to the product launcher.
  ctx.system_schemes = {"orvane-launcher"};
  if (sources.content == nullptr) return std::unexpected(std::string("no embedded content"));
  ctx.windows = {main_window_config()};
  ctx.capabilities = capabilities();
  // The asset callback keeps this pointer, not the sources reference, because sources may be a
  // local of the caller. The table itself must outlive the context.
  const embed::ContentTable* table = sources.content;
  embed::Log log = [verbose = sources.verbose](embed::LogLevel level, const std::string& line) {
    if (level == embed::LogLevel::Error || verbose)
      std::fprintf(stderr, "[assets] %s\n", line.c_str());
  };
  ctx.assets = [table, log](std::string_view path) -> std::optional<webview_app::SchemeResponse> {
    auto served = embed::serve(*table, path, log);
    if (!served) return std::nullopt;
    return webview_app::SchemeResponse{std::move(served->body), std::move(served->content_type)};
  };
  // The pixels are copied into the context, and without them the icon is left unset.
  if (sources.icon != nullptr && sources.icon->rgba != nullptr) {
    ctx.icon = webview_app::Icon{
        sources.icon->width, sources.icon->height,
        std::vector<uint8_t>(sources.icon->rgba, sources.icon->rgba + sources.icon->size)};
  }
  return ctx;
}

std::expected<webview_app::Context, std::string> build_shipped_context(bool verbose) {
#ifdef ORVANE_DEV_SERVER
  constexpr bool dev = true;
#else
  constexpr bool dev = false;
#endif
  // The unlisted fields keep their defaults: kVersion, kDevUrl and kApiBase.
  ContextSources sources{&orvane_console_content, &orvane_window_icon, dev, verbose};
  return build_context(sources);
}

}  // namespace orvane::desktop
