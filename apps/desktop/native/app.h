#pragma once
// Process start-up: assembles the application on the webview framework and
// runs it. Returns the process exit status: 0 after a normal end of the run
// loop, 101 after a fatal start-up error (one line on standard error).

#include <expected>
#include <functional>
#include <string>

#include "webview_app/app.h"
#include "webview_app/context.h"

namespace orvane::desktop {

using ContextBuilder = std::function<std::expected<webview_app::Context, std::string>()>;

struct RunOptions {
  bool automation = false;  // let WebKitWebDriver drive the app's own view
  bool verbose = false;
};

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Builds the context on a named thread with an 8 MiB stack and waits for it.
// The error is the fatal line to print.
[[nodiscard]] std::expected<webview_app::Context, std::string> build_on_context_thread(
    const ContextBuilder& build);

// The setup hook: fits and shows "main", then brings up the native services.
[[nodiscard]] webview_app::Result<void> setup_app(webview_app::AppHandle& app);

// The setup hook can be replaced to exercise start-up failures.
[[nodiscard]] int run(const ContextBuilder& build, const RunOptions& options,
                      webview_app::SetupHook setup = setup_app);
// With what the binary carries.
[[nodiscard]] int run(const RunOptions& options);

}  // namespace orvane::desktop
