// Fixtures for the session tests: a private runtime directory per test and
// a child process running orvane_session_test_helper.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane_session/session.h"

namespace orvane_session::testing {

using namespace std::chrono_literals;

// A fresh directory, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable for its lifetime.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Sets the umask for its lifetime.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// Each test gets ORVANE_SESSION_RUNTIME_DIR = <temp>/runtime, not yet created.
class RuntimeDirTest : public ::testing::Test {
 protected:
  RuntimeDirTest();
  [[nodiscard]] std::filesystem::path dir() const { return temp_.path() / "runtime"; }
  [[nodiscard]] std::filesystem::path file(const std::string& name) const { return dir() / name; }

 private:
  TempDir temp_;
  ScopedEnv env_;
};

// A helper process with pipes on its stdin and stdout. Killed and reaped on
// destruction if still running.
class Child {
 public:
  // Runs orvane_session_test_helper with `args`; the environment is this
  // process's, so ORVANE_SESSION_RUNTIME_DIR carries over.
  explicit Child(const std::vector<std::string>& args);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line of output without its newline; nullopt on end of output
  // or when nothing arrives within `timeout`.
  [[nodiscard]] std::optional<std::string> read_line(std::chrono::milliseconds timeout = 20s);
  void write_line(const std::string& line);
  void kill(int signal);
  // Waits for the exit; the raw wait status.
  int wait();
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;   // our end of the child's stdin
  int out_ = -1;  // our end of the child's stdout
  std::string buffered_;
  bool reaped_ = false;
};

// Polls `condition` every 10 ms until it holds or `timeout` passes.
[[nodiscard]] bool eventually(const std::function<bool()>& condition,
                              std::chrono::milliseconds timeout = 10s);

// Permission bits of a path.
[[nodiscard]] unsigned mode_of(const std::filesystem::path& path);
[[nodiscard]] std::string slurp(const std::filesystem::path& path);
void put(const std::filesystem::path& path, const std::string& bytes);

// A complete record for user key `user_key` with small distinct values.
[[nodiscard]] Session sample_session(const std::string& user_key = "u1:o1",
                                     std::int64_t expires_at = 1'000);

}  // namespace orvane_session::testing
