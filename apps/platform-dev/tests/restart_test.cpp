// A data folder keeps its data, secret and password across restarts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/platform_server.h"

namespace platform_dev::testing {
namespace {

// Returns just the permission bits, without the file type. A path that cannot be read gives -1,
// which equals no mode a test expects.
int mode_of(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return -1;
  return st.st_mode & 0777;
}

TEST(Restart, KeepsDataTokensAndTheSigningSecret) {
  TempDir dir;
  const auto data = dir.path() / "data";
  auto first = PlatformServer::start({.data_dir = data});
  ASSERT_TRUE(first) << first.error();
  // Both tokens are issued by the first server and used only on the second, which can accept them
  // only if what it needs to check them was kept in the folder.
  const auto login = (*first)->sign_in("viewer").json_body();
  const json note = {{"companyName", "demo"},
                     {"username", "viewer"},
                     {"title", "kept"},
                     {"body", "b"},
                     {"type", "system.x"}};
  // The admin creates the note for the viewer, whose old token then has to list it after the
  // restart.
  const auto created = (*first)->api_json("POST", "/dev/notifications", note,
                                          {.token = (*first)->access_token("admin")});
  ASSERT_EQ(created.status, 201);
  // The first server must have ended cleanly before another one opens the same folder.
  EXPECT_EQ((*first)->stop(), 0);

  auto second = PlatformServer::start({.data_dir = data});
  ASSERT_TRUE(second) << second.error();
  // The banner would say "(new)" for a freshly made folder; here the folder was already in use.
  EXPECT_EQ((*second)->banner().find("(new)"), std::string::npos);
  // The old access token still verifies, the refresh token still works.
  const auto list =
      (*second)->api("GET", "/notifications", {.token = login["access_token"]}).json_body();
  bool found = false;
  for (const auto& n : list["data"]) found = found || n["id"] == created.json_body()["id"];
  EXPECT_TRUE(found) << list.dump();
  EXPECT_EQ((*second)
                ->api_json("POST", "/auth/refresh", {{"refreshToken", login["refresh_token"]}})
                .status,
            200);

  // The leading 0 makes these octal. The folder is open to its owner only, and so are the secret
  // and the database inside it.
  EXPECT_EQ(mode_of(data), 0700);
  EXPECT_EQ(mode_of(data / "signing-secret"), 0600);
  EXPECT_EQ(mode_of(data / "platform.db"), 0600);
}

TEST(Restart, AnExistingOpenFolderIsMadePrivate) {
  TempDir dir;
  const auto data = dir.path() / "made-by-mkdir";
  std::filesystem::create_directory(data);
  // Set explicitly, since the mode that create_directory gives depends on the umask of whoever
  // runs the test.
  std::filesystem::permissions(data, std::filesystem::perms(0755));
  auto server = PlatformServer::start({.data_dir = data});
  ASSERT_TRUE(server) << server.error();
  EXPECT_EQ(mode_of(data), 0700);
}

TEST(Restart, AGeneratedPasswordIsPrintedAgainAndAGivenOneReplacesIt) {
  TempDir dir;
  const auto data = dir.path() / "data";
  // An empty password asks the server to generate one, which it prints in its banner.
  auto first = PlatformServer::start({.password = "", .data_dir = data});
  ASSERT_TRUE(first) << first.error();
  const auto& banner = (*first)->banner();
  for (const char* name : {"operator", "viewer", "outsider", "admin"})
    EXPECT_NE(banner.find(name), std::string::npos) << banner;
  const auto at = banner.find("password: ");
  ASSERT_NE(at, std::string::npos) << banner;
  // "password: " is 10 characters long, so the value starts at at + 10 and runs up to the line
  // end. With the label at 100 and the newline at 126, this takes 16 characters from 110.
  const auto generated = banner.substr(at + 10, banner.find('\n', at) - at - 10);
  ASSERT_GE(generated.size(), 10u);
  EXPECT_EQ((*first)->sign_in("operator", generated).status, 200);
  EXPECT_EQ(mode_of(data / "demo-password"), 0600);
  EXPECT_EQ((*first)->stop(), 0);

  // Again no password is given, but the folder already holds one, so the same value is printed and
  // no second one is made.
  auto again = PlatformServer::start({.password = "", .data_dir = data});
  ASSERT_TRUE(again) << again.error();
  EXPECT_NE((*again)->banner().find("password: " + generated), std::string::npos);
  EXPECT_EQ((*again)->stop(), 0);

  auto changed = PlatformServer::start({.password = "another-pass", .data_dir = data});
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ((*changed)->banner().find("another-pass"), std::string::npos);
  EXPECT_EQ((*changed)->sign_in("admin", "another-pass").status, 200);
  // The given password replaces the generated one for an account that already exists; the two do
  // not both work.
  EXPECT_EQ((*changed)->sign_in("admin", generated).status, 401);
  // A given password is never written to the folder.
  EXPECT_FALSE(std::filesystem::exists(data / "demo-password"));
}

}  // namespace
}  // namespace platform_dev::testing
