#pragma once
// QR images of scan URLs and ZIP archives of them, for printing. Pure
// functions over libqrencode, libpng and zlib; thread-safe, never throw
// (short of running out of memory). Errors are short English texts for the
// log; callers answer a plain 500.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace platform_dev::qr {

// A PNG (1-bit grey) of `text` as a QR code: error correction M, a quiet
// zone of one module, `scale` pixels per module.
[[nodiscard]] std::expected<std::string, std::string> png(std::string_view text, int scale = 8);

// A ZIP archive written front to back, so it can be sent while it is made:
// each `add` answers the bytes of one member (stored without recompression:
// PNG data is already deflated), `finish` the closing directory. ZIP64
// records are added where counts or offsets need them (past 65 535 files).
class ZipWriter {
 public:
  [[nodiscard]] std::string add(std::string_view name, std::string_view data);
  [[nodiscard]] std::string finish();

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
    std::uint64_t offset = 0;
  };
  std::vector<Entry> entries_;
  std::uint64_t written_ = 0;
};

}  // namespace platform_dev::qr
