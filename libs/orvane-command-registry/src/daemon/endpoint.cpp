/*
 * Publishes the port and token of a local server as two files and reads them back. The write path
 * creates the directory, has it checked, and only then stores "<name>-app.port" followed by
 * "<name>-app.token", each through a temporary file and a rename. The read path expects exactly
 * what was written: bare text with no trailing newline. Errors travel as text, mostly the system's
 * message for an errno value.
 */
#include "orvane_cmd/daemon/endpoint.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "orvane_base/private_dir.h"
#include "orvane_base/random.h"
#include "orvane_base/unique_fd.h"
#include "orvane_cmd/paths.h"

namespace orvane_cmd::daemon {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) {
  return std::error_code(err, std::system_category()).message();
}

// mkdir -p where each directory made here gets 0700 whatever the umask.
std::expected<void, std::string> make_private_dirs(const fs::path& dir) {
  // Collects the absent directories from the deepest upwards. With only a present, a/b/c gives
  // {a/b/c, a/b}, which is then walked backwards so that parents are made first.
  std::vector<fs::path> missing;
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    std::error_code ec;
    if (fs::exists(p, ec)) break;
    missing.push_back(p);
    // The root is its own parent, so without this test the loop could not end there.
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0) {
      // Someone else made the directory after the scan above; its mode is left as it is.
      if (errno == EEXIST) continue;
      return std::unexpected(errno_text(errno));
    }
    // mkdir's mode is reduced by the umask, so the bits are set again explicitly.
    if (::chmod(it->c_str(), 0700) != 0) return std::unexpected(errno_text(errno));
  }
  std::error_code ec;
  // The upward scan stops at whatever exists, which may be a plain file rather than a directory.
  if (!fs::is_directory(dir, ec)) return std::unexpected(errno_text(ENOTDIR));
  return {};
}

// Written to a newly created temporary file that is renamed over the old one:
// a link planted at either name is replaced, never followed, and a file left
// readable by others never receives the new secret.
std::expected<void, std::string> write_private_file(const fs::path& path, const std::string& text) {
  // Stays in the target's directory so that rename does not cross file systems; the pid keeps
  // processes from sharing a name.
  const fs::path temp = path.string() + ".tmp." + std::to_string(::getpid());
  (void)::unlink(temp.c_str());  // what cannot be removed makes the open fail
  orvane_base::UniqueFd fd(
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(errno_text(errno));
  if (::fchmod(fd.get(), 0600) != 0) return std::unexpected(errno_text(errno));
  const char* data = text.data();
  size_t left = text.size();
  // write may take fewer bytes than offered, so the loop goes on from where it stopped, and
  // retries when a signal interrupts it.
  while (left > 0) {
    ssize_t n = ::write(fd.get(), data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  // close can report a write error that came late, so it is checked before the rename replaces the
  // old file.
  if (const int err = fd.close_checked(); err != 0) return std::unexpected(errno_text(err));
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    // Saved now because the unlink below may overwrite errno.
    const int err = errno;
    (void)::unlink(temp.c_str());
    return std::unexpected(errno_text(err));
  }
  return {};
}

std::expected<std::string, std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A failed stream open is not bound to set errno, hence the fallback to ENOENT.
  if (!in) return std::unexpected(path.string() + ": " + errno_text(errno ? errno : ENOENT));
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

std::expected<std::string, std::string> gen_token() {
  return orvane_base::random_hex(32);
}

std::expected<fs::path, std::string> endpoint_dir() {
  auto dir = paths::orvane_dir();
  if (!dir) return std::unexpected(dir.error());
  return *dir / "runtime";
}

std::expected<void, std::string> write_endpoint_to(const fs::path& dir, const std::string& name,
                                                   std::uint16_t port, const std::string& token) {
  if (auto made = make_private_dirs(dir); !made) return made;
  // Must pass before the first write, so that the token does not land in a directory that was
  // refused.
  if (auto safe = orvane_base::check_private_dir(dir); !safe) {
    return std::unexpected("unsafe runtime directory " + safe.error());
  }
  if (auto written = write_private_file(dir / (name + "-app.port"), std::to_string(port));
      !written) {
    return written;
  }
  return write_private_file(dir / (name + "-app.token"), token);
}

std::expected<void, std::string> write_endpoint(const std::string& name, std::uint16_t port,
                                                const std::string& token) {
  auto dir = endpoint_dir();
  if (!dir) return std::unexpected(dir.error());
  return write_endpoint_to(*dir, name, port, token);
}

std::expected<Endpoint, std::string> read_endpoint_from(const fs::path& dir,
                                                        const std::string& name) {
  fs::path port_file = dir / (name + "-app.port");
  auto port_text = read_text(port_file);
  if (!port_text) return std::unexpected(port_text.error());
  Endpoint endpoint;
  const char* end = port_text->data() + port_text->size();
  auto [ptr, ec] = std::from_chars(port_text->data(), end, endpoint.port);
  // The whole text has to be digits: "8080" passes, while "8080\n" stops before the end and is
  // refused. Port 0 is refused too, as it cannot be connected to.
  if (ec != std::errc() || ptr != end || endpoint.port == 0) {
    return std::unexpected(port_file.string() + ": not a port number");
  }
  fs::path token_file = dir / (name + "-app.token");
  auto token = read_text(token_file);
  if (!token) return std::unexpected(token.error());
  if (token->empty()) return std::unexpected(token_file.string() + ": empty");
  endpoint.token = std::move(*token);
  return endpoint;
}

}  // namespace orvane_cmd::daemon
