// The shared session: one guarded write_session_credential (lock, read,
// compare, write, rename) against a bare write + rename of the same bytes;
// then 8 processes writing 500 times each, with the commands and bare.
//   session_bench [--writers=N] [--writes=N] [Google Benchmark flags]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "figure.h"
#include "gbench_medians.h"
#include "options.h"
#include "orvane_session/ipc.h"
#include "orvane_session/session.h"

namespace fs = std::filesystem;
namespace os = orvane_session;

namespace {

os::WriteCredentialArgs record(long long i) {
  os::WriteCredentialArgs a;
  const std::string n = std::to_string(i);
  a.access_token = std::string("eyJhbGciOiJIUzI1NiJ9.") + std::string(600, 'a') + '.' + n;
  a.refresh_token = std::string("r-") + n;
  a.id_token = "id-" + std::string(400, 'i');
  a.expires_at = 1'800'000'000'000 + i;
  a.org_id = "o1";
  // A user key per write: the stale-write rule never skips one.
  a.user_key = std::string("u") + n + ":o1";
  a.scopes = {"quilora:code:read", "quilora:code:write", "quilora:batch:write"};
  a.updated_by = "bench";
  return a;
}

// The file text of the same record, for the bare baseline.
std::string text_of(const os::WriteCredentialArgs& a) {
  os::Session s{1, a.access_token, a.refresh_token, a.id_token, a.expires_at, a.org_id,
                a.user_key, a.scopes, os::now_ms(), a.updated_by};
  return os::serialize_session(s);
}

bool bare_write(const fs::path& path, const std::string& text) {
  const auto temp = os::temp_path_for(path, static_cast<long>(::getpid()));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written && ::rename(temp.c_str(), path.c_str()) == 0;
}

os::SessionWriteGuard guard_of(const std::optional<os::SessionReadView>& v) {
  if (!v || v->logged_out) return {};
  return {v->access_token, v->refresh_token, v->user_key, v->updated_at};
}

void guarded_write(benchmark::State& state) {
  long long i = 0;
  for (auto _ : state) {
    auto args = record(++i);
    args.expected_session = guard_of(os::read_session_credential());
    // Only the command is timed: the read that gave the guard is the caller's.
    const auto t0 = std::chrono::steady_clock::now();
    auto written = os::write_session_credential(args);
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    if (!written) state.SkipWithError(written.error().c_str());
    state.SetIterationTime(d.count());
  }
}

void bare_write_rename(benchmark::State& state) {
  const auto path = os::runtime_dir() / "bare.json";
  const auto text = text_of(record(1));
  for (auto _ : state) {
    if (!bare_write(path, text)) state.SkipWithError("bare write failed");
  }
}

// Wall time for `writers` processes making `writes` writes each at once.
double processes_writing(int writers, int writes, bool with_commands) {
  const auto bare_path = os::runtime_dir() / "bare.json";
  const auto text = text_of(record(1));
  int ready[2];
  if (::pipe(ready) != 0) std::exit(1);
  std::vector<pid_t> pids;
  for (int w = 0; w < writers; ++w) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[1]);
      char go;
      (void)::read(ready[0], &go, 1);  // all start together
      for (int i = 0; i < writes; ++i) {
        const bool ok = with_commands ? os::write_session_credential(record(w * 100000LL + i)).has_value()
                                      : bare_write(bare_path, text);
        if (!ok) ::_exit(2);
      }
      ::_exit(0);
    }
    pids.push_back(pid);
  }
  ::close(ready[0]);
  const auto t0 = std::chrono::steady_clock::now();
  ::close(ready[1]);  // end of file releases every writer
  bool failed = false;
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  }
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
  if (failed) std::fprintf(stderr, "a writer process failed\n");
  return d.count();
}

}  // namespace

int main(int argc, char** argv) {
  const int writers = orvane_bench::int_option(argc, argv, "writers", 8);
  const int writes = orvane_bench::int_option(argc, argv, "writes", 500);
  char pattern[] = "/tmp/orvane-session-bench.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  ::setenv("ORVANE_SESSION_RUNTIME_DIR", pattern, 1);

  // Processes first: forking before Google Benchmark starts any thread.
  const double with_lock = processes_writing(writers, writes, true);
  const double bare = processes_writing(writers, writes, false);

  benchmark::RegisterBenchmark("session/guarded", guarded_write)->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("session/bare", bare_write_rename)->Unit(benchmark::kMicrosecond);
  auto medians = orvane_bench::run_medians(argc, argv);

  using orvane_bench::print_figure;
  print_figure("session: guarded write_session_credential vs bare write + rename", medians["session/guarded"] / 1e3,
               medians["session/bare"] / 1e3, "us");
  const double total = static_cast<double>(writers) * writes;
  print_figure("session: " + std::to_string(writers) + " processes x " + std::to_string(writes) +
                   " writes (writes/s)",
               total / with_lock, total / bare, "writes/s", std::nullopt, orvane_bench::Better::Higher);
  std::error_code ec;
  fs::remove_all(pattern, ec);
  return 0;
}
