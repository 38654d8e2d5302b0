// Shared pieces of the fuzz targets: a scratch directory for the run, and a
// way to stop with a message when a property fails (libFuzzer then saves the
// input that broke it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane_fuzz {

// A private directory made on first use and removed at exit.
[[nodiscard]] const std::filesystem::path& scratch_dir();

// Replaces `path`'s content with the bytes; aborts when that fails.
void put_file(const std::filesystem::path& path, const uint8_t* data, std::size_t size);

// Prints "property failed: <what>" and aborts.
[[noreturn]] void fail(std::string_view what);

inline std::string_view as_text(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace orvane_fuzz
