/*
 * Exercises the pool through its public calls, with latches and promises in place of sleeps to fix
 * the order of events. The cases cover the queue bound, a throwing job and the process-wide
 * instance. Jobs report the name of the thread they ran on, which shows that the work reached a
 * pool worker and not the caller.
 */
#include <dirent.h>

#include <atomic>
#include <future>
#include <latch>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "orvane_base/blocking_pool.h"

namespace orvane_base {
namespace {

std::string thread_name() {
  // 15 characters and the terminator, the longest thread name Linux keeps.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(BlockingPool, RunsOnItsOwnThreadsAndRefusesWorkOverTheBound) {
  std::atomic<int> done{0};
  std::set<std::string> names;
  std::mutex names_mutex;
  {
    BlockingPool pool(2, 3, "test-blocking");
    std::latch release(1);
    std::latch both_running(2);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(pool.try_submit([&] {
        both_running.count_down();
        release.wait();
        ++done;
      }));
    }
    // A job not yet taken by a worker still fills a queue place, so without this wait one of the
    // next three could be refused.
    both_running.wait();  // the two workers are busy: three may wait, no more
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(pool.try_submit([&] {
        std::lock_guard lock(names_mutex);
        names.insert(thread_name());
        ++done;
      }));
    }
    EXPECT_FALSE(pool.try_submit([&] { ADD_FAILURE() << "ran a refused job"; }));
    release.count_down();
  }  // the destructor lets the queued jobs finish
  // Two blocked jobs plus three queued ones; the refused job adds nothing.
  EXPECT_EQ(done.load(), 5);
  EXPECT_EQ(names, std::set<std::string>{"test-blocking"});
}

TEST(BlockingPool, AFailingJobLeavesTheWorkerServing) {
  BlockingPool pool(1, 4, "test-blocking");
  ASSERT_TRUE(pool.try_submit([] { throw std::runtime_error("boom"); }));
  std::promise<int> after;
  // The pool has a single worker, so this job can run only if that thread outlived the exception.
  ASSERT_TRUE(pool.try_submit([&] { after.set_value(7); }));
  EXPECT_EQ(after.get_future().get(), 7);
}

TEST(BlockingPool, SharedPoolIsOneBoundedPool) {
  auto& pool = BlockingPool::shared();
  EXPECT_EQ(&pool, &BlockingPool::shared());
  EXPECT_EQ(pool.threads(), 16u);
  EXPECT_EQ(pool.max_queued(), 256u);
  std::promise<std::string> name;
  ASSERT_TRUE(pool.try_submit([&] { name.set_value(thread_name()); }));
  // The name is exactly 15 characters, so it comes back uncut.
  EXPECT_EQ(name.get_future().get(), "orvane-blocking");
}

}  // namespace
}  // namespace orvane_base
