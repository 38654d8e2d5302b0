// Start-up of the desktop app against a bare WebKitGTK window on the same
// page, both on a private Xvfb display with a window manager: the time from
// spawn to first paint, seen from outside by grabbing the screen until the
// page's content shows inside the program's window (many colours, where a
// window that has not painted yet shows a plain fill), then the memory of the
// process tree once idle (PSS from smaps_rollup).
//   bench_startup [--runs=N] [--idle-ms=N]
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "figure.h"
#include "options.h"

// POSIX leaves this declaration to the program; spawn() walks the array up to its null end.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// colours() stops counting at this value, so it also bounds the cost of scanning a painted window.
constexpr std::size_t kContentColours = 16;  // a plain window shows two or three

// Starts argv[0], which must be a path because posix_spawn does not search PATH, with output and
// errors sent to /dev/null. A non-negative `out_fd` becomes descriptor 3 in the child. Returns -1
// when the start fails; the caller reaps the child.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra, int out_fd = -1) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.insert(env.end(), env_extra.begin(), env_extra.end());
  std::vector<char*> a, e;
  // The pointers lead into `argv` and `env`, so both must be complete first: a vector that grows
  // moves its strings.
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  e.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies that dup2 makes at 1 and 2 do not inherit close-on-exec, so the child keeps those
  // and loses only this extra descriptor.
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  posix_spawn_file_actions_adddup2(&actions, null_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, null_fd, 2);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 3);
  pid_t pid = -1;
  // posix_spawn returns its error number, and on failure `pid` may hold anything, so it is set
  // back to -1.
  if (::posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(null_fd);
  return pid;
}

// A private Xvfb on the first display number from 90 up that is free.
class Xvfb {
 public:
  Xvfb() {
    // A lock file marks a number as taken: with /tmp/.X90-lock present and no lock for 91, the
    // display is ":91". If 90 to 189 are all locked, display_ stays empty, which main() tests. A
    // started process may not accept connections yet; main() retries the connection for that.
    for (int n = 90; n < 190 && pid_ < 0; ++n) {
      if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      std::string candidate = std::to_string(n);
      candidate.insert(candidate.begin(), ':');
      pid_ = spawn({"/usr/bin/Xvfb", candidate, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-br"}, {});
      display_ = std::move(candidate);
    }
  }
  ~Xvfb() {
    // The test matters: kill() with -1 would signal every process the user may signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A window manager on the display: without one the app waits for frame
// extents that never come, which no user sees.
class WindowManager {
 public:
  WindowManager(const std::string& display, const fs::path& work) {
    const auto ready = work / "openbox-ready";
    // openbox runs the startup command itself, so the file appearing shows that it is up.
    pid_ = spawn({"/usr/bin/openbox", "--startup", "touch " + ready.string()}, {"DISPLAY=" + display});
    // Polls for at most 200 x 25 ms = 5 s.
    for (int i = 0; i < 200 && !fs::exists(ready); ++i) std::this_thread::sleep_for(25ms);
    ok_ = fs::exists(ready);
  }
  ~WindowManager() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

// A window's place in pixels of the root window, without the window manager's frame.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Grabs the whole screen through shared memory.
class ScreenGrab {
 public:
  // A failed connection leaves ok() false, and the other methods must not be called then. main()
  // builds a new object for each attempt.
  explicit ScreenGrab(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
    if (display_ == nullptr) return;
    const int s = DefaultScreen(display_);
    width_ = DisplayWidth(display_, s);
    height_ = DisplayHeight(display_, s);
    // With null data this only works out the layout, which gives the segment's size: 1920 x 1080
    // at 4 bytes a pixel is 7680 bytes a line and 8,294,400 in all.
    image_ = XShmCreateImage(display_, DefaultVisual(display_, s), DefaultDepth(display_, s), ZPixmap, nullptr,
                             &shm_, width_, height_);
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line * image_->height),
                        IPC_CREAT | 0600);
    // Image and segment share one address, so XGetPixel reads what the X server wrote there.
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    // The server writes the pixels into the segment, so it needs write access.
    shm_.readOnly = False;
    XShmAttach(display_, &shm_);
    // Linux keeps a segment marked for removal until the last process detaches, so it does not
    // outlive a killed benchmark.
    shmctl(shm_.shmid, IPC_RMID, nullptr);
  }
  ~ScreenGrab() {
    // Without a connection nothing else was set up. Otherwise the connection closes last, since
    // the detach request goes through it.
    if (display_ == nullptr) return;
    XShmDetach(display_, &shm_);
    shmdt(shm_.shmaddr);
    XDestroyImage(image_);
    XCloseDisplay(display_);
  }
  [[nodiscard]] bool ok() const { return display_ != nullptr; }

  // Where the shown window of process `pid` is (_NET_WM_PID), if it is.
  std::optional<Rect> window_of(pid_t pid) { return find(DefaultRootWindow(display_), pid); }

  // Distinct colours on a sparse grid inside `r`, counted up to kContentColours.
  std::size_t colours(const Rect& r) {
    // The grab starts at the root's 0,0 and covers the screen, so root coordinates index the image
    // directly.
    XShmGetImage(display_, DefaultRootWindow(display_), image_, 0, 0, AllPlanes);
    std::unordered_set<unsigned long> seen;
    // Samples every fourth pixel both ways, clipped to the screen because a window may hang over
    // its edge: x = -10 with width 200 scans from 0 up to, but not including, 190.
    for (int y = std::max(0, r.y); y < std::min(height_, r.y + r.height); y += 4) {
      for (int x = std::max(0, r.x); x < std::min(width_, r.x + r.width); x += 4) {
        seen.insert(XGetPixel(image_, x, y));
        if (seen.size() >= kContentColours) return seen.size();
      }
    }
    return seen.size();
  }

 private:
  // Searches the window tree depth first, parent before children. It has to descend because a
  // window manager puts a program's window inside a frame window, so it is no longer a direct
  // child of the root.
  std::optional<Rect> find(::Window w, pid_t pid) {
    if (pid_of(w) == pid) {
      XWindowAttributes a{};
      ::Window child = 0;
      int x = 0, y = 0;
      // Viewable means that the window and all its ancestors are mapped. The width test passes
      // over small helper windows with the same pid. The position must be translated, since the
      // attributes give it relative to the parent, here often the frame.
      if (XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable && a.width >= 200 &&
          XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child)) {
        return Rect{x, y, a.width, a.height};
      }
    }
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, w, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Rect> out;
    // Stops at the first match; the child list is freed below in either case.
    for (unsigned i = 0; i < count && !out; ++i) out = find(children[i], pid);
    if (children != nullptr) XFree(children);
    return out;
  }

  // The pid a window declares, or -1 when the property is missing or has another form, which
  // matches no spawned process.
  long pid_of(::Window w) {
    static const Atom kPid = XInternAtom(display_, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display_, w, kPid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &left, &data) ==
            Success &&
        data != nullptr && items == 1 && format == 32) {
      // Xlib hands back format 32 items as longs, 8 bytes each on 64-bit Linux, hence the cast to
      // unsigned long.
      pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return pid;
  }

  Display* display_;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  int width_ = 0;
  int height_ = 0;
};

// Maps each process to its parent, as a snapshot of /proc. Processes may end during the walk;
// their stat line then reads empty and they are skipped.
std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are read after the last one: "42 (a) b) S 7" gives state S and parent 7.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2) out[std::stoi(name)] = ppid;
  }
  return out;
}

// The root and its descendants, parents before children. The list grows while it is walked, hence
// the index: with 11 under 10 and 12 under 11, tree_of(10) goes {10}, {10, 11}, {10, 11, 12}.
std::vector<pid_t> tree_of(pid_t root) {
  const auto parent = parents();
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, ppid] : parent) {
      if (ppid == tree[i]) tree.push_back(pid);
    }
  }
  return tree;
}

// PSS splits a shared page evenly among the processes that map it, so summing over the tree does
// not count it twice. A process that has ended adds nothing.
double pss_mib(const std::vector<pid_t>& pids) {
  long kib = 0;
  for (pid_t pid : pids) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
      // The colon keeps out the finer lines such as "Pss_Anon:". The values are in KiB.
      if (line.starts_with("Pss:")) kib += std::stol(line.substr(4));
    }
  }
  return static_cast<double>(kib) / 1024.0;
}

// One start: times in milliseconds from just before the spawn, memory in MiB.
struct Sample {
  double shown_ms = 0;  // the window is on the screen
  double paint_ms = 0;  // the page's content is in it
  double pss = 0;
};

// Starts the program, polls the screen until its window has content, measures memory after `idle`,
// then ends the process tree. Gives nothing if the spawn fails, the program exits before painting
// or 60 s pass.
std::optional<Sample> start_once(const std::vector<std::string>& argv, const std::string& display, const fs::path& home,
                                 ScreenGrab& screen, std::chrono::milliseconds idle) {
  // The home is kept between starts of the same program, so timed runs find what the warm-up run
  // left there.
  fs::create_directories(home);
  const std::vector<std::string> env = {"DISPLAY=" + display, "HOME=" + home.string(),
                                        "ORVANE_SESSION_RUNTIME_DIR=" + (home / "runtime").string(),
                                        "WEBKIT_DISABLE_COMPOSITING_MODE=1", "NO_AT_BRIDGE=1"};
  const auto t0 = Clock::now();
  const pid_t pid = spawn(argv, env);
  if (pid < 0) return std::nullopt;
  std::optional<Sample> out;
  double shown_ms = 0;
  while (Clock::now() - t0 < 60s) {
    // Taken before the grab, so the time spent reading the screen is not charged to the program.
    const double now_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // The program's own processes draw only into its window.
    auto window = screen.window_of(pid);
    // Zero stands for "not seen yet", so only the first sighting counts.
    if (window && shown_ms == 0) shown_ms = now_ms;
    if (window && screen.colours(*window) >= kContentColours) {
      out = Sample{shown_ms, now_ms, 0};
      break;
    }
    // Without this check a program that dies early would hold the loop for the full 60 s.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return std::nullopt;
    std::this_thread::sleep_for(2ms);
  }
  if (out) {
    std::this_thread::sleep_for(idle);
    out->pss = pss_mib(tree_of(pid));
  }
  // Listed before any signal: once a parent dies its children get another parent and tree_of()
  // would miss them. The same list serves for SIGKILL below.
  const auto tree = tree_of(pid);
  for (pid_t p : tree) ::kill(p, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  for (pid_t p : tree) ::kill(p, SIGKILL);  // web processes that outlived the window
  std::this_thread::sleep_for(200ms);
  return out;
}

// Takes a copy, so the caller's order stays. An even count gives the upper middle value: {1, 2, 3,
// 4} gives 3. Empty input gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = orvane_bench::int_option(argc, argv, "runs", 7);
  const auto idle = std::chrono::milliseconds(orvane_bench::int_option(argc, argv, "idle-ms", 3000));
  // Declared before the grab and the window manager, so that it is destroyed after them and the
  // display outlives its clients.
  Xvfb xvfb;
  if (xvfb.display().empty()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  std::optional<ScreenGrab> screen;
  // Xvfb needs a moment before it accepts connections; this tries for up to 200 x 25 ms = 5 s.
  for (int i = 0; i < 200 && !(screen && screen->ok()); ++i) {
    screen.emplace(xvfb.display());
    if (!screen->ok()) std::this_thread::sleep_for(25ms);
  }
  if (!screen->ok()) {
    std::fprintf(stderr, "cannot open display %s\n", xvfb.display().c_str());
    return 1;
  }

  char pattern[] = "/tmp/orvane-startup-bench.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path work = pattern;
  WindowManager wm(xvfb.display(), work);
  if (!wm.ok()) {
    std::fprintf(stderr, "openbox did not start\n");
    return 1;
  }
  const std::vector<std::string> app = {ORVANE_APP_BINARY};
  const std::vector<std::string> bare = {ORVANE_BARE_WEBVIEW, ORVANE_CONSOLE_DIST};

  // Alternating, after one start of each that warms the caches.
  std::vector<double> app_ms, bare_ms, app_pss, bare_pss, app_shown, bare_shown;
  // Round -1 is the warm-up, printed but not kept.
  for (int r = -1; r < runs; ++r) {
    for (int which = 0; which < 2; ++which) {
      // Swaps the order each round so that neither program gains from always going second: round
      // -1 runs bare then app, round 0 app then bare, round 1 bare then app.
      const bool is_app = ((r + which) % 2 == 0);
      auto s = start_once(is_app ? app : bare, xvfb.display(), work / (is_app ? "app" : "bare"), *screen, idle);
      // One failed start ends the benchmark, so the medians always cover `runs` samples each.
      if (!s) {
        std::fprintf(stderr, "%s did not paint\n", is_app ? "the app" : "the bare webview");
        return 1;
      }
      std::fprintf(stderr, "%s: window shown %.1f ms, first paint %.1f ms, PSS %.1f MiB\n", is_app ? "app " : "bare",
                   s->shown_ms, s->paint_ms, s->pss);
      if (r < 0) continue;
      (is_app ? app_shown : bare_shown).push_back(s->shown_ms);
      (is_app ? app_ms : bare_ms).push_back(s->paint_ms);
      (is_app ? app_pss : bare_pss).push_back(s->pss);
    }
  }
  using orvane_bench::print_figure;
  print_figure("start-up: spawn to first paint (median of " + std::to_string(runs) + ")", median(app_ms),
               median(bare_ms), "ms", 1.15);
  print_figure("start-up: spawn to window shown", median(app_shown), median(bare_shown), "ms");
  print_figure("start-up: idle PSS of UI + web processes", median(app_pss), median(bare_pss), "MiB");
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
