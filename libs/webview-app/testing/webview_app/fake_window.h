/*
 * Keeps a window's state in plain members that a test sets and reads directly. Queries pass
 * through query() and changes through change(), and both look up the operation's name in `fail`
 * first; label() and on_window_event() skip that step. Changing state sends no event, so a test
 * that needs one calls fire() itself.
 */
#pragma once
// A scriptable Window for tests: fields are the state the queries report,
// `fail` makes a named operation fail, and every change is recorded.

#include <map>
#include <string>
#include <vector>

#include "webview_app/window.h"

namespace webview_app::testing {

class FakeWindow : public Window {
 public:
  std::string name = "main";
  bool maximized = false;
  bool fullscreen = false;
  bool visible = false;
  std::optional<Monitor> current;
  std::optional<Monitor> primary;
  // Inner and outer start equal, which means no frame; make `outer` larger to imitate decorations.
  PhysicalSize inner{1280, 800};
  PhysicalSize outer{1280, 800};
  PhysicalPosition position{0, 0};
  std::optional<PhysicalSize> min_size;
  // Keys must equal the method name, such as "set_size"; an entry with another spelling has no
  // effect.
  std::map<std::string, std::string> fail;  // operation name -> error text
  std::vector<std::string> calls;           // changing operations, in order
  std::vector<EventHandler> handlers;

  void fire(const WindowEvent& event) {
    // Handlers run in the order they were registered, and have finished when fire returns.
    for (auto& h : handlers) h(event);
  }

  std::string label() const override { return name; }
  Result<bool> is_maximized() const override { return query("is_maximized", maximized); }
  Result<bool> is_fullscreen() const override { return query("is_fullscreen", fullscreen); }
  // A fixed answer, as for is_decorated and is_resizable: only an entry in `fail` changes it.
  Result<bool> is_minimized() const override { return query("is_minimized", false); }
  Result<bool> is_visible() const override { return query("is_visible", visible); }
  // Focus has no field of its own and follows `visible`.
  Result<bool> is_focused() const override { return query("is_focused", visible); }
  Result<bool> is_decorated() const override { return query("is_decorated", true); }
  Result<bool> is_resizable() const override { return query("is_resizable", true); }
  Result<std::string> title() const override { return query("title", std::string("fake")); }
  Result<double> scale_factor() const override {
    return query("scale_factor", current ? current->scale_factor : 1.0);
  }
  Result<std::optional<Monitor>> current_monitor() const override {
    return query("current_monitor", current);
  }
  Result<std::optional<Monitor>> primary_monitor() const override {
    return query("primary_monitor", primary);
  }
  Result<std::vector<Monitor>> available_monitors() const override {
    std::vector<Monitor> all;
    // Only `current` is listed; setting `primary` alone leaves the list empty.
    if (current) all.push_back(*current);
    return query("available_monitors", all);
  }
  Result<PhysicalSize> inner_size() const override { return query("inner_size", inner); }
  Result<PhysicalSize> outer_size() const override { return query("outer_size", outer); }
  Result<PhysicalPosition> outer_position() const override {
    return query("outer_position", position);
  }
  Result<void> set_min_size(PhysicalSize size) override {
    // The minimum is only stored; set_size does not enforce it.
    return change("set_min_size", [&] { min_size = size; });
  }
  Result<void> set_size(PhysicalSize size) override {
    return change("set_size", [&] {
      // The frame must be measured before `inner` is overwritten. With outer 1296x839 around inner
      // 1280x800 it is 16 by 39, so set_size to 1000x700 gives outer 1016x739.
      uint32_t dw = outer.width - inner.width, dh = outer.height - inner.height;
      inner = size;
      outer = {size.width + dw, size.height + dh};
    });
  }
  Result<void> set_position(PhysicalPosition p) override {
    return change("set_position", [&] { position = p; });
  }
  Result<void> show() override {
    return change("show", [&] { visible = true; });
  }
  Result<void> toggle_maximize() override {
    return change("toggle_maximize", [&] { maximized = !maximized; });
  }
  void on_window_event(EventHandler handler) override { handlers.push_back(std::move(handler)); }

 private:
  template <class T>
  Result<T> query(const std::string& op, T value) const {
    if (auto it = fail.find(op); it != fail.end()) return std::unexpected(it->second);
    return value;
  }
  template <class F>
  Result<void> change(const std::string& op, F apply) {
    // A failing operation returns before it is recorded or applied, so `calls` lists only the
    // changes that took effect.
    if (auto it = fail.find(op); it != fail.end()) return std::unexpected(it->second);
    calls.push_back(op);
    apply();
    return {};
  }
};

// A monitor whose bounds equal its work area.
inline Monitor make_monitor(int32_t x, int32_t y, uint32_t w, uint32_t h, double scale) {
  Monitor m;
  m.name = "fake";
  m.bounds = {{x, y}, {w, h}};
  m.work_area = {{x, y}, {w, h}};
  m.scale_factor = scale;
  return m;
}

}  // namespace webview_app::testing
