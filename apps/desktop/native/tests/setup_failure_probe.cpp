// Starts the app with a setup hook that fails, the way a failing window fit
// would, so the end-to-end suite can watch the fatal path on a real display.

#include "app.h"
#include "app_context.h"

int main() {
  return orvane::desktop::run(
      [] { return orvane::desktop::build_shipped_context(false); }, {},
      [](webview_app::AppHandle&) -> webview_app::Result<void> {
        return std::unexpected(std::string("window fitting failed: no monitor answered"));
      });
}
