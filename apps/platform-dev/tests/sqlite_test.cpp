// Statements a connection keeps and hands out again: each comes back reset,
// with no bindings, and never to two users at once.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <optional>
#include <string>

#include "platform_dev/sqlite.h"

namespace platform_dev::sql {
namespace {

constexpr std::string_view kFrom = "SELECT v FROM t WHERE v >= ?1 ORDER BY v";

class KeptStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("pdev-sqlite-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    auto db = Db::open((dir_ / "t.db").string());
    ASSERT_TRUE(db) << db.error();
    db_.emplace(std::move(*db));
    ASSERT_TRUE(db_->exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2), (3);"));
  }
  void TearDown() override {
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

  static std::vector<std::int64_t> rows(Stmt& s) {
    std::vector<std::int64_t> out;
    while (s.step().value_or(false)) out.push_back(s.int64(0));
    return out;
  }

  std::filesystem::path dir_;
  std::optional<Db> db_;
};

TEST_F(KeptStatements, ComeBackResetAndWithoutTheirBindings) {
  {
    auto s = db_->query(kFrom, 2);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->step().value_or(false));  // left in the middle of its rows
  }
  // A half-read statement holds the table; given back, it holds nothing.
  ASSERT_TRUE(db_->exec("CREATE INDEX t_v ON t (v)"));
  auto again = db_->prepare(kFrom);
  ASSERT_TRUE(again);
  EXPECT_EQ(rows(*again), std::vector<std::int64_t>{}) << "?1 must be NULL again";
  again->reset().bind(1, 1);
  EXPECT_EQ(rows(*again), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(KeptStatements, TheSameTextTwiceAtOnceGivesTwoStatements) {
  auto first = db_->query(kFrom, 1);
  auto second = db_->query(kFrom, 3);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->step().value_or(false));
  EXPECT_EQ(first->int64(0), 1);
  EXPECT_EQ(rows(*second), std::vector<std::int64_t>{3});
  EXPECT_EQ(rows(*first), (std::vector<std::int64_t>{2, 3}));
}

TEST_F(KeptStatements, SeveralStatementsInOneTextAndBadTextsStayUncached) {
  // Only the first statement of a text runs; the text is not kept under it.
  for (int i = 0; i < 2; ++i) {
    auto s = db_->prepare("SELECT 7; SELECT 8");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->step().value_or(false));
    EXPECT_EQ(s->int64(0), 7);
  }
  for (int i = 0; i < 2; ++i) {
    auto bad = db_->prepare("SELECT missing FROM nowhere");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("nowhere"), std::string::npos) << bad.error();
  }
}

TEST_F(KeptStatements, AStatementMayOutliveItsConnection) {
  auto s = db_->query(kFrom, 2);
  ASSERT_TRUE(s);
  db_.reset();
  EXPECT_EQ(rows(*s), (std::vector<std::int64_t>{2, 3}));
}

}  // namespace
}  // namespace platform_dev::sql
