/*
 * Keeps small private files in the data folder: it makes the folder owner-only, replaces files
 * through a temporary one, and loads or creates the two keys stored there. signing_secret and
 * secrets_key both keep their bytes as one line of hex; content that does not decode to enough
 * bytes is reported as an error and not overwritten. New keys go through write_private, which
 * creates its temporary file with mode 0600.
 */
#include "platform_dev/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform_dev/crypto.h"

namespace platform_dev::files {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Gives up ownership: the destructor then sees -1 and does not close a second time.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string errno_text(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

std::expected<void, std::string> ensure_private_dir(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    // A folder made beforehand (say by mkdir -p) may be open to others.
    struct stat st {};
    // 077 masks the group and other bits: 0755 & 077 is 055, so the mode is tightened, while 0700
    // gives 0 and is left alone. chmod is tried only on a folder this user owns.
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::getuid() &&
        ::chmod(path.c_str(), 0700) != 0)
      return std::unexpected(errno_text("chmod " + path));
    return {};
  }
  std::filesystem::create_directories(path, ec);
  if (ec) return std::unexpected("cannot create " + path + ": " + ec.message());
  if (::chmod(path.c_str(), 0700) != 0) return std::unexpected(errno_text("chmod " + path));
  return {};
}

std::expected<void, std::string> write_private(const std::string& path,
                                               const std::string& content) {
  // The temporary file sits beside the target because rename replaces atomically only within one
  // filesystem; readers of the target see the old content or the new, never a part.
  const std::string tmp = path + ".tmp." + std::to_string(::getpid());
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) return std::unexpected(errno_text("open " + tmp));
  std::size_t done = 0;
  while (done < content.size()) {
    const auto n = ::write(fd.get(), content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::unlink(tmp.c_str());
      return std::unexpected(errno_text("write " + tmp));
    }
    done += static_cast<std::size_t>(n);
  }
  // Data is synced before the rename makes it visible. release() hands the descriptor to close so
  // that ~Fd does not close it again; if fsync fails, ~Fd still does.
  if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
    ::unlink(tmp.c_str());
    return std::unexpected(errno_text("sync " + tmp));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return std::unexpected(errno_text("rename " + tmp));
  }
  return {};
}

// nullopt means the file could not be opened; an empty file gives an empty string.
std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {
std::string_view trim_line(std::string_view text) {
  return text.substr(0, text.find_first_of("\r\n"));
}
}  // namespace

std::expected<std::string, std::string> signing_secret(const std::string& data_dir) {
  const auto path = (std::filesystem::path(data_dir) / "signing-secret").string();
  if (auto text = read_text(path)) {
    auto secret = crypto::unhex(std::string_view(*text).substr(0, text->find_first_of("\r\n")));
    if (!secret || secret->size() < 32)
      return std::unexpected(path + " is damaged; remove it to issue a new secret");
    return *secret;
  }
  auto secret = crypto::random_bytes(32);
  if (secret.size() != 32) return std::unexpected(std::string("no random source"));
  if (auto r = write_private(path, crypto::hex(secret) + "\n"); !r)
    return std::unexpected(r.error());
  return secret;
}

std::expected<std::string, std::string> secrets_key(const std::string& data_dir,
                                                    const std::optional<std::string>& given) {
  const auto read_key = [](const std::string& path) -> std::expected<std::string, std::string> {
    auto text = read_text(path);
    if (!text) return std::unexpected("cannot read the secrets key " + path);
    auto key = crypto::unhex(trim_line(*text));
    if (!key || key->size() != 32)
      return std::unexpected(path + " must hold 32 bytes as 64 hex digits");
    return *key;
  };
  if (given) return read_key(*given);
  const auto path = (std::filesystem::path(data_dir) / "secrets-key").string();
  // The existence test comes first, so a key file that is there but unreadable becomes an error
  // and is not replaced by a new key. A path passed in given is only read, never created.
  if (std::filesystem::exists(path)) return read_key(path);
  auto key = crypto::random_bytes(32);
  if (key.size() != 32) return std::unexpected(std::string("no random source"));
  if (auto r = write_private(path, crypto::hex(key) + "\n"); !r) return std::unexpected(r.error());
  return key;
}

}  // namespace platform_dev::files
