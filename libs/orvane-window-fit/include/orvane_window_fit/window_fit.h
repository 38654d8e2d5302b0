#pragma once
// Fits a window to the usable area of its monitor: shrinks it (never grows
// it), lowers its minimum size to match and centres it, before it is first
// shown and again whenever it lands on another monitor or the scale changes.
//
// All geometry is in physical pixels. Everything runs on the main thread; the
// event handler keeps the last monitor key behind a mutex so the framework
// may share it, holding the lock only to compare and replace the key.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "webview_app/window.h"

namespace orvane::window_fit {

using webview_app::PhysicalPosition;
using webview_app::PhysicalSize;
using webview_app::Rect;
using webview_app::Result;
using webview_app::Window;

inline constexpr double kMarginLogical = 16.0;
inline constexpr double kMinWidthLogical = 900.0;
inline constexpr double kMinHeightLogical = 560.0;

// What matters about a monitor for fitting; its name does not.
struct MonitorKey {
  Rect work_area;
  double scale_factor = 1.0;
};

// Equal work areas and bit-identical scale factors.
[[nodiscard]] bool same_key(const MonitorKey& a, const MonitorKey& b);

struct FitResult {
  PhysicalSize inner;
  PhysicalSize min_inner;
  PhysicalPosition position;  // of the outer frame
  friend bool operator==(const FitResult&, const FitResult&) = default;
};

// Pure arithmetic; a scale that is not finite and positive counts as 1.0.
[[nodiscard]] FitResult fit_geometry(const Rect& work_area, PhysicalSize wanted_inner,
                                     PhysicalSize wanted_outer, double scale_factor);

// The current monitor's key, else the primary's; none when neither is known.
[[nodiscard]] std::optional<MonitorKey> monitor_key(const Window& window);

// Fits to the current monitor; maximized and fullscreen windows are left alone.
[[nodiscard]] Result<void> fit_window(Window& window);

// Whether a move or scale event must refit, given the remembered key; the
// remembered key is replaced by the new one (also when it is none).
class RefitDecider {
 public:
  explicit RefitDecider(std::optional<MonitorKey> initial) : remembered_(std::move(initial)) {}
  [[nodiscard]] bool monitor_changed(const std::optional<MonitorKey>& now);
  [[nodiscard]] std::optional<MonitorKey> remembered() const;

 private:
  mutable std::mutex mutex_;
  std::optional<MonitorKey> remembered_;
};

// Fits, remembers the monitor, registers the event handler and shows the
// window. An error leaves the window hidden.
[[nodiscard]] Result<void> install(const std::shared_ptr<Window>& window);

}  // namespace orvane::window_fit
