#pragma once
// QR images of scan URLs and ZIP archives of them, for printing. Pure
// functions over libqrencode, libpng and libzip; thread-safe, never throw
// (short of running out of memory). Errors are short English texts for the
// log; callers answer a plain 500.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace platform_dev::qr {

// A PNG (1-bit grey) of `text` as a QR code: error correction M, a quiet
// zone of one module, `scale` pixels per module.
[[nodiscard]] std::expected<std::string, std::string> png(std::string_view text, int scale = 8);

struct File {
  std::string name;
  std::string data;
};

// A ZIP archive holding the files in order, stored without recompression
// (PNG data is already deflated).
[[nodiscard]] std::expected<std::string, std::string> zip(const std::vector<File>& files);

}  // namespace platform_dev::qr
