/*
 * Drives the window code against FakeWindow, which records setter calls, fails the operations
 * named in its fail map and delivers events through fire. The first tests call fit_window and
 * monitor_key directly, the next cover install and the decider, and the last send events to the
 * installed handler. Recorded calls pile up, so the handler tests clear them before checking what
 * an event did.
 */
#include <gtest/gtest.h>

#include "orvane_window_fit/window_fit.h"
#include "webview_app/fake_window.h"

namespace orvane::window_fit {
namespace {

using webview_app::WindowEvent;
using webview_app::WindowEventKind;
using webview_app::testing::FakeWindow;
using webview_app::testing::make_monitor;

// The inner size is left at the fake's own start value; the expected height of 759 relies on it
// being 28 below the outer 828.
std::shared_ptr<FakeWindow> window_on(const webview_app::Monitor& m) {
  auto w = std::make_shared<FakeWindow>();
  w->current = m;
  w->primary = m;
  w->outer = {1280, 828};
  return w;
}

const auto kLaptop = make_monitor(0, 25, 1440, 875, 1.0);
// Starts at x 1440, where the laptop's work area ends.
const auto kDesk = make_monitor(1440, 0, 1920, 1080, 1.0);

TEST(FitWindow, FitsSetsMinimumAndCentres) {
  auto w = window_on(kLaptop);
  ASSERT_TRUE(fit_window(*w));
  EXPECT_EQ(w->calls, (std::vector<std::string>{"set_min_size", "set_size", "set_position"}));
  EXPECT_EQ(w->inner, (PhysicalSize{1280, 759}));
  EXPECT_EQ(w->min_size, (PhysicalSize{900, 560}));
  EXPECT_EQ(w->position, (PhysicalPosition{80, 69}));
}

// The height limit is 1080 * 9 / 10 = 972, so the 828 pixel outer height fits and set_size is
// skipped, while the position is still set.
TEST(FitWindow, LeavesSizeAloneWhenItFits) {
  auto w = window_on(make_monitor(0, 0, 1920, 1080, 1.0));
  ASSERT_TRUE(fit_window(*w));
  EXPECT_EQ(w->calls, (std::vector<std::string>{"set_min_size", "set_position"}));
}

TEST(FitWindow, SkipsMaximizedFullscreenAndMonitorlessWindows) {
  // The unary plus turns each lambda into a plain function pointer, which gives the list a single
  // element type. Each setup must end in success with no setter called.
  for (auto setup :
       {+[](FakeWindow& w) { w.maximized = true; }, +[](FakeWindow& w) { w.fullscreen = true; },
        +[](FakeWindow& w) { w.current.reset(), w.primary.reset(); }}) {
    auto w = window_on(kLaptop);
    setup(*w);
    ASSERT_TRUE(fit_window(*w));
    EXPECT_TRUE(w->calls.empty());
  }
}

TEST(FitWindow, FallsBackToThePrimaryMonitor) {
  auto w = window_on(kLaptop);
  w->current.reset();
  ASSERT_TRUE(fit_window(*w));
  EXPECT_EQ(w->position, (PhysicalPosition{80, 69}));
  auto key = monitor_key(*w);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->work_area, kLaptop.work_area);
  w->fail["current_monitor"] = "no answer";
  EXPECT_TRUE(monitor_key(*w)) << "a failing current-monitor query falls back too";
  w->fail["primary_monitor"] = "no answer";
  EXPECT_FALSE(monitor_key(*w));
}

// The laptop's work area matters here: it forces a resize, so set_size is reached and its failure
// can show. Each pass gets a fresh window, so one failure is active at a time.
TEST(FitWindow, FirstFailingQueryEndsIt) {
  for (const char* op : {"is_maximized", "is_fullscreen", "current_monitor", "primary_monitor",
                         "inner_size", "outer_size", "set_min_size", "set_size", "set_position"}) {
    auto w = window_on(kLaptop);
    w->fail[op] = std::string(op) + " failed";
    auto r = fit_window(*w);
    ASSERT_FALSE(r) << op;
    EXPECT_EQ(r.error(), std::string(op) + " failed");
  }
}

TEST(Install, ShowsOnlyAFittedWindow) {
  auto w = window_on(kLaptop);
  ASSERT_TRUE(install(w));
  EXPECT_TRUE(w->visible);
  EXPECT_EQ(w->handlers.size(), 1u);

  auto broken = window_on(kLaptop);
  // Fails inside the first fit, before the handler is registered or the window shown.
  broken->fail["inner_size"] = "gone";
  EXPECT_FALSE(install(broken));
  EXPECT_FALSE(broken->visible);
  EXPECT_TRUE(broken->handlers.empty());
}

TEST(RefitDecision, OnlyANewMonitorOrScaleRefits) {
  MonitorKey laptop{kLaptop.work_area, 1.0};
  MonitorKey desk{kDesk.work_area, 1.0};
  MonitorKey laptop2x{kLaptop.work_area, 2.0};
  struct Step {
    std::optional<MonitorKey> now;
    bool changed;
  };
  // One decider goes through all the steps, so each result depends on the steps before it and
  // their order matters.
  RefitDecider d(laptop);
  const std::vector<Step> steps = {
      {laptop, false},        // moved within the monitor
      {desk, true},           // onto another monitor
      {desk, false},          // and within it
      {std::nullopt, false},  // lost: unchanged, but remembered as none
      {desk, true},           // so coming back counts as a change
      {MonitorKey{kDesk.work_area, 1.0}, false},
      {MonitorKey{kLaptop.work_area, 1.0}, true},
      {laptop2x, true},  // same area, other scale
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(d.monitor_changed(steps[i].now), steps[i].changed) << "step " << i;
  }
  // With nothing remembered, the first known monitor counts as a change.
  RefitDecider from_none(std::nullopt);
  EXPECT_TRUE(from_none.monitor_changed(laptop));
}

TEST(EventHandler, RefitsOnNewMonitorAndScaleChangesOnly) {
  auto w = window_on(kLaptop);
  ASSERT_TRUE(install(w));
  w->calls.clear();

  // The handler reads only the event's kind and asks the window for its monitor, so the
  // coordinates given here have no effect.
  w->fire({WindowEventKind::Moved, {100, 100}, {}, 1.0});
  EXPECT_TRUE(w->calls.empty()) << "a move within one monitor changes nothing";

  w->fire({WindowEventKind::Resized, {}, {800, 600}, 1.0});
  w->fire({WindowEventKind::Focused, {}, {}, 1.0});
  EXPECT_TRUE(w->calls.empty());

  w->current = kDesk;
  w->fire({WindowEventKind::Moved, {1500, 10}, {}, 1.0});
  // The window kept its laptop-fitted size (1280 x 759 inside, 787 outside).
  EXPECT_EQ(w->position, (PhysicalPosition{1440 + 320, (1080 - 787) / 2}))
      << "re-centred on the new monitor";

  w->calls.clear();
  // Monitor and scale are the same as before; the event's kind alone brings the refit.
  w->fire({WindowEventKind::ScaleFactorChanged, {}, {}, 1.0});
  EXPECT_FALSE(w->calls.empty()) << "a scale change always refits";
}

// The handler stores the desk's key before fit_window returns early for the maximized window,
// which is why the later move on the desk finds nothing new.
TEST(EventHandler, MaximizedWindowStillUpdatesTheRememberedMonitor) {
  auto w = window_on(kLaptop);
  ASSERT_TRUE(install(w));
  w->calls.clear();
  w->maximized = true;
  w->current = kDesk;
  w->fire({WindowEventKind::Moved, {1500, 0}, {}, 1.0});
  EXPECT_TRUE(w->calls.empty());
  // Back to normal on the same (desk) monitor: the key was updated, so no refit.
  w->maximized = false;
  w->fire({WindowEventKind::Moved, {1600, 0}, {}, 1.0});
  EXPECT_TRUE(w->calls.empty());
}

TEST(EventHandler, FailuresAreReportedAndRetriedOnTheNextEvent) {
  auto w = window_on(kLaptop);
  ASSERT_TRUE(install(w));
  // set_position is the last step of a fit, so the minimum size has already been set when this
  // fails.
  w->fail["set_position"] = "window manager said no";
  ::testing::internal::CaptureStderr();
  w->fire({WindowEventKind::ScaleFactorChanged, {}, {}, 1.0});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[window-fit] window manager said no\n");
  w->fail.clear();
  w->calls.clear();
  // A scale event refits whatever key is remembered, so the fit runs again although the monitor is
  // unchanged.
  w->fire({WindowEventKind::ScaleFactorChanged, {}, {}, 1.0});
  EXPECT_EQ(w->calls.back(), "set_position");
}

}  // namespace
}  // namespace orvane::window_fit
