// Installing the command-line tool: which candidate wins and what the
// destination looks like afterwards.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "orvane_cmd/cli_install.h"
#include "orvane_cmd/daemon/endpoint.h"
#include "orvane_session/session.h"
#include "test_support.h"

namespace orvane_cmd::testing {
namespace {

namespace fs = std::filesystem;
using orvane_session::testing::ScopedEnv;
using orvane_session::testing::TempDir;
namespace ci = cli_install;

// A file that cannot be opened reads as an empty string, so a comparison with expected bytes fails
// without an exception.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the parent folders and replaces old contents. The temporary stream closes at the end of
// the statement, so the bytes are in the file before the caller goes on.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A directory that does not exist counts as having no temporary files, because the error_code
// overload yields an empty range instead of throwing.
bool has_temp_files(const fs::path& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().filename().string().starts_with(".orvane-cli-install-")) return true;
  }
  return false;
}

class InstallTest : public ::testing::Test {
 protected:
  // HOME is redirected under root_, so dest() and the installer's own destination are the same
  // path. root_ must stay declared before env_, since its path is used here.
  InstallTest() : env_("HOME", (root_.path() / "home").string()) {}
  fs::path home() const { return root_.path() / "home"; }
  fs::path dest() const { return home() / ".local" / "bin" / "orvane"; }
  fs::path resources() const { return root_.path() / "resources"; }
  fs::path source() const { return root_.path() / "src"; }
  fs::path candidate1() const { return resources() / "orvane"; }
  fs::path candidate2() const { return source() / "binaries" / ci::tool_file_name(); }

  TempDir root_;
  ScopedEnv env_;
};

TEST(ToolFileName, NamesThisMachinesTarget) {
#if defined(__x86_64__) && defined(__linux__)
  // The exact name is pinned for x86-64 Linux only; other targets are held just to the "orvane-"
  // prefix.
  EXPECT_EQ(ci::tool_file_name(), "orvane-x86_64-unknown-linux-gnu");
#else
  EXPECT_TRUE(ci::tool_file_name().starts_with("orvane-"));
#endif
}

struct InstallCase {
  const char* name;
  std::optional<std::string> candidate1;  // nothing: absent
  std::optional<std::string> candidate2;
  // When false the installer is given no resource directory at all, so candidate1 is skipped even
  // though its file exists.
  bool resource_dir_known;
  bool block_destination_folder;                // a plain file where ~/.local/bin should be
  std::optional<std::string> expect_installed;  // the bytes expected at the destination
};

TEST_F(InstallTest, PicksTheFirstReadableCandidate) {
  const std::vector<InstallCase> cases = {
      {"first candidate wins", "one", "two", true, false, "one"},
      {"absent first candidate falls through", std::nullopt, "two", true, false, "two"},
      {"unknown resource directory", "one", "two", false, false, "two"},
      {"nothing to install", std::nullopt, std::nullopt, true, false, std::nullopt},
      {"readable first candidate but no destination folder: second is not tried", "one", "two",
       true, true, std::nullopt},
  };
  for (const InstallCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Wipes the whole tree, the root included, so that a tool installed by one row cannot satisfy
    // the next. Creating home() brings the root back.
    fs::remove_all(root_.path());
    fs::create_directories(home());
    if (c.candidate1) write_file(candidate1(), *c.candidate1);
    if (c.candidate2) write_file(candidate2(), *c.candidate2);
    // A plain file at ~/.local/bin makes it impossible to create the folder there. The row expects
    // no install at all: a failed destination is not cured by trying another candidate.
    if (c.block_destination_folder) write_file(home() / ".local" / "bin", "in the way");
    auto installed = ci::install_orvane_cli(
        c.resource_dir_known ? std::optional(resources()) : std::nullopt, source());
    if (c.expect_installed) {
      ASSERT_EQ(installed, dest());
      EXPECT_EQ(read_file(dest()), *c.expect_installed);
      struct stat st {};
      ASSERT_EQ(::stat(dest().c_str(), &st), 0);
      // write_file creates the candidates without execute bits, so 0755 can only come from the
      // installer setting the mode itself.
      EXPECT_EQ(st.st_mode & 0777, 0755u);
      EXPECT_FALSE(has_temp_files(dest().parent_path()));
    } else {
      EXPECT_FALSE(installed.has_value());
      EXPECT_FALSE(fs::is_regular_file(dest()));
    }
  }
}

// Existence is not enough to win: the first candidate must be readable, otherwise the second is
// used.
TEST_F(InstallTest, UnreadableFirstCandidateFallsThrough) {
  fs::create_directories(candidate1());  // a directory cannot be read as a file
  write_file(candidate2(), "two");
  EXPECT_EQ(ci::install_orvane_cli(resources(), source()), dest());
  EXPECT_EQ(read_file(dest()), "two");
}

TEST_F(InstallTest, IdenticalDestinationIsNotRewritten) {
  write_file(candidate2(), "same bytes");
  write_file(dest(), "same bytes");
  // A mode other than the usual 0755 and a time one hour back are both traces that a rewrite or a
  // chmod would destroy, so finding them intact shows that the file was left alone.
  fs::permissions(dest(), fs::perms(0700));
  auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(dest(), old_time);
  EXPECT_EQ(ci::install_orvane_cli(std::nullopt, source()), dest());
  EXPECT_EQ(fs::last_write_time(dest()), old_time);
  EXPECT_EQ(fs::status(dest()).permissions(), fs::perms(0700));
}

TEST_F(InstallTest, DifferentDestinationIsReplaced) {
  write_file(candidate2(), "new");
  // The old text is longer than the new one (14 bytes against 3), so writing in place without
  // truncation would leave a visible tail.
  write_file(dest(), "old and longer");
  EXPECT_EQ(ci::install_orvane_cli(std::nullopt, source()), dest());
  EXPECT_EQ(read_file(dest()), "new");
  EXPECT_FALSE(has_temp_files(dest().parent_path()));
}

TEST_F(InstallTest, StaleTemporaryFileIsSkipped) {
  write_file(candidate2(), "tool");
  // Predicts the temporary name that the next install will try, so it has to be computed before
  // the install call. The installer must move on to another name and leave this file as it was.
  fs::path stale = dest().parent_path() / ci::temp_file_name(ci::peek_next_counter());
  write_file(stale, "left over");
  EXPECT_EQ(ci::install_orvane_cli(std::nullopt, source()), dest());
  EXPECT_EQ(read_file(dest()), "tool");
  EXPECT_EQ(read_file(stale), "left over");
}

TEST(AtomicReplace, FailureLeavesNoTemporaryFileAndKeepsTheDestination) {
  TempDir dir;
  fs::path dest = dir.path() / "tool";
  write_file(dest, "old");
  // A destination that is a non-empty directory cannot be renamed over.
  fs::path blocked = dir.path() / "blocked";
  write_file(blocked / "inside", "x");
  // The explicit length 3 keeps the literal's terminating zero out of the data.
  auto result = ci::atomic_replace(std::span<const char>("new", 3), blocked);
  EXPECT_FALSE(result.has_value());
  // The temporary file is looked for in the parent of the blocked destination: a failed rename
  // must remove what was written beside it.
  EXPECT_FALSE(has_temp_files(dir.path()));
  EXPECT_EQ(read_file(dest), "old");
}

// The app's session, its endpoint files and the installed tool agree on one
// home directory, also when HOME is set but empty.
TEST(HomeDirectory, SessionEndpointAndInstallerShareOneRule) {
  // This variable would override the session's runtime directory, so it is unset to make the path
  // depend on HOME alone.
  ScopedEnv runtime("ORVANE_SESSION_RUNTIME_DIR", std::nullopt);
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  struct Case {
    std::optional<std::string> home;
    fs::path expected;
  };
  // An empty HOME is treated like an unset one and falls back to the password database. The paths
  // are copied out of pw before the loop body runs, so later lookups that reuse getpwuid's static
  // storage cannot change them.
  for (const Case& c : {Case{"/home/someone", "/home/someone"}, Case{"", pw->pw_dir},
                        Case{std::nullopt, pw->pw_dir}}) {
    SCOPED_TRACE(c.home.value_or("(unset)"));
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(orvane_session::runtime_dir(), c.expected / ".orvane" / "runtime");
    EXPECT_EQ(daemon::endpoint_dir().value(), c.expected / ".orvane" / "runtime");
    EXPECT_EQ(ci::destination(), c.expected / ".local" / "bin" / "orvane");
  }
}

}  // namespace
}  // namespace orvane_cmd::testing
