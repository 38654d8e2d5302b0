// The GTK 3 + WebKitGTK backend of Builder::run.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "../app_core.h"
#include "../dispatch.h"
#include "gobject_ptr.h"
#include "gtk_window.h"
#include "orvane_base/private_dir.h"
#include "orvane_base/process.h"
#include "webview_app/app.h"
#include "webview_app/bridge.h"
#include "webview_app/core_commands.h"
#include "webview_app/navigation.h"

namespace webview_app {
namespace {

using gtk::GCharPtr;
using gtk::GObjectPtr;

// One launched application: everything the GTK callbacks need.
struct Session {
  std::shared_ptr<AppCore> core;
  Context context;
  CommandHandler handler;
  // Fixed for the session and shared by its windows; what changes during navigation is kept per
  // window in WindowBinding.
  NavigationPolicy navigation;
  bool automation = false;
  GObjectPtr<WebKitWebContext> web_context;
  // Entries stay here after their window has closed, so code that walks this list tests view() or
  // widget() for null before use.
  std::vector<std::shared_ptr<gtk::GtkAppWindow>> windows;
  // Raised in create_window and lowered in on_window_destroy; reaching zero ends the main loop.
  int open_windows = 0;
  // True just while gtk_main runs. It keeps on_window_destroy from calling gtk_main_quit when no
  // loop is running, as when a failed setup closes the windows.
  bool looping = false;
};

// Path of an application-scheme URI, still percent-encoded; none for another host.
std::optional<std::string> app_path(std::string_view uri) {
  std::string prefix = std::string(kAppOrigin);
  // The size test guards the comparison, which reads prefix.size() bytes from a view that need not
  // end in a null. Scheme and host are matched without regard to ASCII case.
  if (uri.size() < prefix.size() ||
      g_ascii_strncasecmp(uri.data(), prefix.data(), prefix.size()) != 0) {
    return std::nullopt;
  }
  auto rest = uri.substr(prefix.size());
  // What follows the origin must begin a path, query or fragment; otherwise a longer host that
  // merely starts with the same text would pass.
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#')
    return std::nullopt;
  // After the origin, "/a%20b?x#y" gives "/a%20b". Without a query or fragment `end` is npos and
  // substr takes the whole rest; a bare origin gives an empty path.
  auto end = rest.find_first_of("?#");
  return std::string(rest.substr(0, end));
}

void finish_response(WebKitURISchemeRequest* request, guint status, const char* reason,
                     std::vector<uint8_t> body, const std::string& content_type) {
  // The body moves to the heap so that GBytes can use it without a copy and free it whenever the
  // stream is done, which may be after this function has returned.
  auto owned = std::make_unique<std::vector<uint8_t>>(std::move(body));
  gsize length = owned->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), length,
      [](gpointer p) {
        // The unnamed unique_ptr is destroyed at the end of the statement and takes the vector
        // with it.
        std::unique_ptr<std::vector<uint8_t>>(static_cast<std::vector<uint8_t>*>(p));
      },
      owned.get());
  // Ownership passes to the free function above, so the unique_ptr must let go here or the vector
  // would be freed twice.
  owned.release();
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference to the bytes, so this one can be dropped already.
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  // fetch() reads the type from the headers, not from the response object.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  soup_message_headers_replace(headers, "Content-Length", std::to_string(length).c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* session = static_cast<Session*>(data);
  auto path = app_path(webkit_uri_scheme_request_get_uri(request));
  std::optional<SchemeResponse> found;
  // A foreign host, an application without an asset source and an unknown path leave `found` empty
  // alike and share the 404 below.
  if (path && session->context.assets) found = session->context.assets(*path);
  if (!found) {
    std::string text = "not found";
    finish_response(request, 404, "Not Found", std::vector<uint8_t>(text.begin(), text.end()),
                    "text/plain");
    return;
  }
  finish_response(request, 200, "OK", std::move(found->body), found->content_type);
}

std::optional<std::string> known_directory(std::string_view name);

// A GLib timeout removed when its owner goes.
class TimeoutSource {
 public:
  TimeoutSource() = default;
  ~TimeoutSource() { cancel(); }
  TimeoutSource(const TimeoutSource&) = delete;
  TimeoutSource& operator=(const TimeoutSource&) = delete;
  void start(std::chrono::milliseconds after, GSourceFunc callback, gpointer data) {
    // Drops a source that is still pending, so one object never has two timers running.
    cancel();
    // A deadline already past gives a negative count, which would turn into a huge guint; zero
    // makes the callback run on the next turn of the loop. The upper clamp keeps a long wait from
    // wrapping round to a short one.
    auto ms = std::max<std::chrono::milliseconds::rep>(0, after.count());
    id_ = g_timeout_add(static_cast<guint>(std::min<decltype(ms)>(ms, G_MAXUINT)), callback, data);
  }
  void cancel() {
    if (id_ != 0) g_source_remove(std::exchange(id_, 0));
  }
  // The source has fired and removes itself.
  void fired() { id_ = 0; }

 private:
  // Zero means no pending source, as GLib hands out ids above zero. GLib logs a critical when
  // asked to remove an id that is already gone, so fired() must clear it before the callback
  // returns.
  guint id_ = 0;
};

// Binds a window's content manager, view and navigation to the session it
// belongs to.
struct WindowBinding {
  // Signal handlers and the timer hold this binding's address as their data, so it must not move
  // in memory, and the session must outlive it.
  Session* session;
  std::shared_ptr<gtk::GtkAppWindow> window;
  // Where return_to_app sends the window when a hand-off ends without success.
  std::string start_url;
  // Carries the hand-off deadline, handoff_until, while one is under way. Change it through
  // set_navigation_state, which keeps the timer in step; on_handoff_timeout writes it directly
  // because its timer has just fired.
  NavigationState navigation;
  TimeoutSource handoff_timer;
};

// The page that posts must be ours: the bridge answers nothing to other origins.
bool from_app_origin(const Session& session, WebKitWebView* view) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  // These pages are turned away before classify_navigation is asked, so its verdict on them has no
  // effect on the bridge. A view with no address yet is refused too.
  if (uri == nullptr || g_str_has_prefix(uri, "about:") || g_str_has_prefix(uri, "blob:"))
    return false;
  return classify_navigation(uri, session.context.dev_url, false) == NavigationVerdict::Allow;
}

struct ReplyTarget {
  // Holds an extra reference because the answer may come long after the signal handler has
  // returned, when a command finishes later.
  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> js_ref;
  // Borrowed from js_ref, which must stay declared before it: members are initialized in order of
  // declaration, and this one reads js_ref.
  JSCContext* js;
  ReplyTarget(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)),
        js_ref(JSC_CONTEXT(g_object_ref(c))),
        js(js_ref.get()) {}
  ~ReplyTarget() { webkit_script_message_reply_unref(reply); }
  ReplyTarget(const ReplyTarget&) = delete;
  ReplyTarget& operator=(const ReplyTarget&) = delete;
};

void answer(const ReplyTarget& target, const Result<nlohmann::ordered_json>& result) {
  // Returning an error message rejects the promise in the page; the value path below resolves it,
  // and invoke in bridge_script parses the text back with JSON.parse.
  if (!result) {
    webkit_script_message_reply_return_error_message(target.reply, result.error().c_str());
    return;
  }
  // As text: an object handed across as a value loses its key order on the way.
  auto text = result->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  GObjectPtr<JSCValue> value(jsc_value_new_string(target.js, text.c_str()));
  webkit_script_message_reply_return_value(target.reply, value.get());
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* binding = static_cast<WindowBinding*>(data);
  Session& session = *binding->session;
  // Shared because the responder's lambda keeps the target after this function has returned; the
  // last copy to go releases the reply and the context.
  auto target = std::make_shared<ReplyTarget>(reply, jsc_value_get_context(value));
  // Judged by the view's present address, before the message text is even read. The key check in
  // parse_bridge_message follows as a second, separate condition.
  if (!from_app_origin(session, binding->window->view())) {
    answer(*target, std::unexpected(std::string("bridge call refused")));
    return TRUE;
  }
  // A value with no JSON form, such as undefined, gives null here. It is passed on as an empty
  // text, which fails to parse and is refused like other malformed calls.
  GCharPtr text(jsc_value_to_json(value, 0));
  // The capabilities and the handler are held by reference; both belong to the session, which
  // lives until run returns.
  DispatchTarget dispatch{binding->window.get(), binding->window->label(),
                          session.context.capabilities, session.handler, known_directory};
  dispatch_bridge_message(
      session.core, text ? text.get() : "", dispatch,
      Responder([target](Result<nlohmann::ordered_json> r) { answer(*target, r); }));
  // TRUE tells WebKit that the message is taken care of, even if the reply is sent later through
  // the reference in ReplyTarget.
  return TRUE;
}

// The page's storage holds its refresh token: its data and cache folders are
// the app's own and private (WebKit's defaults are world-readable).
GObjectPtr<WebKitWebContext> private_web_context(const std::string& product) {
  const std::string data = std::string(g_get_user_data_dir()) + "/" + product;
  const std::string cache = std::string(g_get_user_cache_dir()) + "/" + product;
  // Comes before the data manager is created, so that WebKit finds these folders in place instead
  // of making them with its own permissions.
  for (const auto& dir : {data, cache}) {
    if (auto made = orvane_base::make_private_tree(dir); !made) {
      std::fprintf(stderr, "[webview] cannot make the storage folder private: %s\n",
                   made.error().c_str());
    }
  }
  GObjectPtr<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                   "base-cache-directory", cache.c_str(), nullptr)));
  return GObjectPtr<WebKitWebContext>(
      webkit_web_context_new_with_website_data_manager(manager.get()));
}

std::filesystem::path download_dir() {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // The user may have no download folder configured; known_directory uses the same fallback, so
  // the page is told the folder that downloads really go to.
  if (dir != nullptr) return dir;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

std::optional<std::string> known_directory(std::string_view name) {
  // run sets the program name to the product name, so "appData" and "appCache" name the same
  // folders that private_web_context hands to WebKit.
  const char* product = g_get_prgname();
  std::string app = product ? product : "";
  auto special = [](GUserDirectory d) -> std::optional<std::string> {
    const char* dir = g_get_user_special_dir(d);
    // Without a configured folder the page gets an error from resolve_directory, not a guessed
    // path. "download" differs, as it has a fallback.
    return dir ? std::optional<std::string>(dir) : std::nullopt;
  };
  if (name == "home") return g_get_home_dir();
  if (name == "temp") return g_get_tmp_dir();
  if (name == "data" || name == "localData") return g_get_user_data_dir();
  if (name == "config") return g_get_user_config_dir();
  if (name == "cache") return g_get_user_cache_dir();
  if (name == "appData" || name == "appLocalData")
    return std::string(g_get_user_data_dir()) + "/" + app;
  if (name == "appConfig") return std::string(g_get_user_config_dir()) + "/" + app;
  if (name == "appCache") return std::string(g_get_user_cache_dir()) + "/" + app;
  if (name == "download") return download_dir().string();
  if (name == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (name == "picture") return special(G_USER_DIRECTORY_PICTURES);
  if (name == "resource") {
    // If the executable's path cannot be found, control falls through to the nullopt at the end.
    if (auto exe = orvane_base::executable_path()) return exe->parent_path().string();
  }
  return std::nullopt;
}

void open_external(const char* uri) {
  // argv, not a shell: the URI is one argument and starts with its scheme.
  const char* argv[] = {"xdg-open", uri, nullptr};
  GError* error = nullptr;
  // Returns as soon as the program has started, so the main thread does not wait for it. No
  // process id is asked for and G_SPAWN_DO_NOT_REAP_CHILD is not set, so GLib collects the child
  // itself. `error` is filled in just when the call fails.
  if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                     GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                 G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, nullptr, &error)) {
    std::fprintf(stderr, "[webview] cannot open %s: %s\n", uri, error->message);
    g_error_free(error);
  }
}

const char* view_uri(WebKitWebView* view) {
  // A null address becomes an empty text, so callers can compare and copy it freely. The pointer
  // belongs to the view and must be used before the view navigates.
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri ? uri : "";
}

// A hand-off that ended elsewhere: the window goes back to the console.
void return_to_app(WindowBinding& binding) {
  if (auto* view = binding.window->view())
    webkit_web_view_load_uri(view, binding.start_url.c_str());
}

gboolean on_handoff_timeout(gpointer data) {
  auto* binding = static_cast<WindowBinding*>(data);
  // Must come first: the source ends when this returns, and a stale id would later be passed to
  // g_source_remove.
  binding->handoff_timer.fired();
  auto end = end_handoff(binding->session->navigation, binding->navigation,
                         view_uri(binding->window->view()));
  binding->navigation = end.state;
  if (end.return_to_app) {
    std::fprintf(stderr, "[webview] sign-in hand-off timed out\n");
    return_to_app(*binding);
  }
  return G_SOURCE_REMOVE;
}

void set_navigation_state(WindowBinding& binding, const NavigationState& state) {
  // Compared with the old state, so this must be worked out before the assignment below. An
  // unchanged state leaves the running timer alone; a changed one with a deadline starts it again.
  const bool restarted = state.handoff_until && state != binding.navigation;
  binding.navigation = state;
  if (!state.handoff_until) {
    binding.handoff_timer.cancel();
  } else if (restarted) {
    // Rounded up so that the timer does not fire before the deadline: 0.4 ms left becomes 1 ms,
    // where a plain cast would give 0. A deadline already past is clamped by start().
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*state.handoff_until -
                                                             std::chrono::steady_clock::now());
    binding.handoff_timer.start(left, on_handoff_timeout, &binding);
  }
}

// WebKitGTK does not say which frame navigates: a frame's navigation counts
// as the window's.
NavigationKind kind_of(WebKitNavigationAction* action, bool gesture) {
  // Tested first, so a redirect that follows a clicked link counts as a redirect and not as
  // another click.
  if (webkit_navigation_action_is_redirect(action)) return NavigationKind::Redirect;
  // A click made by script carries no user gesture, so it falls through to PageStarted.
  if (gesture &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
    return NavigationKind::LinkClick;
  return NavigationKind::PageStarted;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* binding = static_cast<WindowBinding*>(data);
  // Response decisions are dealt with first because the cast to a navigation decision below would
  // be wrong for them. Content that WebKit cannot display is turned into a download; FALSE leaves
  // other responses to the default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    return FALSE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const char* uri = target ? target : "";
  bool gesture = webkit_navigation_action_is_user_gesture(action);
  bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  NavigationRequest request{view_uri(view), uri, kind_of(action, gesture), gesture, new_window};
  auto decided = decide_navigation(binding->session->navigation, binding->navigation, request,
                                   std::chrono::steady_clock::now());
  // Stored before the verdict is acted on, because the loads started below bring further policy
  // decisions that must be judged by the new state.
  set_navigation_state(*binding, decided.state);
  switch (decided.verdict) {
    case NavigationVerdict::Allow:
      // Tested before new_window, so a target marked load_target opens in this view even when the
      // page asked for a new window.
      if (decided.load_target) {
        // `uri` points into the request that this decision owns, so it is copied before the
        // decision is settled.
        const std::string home(uri);
        webkit_policy_decision_ignore(decision);
        webkit_web_view_load_uri(view, home.c_str());
      } else if (new_window) {
        // One window per page: a link asking for a new window is ignored.
        webkit_policy_decision_ignore(decision);
      } else {
        webkit_policy_decision_use(decision);
      }
      break;
    case NavigationVerdict::OpenExternal:
      open_external(uri);
      webkit_policy_decision_ignore(decision);
      break;
    case NavigationVerdict::Refuse:
      std::fprintf(stderr, "[webview] navigation refused: %s\n", uri);
      webkit_policy_decision_ignore(decision);
      break;
  }
  // Independent of the verdict, and placed after the switch so that the current decision is
  // settled before start_url is loaded.
  if (decided.return_to_app) return_to_app(*binding);
  // TRUE says the decision has been made here, which keeps WebKit's default handler from making
  // another.
  return TRUE;
}

// A sign-in page that cannot load leaves the window nowhere; the console
// starts again instead, its login page showing the company typed before.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                        gpointer data) {
  auto* binding = static_cast<WindowBinding*>(data);
  // Outside a hand-off WebKit's usual error handling applies. A cancelled load or a policy error
  // does not mean that the sign-in page is unreachable: the first comes up when another load takes
  // over, the second when a policy decision stops the load, as with a download.
  if (!binding->navigation.handoff_until ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      error->domain == WEBKIT_POLICY_ERROR) {
    return FALSE;
  }
  auto end = end_handoff(binding->session->navigation, binding->navigation,
                         failing_uri ? failing_uri : "");
  // Must precede return_to_app, so that the load of the start page is judged by the state after
  // the hand-off. If the new state has no deadline, this also stops the timer.
  set_navigation_state(*binding, end.state);
  if (!end.return_to_app) return FALSE;
  std::fprintf(stderr, "[webview] sign-in hand-off failed at %s: %s\n",
               failing_uri ? failing_uri : "", error->message);
  return_to_app(*binding);
  // TRUE keeps WebKit from showing its own error page over the start page that is now loading.
  return TRUE;
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  auto dir = download_dir();
  // The error is not examined: a folder that already exists is none, and if the folder could not
  // be made, the download itself fails.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  auto path = unique_download_path(dir, sanitize_download_name(suggested ? suggested : ""));
  // The destination is given as a URI. Should the path have no such form, the download is
  // cancelled and the signal still counts as handled.
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The free name was picked a moment ago, and another program may have taken it since. With
  // overwriting off the download then fails instead of replacing that file.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* session = static_cast<Session*>(data);
  // Automation drives the application's first window instead of getting a new one, and null if no
  // window was made.
  return session->windows.empty() ? nullptr : session->windows.front()->view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* automation, gpointer data) {
  auto* session = static_cast<Session*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, session->core->identity.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Parts that are missing or not numeric keep their zero: "1.2" gives 1, 2, 0, and a suffix as in
  // "1.2.3-rc" is ignored.
  std::sscanf(session->core->identity.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(automation, info);
  webkit_application_info_unref(info);
  g_signal_connect(automation, "create-web-view", G_CALLBACK(on_automation_create_view), session);
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto* binding = static_cast<WindowBinding*>(data);
  // Reached when page script closes its window. Destroying the widget emits "destroy", so the
  // counting is left to on_window_destroy; a window already gone has no widget.
  if (auto* widget = binding->window->widget()) gtk_widget_destroy(widget);
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* binding = static_cast<WindowBinding*>(data);
  // From here on the window object must not touch its GTK pointers; the object itself lives on in
  // the session's list and perhaps in application code.
  binding->window->detach();
  // The decrement stands first in the condition so that it happens even when no loop is running.
  if (--binding->session->open_windows == 0 && binding->session->looping) gtk_main_quit();
}

GdkPixbuf* icon_pixbuf(const Icon& icon) {
  // The data must hold exactly four bytes per pixel, 1024 for a 16 by 16 icon, since the pixbuf
  // reads by these dimensions. The cast makes the product 64 bits wide on 64-bit systems, where 32
  // bits could wrap. On null, create_window sets no icon.
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != std::size_t(icon.width) * icon.height * 4) {
    return nullptr;
  }
  // g_bytes_new copies the pixels, so the pixbuf does not depend on the Icon staying alive. The
  // caller owns the returned reference.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

std::string start_url(const Session& session, const WindowConfig& config) {
  if (session.context.dev_url) {
    std::string base = *session.context.dev_url;
    // Drops one trailing slash, so a base with it and a base without it lead to the same address
    // once "/" is added below.
    if (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/" + config.url;
  }
  return std::string(kAppOrigin) + "/" + config.url;
}

// Until its web process has committed the first page, a view has nothing to
// show, and drawing it makes GTK's main thread wait up to half a second for
// that process, which may itself be waiting for the main thread. The window
// shows its background meanwhile.
gboolean skip_draw(GtkWidget*, cairo_t*, gpointer) {
  // TRUE ends the emission of "draw" before the view's own handler, which is the part that would
  // wait for the web process.
  return TRUE;
}

void on_first_commit(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // A failed load ends without a commit.
  if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
  // Disconnecting matches both function and data, so the null here must equal the one given in
  // hold_drawing_until_committed. Both handlers go, which makes this a one-time step: later page
  // loads draw as usual.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(skip_draw), nullptr);
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_first_commit), nullptr);
  // The draws requested so far were swallowed, so the view has to ask for a fresh one or it could
  // stay blank.
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

void hold_drawing_until_committed(WebKitWebView* view) {
  // Both connections must be made before the first load starts, or its commit could pass unseen
  // and the view would never draw.
  g_signal_connect(view, "draw", G_CALLBACK(skip_draw), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_first_commit), nullptr);
}

void create_window(Session& session, const WindowConfig& config,
                   std::vector<std::unique_ptr<WindowBinding>>& bindings) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  WebKitUserContentManager* ucm = content.get();
  auto script_text = bridge_script(session.core->secrets, app_origins(session.context.dev_url));
  // The null lists let WebKit inject the script into pages of any address; the test at the start
  // of bridge_script confines it to the app's origins. Document start puts it ahead of the page's
  // own scripts.
  WebKitUserScript* script =
      webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      ucm, std::string(kBridgeChannel).c_str(), nullptr);

  // These three properties can be set just at construction, hence g_object_new in place of a plain
  // constructor and setters.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", session.web_context.get(), "user-content-manager", ucm,
      "is-controlled-by-automation", session.automation ? TRUE : FALSE, nullptr));
  content.reset();  // the view holds it

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gw = GTK_WINDOW(window);
  gtk_window_set_title(gw, config.title.c_str());
  gtk_window_set_default_size(gw, static_cast<int>(config.width), static_cast<int>(config.height));
  GdkGeometry geometry{};
  int hints = 0;
  // The size hint covers both dimensions, so a missing one needs a neutral value: a minimum width
  // of 400 alone becomes 400 by 0, and a missing maximum becomes G_MAXINT16.
  if (config.min_width || config.min_height) {
    geometry.min_width = static_cast<int>(config.min_width.value_or(0));
    geometry.min_height = static_cast<int>(config.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    geometry.max_width = static_cast<int>(config.max_width.value_or(G_MAXINT16));
    geometry.max_height = static_cast<int>(config.max_height.value_or(G_MAXINT16));
    hints |= GDK_HINT_MAX_SIZE;
  }
  // One call carries both limits, as a second call would replace the hints of the first.
  if (hints != 0) gtk_window_set_geometry_hints(gw, nullptr, &geometry, GdkWindowHints(hints));
  gtk_window_set_resizable(gw, config.resizable);
  gtk_window_set_decorated(gw, config.decorations);
  gtk_window_set_deletable(gw, config.closable);
  gtk_window_set_keep_above(gw, config.always_on_top);
  gtk_window_set_focus_on_map(gw, config.focus);
  if (config.center) gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
  // Takes effect when both coordinates are given; one alone is ignored.
  if (config.x && config.y)
    gtk_window_move(gw, static_cast<int>(*config.x), static_cast<int>(*config.y));
  if (session.context.icon) {
    // The window takes its own reference to the icon, so the pixbuf can be released at the end of
    // this block.
    if (GObjectPtr<GdkPixbuf> pixbuf(icon_pixbuf(*session.context.icon)); pixbuf) {
      gtk_window_set_icon(gw, pixbuf.get());
    }
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Shows the view inside its still hidden parent; whether the window itself appears is decided at
  // the end by config.visible.
  gtk_widget_show(GTK_WIDGET(view));

  auto app_window = std::make_shared<gtk::GtkAppWindow>(config, window, view);
  const std::string url = start_url(session, config);
  // Made before the signals are connected because its address is their data. Moving the unique_ptr
  // into the vector, or the vector growing, leaves that address unchanged.
  auto binding = std::make_unique<WindowBinding>(&session, app_window, url);
  g_signal_connect(ucm, "script-message-with-reply-received", G_CALLBACK(on_script_message),
                   binding.get());
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), binding.get());
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), binding.get());
  hold_drawing_until_committed(view);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), binding.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), binding.get());
  bindings.push_back(std::move(binding));

  // Realized but unmapped: monitor queries work while the window stays hidden.
  gtk_widget_realize(window);
  // Asked for before the window is shown, so that it first appears in this state.
  if (config.maximized) gtk_window_maximize(gw);
  if (config.fullscreen) gtk_window_fullscreen(gw);

  session.windows.push_back(app_window);
  // If two configurations share a label, the later window takes the entry here, while
  // session.windows keeps both.
  session.core->windows[config.label] = app_window;
  ++session.open_windows;
  // Comes after the handlers are connected, so that the first load already passes through
  // on_decide_policy and on_first_commit.
  webkit_web_view_load_uri(view, url.c_str());
  if (config.visible) gtk_widget_show_all(window);
}

}  // namespace

std::expected<void, RunError> Builder::run(Context context) {
  // known_directory reads this name back to build the application's own folders.
  g_set_prgname(context.identity.product_name.c_str());
  // The checking variant returns false when there is no display, where gtk_init would end the
  // process.
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(RunError{RunError::Kind::Runtime, "cannot open the display"});
  }
  auto secrets = make_bridge_secrets();
  if (!secrets) return std::unexpected(RunError{RunError::Kind::Runtime, secrets.error()});

  auto core = std::make_shared<AppCore>();
  core->identity = context.identity;
  core->states = states_;
  core->runtime = std::make_unique<Runtime>();
  core->secrets = std::move(*secrets);

  // Copies what it needs from the context, and so must stand before the next statement, which
  // moves the context into the session.
  NavigationPolicy navigation{.dev_url = context.dev_url,
                              .handoff_prefix = context.handoff_prefix,
                              .system_schemes = context.system_schemes};
  Session session{core, std::move(context), handler_, std::move(navigation), automation_};
  core->to_main = [](std::function<void()> task) {
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    // GLib runs the task at once if the calling thread already owns the default main context, so
    // an emit made inside a GTK callback can deliver before it returns. Otherwise the task is
    // queued for the main loop.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        owned.release(),
        [](gpointer p) {
          // GLib calls this notifier when it is finished with the task, whether the task ran or
          // its source was dropped, so the function object is freed either way.
          std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(p));
        });
  };
  // Captures the local session by reference, so it must not be called once run has returned.
  core->deliver_script = [&session](const std::string& script) {
    for (auto& w : session.windows) {
      // A page off the app (a sign-in hand-off) hears nothing.
      if (w->view() == nullptr || !from_app_origin(session, w->view())) continue;
      webkit_web_view_evaluate_javascript(w->view(), script.c_str(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    }
  };

  session.web_context = private_web_context(session.context.identity.product_name);
  WebKitWebContext* ctx = session.web_context.get();
  std::string scheme(kAppScheme);
  // Registered before the first view is created, so that the start page can already be served; the
  // session passed along must outlive the web context's requests.
  webkit_web_context_register_uri_scheme(ctx, scheme.c_str(), on_scheme_request, &session, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  g_signal_connect(ctx, "download-started", G_CALLBACK(on_download_started), nullptr);
  if (automation_) {
    webkit_web_context_set_automation_allowed(ctx, TRUE);
    g_signal_connect(ctx, "automation-started", G_CALLBACK(on_automation_started), &session);
  }

  // Declared after the session and so destroyed before it: the bindings point into the session,
  // and their timers are removed with them.
  std::vector<std::unique_ptr<WindowBinding>> bindings;
  // Set before the windows and the setup hook, because emit refuses to work while this is false.
  core->running = true;
  for (const auto& config : session.context.windows) create_window(session, config, bindings);

  AppHandle handle(core);
  if (setup_) {
    // The windows exist and have begun to load by now, so the hook can look them up by label, but
    // the main loop has not started.
    if (auto r = setup_(handle); !r) {
      // Cleared first, so that events still queued for the main thread are dropped. Destroying the
      // windows then runs on_window_destroy, which sees `looping` false and does not try to quit a
      // loop.
      core->running = false;
      for (auto& w : session.windows) {
        if (auto* widget = w->widget()) gtk_widget_destroy(widget);
      }
      return std::unexpected(RunError{RunError::Kind::Setup, r.error()});
    }
  }
  // With no window configured, or with the setup hook having closed them all, no "destroy" would
  // ever come to end the loop, so it is not entered.
  if (session.open_windows > 0) {
    session.looping = true;
    gtk_main();
    session.looping = false;
  }
  core->running = false;
  // The function refers to the session, which ends with this call, while handles kept by the
  // application may keep the core alive longer.
  core->deliver_script = nullptr;
  core->windows.clear();
  return {};
}

}  // namespace webview_app
