// A second process for the cross-process session tests. Sub-commands:
//   hold-lock [MS] [SESSION_FILE]  take the lock, print "locked", hold it MS
//                                  ms (or until a line or EOF on stdin),
//                                  optionally write SESSION_FILE's record as
//                                  the session, release, print
//                                  "released <steady-clock ns>"
//   acquire MS                     acquire_with_timeout(MS); print
//                                  "acquired" or "none"
//   wait                           print "waiting", wait for a line or EOF
//   refresh BASE                   get_valid_token("cli", BASE); print
//                                  "token <token>" or "error <text>"
//   write-credential ARGS_JSON     write_session_credential with the bridge's
//                                  argument object; print "ok" or
//                                  "error <text>"
//   write-loop                     write loop_record(pid, 0, 1, ...) without
//                                  end; print "writing" after the first
//   guarded-writes N               print "ready", wait for a line, then make
//                                  N writes of guarded_token(pid, i) through
//                                  write_session_credential, each guarded by
//                                  the view read just before and retried on
//                                  "session changed" or "session lock busy";
//                                  print "wrote <head> <replaced head or ->"
//                                  per write, then "done <conflicts> <busy>"
// Output lines are flushed at once; exit status 2 means misuse or failure.
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "loop_record.h"
#include "orvane_session/ipc.h"
#include "orvane_session/json.h"
#include "orvane_session/lock.h"
#include "orvane_session/refresh.h"
#include "orvane_session/store.h"

namespace os = orvane_session;

namespace {

void say(const std::string& line) {
  std::cout << line << '\n' << std::flush;
}

long long steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int hold_lock(int argc, char** argv) {
  std::optional<os::Session> to_write;
  if (argc > 3) {
    auto s = os::read_from(argv[3]);
    if (!s) {
      say("error " + s.error().display());
      return 2;
    }
    to_write = *s;
  }
  {
    auto lock = os::SessionLock::acquire_with_timeout(60'000);
    if (!lock) {
      say("busy");
      return 2;
    }
    say("locked");
    if (argc > 2 && std::string(argv[2]) != "-") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(argv[2])));
    } else {
      std::string line;
      std::getline(std::cin, line);
    }
    if (to_write) {
      if (auto w = os::write_unlocked(*to_write); !w) {
        say("error " + w.error().display());
        return 2;
      }
    }
  }
  say("released " + std::to_string(steady_ns()));
  return 0;
}

int acquire(char** argv) {
  auto lock = os::SessionLock::acquire_with_timeout(std::stoull(argv[2]));
  say(lock ? "acquired" : "none");
  return 0;
}

int write_credential(const char* text) {
  auto json = os::parse_strict(text);
  if (!json) {
    say("error " + json.error());
    return 2;
  }
  auto args = os::write_args_from_json(*json);
  if (!args) {
    say("error bad argument " + args.error().key);
    return 2;
  }
  auto written = os::write_session_credential(*args);
  say(written ? "ok" : "error " + written.error());
  return written ? 0 : 1;
}

int write_loop() {
  const long pid = static_cast<long>(::getpid());
  for (long long i = 0;; ++i) {
    if (auto w = os::write_unlocked(os::testing::loop_record(pid, i)); !w) {
      say("error " + w.error().display());
      return 2;
    }
    if (i == 0) say("writing");
  }
}

int guarded_writes(long long count) {
  const long pid = static_cast<long>(::getpid());
  say("ready");
  std::string go;
  std::getline(std::cin, go);
  long long conflicts = 0;
  long long busy = 0;
  for (long long i = 0; i < count; ++i) {
    for (;;) {
      const auto seen = os::read_session_credential();
      os::WriteCredentialArgs args;
      args.access_token = os::testing::guarded_token(pid, i);
      args.refresh_token = args.access_token;
      args.user_key = "soak:o1";
      args.scopes = {"quilora:code:read"};
      args.updated_by = "guarded-writes";
      std::string replaced = "-";
      os::SessionWriteGuard guard;  // all absent: "there was no session"
      if (seen && !seen->logged_out) {
        guard = {seen->access_token, seen->refresh_token, seen->user_key, seen->updated_at};
        replaced = os::testing::guarded_token_head(seen->access_token).value_or("?");
      }
      // One past what was seen, so the stale-write rule never skips a write.
      args.expires_at = seen ? seen->expires_at + 1 : 1;
      args.expected_session = guard;
      auto written = os::write_session_credential(args);
      if (written) {
        say("wrote " + *os::testing::guarded_token_head(args.access_token) + " " + replaced);
        break;
      }
      if (written.error() == os::kSessionChanged) {
        ++conflicts;
      } else if (written.error() == os::kSessionLockBusy) {
        ++busy;
      } else {
        say("error " + written.error());
        return 2;
      }
    }
  }
  say("done " + std::to_string(conflicts) + " " + std::to_string(busy));
  return 0;
}

int refresh(const char* base) {
  auto result = os::get_valid_token("cli", base);
  say(result ? "token " + *result : "error " + result.error().display());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "hold-lock") return hold_lock(argc, argv);
  if (cmd == "acquire" && argc > 2) return acquire(argv);
  if (cmd == "write-credential" && argc > 2) return write_credential(argv[2]);
  if (cmd == "write-loop") return write_loop();
  if (cmd == "guarded-writes" && argc > 2) return guarded_writes(std::stoll(argv[2]));
  if (cmd == "refresh" && argc > 2) return refresh(argv[2]);
  if (cmd == "wait") {
    say("waiting");
    std::string line;
    std::getline(std::cin, line);
    return 0;
  }
  std::cerr << "usage: orvane_session_test_helper "
               "hold-lock|acquire|write-credential|write-loop|guarded-writes|wait|refresh\n";
  return 2;
}
