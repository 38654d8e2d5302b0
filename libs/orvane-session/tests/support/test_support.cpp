/*
 * Gives the session tests their scaffolding: process-wide settings and a temporary directory that
 * destructors put back, a helper process driven over pipes, and small polling and file functions.
 * Control passes to the helper through its arguments and lines on its stdin, and results come back
 * as lines on its stdout. The helper inherits the environment at the moment it is spawned, so a
 * variable must be set before a Child is built for both processes to work on the same runtime
 * directory.
 */
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace orvane_session::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/orvane-session-test.XXXXXX";
  // mkdtemp replaces the X characters inside the buffer, so pattern holds the real directory name
  // only after this call.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests make directories unwritable on purpose; give them back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The mode is restored before the iterator advances, because advancing is what opens this
    // directory to descend into it.
    if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
  }
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // The old value is copied now, since the setenv below may invalidate the pointer. An unset
  // variable leaves old_ empty, so the destructor unsets it again instead of setting it to an
  // empty string.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedUmask::ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
ScopedUmask::~ScopedUmask() {
  ::umask(old_);
}

// temp_ is declared before env_, so its path exists when the variable is set, and the variable is
// restored before the directory is removed.
RuntimeDirTest::RuntimeDirTest()
    : env_("ORVANE_SESSION_RUNTIME_DIR", (temp_.path() / "runtime").string()) {}

Child::Child(const std::vector<std::string>& args) {
  int to_child[2];
  int from_child[2];
  // Close-on-exec keeps our pipe ends out of the child. If it inherited the write end of its own
  // stdin, it would never see end of file there. The dup2 copies on 0 and 1 do not carry the flag.
  if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);

  std::vector<std::string> argv_storage{ORVANE_SESSION_TEST_HELPER};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into argv_storage, which must not change from here until the spawn.
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  in_ = to_child[1];
  out_ = from_child[0];
  if (rc != 0) {
    ADD_FAILURE() << "posix_spawn failed: " << std::strerror(rc);
    // kill() given -1 would signal every process we may signal, so the methods here test pid_ > 0
    // first.
    pid_ = -1;
  }
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    (void)wait();
  }
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
}

// The deadline covers the whole line, however many reads it takes. Bytes past the newline wait in
// buffered_: from "ready\nwro" the call returns "ready" and keeps "wro" for the next one.
std::optional<std::string> Child::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (const auto nl = buffered_.find('\n'); nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_ < 0) return std::nullopt;
    struct pollfd p {
      out_, POLLIN, 0
    };
    const int rc = ::poll(&p, 1, static_cast<int>(left.count()));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return std::nullopt;
    char buf[512];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    buffered_.append(buf, static_cast<std::size_t>(n));
  }
}

void Child::write_line(const std::string& line) {
  const std::string data = line + "\n";
  ASSERT_EQ(::write(in_, data.data(), data.size()), static_cast<ssize_t>(data.size()));
}

void Child::kill(int signal) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

int Child::wait() {
  if (pid_ <= 0 || reaped_) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Once reaped, the pid may be reused by the system, so this flag stops later kill and wait calls
  // from reaching another process.
  reaped_ = true;
  return status;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Testing before looking at the clock means the condition runs at least once, even with a zero
    // timeout.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  // lstat reports on a symlink itself, not its target. The failure value 0xFFFF cannot match a
  // real mode, which the mask limits to 0xFFF.
  if (::lstat(path.c_str(), &st) != 0) return 0xFFFF;
  return st.st_mode & 07777;
}

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void put(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

Session sample_session(const std::string& user_key, std::int64_t expires_at) {
  Session s;
  s.access_token = "A";
  s.refresh_token = "R";
  s.expires_at = expires_at;
  s.user_key = user_key;
  s.scopes = {"quilora:code:read"};
  s.updated_at = 500;
  s.updated_by = "desktop";
  return s;
}

}  // namespace orvane_session::testing
