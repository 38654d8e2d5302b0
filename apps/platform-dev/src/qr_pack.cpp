#include "platform_dev/qr_pack.h"

#include <png.h>
#include <qrencode.h>
#include <zip.h>

#include <csetjmp>
#include <memory>
#include <string>

namespace platform_dev::qr {
namespace {

constexpr int kQuietZone = 1;

extern "C" void append_bytes(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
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

struct ZipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct SourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};

}  // namespace

std::expected<std::string, std::string> png(std::string_view text, int scale) {
  if (scale < 1 || scale > 64) return std::unexpected("scale out of range");
  const std::string input(text);
  std::unique_ptr<QRcode, QrFree> code(
      QRcode_encodeString8bit(input.c_str(), 0, QR_ECLEVEL_M));
  if (!code) return std::unexpected("qrencode failed for a text of " + std::to_string(text.size()) + " bytes");
  const int modules = code->width + 2 * kQuietZone;
  const auto side = static_cast<png_uint_32>(modules * scale);
  const std::size_t stride = (side + 7) / 8;
  // 1-bit grey: a set bit is white.
  std::vector<unsigned char> pixels(stride * side, 0xFF);
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x) {
      if ((code->data[y * code->width + x] & 1) == 0) continue;
      for (int dy = 0; dy < scale; ++dy) {
        const std::size_t row = static_cast<std::size_t>((y + kQuietZone) * scale + dy);
        for (int dx = 0; dx < scale; ++dx) {
          const std::size_t col = static_cast<std::size_t>((x + kQuietZone) * scale + dx);
          pixels[row * stride + col / 8] &= static_cast<unsigned char>(~(0x80u >> (col % 8)));
        }
      }
    }
  std::vector<png_bytep> rows(side);
  for (png_uint_32 y = 0; y < side; ++y) rows[y] = pixels.data() + y * stride;
  std::string out;
  if (!write_png(&out, rows.data(), side)) return std::unexpected("libpng failed");
  return out;
}

std::expected<std::string, std::string> zip(const std::vector<File>& files) {
  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!buffer) return std::unexpected(std::string("zip buffer: ") + zip_error_strerror(&error));
  // The archive takes a reference when it opens the source; ours stays for
  // reading the finished archive back.
  zip_source_keep(buffer.get());
  std::unique_ptr<zip_t, ZipDiscard> archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
  if (!archive) {
    zip_source_free(buffer.get());
    return std::unexpected(std::string("zip open: ") + zip_error_strerror(&error));
  }
  for (const auto& f : files) {
    zip_source_t* data = zip_source_buffer(archive.get(), f.data.data(), f.data.size(), 0);
    if (data == nullptr) return std::unexpected(std::string("zip add: ") + zip_strerror(archive.get()));
    const zip_int64_t index =
        zip_file_add(archive.get(), f.name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(data);
      return std::unexpected(std::string("zip add: ") + zip_strerror(archive.get()));
    }
    if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) < 0)
      return std::unexpected(std::string("zip store: ") + zip_strerror(archive.get()));
  }
  if (zip_close(archive.get()) < 0)
    return std::unexpected(std::string("zip close: ") + zip_strerror(archive.get()));
  (void)archive.release();  // closed, and freed by zip_close

  zip_source_t* src = buffer.get();
  if (zip_source_open(src) < 0) return std::unexpected("zip read back: open");
  std::string out;
  char chunk[64 * 1024];
  for (;;) {
    const zip_int64_t n = zip_source_read(src, chunk, sizeof chunk);
    if (n < 0) {
      zip_source_close(src);
      return std::unexpected("zip read back: read");
    }
    if (n == 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  zip_source_close(src);
  return out;
}

}  // namespace platform_dev::qr
