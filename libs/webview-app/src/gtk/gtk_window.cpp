/*
 * Wraps a GTK 3 top-level window: it answers queries in physical pixels, applies changes and turns
 * GTK signals into WindowEvent calls. GTK works in logical pixels, so values are multiplied by the
 * integer scale factor on the way out and divided by it on the way in. Queries and setters return
 * an error once detach() has cleared the widget pointer, and those that need the native surface go
 * through gdk(), which realizes the window on demand. Signal callbacks receive the object as user
 * data, update its cached state and pass position, size, scale and focus changes to the registered
 * handlers.
 */
#include "gtk_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace webview_app::gtk {
namespace {

int32_t scaled(int logical, int scale) {
  return static_cast<int32_t>(logical) * scale;
}

Rect rect_of(const GdkRectangle& r, int scale) {
  // At scale 2, a rectangle at (1920, 0) of 1280x720 becomes (3840, 0) and 2560x1440. The origin
  // keeps its sign, while width and height are clamped first because a negative value would wrap
  // to a huge unsigned one.
  return {{scaled(r.x, scale), scaled(r.y, scale)},
          {static_cast<uint32_t>(std::max(0, r.width) * scale),
           static_cast<uint32_t>(std::max(0, r.height) * scale)}};
}

Monitor monitor_of(GdkMonitor* m) {
  Monitor out;
  int scale = std::max(1, gdk_monitor_get_scale_factor(m));
  const char* model = gdk_monitor_get_model(m);
  // GDK may return null for the model, and a std::string must not be built from a null pointer.
  out.name = model ? model : "";
  GdkRectangle geometry;
  gdk_monitor_get_geometry(m, &geometry);
  GdkRectangle work;
  gdk_monitor_get_workarea(m, &work);
  out.bounds = rect_of(geometry, scale);
  out.work_area = rect_of(work, scale);
  out.scale_factor = scale;
  return out;
}

// Physical to logical, never below one pixel.
int logical(uint32_t physical, int scale) {
  // Rounding up keeps the result from being smaller than requested: 801 physical pixels at scale 2
  // become 401 logical, which is 802 physical. A request of 0 becomes 1.
  return std::max(1, static_cast<int>(std::ceil(static_cast<double>(physical) / scale)));
}

// Left, right, top, bottom, in logical pixels.
struct Extents {
  long left = 0, right = 0, top = 0, bottom = 0;
};

// Yields a value only for a property of exactly four 32-bit cardinals; a missing or malformed one
// gives nullopt.
std::optional<Extents> read_frame_extents(Display* display, ::Window xid, Atom atom) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, xid, atom, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<Extents> out;
  if (type == XA_CARDINAL && format == 32 && count == 4) {
    // Xlib hands back format 32 data as an array of long, even where long is 64 bits wide, so
    // reading it as int32_t would pick up the wrong values.
    auto* v = reinterpret_cast<long*>(data);
    out = Extents{v[0], v[1], v[2], v[3]};
  }
  // The buffer belongs to Xlib and is released on both the matching and the mismatching path; the
  // values were copied into out before this.
  XFree(data);
  return out;
}

// Before a window is mapped only the window manager knows its frame: ask it
// (_NET_REQUEST_FRAME_EXTENTS) and wait briefly for the answer.
std::optional<Extents> request_frame_extents(GdkWindow* window) {
  GdkDisplay* gdisplay = gdk_window_get_display(window);
  if (!GDK_IS_X11_DISPLAY(gdisplay)) return std::nullopt;
  Display* display = gdk_x11_display_get_xdisplay(gdisplay);
  ::Window xid = gdk_x11_window_get_xid(window);
  Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  // If the property is already set, no request is sent and nothing waits.
  if (auto known = read_frame_extents(display, xid, extents)) return known;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  event.xclient.format = 32;
  ::Window root = DefaultRootWindow(display);
  // Window managers select these substructure masks on the root window, so the message goes there
  // and names the window it concerns in its xid field.
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
  // The reply arrives as a property change, so it is polled for about every 5 ms. The calling
  // thread is blocked meanwhile, for roughly half a second if no answer comes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < deadline) {
    XSync(display, False);
    if (auto got = read_frame_extents(display, xid, extents)) return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;  // no window manager, or one that does not answer
}

}  // namespace

// The signal connections hold a raw pointer to this object, so it must stay at the same address
// until detach() removes them.
GtkAppWindow::GtkAppWindow(const WindowConfig& config, GtkWidget* window, WebKitWebView* view)
    : label_(config.label), window_(window), view_(view) {
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
}

GtkAppWindow::~GtkAppWindow() {
  detach();
}

// Must run while the widget still exists, since it disconnects every handler registered with this
// object as data. Clearing the pointers makes later queries and setters report a closed window,
// and makes a second call, such as the one from the destructor, do nothing.
void GtkAppWindow::detach() {
  if (window_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(window_, this);
  window_ = nullptr;
  view_ = nullptr;
}

Result<GdkWindow*> GtkAppWindow::gdk() const {
  if (window_ == nullptr) return std::unexpected(std::string("the window is closed"));
  // Realizing creates the native window without showing it, so size, state and monitor queries
  // also work before show().
  if (!gtk_widget_get_realized(window_)) gtk_widget_realize(window_);
  GdkWindow* w = gtk_widget_get_window(window_);
  if (w == nullptr) return std::unexpected(std::string("the window has no native surface"));
  return w;
}

int GtkAppWindow::scale() const {
  // The result is at least 1 even after detach(), so callers can divide by it.
  return window_ ? std::max(1, gtk_widget_get_scale_factor(window_)) : 1;
}

// Handlers run synchronously in registration order. One added during a dispatch first sees the
// next event.
void GtkAppWindow::dispatch(const WindowEvent& event) {
  // A handler may register another; iterate over a snapshot.
  auto handlers = handlers_;
  for (auto& h : handlers) h(event);
}

gboolean GtkAppWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<GtkAppWindow*>(data);
  int s = self->scale();
  int fx = event->x, fy = event->y;
  // For a visible window the frame's origin replaces the event's coordinates, so Moved reports the
  // same point as outer_position().
  if (auto w = self->gdk(); w && gdk_window_is_visible(*w)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(*w, &frame);
    fx = frame.x;
    fy = frame.y;
  }
  PhysicalPosition pos{scaled(fx, s), scaled(fy, s)};
  PhysicalSize size{static_cast<uint32_t>(event->width * s),
                    static_cast<uint32_t>(event->height * s)};
  // One configure event can carry a move, a resize, both or neither, so each is compared with its
  // last reported value. The new value is stored before dispatching, so a nested configure event
  // compares against current data.
  if (self->last_position_ != pos) {
    self->last_position_ = pos;
    self->dispatch({WindowEventKind::Moved, pos, {}, static_cast<double>(s)});
  }
  if (self->last_size_ != size) {
    self->last_size_ = size;
    self->dispatch({WindowEventKind::Resized, {}, size, static_cast<double>(s)});
  }
  // FALSE lets GTK carry on with its own handling of the event.
  return FALSE;
}

void GtkAppWindow::on_scale(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkAppWindow*>(data);
  self->dispatch({WindowEventKind::ScaleFactorChanged, {}, {}, static_cast<double>(self->scale())});
}

gboolean GtkAppWindow::on_focus(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkAppWindow*>(data)->dispatch({WindowEventKind::Focused, {}, {}, 1.0});
  return FALSE;
}

gboolean GtkAppWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  // Keeps the whole flag mask for is_fullscreen().
  static_cast<GtkAppWindow*>(data)->state_ = event->new_window_state;
  return FALSE;
}

Result<bool> GtkAppWindow::is_maximized() const {
  if (window_ == nullptr) return std::unexpected(std::string("the window is closed"));
  return gtk_window_is_maximized(GTK_WINDOW(window_)) != FALSE;
}

Result<bool> GtkAppWindow::is_fullscreen() const {
  auto w = gdk();
  if (!w) return std::unexpected(w.error());
  // Fullscreen counts if either the last state event or GDK's current state has the flag.
  return ((state_ | gdk_window_get_state(*w)) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<bool> GtkAppWindow::is_minimized() const {
  auto w = gdk();
  if (!w) return std::unexpected(w.error());
  return (gdk_window_get_state(*w) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> GtkAppWindow::is_visible() const {
  if (window_ == nullptr) return std::unexpected(std::string("the window is closed"));
  return gtk_widget_get_visible(window_) != FALSE;
}

Result<bool> GtkAppWindow::is_focused() const {
  if (window_ == nullptr) return std::unexpected(std::string("the window is closed"));
  return gtk_window_is_active(GTK_WINDOW(window_)) != FALSE;
}

Result<bool> GtkAppWindow::is_decorated() const {
  if (window_ == nullptr) return std::unexpected(std::string("the window is closed"));
  return gtk_window_get_decorated(GTK_WINDOW(window_)) != FALSE;
}

Result<bool> GtkAppWindow::is_resizable() const {
  if (window_ == nullptr) return std::unexpected(std::string("the window is closed"));
  return gtk_window_get_resizable(GTK_WINDOW(window_)) != FALSE;
}

Result<std::string> GtkAppWindow::title() const {
  if (window_ == nullptr) return std::unexpected(std::string("the window is closed"));
  const char* t = gtk_window_get_title(GTK_WINDOW(window_));
  return std::string(t ? t : "");
}

Result<double> GtkAppWindow::scale_factor() const {
  if (window_ == nullptr) return std::unexpected(std::string("the window is closed"));
  return static_cast<double>(scale());
}

// An error means the window is closed or has no surface; an empty optional means GDK found no
// monitor for it.
Result<std::optional<Monitor>> GtkAppWindow::current_monitor() const {
  auto w = gdk();
  if (!w) return std::unexpected(w.error());
  GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_window_get_display(*w), *w);
  if (m == nullptr) return std::optional<Monitor>();
  return std::optional<Monitor>(monitor_of(m));
}

Result<std::optional<Monitor>> GtkAppWindow::primary_monitor() const {
  if (window_ == nullptr) return std::unexpected(std::string("the window is closed"));
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  // X servers without RandR output priorities name no primary; the first one stands in.
  if (m == nullptr && gdk_display_get_n_monitors(display) > 0)
    m = gdk_display_get_monitor(display, 0);
  if (m == nullptr) return std::optional<Monitor>();
  return std::optional<Monitor>(monitor_of(m));
}

Result<std::vector<Monitor>> GtkAppWindow::available_monitors() const {
  if (window_ == nullptr) return std::unexpected(std::string("the window is closed"));
  GdkDisplay* display = gtk_widget_get_display(window_);
  std::vector<Monitor> out;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    out.push_back(monitor_of(gdk_display_get_monitor(display, i)));
  }
  return out;
}

// Size of the content without the window manager's frame.
Result<PhysicalSize> GtkAppWindow::inner_size() const {
  if (window_ == nullptr) return std::unexpected(std::string("the window is closed"));
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
  int s = scale();
  return PhysicalSize{static_cast<uint32_t>(std::max(0, w) * s),
                      static_cast<uint32_t>(std::max(0, h) * s)};
}

// Adds the frame to inner_size(). A visible window's frame is measured through GDK; for a hidden
// one the window manager has to be asked.
Result<PhysicalSize> GtkAppWindow::outer_size() const {
  auto inner = inner_size();
  if (!inner) return inner;
  auto w = gdk();
  if (!w) return std::unexpected(w.error());
  int s = scale();
  if (!gdk_window_is_visible(*w)) {
    // The answer is cached, including zeros when none came, so the wait in request_frame_extents()
    // is not repeated on each call. Extents of 1 left, 1 right, 30 top and 1 bottom are stored as
    // (2, 31); at scale 1 an 800x600 content then gives 802x631.
    if (!frame_.has_value()) {
      auto e = request_frame_extents(*w);
      frame_ = e ? std::pair<uint32_t, uint32_t>(uint32_t(std::max(0L, e->left + e->right)),
                                                 uint32_t(std::max(0L, e->top + e->bottom)))
                 : std::pair<uint32_t, uint32_t>(0, 0);
    }
    return PhysicalSize{inner->width + frame_->first * s, inner->height + frame_->second * s};
  }
  GdkRectangle frame;
  gdk_window_get_frame_extents(*w, &frame);
  int content_w = gdk_window_get_width(*w), content_h = gdk_window_get_height(*w);
  // What the frame has beyond the content is the decoration, clamped at zero before the unsigned
  // cast.
  uint32_t dw = static_cast<uint32_t>(std::max(0, frame.width - content_w) * s);
  uint32_t dh = static_cast<uint32_t>(std::max(0, frame.height - content_h) * s);
  return PhysicalSize{inner->width + dw, inner->height + dh};
}

Result<PhysicalPosition> GtkAppWindow::outer_position() const {
  auto w = gdk();
  if (!w) return std::unexpected(w.error());
  int s = scale();
  if (gdk_window_is_visible(*w)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(*w, &frame);
    return PhysicalPosition{scaled(frame.x, s), scaled(frame.y, s)};
  }
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  return PhysicalPosition{scaled(x, s), scaled(y, s)};
}

Result<void> GtkAppWindow::set_min_size(PhysicalSize size) {
  if (window_ == nullptr) return std::unexpected(std::string("the window is closed"));
  int s = scale();
  GdkGeometry geometry{};
  geometry.min_width = logical(size.width, s);
  geometry.min_height = logical(size.height, s);
  // Size hints reach the window manager, which enforces them on user resizes.
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  return {};
}

Result<void> GtkAppWindow::set_size(PhysicalSize size) {
  if (window_ == nullptr) return std::unexpected(std::string("the window is closed"));
  int s = scale();
  gtk_window_resize(GTK_WINDOW(window_), logical(size.width, s), logical(size.height, s));
  return {};
}

Result<void> GtkAppWindow::set_position(PhysicalPosition position) {
  if (window_ == nullptr) return std::unexpected(std::string("the window is closed"));
  int s = scale();
  // With north-west gravity the coordinates given to gtk_window_move() mean the frame's top left
  // corner, matching outer_position(). It has to be set before the move, which is interpreted by
  // the current gravity.
  gtk_window_set_gravity(GTK_WINDOW(window_), GDK_GRAVITY_NORTH_WEST);
  // Integer division drops the remainder: x = 301 at scale 2 moves to logical 150, which is
  // physical 300.
  gtk_window_move(GTK_WINDOW(window_), position.x / s, position.y / s);
  return {};
}

Result<void> GtkAppWindow::show() {
  if (window_ == nullptr) return std::unexpected(std::string("the window is closed"));
  // Shows the child widgets as well; presenting then asks for the window to be raised and focused.
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
  return {};
}

// The change is a request to the window manager, so is_maximized() can still give the old answer
// right after this returns.
Result<void> GtkAppWindow::toggle_maximize() {
  auto m = is_maximized();
  if (!m) return std::unexpected(m.error());
  if (*m) {
    gtk_window_unmaximize(GTK_WINDOW(window_));
  } else {
    gtk_window_maximize(GTK_WINDOW(window_));
  }
  return {};
}

void GtkAppWindow::on_window_event(EventHandler handler) {
  handlers_.push_back(std::move(handler));
}

}  // namespace webview_app::gtk
