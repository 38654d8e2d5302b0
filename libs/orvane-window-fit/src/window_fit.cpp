/*
 * Applies the computed geometry to a live window and repeats it when the window changes monitor or
 * scale. install fits the window, seeds a RefitDecider with its monitor, registers the event
 * handler and shows the window last. On a move or scale event the handler passes the current
 * monitor key to the decider, whose remembered key is the state kept between events, and calls
 * fit_window if needed.
 */
#include <cstdio>
#include <limits>

#include "orvane_window_fit/window_fit.h"

namespace orvane::window_fit {
namespace {

std::optional<MonitorKey> key_of(const std::optional<webview_app::Monitor>& m) {
  if (!m) return std::nullopt;
  return MonitorKey{m->work_area, m->scale_factor};
}

uint32_t add_capped(uint32_t a, uint32_t b) {
  uint64_t sum = uint64_t(a) + b;
  return sum > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                    : uint32_t(sum);
}

}  // namespace

// A failed current-monitor query is treated like having no current monitor and falls back to the
// primary; fit_window returns such an error instead.
std::optional<MonitorKey> monitor_key(const Window& window) {
  if (auto current = window.current_monitor(); current && *current) return key_of(*current);
  if (auto primary = window.primary_monitor(); primary) return key_of(*primary);
  return std::nullopt;
}

Result<void> fit_window(Window& window) {
  auto maximized = window.is_maximized();
  if (!maximized) return std::unexpected(maximized.error());
  if (*maximized) return {};
  auto fullscreen = window.is_fullscreen();
  if (!fullscreen) return std::unexpected(fullscreen.error());
  if (*fullscreen) return {};

  auto current = window.current_monitor();
  if (!current) return std::unexpected(current.error());
  auto primary = window.primary_monitor();
  if (!primary) return std::unexpected(primary.error());
  const auto& monitor = *current ? *current : *primary;
  if (!monitor) return {};

  auto inner = window.inner_size();
  if (!inner) return std::unexpected(inner.error());
  auto outer = window.outer_size();
  if (!outer) return std::unexpected(outer.error());
  // With 828 outside and 800 inside the decorations take 28; an outer size below the inner one
  // counts as no decorations.
  uint32_t dw = outer->width > inner->width ? outer->width - inner->width : 0;
  uint32_t dh = outer->height > inner->height ? outer->height - inner->height : 0;
  PhysicalSize wanted_outer{add_capped(inner->width, dw), add_capped(inner->height, dh)};

  auto fit = fit_geometry(monitor->work_area, *inner, wanted_outer, monitor->scale_factor);
  // The minimum goes first so that an earlier, larger one does not hold back a smaller size.
  if (auto r = window.set_min_size(fit.min_inner); !r) return r;
  if (fit.inner != *inner) {
    if (auto r = window.set_size(fit.inner); !r) return r;
  }
  return window.set_position(fit.position);
}

bool RefitDecider::monitor_changed(const std::optional<MonitorKey>& now) {
  std::lock_guard lock(mutex_);
  bool changed = false;
  if (now) {
    changed =
        !remembered_ || remembered_->work_area != now->work_area || !same_key(*remembered_, *now);
  }
  // Stored even when empty, so a monitor that returns after being lost counts as changed.
  remembered_ = now;
  return changed;
}

std::optional<MonitorKey> RefitDecider::remembered() const {
  std::lock_guard lock(mutex_);
  return remembered_;
}

Result<void> install(const std::shared_ptr<Window>& window) {
  if (auto r = fit_window(*window); !r) return r;
  auto decider = std::make_shared<RefitDecider>(monitor_key(*window));
  // The window owns its handlers, so the handler holds it weakly.
  std::weak_ptr<Window> weak = window;
  window->on_window_event([decider, weak](const webview_app::WindowEvent& event) {
    using webview_app::WindowEventKind;
    if (event.kind != WindowEventKind::Moved && event.kind != WindowEventKind::ScaleFactorChanged)
      return;
    auto w = weak.lock();
    if (!w) return;
    // Runs before the event kind is tested, so scale events update the key too. Storing the key
    // before the fit also means that a Moved event caused by set_position compares equal and does
    // not refit again.
    bool changed = decider->monitor_changed(monitor_key(*w));
    if (!changed && event.kind != WindowEventKind::ScaleFactorChanged) return;
    if (auto r = fit_window(*w); !r) std::fprintf(stderr, "[window-fit] %s\n", r.error().c_str());
  });
  return window->show();
}

}  // namespace orvane::window_fit
