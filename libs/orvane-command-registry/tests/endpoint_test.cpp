// Endpoint files and the server's reachability.

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "daemon_fixture.h"

namespace orvane_cmd::testing {
namespace {

namespace fs = std::filesystem;

// Follows symbolic links and keeps the set-id and sticky bits along with the permissions, so a
// stray special bit also fails an exact comparison. If stat fails, the result is 0.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Gives an empty string for a file that cannot be opened; the port and token are compared whole,
// so even a trailing newline would count as a difference.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GenToken, IsSixtyFourLowercaseHexDigitsAndNewEachTime) {
  auto a = daemon::gen_token();
  auto b = daemon::gen_token();
  ASSERT_TRUE(a && b);
  // 64 hex digits carry 32 bytes; regex_match has to cover the whole string, so extra characters
  // fail too.
  EXPECT_TRUE(std::regex_match(*a, std::regex("[0-9a-f]{64}"))) << *a;
  EXPECT_NE(*a, *b);
}

class EndpointTest : public DaemonTest {};

TEST_F(EndpointTest, FirstStartCreatesPrivateDirectoryAndFiles) {
  orvane_session::testing::ScopedUmask umask_guard(0);  // modes must not rely on the umask
  start();
  // Both levels are checked, because the start creates ".orvane" as well as "runtime" below it.
  EXPECT_EQ(mode_of(home_.path() / ".orvane"), 0700u);
  EXPECT_EQ(mode_of(endpoint_dir()), 0700u);
  EXPECT_EQ(mode_of(endpoint_dir() / "quilora-app.port"), 0600u);
  EXPECT_EQ(mode_of(endpoint_dir() / "quilora-app.token"), 0600u);
  EXPECT_EQ(read_file(endpoint_dir() / "quilora-app.port"), std::to_string(port_));
}

// Both servers live in the same runtime. The first is still listening during the second start, so
// the ports cannot coincide.
TEST_F(EndpointTest, TwoStartsPublishDifferentPairsAndTheFilesHoldTheSecond) {
  start();
  std::uint16_t first_port = port_;
  std::string first_token = token_;
  start();
  EXPECT_NE(port_, first_port);
  EXPECT_NE(token_, first_token);
  EXPECT_EQ(read_file(endpoint_dir() / "quilora-app.port"), std::to_string(port_));
  EXPECT_EQ(read_file(endpoint_dir() / "quilora-app.token"), token_);
  // The first server still answers, but only to its own token.
  port_ = first_port;
  // control() sends the second token to the first port. The 401 shows that each server keeps the
  // token it started with and does not reread the file.
  EXPECT_EQ(control({{"kind", "emit"}}).status, 401);
}

TEST_F(EndpointTest, ExistingFilesReadableByOthersAreMadePrivate) {
  fs::create_directories(endpoint_dir());
  for (const char* name : {"quilora-app.port", "quilora-app.token"}) {
    std::ofstream(endpoint_dir() / name) << "old contents that are longer than a token";
    // Opens the files to other users first; the start must tighten the mode of files that already
    // exist, not just create new ones privately.
    fs::permissions(endpoint_dir() / name, fs::perms(0644));
  }
  start();
  EXPECT_EQ(mode_of(endpoint_dir() / "quilora-app.port"), 0600u);
  EXPECT_EQ(mode_of(endpoint_dir() / "quilora-app.token"), 0600u);
  EXPECT_EQ(read_file(endpoint_dir() / "quilora-app.token"), token_);
}

// One link sits at the final token name, the other at the temporary name used for the port file.
// That name contains the process id, which is known here because the server runs in this same
// process.
TEST_F(EndpointTest, LinksPlantedAtTheFileNamesAreReplacedNotFollowed) {
  fs::create_directories(endpoint_dir());
  const fs::path outside = home_.path() / "outside";
  std::ofstream(outside) << "untouched";
  fs::create_symlink(outside, endpoint_dir() / "quilora-app.token");
  fs::create_symlink(outside,
                     endpoint_dir() / ("quilora-app.port.tmp." + std::to_string(::getpid())));
  start();
  // Writing through either link would have changed this file.
  EXPECT_EQ(read_file(outside), "untouched");
  EXPECT_FALSE(fs::is_symlink(endpoint_dir() / "quilora-app.token"));
  EXPECT_EQ(mode_of(endpoint_dir() / "quilora-app.token"), 0600u);
  EXPECT_EQ(read_file(endpoint_dir() / "quilora-app.token"), token_);
}

TEST_F(EndpointTest, ADirectoryOthersCanWriteOrOfAnotherUserFailsTheStart) {
  fs::create_directories(endpoint_dir());
  fs::permissions(endpoint_dir(), fs::perms(0777));
  // Calls serve() directly because start() asserts success and could not show the error.
  auto port = runtime_.run(daemon::serve("quilora", handler_, auth_));
  ASSERT_FALSE(port.has_value());
  EXPECT_EQ(port.error(), "写 endpoint 失败: unsafe runtime directory " + endpoint_dir().string() +
                              ": writable by other users");
  // The directory is checked before anything is written, so the refused start leaves no token
  // behind.
  EXPECT_TRUE(fs::is_empty(endpoint_dir()));
  // Giving a directory to another user needs root, so an ordinary run covers only the first half.
  if (::geteuid() == 0) {
    // Restores a private mode so that ownership is the only thing left to object to. Root could
    // still write here, so the refusal must come from the check itself.
    fs::permissions(endpoint_dir(), fs::perms(0700));
    ASSERT_EQ(::chown(endpoint_dir().c_str(), 65534, 65534), 0);
    port = runtime_.run(daemon::serve("quilora", handler_, auth_));
    ASSERT_FALSE(port.has_value());
    EXPECT_TRUE(port.error().ends_with(": not owned by the current user")) << port.error();
    EXPECT_TRUE(fs::is_empty(endpoint_dir()));
  }
}

// The variable moves the session's files only; the endpoint files stay under HOME, where clients
// look for them.
TEST_F(EndpointTest, SessionRuntimeDirectoryDoesNotMoveThem) {
  TempDir elsewhere;
  ScopedEnv env("ORVANE_SESSION_RUNTIME_DIR", elsewhere.path().string());
  start();
  EXPECT_TRUE(fs::exists(endpoint_dir() / "quilora-app.token"));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(EndpointTest, UnwritableEndpointDirectoryFailsTheStart) {
  // A plain file in the folder's place makes creating it fail even for root, which permission bits
  // would not do.
  std::ofstream(home_.path() / ".orvane") << "a file where the folder should be";
  auto port = runtime_.run(daemon::serve("quilora", handler_, auth_));
  ASSERT_FALSE(port.has_value());
  EXPECT_TRUE(port.error().starts_with("写 endpoint 失败: ")) << port.error();
}

TEST_F(EndpointTest, ListensOnLoopbackOnly) {
  start();
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  std::optional<in_addr> other;
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    // getifaddrs may list an interface without an address, so the null test must come before the
    // family is read.
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
    auto addr = reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr;
    if ((ntohl(addr.s_addr) >> 24) != 127) other = addr;
  }
  // The address was copied by value into other, so the list can be freed before it is used.
  freeifaddrs(list);
  if (!other) GTEST_SKIP() << "no non-loopback IPv4 interface";
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port_);
  target.sin_addr = *other;
  int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target);
  ::close(fd);
  // The target is this machine's own address with the server's port, so a listener bound to all
  // interfaces would have accepted the connection.
  EXPECT_NE(rc, 0);
}

// Goes through three states of one directory: no files, an empty port file beside a valid token,
// and a complete pair. Only the last may be read, and neither file needs a trailing newline.
TEST(EndpointFiles, ReadingReportsMissingAndMalformedFiles) {
  TempDir dir;
  EXPECT_FALSE(daemon::read_endpoint_from(dir.path(), "quilora").has_value());
  std::ofstream(dir.path() / "quilora-app.port") << "";
  std::ofstream(dir.path() / "quilora-app.token") << "t";
  EXPECT_FALSE(daemon::read_endpoint_from(dir.path(), "quilora").has_value());
  std::ofstream(dir.path() / "quilora-app.port") << "4242";
  auto endpoint = daemon::read_endpoint_from(dir.path(), "quilora");
  ASSERT_TRUE(endpoint.has_value()) << endpoint.error();
  EXPECT_EQ(endpoint->port, 4242);
  EXPECT_EQ(endpoint->token, "t");
}

}  // namespace
}  // namespace orvane_cmd::testing
