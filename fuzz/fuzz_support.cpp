/*
 * Gives the fuzz targets a scratch directory made once per process, whole-file writes into it, and
 * one way to stop. A failed system call in making the directory or writing a file ends in fail(),
 * so callers have no error to check.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvane_fuzz {
namespace {

std::filesystem::path make_scratch() {
  // Memory-backed when there is one: a disk-backed write per input costs
  // the session target most of its speed.
  const char* base = std::getenv("TMPDIR");
  std::string dir = base != nullptr && *base != '\0' ? base : "/tmp";
  // Only an unset TMPDIR allows /dev/shm; one set to an empty string gives /tmp.
  if (base == nullptr && ::access("/dev/shm", W_OK) == 0) dir = "/dev/shm";
  std::string pattern = dir + "/orvane-fuzz.XXXXXX";
  // mkdtemp replaces the X characters in place, so `pattern` then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) fail(std::string("mkdtemp: ") + std::strerror(errno));
  return pattern;
}

}  // namespace

const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path dir = [] {
    auto made = make_scratch();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch_dir(), ec);
    });
    return made;
  }();
  return dir;
}

void put_file(const std::filesystem::path& path, const uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail("open " + path.string() + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < size) {
    // A write may take only part of the bytes; the loop goes on from `done`.
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("write " + path.string() + ": " + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void fail(std::string_view what) {
  // A string_view need not end in a null, so the length is passed along.
  std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace orvane_fuzz
