#pragma once
// Running another program from a test: arguments, standard input, and what it
// printed. The child inherits this process's environment (set it with
// ScopedEnv before starting).

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvane_test {

struct Finished {
  int exit_code = -1;  // -1 when killed by a signal or not started
  std::string out;
  std::string err;
};

class Process {
 public:
  // Starts argv[0] (a path) with argv; `input` is written to its stdin, which is then closed.
  Process(const std::vector<std::string>& argv, const std::string& input = {});
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();  // kills and reaps a child that is still running

  // Collects the output until the child exits; kills it after `timeout`.
  Finished wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool reaped_ = false;
};

// Start, feed, wait.
Finished run(const std::vector<std::string>& argv, const std::string& input = {});

}  // namespace orvane_test
