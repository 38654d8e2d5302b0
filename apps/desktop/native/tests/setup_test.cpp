// The app's setup hook itself, on an app without a display whose "main"
// window is the scriptable fake: what it starts, in which cases, and what it
// reports.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app.h"
#include "app_context.h"
#include "daemon_control.h"
#include "test_support.h"
#include "webview_app/fake_window.h"
#include "webview_app/test_app.h"

namespace orvane::desktop {
namespace {

namespace fs = std::filesystem;
using orvane_session::testing::ScopedEnv;
using orvane_session::testing::TempDir;
using webview_app::testing::FakeWindow;
using webview_app::testing::TestApp;

// A file that cannot be opened gives an empty string, so callers cannot tell it from an empty
// file.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sends one of our descriptors (stdout, stderr) to a file for its lifetime.
class CapturedFd {
 public:
  CapturedFd(int fd, fs::path file) : fd_(fd), file_(std::move(file)) {
    // Flushes first, so that text buffered before the switch still goes to the real descriptor and
    // not into the file.
    std::fflush(nullptr);
    saved_ = ::dup(fd_);
    const int out = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(out, fd_);
    ::close(out);
  }
  // Hands what was caught on to the real descriptor, test failures included.
  ~CapturedFd() {
    // Text still in the stdio buffers belongs to the capture, so it must reach the file before the
    // descriptor is restored.
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
    const std::string caught = slurp(file_);
    (void)!::write(fd_, caught.data(), caught.size());
  }
  [[nodiscard]] std::string text() const {
    // stdio may hold back output that goes to a file, so without this flush the latest text could
    // be missing.
    std::fflush(nullptr);
    return slurp(file_);
  }

 private:
  int fd_;
  fs::path file_;
  int saved_ = -1;
};

// Threads of this process named like the session watcher.
int watcher_threads() {
  int n = 0;
  // On Linux this folder has one entry per thread, with the thread's name in its comm file.
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    // A prefix match also copes with the newline that ends comm.
    if (slurp(task.path() / "comm").starts_with("orvane-session")) ++n;
  }
  return n;
}

// Asks every 20 ms until done() holds and gives up after 60 seconds. It is for effects that may
// come only after setup_app has returned.
template <class F>
bool eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Points HOME and the session runtime folder into a temporary directory and catches both output
// streams, so what setup installs, writes and prints can be inspected there.
class SetupTest : public ::testing::Test {
 protected:
  SetupTest()
      : home_env_("HOME", home().string()),
        runtime_env_("ORVANE_SESSION_RUNTIME_DIR", (dir_.path() / "session").string()),
        out_(STDOUT_FILENO, dir_.path() / "stdout"),
        err_(STDERR_FILENO, dir_.path() / "stderr") {
    fs::create_directories(home());
    // Gives the fake window a 1920 by 1080 monitor at scale 1.0 to be fitted to.
    window_->current = webview_app::testing::make_monitor(0, 0, 1920, 1080, 1.0);
    window_->primary = window_->current;
  }

  std::shared_ptr<webview_app::StateRegistry> states() const {
    auto states = std::make_shared<webview_app::StateRegistry>();
    states->put(QuiloraDaemonAuth{orvane_cmd::daemon::new_auth_store()});
    return states;
  }
  [[nodiscard]] fs::path home() const { return dir_.path() / "home"; }
  [[nodiscard]] fs::path token_file() const {
    return home() / ".orvane" / "runtime" / "quilora-app.token";
  }
  [[nodiscard]] fs::path installed() const { return home() / ".local" / "bin" / "orvane"; }

  // The order of these members matters. dir_ comes first because the initializers of the others
  // build paths from it, and it is destroyed last, after the captures have read their files back.
  TempDir dir_;
  ScopedEnv home_env_;
  ScopedEnv runtime_env_;
  CapturedFd out_;
  CapturedFd err_;
  std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
};

TEST_F(SetupTest, FitsAndShowsMainThenStartsEveryService) {
  TestApp app({window_}, states());
  // Compared as a difference, so watcher threads that already exist do not matter.
  const int watchers = watcher_threads();
  auto handle = app.handle();
  ASSERT_TRUE(setup_app(handle));
  // Showing must come last, so the window never appears before it has been fitted.
  EXPECT_EQ(window_->calls.back(), "show");
  EXPECT_TRUE(window_->min_size.has_value());
  EXPECT_EQ(watcher_threads(), watchers + 1);
  EXPECT_TRUE(fs::exists(installed()));
  // Waits for the full line before the port file is read, since the server may announce itself
  // after setup_app has returned.
  ASSERT_TRUE(eventually([&] { return out_.text().find('\n') != std::string::npos; }));
  const auto port = slurp(home() / ".orvane" / "runtime" / "quilora-app.port");
  EXPECT_EQ(out_.text(), "[daemon] quilora control server on 127.0.0.1:" + port + "\n");
  EXPECT_TRUE(fs::exists(token_file()));
}

TEST_F(SetupTest, AFailedFitStartsNothing) {
  // Makes the fake's set_min_size call fail with this text, which must then turn up in setup's
  // error.
  window_->fail["set_min_size"] = "the window system refused";
  TestApp app({window_}, states());
  const int watchers = watcher_threads();
  auto handle = app.handle();
  auto result = setup_app(handle);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("the window system refused"), std::string::npos) << result.error();
  EXPECT_FALSE(window_->visible);
  EXPECT_EQ(watcher_threads(), watchers);
  EXPECT_FALSE(fs::exists(installed()));  // the last step: the ones before did not run either
  EXPECT_FALSE(fs::exists(token_file()));
}

TEST_F(SetupTest, WithoutAMainWindowTheServicesStillStart) {
  // The fit looks for a window called "main". Finding none is not an error, and this window must
  // be left alone.
  window_->name = "other";
  TestApp app({window_}, states());
  const int watchers = watcher_threads();
  auto handle = app.handle();
  ASSERT_TRUE(setup_app(handle));
  EXPECT_TRUE(window_->calls.empty());
  EXPECT_EQ(watcher_threads(), watchers + 1);
  EXPECT_TRUE(fs::exists(installed()));
  EXPECT_TRUE(eventually([&] { return fs::exists(token_file()); }));
}

TEST_F(SetupTest, FailedBindOrInstallStillOpensTheWindow) {
  // Plain files in place of these two folders keep anything from being created below them: .orvane
  // blocks the control server's files, .local the installed command.
  std::ofstream(home() / ".orvane") << "a file where the folder should be";
  std::ofstream(home() / ".local") << "and another";
  TestApp app({window_}, states());
  auto handle = app.handle();
  // Neither failure may stop setup; the control server's is only reported on stderr.
  ASSERT_TRUE(setup_app(handle));
  EXPECT_TRUE(window_->visible);
  EXPECT_FALSE(fs::exists(installed()));
  ASSERT_TRUE(eventually([&] { return err_.text().find('\n') != std::string::npos; }));
  // Only the start is compared, as the reason after it comes from the failed write.
  EXPECT_TRUE(
      err_.text().starts_with("[daemon] quilora control server 启动失败: 写 endpoint 失败: "))
      << err_.text();
  EXPECT_EQ(out_.text(), "");
}

}  // namespace
}  // namespace orvane::desktop
