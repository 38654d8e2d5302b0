/*
 * Puts a GtkWidget and its WebKitWebView behind the Window interface. Queries and changes return
 * Results, so a failure reaches the caller as a value. The static callbacks take GTK event data
 * and find the object again through `self`, which must therefore stay valid for as long as a
 * callback can run.
 */
#pragma once
// GTK 3 implementation of Window. Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <utility>
#include <vector>

#include "webview_app/context.h"
#include "webview_app/window.h"

namespace webview_app::gtk {

class GtkAppWindow final : public Window {
 public:
  GtkAppWindow(const WindowConfig& config, GtkWidget* window, WebKitWebView* view);
  ~GtkAppWindow() override;

  // Reads only the stored string, so unlike the queries below it needs no live widget and has no
  // error to report.
  std::string label() const override { return label_; }
  Result<bool> is_maximized() const override;
  Result<bool> is_fullscreen() const override;
  Result<bool> is_minimized() const override;
  Result<bool> is_visible() const override;
  Result<bool> is_focused() const override;
  Result<bool> is_decorated() const override;
  Result<bool> is_resizable() const override;
  Result<std::string> title() const override;
  Result<double> scale_factor() const override;
  Result<std::optional<Monitor>> current_monitor() const override;
  Result<std::optional<Monitor>> primary_monitor() const override;
  Result<std::vector<Monitor>> available_monitors() const override;
  Result<PhysicalSize> inner_size() const override;
  Result<PhysicalSize> outer_size() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<void> set_min_size(PhysicalSize size) override;
  Result<void> set_size(PhysicalSize size) override;
  Result<void> set_position(PhysicalPosition position) override;
  Result<void> show() override;
  Result<void> toggle_maximize() override;
  void on_window_event(EventHandler handler) override;

  GtkWidget* widget() const { return window_; }
  WebKitWebView* view() const { return view_; }
  // The GTK window was destroyed; every later call fails.
  void detach();

 private:
  // GTK calls plain C functions, so these are static and get the object through the untyped
  // `self`.
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static void on_scale(GObject*, GParamSpec*, gpointer self);
  static gboolean on_focus(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  // A GtkWidget has no GdkWindow until it is realized, so check the Result before using the
  // pointer.
  Result<GdkWindow*> gdk() const;
  int scale() const;
  void dispatch(const WindowEvent& event);

  std::string label_;
  // Plain pointers: storing them takes no GObject reference by itself.
  GtkWidget* window_;
  WebKitWebView* view_;
  std::vector<EventHandler> handlers_;
  // A bit mask that starts with no flag set; test single bits, not the whole value.
  GdkWindowState state_ = GdkWindowState(0);
  // Empty means no value yet, which keeps it distinct from a real {0, 0}.
  std::optional<PhysicalPosition> last_position_;
  std::optional<PhysicalSize> last_size_;
  // Decoration width and height (logical) learnt before the first map.
  mutable std::optional<std::pair<uint32_t, uint32_t>> frame_;
};

}  // namespace webview_app::gtk
