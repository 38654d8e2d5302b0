/*
 * Checks, without a server, the two functions that read inspection requests: check_disposal
 * decides from a body and the event's state whether a disposal may go ahead, and
 * read_authorization cleans and validates an authorization body. Each gives back either a value or
 * an error, so the tests settle which one they hold before reading it.
 */
#include "platform_dev/inspection.h"

#include <gtest/gtest.h>

namespace platform_dev::inspection {
namespace {

TEST(Disposal, RulesAsATable) {
  struct Case {
    json body;
    EventState event;
    int status;  // 0: accepted
    std::optional<std::string> list, reason;
  };
  // The first flag marks an event already disposed of, which leads to 409. The second tells
  // whether it has a subject that could go on a list; without one, confirm still works but
  // whitelist and blacklist get 409.
  const EventState open{false, true}, closed{true, true}, anonymous{false, false};
  // Only blacklist demands a reason, and a blank one counts as missing. For escalate a blank
  // reason is accepted and comes back unset, and " ok " comes back as "ok".
  const std::vector<Case> cases = {
      {{{"action", "confirm"}}, open, 0, {}, {}},
      {{{"action", "escalate"}, {"reason", "  "}}, open, 0, {}, {}},
      {{{"action", "whitelist"}, {"reason", " ok "}}, open, 0, "white", "ok"},
      {{{"action", "blacklist"}, {"reason", "fake"}}, open, 0, "black", "fake"},
      {{{"action", "blacklist"}}, open, 400, {}, {}},
      {{{"action", "blacklist"}, {"reason", "\t"}}, open, 400, {}, {}},
      {{{"action", "block"}}, open, 400, {}, {}},
      {{{"action", 3}}, open, 400, {}, {}},
      {{{"action", "confirm"}, {"reason", 5}}, open, 400, {}, {}},
      {{{"action", "confirm"}}, closed, 409, {}, {}},
      // A bad request is reported as such even on a disposed event.
      {{{"action", "blacklist"}}, closed, 400, {}, {}},
      {{{"action", "whitelist"}}, anonymous, 409, {}, {}},
      {{{"action", "blacklist"}, {"reason", "x"}}, anonymous, 409, {}, {}},
      {{{"action", "confirm"}}, anonymous, 0, {}, {}},
  };
  for (const auto& c : cases) {
    const auto r = check_disposal(c.body, c.event);
    if (c.status != 0) {
      ASSERT_FALSE(r) << c.body.dump();
      EXPECT_EQ(r.error().status, c.status) << c.body.dump();
      continue;
    }
    ASSERT_TRUE(r) << c.body.dump() << " " << r.error().message;
    EXPECT_EQ(r->action, c.body["action"]);
    EXPECT_EQ(r->list, c.list) << c.body.dump();
    EXPECT_EQ(r->reason, c.reason) << c.body.dump();
  }
}

TEST(Authorization, TokenListsAreTrimmedWithoutBlanksOrRepeats) {
  // Trimming comes before the checks for blanks and repeats, so five entries shrink to two, in the
  // order first seen.
  const auto r = read_authorization(
      {{"tokens", {" A1x", "", "B2y ", "A1x", "  "}}, {"authorizedChannel", " amazon-us "}});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->tokens, (std::vector<std::string>{"A1x", "B2y"}));
  EXPECT_EQ(r->channel, "amazon-us");
  EXPECT_FALSE(r->region);
  EXPECT_FALSE(r->batch_id);

  // An explicit null counts as a field that was not sent.
  const auto batch = read_authorization({{"batchId", "b1"},
                                         {"authorizedRegion", "US"},
                                         {"authorizedChannel", nullptr},
                                         {"tokens", nullptr}});
  ASSERT_TRUE(batch) << batch.error().message;
  EXPECT_EQ(batch->batch_id, "b1");
  EXPECT_EQ(batch->region, "US");

  json many = json::array();
  // The bound is inclusive, which makes kMaxTokens + 1 tokens, one too many. They all differ, so
  // dropping repeats cannot bring the list back within the limit.
  for (std::size_t i = 0; i <= kMaxTokens; ++i) many.push_back("t" + std::to_string(i));
  EXPECT_FALSE(read_authorization({{"tokens", many}, {"authorizedRegion", "US"}}));
  // The request is otherwise complete, so it is the region's 65 characters that get it refused.
  EXPECT_FALSE(read_authorization({{"batchId", "b"}, {"authorizedRegion", std::string(65, 'R')}}));
}

}  // namespace
}  // namespace platform_dev::inspection
