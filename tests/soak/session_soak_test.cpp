// Many processes writing the shared session through the guarded command at
// once, while another reads it without the lock.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "loop_record.h"
#include "orvane_session/store.h"
#include "soak_config.h"
#include "test_support.h"

namespace orvane_session {
namespace {

using namespace std::chrono_literals;
using testing::Child;

struct Accepted {
  std::string head;      // "w<pid>-<i>"
  std::string replaced;  // head of the record it replaced, "-" for none
};

// Reads the session file in a loop until stopped; remembers the first read
// that was neither missing (before the first write) nor a whole record.
class TornReader {
 public:
  TornReader()
      : thread_([this](std::stop_token stop) {
          while (!stop.stop_requested()) check_once();
        }) {}

  void stop() { thread_ = {}; }
  [[nodiscard]] long long reads() const { return reads_; }
  [[nodiscard]] std::string fault() const {
    std::lock_guard lock(mutex_);
    return fault_;
  }

 private:
  void check_once() {
    // Looked at before the read: once the file exists it is only ever
    // replaced, so a failed read after that is a fault. Looking after the
    // read would race with the first write.
    const bool existed = seen_one_ || std::filesystem::exists(session_path());
    auto s = read_from(session_path());
    ++reads_;
    std::string problem;
    if (!s) {
      if (existed) problem = s.error().display();
    } else {
      seen_one_ = true;
      if (!testing::guarded_token_head(s->access_token) || s->refresh_token != s->access_token) {
        problem = "torn or foreign record: " + s->updated_by;
      }
    }
    if (problem.empty()) return;
    std::lock_guard lock(mutex_);
    if (fault_.empty()) fault_ = problem;
  }

  std::atomic<long long> reads_{0};
  bool seen_one_ = false;
  mutable std::mutex mutex_;
  std::string fault_;
  std::jthread thread_;
};

class GuardedWriteSoak : public testing::RuntimeDirTest {};

TEST_F(GuardedWriteSoak, ConcurrentWritersLoseNoWriteAndTheFileIsNeverTorn) {
  const auto writers = orvane_soak::soak_setting("ORVANE_SOAK_WRITERS", 8);
  const auto writes = orvane_soak::soak_setting("ORVANE_SOAK_WRITES", 300);

  std::vector<std::unique_ptr<Child>> children;
  for (long long w = 0; w < writers; ++w) {
    children.push_back(std::make_unique<Child>(std::vector<std::string>{"guarded-writes", std::to_string(writes)}));
    ASSERT_EQ(children.back()->read_line(), "ready");
  }
  TornReader reader;
  for (auto& child : children) child->write_line("go");

  std::vector<std::vector<Accepted>> accepted(children.size());
  long long conflicts = 0;
  for (std::size_t c = 0; c < children.size(); ++c) {
    for (;;) {
      auto line = children[c]->read_line(120s);
      ASSERT_TRUE(line) << "writer " << c << " went quiet after " << accepted[c].size() << " writes";
      std::istringstream in(*line);
      std::string word;
      in >> word;
      if (word == "done") {
        long long n = 0;
        in >> n;
        conflicts += n;
        break;
      }
      ASSERT_EQ(word, "wrote") << *line;
      Accepted a;
      in >> a.head >> a.replaced;
      accepted[c].push_back(a);
    }
    const int status = children[c]->wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << c;
  }
  reader.stop();
  EXPECT_EQ(reader.fault(), "");
  EXPECT_GT(reader.reads(), 0);

  // Every accepted write replaced exactly the record before it: the writes
  // form one chain from the empty file to the file's content. A lost write
  // would show as two writes replacing the same record.
  std::map<std::string, std::string> next_of;
  std::map<std::string, std::pair<std::size_t, std::size_t>> where;  // head -> (writer, index)
  for (std::size_t c = 0; c < accepted.size(); ++c) {
    ASSERT_EQ(accepted[c].size(), static_cast<std::size_t>(writes)) << "writer " << c;
    for (std::size_t i = 0; i < accepted[c].size(); ++i) {
      const auto& a = accepted[c][i];
      ASSERT_TRUE(next_of.emplace(a.replaced, a.head).second)
          << a.head << " and " << next_of[a.replaced] << " both replaced " << a.replaced;
      where[a.head] = {c, i};
    }
  }
  std::vector<std::size_t> last_index(accepted.size(), 0);
  std::vector<bool> started(accepted.size(), false);
  std::string at = "-";
  std::size_t length = 0;
  for (auto it = next_of.find(at); it != next_of.end(); it = next_of.find(at)) {
    at = it->second;
    const auto [c, i] = where.at(at);
    ASSERT_TRUE(!started[c] || i == last_index[c] + 1) << at << " out of its writer's order";
    started[c] = true;
    last_index[c] = i;
    ++length;
  }
  EXPECT_EQ(length, static_cast<std::size_t>(writers * writes));

  auto stored = read_from(session_path());
  ASSERT_TRUE(stored) << stored.error().display();
  EXPECT_EQ(testing::guarded_token_head(stored->access_token), at);
  EXPECT_EQ(stored->expires_at, writers * writes);
  RecordProperty("conflicts", std::to_string(conflicts));
  RecordProperty("reads", std::to_string(reader.reads()));
}

}  // namespace
}  // namespace orvane_session
