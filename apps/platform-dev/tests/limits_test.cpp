// What the server does when clients hold connections or run it out of
// descriptors.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/platform_server.h"

namespace platform_dev::testing {
namespace {

// A plain connection that sends nothing.
class Idle {
 public:
  // Connects to the loopback address. A failure leaves fd() at -1 rather than throwing, so callers
  // have to check it.
  explicit Idle(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ::close(fd_);
      // Marks the descriptor as gone, or the destructor would close the same number a second time.
      fd_ = -1;
    }
  }
  // Leaves -1 behind so that only one object closes the descriptor. A growing vector moves its
  // elements through this.
  Idle(Idle&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Idle& operator=(Idle&&) = delete;
  ~Idle() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int fd() const { return fd_; }

 private:
  int fd_;
};

// Waits until the server has closed every connection; false on time-out.
bool all_closed_by_server(const std::vector<Idle>& conns, std::chrono::seconds timeout) {
  std::vector<bool> closed(conns.size(), false);
  std::size_t left = conns.size();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (left > 0 && std::chrono::steady_clock::now() < deadline) {
    // Rebuilt each round from the connections still open; which[k] gives the index in conns for
    // fds[k], as the two drift apart once some have closed.
    std::vector<pollfd> fds;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < conns.size(); ++i)
      if (!closed[i]) {
        fds.push_back({conns[i].fd(), POLLIN, 0});
        which.push_back(i);
      }
    // The 200 ms limit makes the loop look at the deadline again even when nothing happens.
    // Time-outs and errors both just start another round.
    if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
    for (std::size_t k = 0; k < fds.size(); ++k) {
      if (fds[k].revents == 0) continue;
      char byte;
      // Data sent before the close is read one byte per round, and only the end of the stream or
      // an error counts as closed. MSG_DONTWAIT keeps one socket from blocking the others.
      if (::recv(fds[k].fd, &byte, 1, MSG_DONTWAIT) <= 0) {
        closed[which[k]] = true;
        --left;
      }
    }
  }
  // Also true at once for an empty list.
  return left == 0;
}

// Overlapping matches count too, since the search goes on one character after the last hit: "aa"
// is found twice in "aaa".
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Limits, MoreConnectionsThanDescriptorsWaitTheirTurnWithoutASpin) {
  // The server starts with few descriptors; this process keeps its own.
  rlimit mine{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &mine), 0);
  rlimit low = mine;
  // The server process inherits this soft limit when it is started, so it has to be lowered before
  // start and raised again after it.
  low.rlim_cur = 128;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  auto s = PlatformServer::start({.extra_args = {"--header-timeout", "1"}});
  rlimit room = mine;
  // Never goes below the former soft limit and aims for 4096 within the hard limit: 1024 with a
  // hard limit of 2048 becomes 2048. The 300 sockets below would not fit into 128.
  room.rlim_cur = std::max<rlim_t>(mine.rlim_cur, std::min<rlim_t>(mine.rlim_max, 4096));
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &room), 0);
  // Checked only after the limit is raised, so a failed start does not leave this process with 128
  // descriptors.
  ASSERT_TRUE(s) << s.error();
  const auto& server = *s;

  std::vector<Idle> conns;
  // More than twice the server's descriptors. A connect can succeed before the server accepts it,
  // because the kernel queues finished handshakes.
  for (int i = 0; i < 300; ++i) {
    conns.emplace_back(server->port());
    ASSERT_GE(conns.back().fd(), 0) << i;
  }
  // Each is served in turn and closed when no header comes.
  EXPECT_TRUE(all_closed_by_server(conns, std::chrono::seconds(120)));
  conns.clear();
  setrlimit(RLIMIT_NOFILE, &mine);

  // An answer of 401 without a token is enough to show that the server accepts requests again.
  EXPECT_EQ(server->api("GET", "/users/me").status, 401);
  // A loop retrying accept without a pause would fill the log with this message, so a handful is
  // the bound.
  EXPECT_LT(count(server->log(), "accept failed"), 5u) << server->log().substr(0, 2000);
}

TEST(Limits, AHalfSentHeaderIsCutOff) {
  auto s = PlatformServer::start({.extra_args = {"--header-timeout", "1"}});
  ASSERT_TRUE(s) << s.error();
  const auto& server = *s;
  std::vector<Idle> conns;
  conns.emplace_back(server->port());
  ASSERT_GE(conns[0].fd(), 0);
  // Two complete lines but no empty line after them, so the header never ends and the header
  // time-out of 1 second has to act.
  const std::string part = "GET /api/v1/users/me HTTP/1.1\r\nHost: x\r\n";
  ASSERT_EQ(::send(conns[0].fd(), part.data(), part.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(part.size()));
  EXPECT_TRUE(all_closed_by_server(conns, std::chrono::seconds(60)));
}

std::string nested(std::size_t depth, char open = '[', char close = ']') {
  // A depth of 3 gives [[[]]], so the text is twice as long as the depth.
  return std::string(depth, open) + std::string(depth, close);
}

TEST(Limits, DeeplyNestedJsonIsRefusedAndTheServerStaysUp) {
  auto s = PlatformServer::start();
  ASSERT_TRUE(s) << s.error();
  const auto& server = *s;
  const auto token = server->access_token("operator");
  const auto admin = server->access_token("admin");
  // A real code is issued so that the trace requests can differ from a valid one only in their
  // nesting; the shallow one at the end gets 201.
  const auto issued = server->api_json("POST", "/quilora/codes/batch",
                                       {{"segmentPrefix", "DP"}, {"count", 1}}, {.token = token});
  ASSERT_EQ(issued.status, 200) << issued.body;
  const std::string code = issued.json_body()["tokens"][0];
  const auto node = [&](const std::string& data) {
    return R"({"token":")" + code + R"(","stage":"qc","data":{"a":)" + data + "}}";
  };
  // Objects nest as {"a":{"a":...}}.
  std::string objects;
  // The text is put together by hand, so this test process never has to build or walk such a deep
  // json value itself.
  for (int i = 0; i < 100'000; ++i) objects += "{\"a\":";
  objects += "1" + std::string(100'000, '}');
  // The as field holds the bearer token and is empty for the login, refresh and logout routes.
  struct Case {
    std::string path, body, as;
  };
  for (const auto& c : std::vector<Case>{
           {"/quilora/trace/nodes", node(nested(200'000)), token},
           {"/quilora/trace/nodes", node(objects), token},
           {"/dev/notifications",
            R"({"companyName":"demo","username":"viewer","title":"t","body":"b","type":"x",)"
            R"("data":{"a":)" +
                nested(200'000) + "}}",
            admin},
           {"/auth/headless-login", R"({"companyName":)" + nested(200'000) + "}", ""},
           {"/auth/refresh", R"({"refreshToken":)" + nested(200'000) + "}", ""},
           {"/auth/logout", R"({"refreshToken":)" + nested(200'000) + "}", ""},
       }) {
    const auto res = server->api("POST", c.path, {.token = c.as}, c.body);
    EXPECT_EQ(res.status, 400) << c.path << ": " << res.error << res.body.substr(0, 200);
    // Asked after each case, so that a server brought down by one body is reported with that path
    // and its log.
    ASSERT_EQ(server->api("GET", "/users/me", {.token = token}).status, 200)
        << "after " << c.path << "\n"
        << server->log().substr(0, 3000);
  }
  // Ordinary nesting still goes through.
  EXPECT_EQ(server->api("POST", "/quilora/trace/nodes", {.token = token}, node(nested(20))).status,
            201);

  // A token whose header part nests deeply is no token.
  std::string part;
  {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    // 42,000 bytes in groups of three give 56,000 characters with no padding.
    const auto raw = nested(21'000);  // a multiple of three bytes
    for (std::size_t i = 0; i + 2 < raw.size(); i += 3) {
      // Three bytes become one 24-bit number that is cut into four 6-bit indexes: "[[[" gives 22,
      // 53, 45 and 27, which is W1tb.
      const unsigned n = (static_cast<unsigned char>(raw[i]) << 16) |
                         (static_cast<unsigned char>(raw[i + 1]) << 8) |
                         static_cast<unsigned char>(raw[i + 2]);
      for (int shift : {18, 12, 6, 0}) part += alphabet[(n >> shift) & 63];
    }
  }
  // Two short parts complete the three-part form of a token, so the deep header part is what gets
  // examined. It must end in a plain 401.
  EXPECT_EQ(server->api("GET", "/users/me", {.token = part + ".e30.c2ln"}).status, 401);
  EXPECT_EQ(server->api("GET", "/users/me", {.token = token}).status, 200);
}

}  // namespace
}  // namespace platform_dev::testing
