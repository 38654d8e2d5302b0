// The start-up benchmark's baseline: a bare WebKitGTK window on the console's
// index.html, its files read from disk as they are. They come through the
// same private scheme and origin as in the app, so the page's absolute paths
// resolve alike; nothing else of the app is here.
//   bare_webview DIST_DIR
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

const char* type_of(const std::string& path) {
  struct Rule {
    const char* ext;
    const char* type;
  };
  static constexpr Rule kRules[] = {{".js", "text/javascript"}, {".css", "text/css"}, {".json", "application/json"},
                                    {".svg", "image/svg+xml"},  {".png", "image/png"}, {".html", "text/html"}};
  for (const auto& r : kRules) {
    if (path.ends_with(r.ext)) return r.type;
  }
  return "text/html";
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const std::string dir = static_cast<const char*>(data);
  std::string path = dir + webkit_uri_scheme_request_get_path(request);
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) path = dir + "/index.html";  // the console's routes
  gchar* bytes = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &bytes, &size, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(size), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, type_of(path));
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    g_printerr("usage: bare_webview DIST_DIR\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "orvane", serve, argv[1], nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "orvane");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "orvane");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_set_title(GTK_WINDOW(window), "bare webview");
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "orvane://app/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
