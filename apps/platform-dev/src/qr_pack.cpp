/*
 * Turns text into a one-bit PNG of a QR code and builds ZIP archives as a run of byte strings. For
 * an image, the encoded modules are painted into a packed bitmap, which libpng then writes into a
 * string. The ZIP side stores entries uncompressed: add returns one entry's header and data, and
 * finish returns the directory that closes the archive. Callers must output those strings in call
 * order with nothing between them, because the recorded offsets come from the running total in
 * written_.
 */
#include "platform_dev/qr_pack.h"

#include <png.h>
#include <qrencode.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <string>

namespace platform_dev::qr {
namespace {

constexpr int kQuietZone = 1;

// The I/O pointer is the std::string handed to png_set_write_fn, so the cast has to match that
// type.
extern "C" void append_bytes(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
// Passing null instead would select libpng's default flush, which treats the I/O pointer as a
// FILE*.
extern "C" void flush_nothing(png_structp) {}

// libpng reports errors by longjmp, which skips destructors: everything in
// this function is a plain C value, and the buffers belong to the caller.
bool write_png(std::string* out, png_bytepp rows, png_uint_32 side) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // A later libpng error lands here with a nonzero value. Neither png nor info is reassigned after
  // this point, so both can still be destroyed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, append_bytes, flush_nothing);
  png_set_IHDR(png, info, side, side, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

struct QrFree {
  void operator()(QRcode* q) const { QRcode_free(q); }
};

}  // namespace

// The scale bound also bounds memory: the largest QR symbol has 177 modules, so scale 64 gives
// (177 + 2) * 64 = 11456 pixels a side, about 16 MB of bitmap.
std::expected<std::string, std::string> png(std::string_view text, int scale) {
  if (scale < 1 || scale > 64) return std::unexpected("scale out of range");
  // The encoder takes a C string, and a string_view need not be zero-terminated.
  const std::string input(text);
  // Version 0 lets the library choose the smallest symbol that fits; a text too long for the
  // largest one gives null.
  std::unique_ptr<QRcode, QrFree> code(
      QRcode_encodeString8bit(input.c_str(), 0, QR_ECLEVEL_M));
  if (!code) return std::unexpected("qrencode failed for a text of " + std::to_string(text.size()) + " bytes");
  const int modules = code->width + 2 * kQuietZone;
  const auto side = static_cast<png_uint_32>(modules * scale);
  // PNG rows start on a byte boundary, so the width is rounded up: 92 pixels take 12 bytes, the
  // last 4 bits being padding.
  const std::size_t stride = (side + 7) / 8;
  // 1-bit grey: a set bit is white.
  std::vector<unsigned char> pixels(stride * side, 0xFF);
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x) {
      // Only the low bit of a module byte holds its colour, 1 for black. White modules are skipped
      // because the buffer starts out white.
      if ((code->data[y * code->width + x] & 1) == 0) continue;
      for (int dy = 0; dy < scale; ++dy) {
        const std::size_t row = static_cast<std::size_t>((y + kQuietZone) * scale + dy);
        for (int dx = 0; dx < scale; ++dx) {
          const std::size_t col = static_cast<std::size_t>((x + kQuietZone) * scale + dx);
          // The leftmost pixel is the highest bit: column 10 is byte 1 with mask 0x20, and the AND
          // leaves its neighbours as they were.
          pixels[row * stride + col / 8] &= static_cast<unsigned char>(~(0x80u >> (col % 8)));
        }
      }
    }
  // These pointers reach into pixels, which must not be resized until write_png returns.
  std::vector<png_bytep> rows(side);
  for (png_uint_32 y = 0; y < side; ++y) rows[y] = pixels.data() + y * stride;
  std::string out;
  if (!write_png(&out, rows.data(), side)) return std::unexpected("libpng failed");
  return out;
}

namespace {

// Low byte first, as ZIP requires: 0x0800 is written as 00 08. Bits above the sixteenth are
// dropped.
void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v & 0xffffffffu));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

constexpr std::uint32_t kUtf8Names = 0x0800;
constexpr std::uint32_t kDosDate = (0u << 9) | (1u << 5) | 1u;  // 1980-01-01
constexpr std::uint32_t k32 = 0xffffffffu;

}  // namespace

// Sizes go into 32-bit fields and the name length into a 16-bit one, so data must stay below 4 GiB
// and names below 64 KiB.
std::string ZipWriter::add(std::string_view name, std::string_view data) {
  Entry e{std::string(name),
          static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                           reinterpret_cast<const Bytef*>(data.data()),
                                           static_cast<uInt>(data.size()))),
          static_cast<std::uint32_t>(data.size()), written_};
  std::string out;
  out.reserve(30 + name.size() + data.size());
  put32(out, 0x04034b50);
  put16(out, 20);  // version needed
  put16(out, kUtf8Names);
  put16(out, 0);  // stored
  put16(out, 0);  // time
  put16(out, kDosDate);
  put32(out, e.crc);
  put32(out, e.size);
  put32(out, e.size);
  put16(out, static_cast<std::uint32_t>(name.size()));
  put16(out, 0);  // extra
  out.append(name);
  out.append(data);
  // Must follow the creation of e, whose offset is the position where this header starts.
  written_ += out.size();
  entries_.push_back(std::move(e));
  return out;
}

std::string ZipWriter::finish() {
  std::string out;
  const std::uint64_t directory_at = written_;
  for (const auto& e : entries_) {
    // An offset of exactly 0xffffffff counts as far too, since that value is the marker for "see
    // the ZIP64 field".
    const bool far = e.offset >= k32;
    put32(out, 0x02014b50);
    put16(out, 45);             // made by
    put16(out, far ? 45 : 20);  // needed
    put16(out, kUtf8Names);
    put16(out, 0);
    put16(out, 0);
    put16(out, kDosDate);
    put32(out, e.crc);
    put32(out, e.size);
    put32(out, e.size);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    // Two bytes of tag, two of length and eight of offset.
    put16(out, far ? 12 : 0);  // extra
    put16(out, 0);             // comment
    put16(out, 0);             // disk
    put16(out, 0);             // internal attributes
    put32(out, 0);             // external attributes
    put32(out, far ? k32 : static_cast<std::uint32_t>(e.offset));
    out.append(e.name);
    if (far) {
      put16(out, 0x0001);  // ZIP64 extended information
      put16(out, 8);
      put64(out, e.offset);
    }
  }
  // Taken before the closing records are appended, so it covers the directory entries alone.
  const std::uint64_t directory_size = out.size();
  const std::uint64_t count = entries_.size();
  if (count >= 0xffff || directory_at >= k32 || directory_size >= k32) {
    const std::uint64_t record_at = directory_at + directory_size;
    put32(out, 0x06064b50);
    // Length of the rest of this record, without its first 12 bytes: 2 + 2 + 4 + 4 + 4 * 8 = 44.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, count);
    put64(out, count);
    put64(out, directory_size);
    put64(out, directory_at);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, record_at);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // A count of 70000 is written as 65535, which sends readers to the ZIP64 record above.
  put16(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xffff)));
  put16(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xffff)));
  put32(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(directory_size, k32)));
  put32(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(directory_at, k32)));
  put16(out, 0);
  written_ += out.size();
  return out;
}

}  // namespace platform_dev::qr
