/*
 * Starts the application and turns start-up errors into an exit status. run registers the daemon
 * credential store, the bridge commands and the setup hook on a builder, builds the context on a
 * separate thread, then hands it to the framework's run. setup_app later looks up the store that
 * run registered, so registration has to come first. Failures travel back as error text to run,
 * which prints one line and returns 101.
 */
#include "app.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "app_context.h"
#include "bridge_commands.h"
#include "bridge_handler.h"
#include "daemon_control.h"
#include "orvane_window_fit/window_fit.h"

namespace orvane::desktop {
namespace {

// A CRLF pair becomes two spaces, so "a\r\nb" prints as "a  b" on a single line.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

int fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", one_line(message).c_str());
  std::fflush(stderr);
  return 101;
}

// Lives on the stack of build_on_context_thread, which joins before returning, so the thread's
// pointer to it stays valid. An empty result means the thread stored nothing.
struct ContextJob {
  const ContextBuilder* build;
  std::optional<std::expected<webview_app::Context, std::string>> result;
};

void* context_thread(void* arg) {
  pthread_setname_np(pthread_self(), "orvane-context");
  auto* job = static_cast<ContextJob*>(arg);
  job->result = (*job->build)();
  return nullptr;
}

// Owns pthread attributes for the duration of one thread creation.
struct ThreadAttr {
  pthread_attr_t attr;
  int status;
  ThreadAttr() : status(pthread_attr_init(&attr)) {}
  ~ThreadAttr() {
    // Attributes that failed to initialise must not be destroyed.
    if (status == 0) pthread_attr_destroy(&attr);
  }
  ThreadAttr(const ThreadAttr&) = delete;
  ThreadAttr& operator=(const ThreadAttr&) = delete;
};

}  // namespace

std::expected<webview_app::Context, std::string> build_on_context_thread(
    const ContextBuilder& build) {
  ContextJob job{&build, std::nullopt};
  ThreadAttr attr;
  int status = attr.status;
  // The first failure is kept and skips the later steps. These calls return the error number
  // itself, so strerror gets status, not errno.
  if (status == 0) status = pthread_attr_setstacksize(&attr.attr, kContextStackBytes);
  pthread_t thread;
  if (status == 0) status = pthread_create(&thread, &attr.attr, context_thread, &job);
  if (status != 0) {
    return std::unexpected(std::string("unable to create thread with 8MiB stack: ") +
                           std::strerror(status));
  }
  pthread_join(thread, nullptr);
  // Two layers can fail: the optional is empty without a result, and the inner expected holds the
  // builder's error.
  if (!job.result || !*job.result) {
    return std::unexpected("error while creating the generated application context: " +
                           (job.result ? job.result->error() : std::string("no result")));
  }
  return std::move(**job.result);
}

webview_app::Result<void> setup_app(webview_app::AppHandle& app) {
  // 1. Fit and show the main window; without it nothing is shown.
  if (auto window = app.window(kMainWindow)) {
    // A fitting error ends setup before the services below start, whereas a missing window merely
    // skips this step.
    if (auto fitted = window_fit::install(window); !fitted) return std::unexpected(fitted.error());
  }
  // 2. Session watcher.
  start_session_watcher(app);
  // 3. Control server (detached task on the async runtime).
  if (auto auth = app.state<QuiloraDaemonAuth>()) start_control_server(app, auth->store);
  // 4. Command-line tool installer (synchronous, result ignored).
  (void)install_command_line_tool(app);
  return {};
}

int run(const ContextBuilder& build, const RunOptions& options, webview_app::SetupHook setup) {
  webview_app::Builder builder;
  builder.manage(QuiloraDaemonAuth{orvane_cmd::daemon::new_auth_store()});
  builder.commands(make_bridge_handler(shipped_bridge_commands()));
  builder.setup(std::move(setup));
  builder.automation(options.automation);
  auto context = build_on_context_thread(build);
  if (!context) return fatal(context.error());
  auto ran = builder.run(std::move(*context));
  if (!ran) {
    if (ran.error().kind == webview_app::RunError::Kind::Setup)
      return fatal("Failed to setup app: " + ran.error().message);
    return fatal("error while running " + std::string(kProductName) +
                 " application: " + ran.error().message);
  }
  return 0;
}

int run(const RunOptions& options) {
  bool verbose = options.verbose;
  return run([verbose] { return build_shipped_context(verbose); }, options);
}

}  // namespace orvane::desktop
