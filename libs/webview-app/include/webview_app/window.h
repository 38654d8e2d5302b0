#pragma once
// Window queries and operations as the application sees them.
//
// Geometry is in physical pixels of the monitor concerned. Every operation can
// fail; a failure is an error text. Window objects belong to the framework and
// must only be used on the main thread (the GTK backend checks nothing itself).

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "webview_app/result.h"

namespace webview_app {

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct Rect {
  PhysicalPosition position;
  PhysicalSize size;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Monitor {
  std::string name;
  Rect bounds;
  // The bounds less panels, docks and menu bars.
  Rect work_area;
  double scale_factor = 1.0;
};

enum class WindowEventKind {
  Moved,
  Resized,
  ScaleFactorChanged,
  Focused,
  CloseRequested,
  ThemeChanged,
};

struct WindowEvent {
  WindowEventKind kind;
  PhysicalPosition position;  // Moved
  PhysicalSize size;          // Resized
  double scale_factor = 1.0;  // ScaleFactorChanged
};

class Window {
 public:
  using EventHandler = std::function<void(const WindowEvent&)>;

  virtual ~Window() = default;

  [[nodiscard]] virtual std::string label() const = 0;
  [[nodiscard]] virtual Result<bool> is_maximized() const = 0;
  [[nodiscard]] virtual Result<bool> is_fullscreen() const = 0;
  [[nodiscard]] virtual Result<bool> is_minimized() const = 0;
  [[nodiscard]] virtual Result<bool> is_visible() const = 0;
  [[nodiscard]] virtual Result<bool> is_focused() const = 0;
  [[nodiscard]] virtual Result<bool> is_decorated() const = 0;
  [[nodiscard]] virtual Result<bool> is_resizable() const = 0;
  [[nodiscard]] virtual Result<std::string> title() const = 0;
  [[nodiscard]] virtual Result<double> scale_factor() const = 0;
  // None when the window is on no known monitor.
  [[nodiscard]] virtual Result<std::optional<Monitor>> current_monitor() const = 0;
  [[nodiscard]] virtual Result<std::optional<Monitor>> primary_monitor() const = 0;
  [[nodiscard]] virtual Result<std::vector<Monitor>> available_monitors() const = 0;
  // Content area, without decorations.
  [[nodiscard]] virtual Result<PhysicalSize> inner_size() const = 0;
  // Including the decorations of the window manager.
  [[nodiscard]] virtual Result<PhysicalSize> outer_size() const = 0;
  [[nodiscard]] virtual Result<PhysicalPosition> outer_position() const = 0;
  [[nodiscard]] virtual Result<void> set_min_size(PhysicalSize size) = 0;
  // Sets the inner size.
  [[nodiscard]] virtual Result<void> set_size(PhysicalSize size) = 0;
  // Places the outer frame's top-left corner.
  [[nodiscard]] virtual Result<void> set_position(PhysicalPosition position) = 0;
  [[nodiscard]] virtual Result<void> show() = 0;
  [[nodiscard]] virtual Result<void> toggle_maximize() = 0;
  // Handlers live as long as the window and run on the main thread.
  virtual void on_window_event(EventHandler handler) = 0;
};

}  // namespace webview_app
