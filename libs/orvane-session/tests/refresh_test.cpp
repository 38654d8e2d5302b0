// get_valid_token against a real loopback backend: when it refreshes, what the
// renewed session holds, how failures read, and how processes share one refresh.

#include <sys/wait.h>

#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "orvane_cmd/engine/api_core.h"
#include "orvane_session/lock.h"
#include "orvane_session/refresh.h"
#include "orvane_session/store.h"
#include "test_http_server.h"
#include "test_support.h"

namespace orvane_session::testing {
namespace {

using orvane_test::CannedResponse;
using orvane_test::RecordedRequest;
using orvane_test::TestHttpServer;
using Json = nlohmann::json;

// Answers every refresh with whatever the test set last.
class RefreshTest : public RuntimeDirTest {
 protected:
  // The handler of backend_ copies answer_ under the same mutex, so a test can swap the answer
  // while the server is up.
  void answer(CannedResponse response) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(response);
  }

  // The lifetime is relative to the present, so a negative value stores a session that has already
  // expired. The three "old-" values let a test tell which tokens were renewed and which were
  // carried over.
  Session stored(std::int64_t valid_for_ms) {
    Session s = sample_session("u1:o1", now_ms() + valid_for_ms);
    s.access_token = "old-access";
    s.refresh_token = "old-refresh";
    s.id_token = "old-id";
    s.org_id = "o1";
    s.scopes = {"quilora:code:read"};
    EXPECT_TRUE(write_unlocked(s));
    return s;
  }

  std::string base() const {
    return orvane_cmd::engine::api_http::normalize_base(backend_.base_url());
  }
  Result<std::string> token() { return get_valid_token("cli", base()); }

  std::mutex mutex_;
  CannedResponse answer_{200, "application/json", R"({"access_token":"new-access"})"};
  // Declared after mutex_ and answer_ because members are destroyed in reverse order: the server
  // goes before the state its handler reads.
  TestHttpServer backend_{[this](const RecordedRequest&) {
    std::lock_guard lock(mutex_);
    return answer_;
  }};
};

TEST_F(RefreshTest, FreshTokenIsReturnedWithoutLockOrRequest) {
  // Fresh means more than 30 s left, so 31 s passes with one second to spare for the test itself.
  stored(31'000);
  EXPECT_EQ(token(), "old-access");
  EXPECT_TRUE(backend_.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(file("orvane-session.lock")));
}

TEST_F(RefreshTest, StaleTokenIsRenewedAndWrittenBack) {
  // One second under the 30 s margin: the token has not expired yet, but it is renewed all the
  // same.
  stored(29'000);
  answer({200, "application/json",
          R"({"access_token":"new-access","expires_in":7200,"scopes":["a",1,"b"],"org_id":"o2"})"});
  // The new expiry counts from some moment inside the call, so the two clock readings bound it:
  // 7200 s becomes 7'200'000 ms after a point between before and after.
  std::int64_t before = now_ms();
  EXPECT_EQ(token(), "new-access");
  std::int64_t after = now_ms();

  auto seen = backend_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/api/v1/auth/refresh");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].header("authorization"), "");
  // Compared as exact text, so the order of the keys and the absence of spaces count too.
  EXPECT_EQ(seen[0].body, R"({"organizationId":"o1","refreshToken":"old-refresh"})");

  auto renewed = read();
  ASSERT_TRUE(renewed.has_value());
  EXPECT_EQ(renewed->access_token, "new-access");
  EXPECT_EQ(renewed->refresh_token, "old-refresh");  // the answer had none
  EXPECT_EQ(renewed->id_token, std::nullopt);        // never carried over
  EXPECT_EQ(renewed->org_id, "o2");
  // The user key stays as stored even though the answer moved the session to organisation o2.
  EXPECT_EQ(renewed->user_key, "u1:o1");
  // The number in the answer's list is dropped and the strings around it are kept, while a session
  // file with such a list is refused as a whole.
  EXPECT_EQ(renewed->scopes, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(renewed->updated_by, "cli");
  EXPECT_GE(renewed->expires_at, before + 7'200'000);
  EXPECT_LE(renewed->expires_at, after + 7'200'000);
  EXPECT_EQ(mode_of(file("orvane-session.json")), 0600u);
}

TEST_F(RefreshTest, SessionWithoutOrganisationSendsOnlyTheRefreshToken) {
  // Expiring at this very moment leaves 0 ms, which is stale, so the call has to go to the
  // backend.
  Session s = sample_session("u1:", now_ms());
  s.org_id.reset();
  ASSERT_TRUE(write_unlocked(s));
  answer({200, "application/json", R"({"access_token":"n","refresh_token":"r2","id_token":"i2"})"});
  EXPECT_EQ(token(), "n");
  EXPECT_EQ(backend_.requests().at(0).body, R"({"refreshToken":"R"})");
  auto renewed = read();
  EXPECT_EQ(renewed->refresh_token, "r2");
  EXPECT_EQ(renewed->id_token, "i2");
  EXPECT_EQ(renewed->org_id, std::nullopt);
  // The answer names no scopes, so the stored ones are carried over.
  EXPECT_EQ(renewed->scopes, s.scopes);
}

TEST_F(RefreshTest, ExpiresInCountsOnlyAsAWholeNumber) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Each case holds the JSON member to splice in, the expected offset from now in milliseconds,
  // and whether the sum is capped. Anything that is not an integer fitting int64 falls back to one
  // hour, 3'600'000 ms. The largest int64 does fit, but a thousand times that many milliseconds
  // does not, so the expiry stops at kMax.
  const std::vector<std::tuple<std::string, std::int64_t, bool>> cases = {
      {R"("expires_in":7200)", 7'200'000, false},
      {R"("expires_in":7200.5)", 3'600'000, false},
      {R"("expires_in":"7200")", 3'600'000, false},
      {R"("expires_in":null)", 3'600'000, false},
      {R"("missing":0)", 3'600'000, false},
      {R"("expires_in":-60)", -60'000, false},
      {R"("expires_in":18446744073709551615)", 3'600'000, false},  // does not fit
      {R"("expires_in":9223372036854775807)", kMax, true},         // held at the end of the range
  };
  for (const auto& [member, offset, saturated] : cases) {
    SCOPED_TRACE(member);
    stored(-100'000'000);  // long expired, so even a past expiry moves it forward
    answer({200, "application/json", R"({"access_token":"n",)" + member + "}"});
    std::int64_t before = now_ms();
    ASSERT_TRUE(token().has_value());
    std::int64_t after = now_ms();
    std::int64_t expires_at = read()->expires_at;
    // The capped case needs its own branch, since before + kMax would itself overflow.
    if (saturated) {
      EXPECT_EQ(expires_at, kMax);
    } else {
      EXPECT_GE(expires_at, before + offset);
      EXPECT_LE(expires_at, after + offset);
    }
    // Without this the next stored() would be dropped as a stale write: same user, other tokens,
    // earlier expiry. The call would then find the last case's record, which may still be fresh,
    // and send no request.
    ASSERT_TRUE(clear());
  }
}

TEST_F(RefreshTest, BackendFailuresLeaveTheFileAsItWas) {
  // Each text is only a prefix of the message, because a parse failure goes on with details of its
  // own.
  const std::vector<std::pair<CannedResponse, std::string>> cases = {
      {{200, "application/json", R"({"token":"x"})"}, "续期失败: refresh 响应无 access_token"},
      {{200, "application/json", R"({"access_token":5})"}, "续期失败: refresh 响应无 access_token"},
      {{200, "application/json", "[1]"}, "续期失败: refresh 响应无 access_token"},
      {{401, "application/json", R"({"message":"expired"})"},
       "续期失败: refresh HTTP 401 Unauthorized"},
      {{503, "", ""}, "续期失败: refresh HTTP 503 Service Unavailable"},
      {{200, "text/html", "<html>"}, "续期失败: refresh 解析失败: "},
  };
  // One stored session serves all cases: a failure leaves the file alone, so the token is still
  // stale in the next round.
  stored(1'000);
  std::string before = slurp(file("orvane-session.json"));
  for (const auto& [response, text] : cases) {
    SCOPED_TRACE(text);
    answer(response);
    auto result = token();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), SessionError::Kind::RefreshFailed);
    EXPECT_TRUE(result.error().display().starts_with(text)) << result.error().display();
    // Comparing the raw bytes also catches a rewrite that changes nothing but the update time or
    // the writer's name.
    EXPECT_EQ(slurp(file("orvane-session.json")), before);
  }
}

TEST_F(RefreshTest, UnreachableBackendIsARequestFailure) {
  stored(1'000);
  std::string dead;
  {
    // The server lives only in this block. Its address is copied out first, and by the time of the
    // call nothing is meant to answer there.
    TestHttpServer gone{[](const RecordedRequest&) { return CannedResponse{}; }};
    dead = orvane_cmd::engine::api_http::normalize_base(gone.base_url());
  }
  auto result = get_valid_token("cli", dead);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().display().starts_with("续期失败: refresh 请求失败: "))
      << result.error().display();
}

TEST_F(RefreshTest, NoSessionIsReportedWithoutARequest) {
  EXPECT_EQ(token(), std::unexpected(SessionError::no_session()));
  EXPECT_TRUE(backend_.requests().empty());
}

TEST_F(RefreshTest, WaitsOutAnotherRefresherAndTakesItsResult) {
  stored(1'000);
  // Ten minutes left makes this record fresh, so the waiting caller can take it without a refresh
  // of its own.
  Session theirs = sample_session("u1:o1", now_ms() + 600'000);
  theirs.access_token = "theirs";
  std::filesystem::path next = dir() / "next.json";
  put(next, serialize_session(theirs));
  // Just past the caller's 5 s lock wait, so the record turns up during its
  // 200 ms polls; a holder that ends a little early is met by the lock path instead.
  Child holder({"hold-lock", "5100", next.string()});
  // Waiting for this line makes sure the child has the lock first; otherwise token() could win the
  // race and send a request.
  ASSERT_EQ(holder.read_line(), "locked");
  EXPECT_EQ(token(), "theirs");
  EXPECT_TRUE(backend_.requests().empty());
}

TEST_F(RefreshTest, GivesUpWhenTheLockStaysTaken) {
  stored(1'000);
  // Nine seconds outlasts both the 5 s lock wait and the polling after it, and no path is passed,
  // so no newer record is handed over.
  Child holder({"hold-lock", "9000"});
  ASSERT_EQ(holder.read_line(), "locked");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(token(), std::unexpected(SessionError::refresh_busy()));
  // The lock wait alone accounts for 5 s, so a bound of 5.5 s shows that polling followed it. The
  // steady clock keeps changes to the system time out of the measurement.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(5'500));
  EXPECT_TRUE(backend_.requests().empty());
}

TEST_F(RefreshTest, ThreeProcessesShareOneRefresh) {
  stored(1'000);
  // Slow enough that the other two are waiting on the lock when the answer comes.
  answer({200, "application/json", R"({"access_token":"shared","expires_in":600})",
          std::chrono::milliseconds(800)});
  std::vector<std::unique_ptr<Child>> children;
  // All children are started before any output is read; reading inside this loop would run them
  // one after another and prove nothing about sharing.
  for (int i = 0; i < 3; ++i)
    children.push_back(std::make_unique<Child>(std::vector<std::string>{"refresh", base()}));
  for (auto& child : children) {
    EXPECT_EQ(child->read_line(), "token shared");
    const int status = child->wait();
    // The exit status means something only if the child ended normally, hence the WIFEXITED test
    // first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // One request for three equal answers means the other two took the token from the file. The
  // answer's 600 s lifetime keeps it fresh for them.
  EXPECT_EQ(backend_.requests().size(), 1u);
  EXPECT_EQ(read()->access_token, "shared");
}

}  // namespace
}  // namespace orvane_session::testing
