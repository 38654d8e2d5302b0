#pragma once
// What the generated content source defines.

#include <cstddef>
#include <cstdint>

namespace orvane::embed {

struct ContentStats {
  std::size_t files;
  std::size_t raw_bytes;
  std::size_t compressed_bytes;
};

struct EmbeddedIcon {
  uint32_t width;
  uint32_t height;
  const uint8_t* rgba;
  std::size_t size;
};

}  // namespace orvane::embed
