// orvane-embed: compresses every file under a folder with Brotli and writes a
// C++ source holding the content table (perfect hash) and, optionally, a
// window icon decoded from a PNG to raw RGBA.
//
//   orvane-embed --input DIR --output FILE.cpp --cache DIR [--icon PNG] [--quality N] [--symbol
//   NAME]
//
// Compressed blobs are kept in the cache under their content hash, so an
// unchanged file is never compressed twice; the generated source pulls them
// in with .incbin, which keeps the compiler away from megabytes of literals.
// The output is rewritten only when its text changes.

#include <openssl/evp.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "content_table.h"

namespace fs = std::filesystem;
using orvane::embed::build_perfect_hash;

namespace {

struct Options {
  fs::path input, output, cache, icon;
  int quality = 11;
  std::string symbol = "orvane_console_content";
};

std::optional<std::vector<uint8_t>> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Unchanged text keeps the file but refreshes its time, so the build sees the step as done.
bool write_if_changed(const fs::path& p, const std::string& text) {
  if (auto old = read_file(p); old && std::string(old->begin(), old->end()) == text) {
    std::error_code ec;
    fs::last_write_time(p, fs::file_time_type::clock::now(), ec);
    return !ec;
  }
  auto tmp = p;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);
  return !ec;
}

std::string sha256_hex(std::span<const uint8_t> data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

std::string c_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

struct Blob {
  std::string key;
  fs::path compressed;
  std::size_t raw_size = 0;
  std::size_t size = 0;
};

int fail(const std::string& message) {
  std::fprintf(stderr, "orvane-embed: %s\n", message.c_str());
  return 1;
}

std::optional<std::string> icon_source(const fs::path& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, png.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return std::nullopt;
  std::ostringstream out;
  out << "static const unsigned char kIconRgba[] = {";
  for (std::size_t i = 0; i < pixels.size(); ++i)
    out << (i % 24 == 0 ? "\n  " : "") << int(pixels[i]) << ",";
  out << "\n};\nextern const orvane::embed::EmbeddedIcon orvane_window_icon = {" << image.width
      << ", " << image.height << ", kIconRgba, sizeof kIconRgba};\n";
  return out.str();
}

int run(const Options& opt) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(opt.input, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  if (ec) return fail("cannot list " + opt.input.string() + ": " + ec.message());
  std::ranges::sort(files);
  fs::create_directories(opt.cache, ec);

  std::vector<Blob> blobs(files.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex error_mutex;
  std::string error;
  auto work = [&] {
    for (std::size_t i; (i = next++) < files.size() && !failed;) {
      auto data = read_file(files[i]);
      if (!data) {
        std::lock_guard lock(error_mutex);
        error = "cannot read " + files[i].string();
        failed = true;
        return;
      }
      auto rel = fs::relative(files[i], opt.input).generic_string();
      auto target = opt.cache / (sha256_hex(*data) + ".q" + std::to_string(opt.quality) + ".br");
      if (!fs::exists(target)) {
        auto packed = orvane::embed::compress(*data, opt.quality);
        // Several embed runs of one build share the cache and may compress
        // the same file at once: each writes its own temporary.
        auto tmp = target;
        tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(i);
        std::ofstream out(tmp, std::ios::binary);
        if (packed)
          out.write(reinterpret_cast<const char*>(packed->data()), std::streamsize(packed->size()));
        out.close();
        std::error_code rename_ec;
        if (packed && out) fs::rename(tmp, target, rename_ec);
        if (!packed || !out || rename_ec) {
          fs::remove(tmp, rename_ec);
          std::lock_guard lock(error_mutex);
          error = "cannot compress " + files[i].string();
          failed = true;
          return;
        }
      }
      blobs[i] = {"/" + rel, fs::absolute(target), data->size(),
                  static_cast<std::size_t>(fs::file_size(target))};
    }
  };
  std::vector<std::jthread> pool;
  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  pool.clear();
  if (failed) return fail(error);

  std::vector<std::string> keys;
  for (const auto& b : blobs) keys.push_back(b.key);
  auto ph = build_perfect_hash(keys);
  if (!ph) return fail("no perfect hash found for " + std::to_string(keys.size()) + " keys");

  std::vector<const Blob*> by_slot(blobs.size());
  for (std::size_t i = 0; i < blobs.size(); ++i) by_slot[ph->slot_of_key[i]] = &blobs[i];

  std::ostringstream out;
  out << "// Generated by orvane-embed from " << opt.input.generic_string() << "; do not edit.\n"
      << "#include \"content_table.h\"\n#include \"embedded.h\"\n\n";
  out << "__asm__(\".section .rodata\\n\"\n";
  for (std::size_t s = 0; s < by_slot.size(); ++s) {
    // The path goes inside an assembler string inside a C string: escape for both.
    std::string path = by_slot[s]->compressed.string();
    std::string asm_path;
    for (char c : path) {
      if (c == '"' || c == '\\') asm_path += "\\\\\\";
      asm_path.push_back(c);
    }
    out << "        \".global " << opt.symbol << "_blob" << s << "\\n"
        << opt.symbol << "_blob" << s << ":\\n.incbin \\\"" << asm_path << "\\\"\\n\"\n";
  }
  out << "        \".previous\\n\");\n\n";
  out << "extern \"C\" {\n";
  for (std::size_t s = 0; s < by_slot.size(); ++s) {
    out << "extern const uint8_t " << opt.symbol << "_blob" << s << "[];\n";
  }
  out << "}\n\nnamespace {\nconst orvane::embed::Entry kEntries[] = {\n";
  for (std::size_t s = 0; s < by_slot.size(); ++s) {
    out << "    {" << c_string(by_slot[s]->key) << ", " << opt.symbol << "_blob" << s << ", "
        << by_slot[s]->size << ", " << by_slot[s]->raw_size << "},\n";
  }
  if (by_slot.empty()) out << "    {\"\", nullptr, 0, 0},\n";
  out << "};\nconst uint32_t kDisplacements[] = {";
  for (std::size_t i = 0; i < ph->displacements.size(); ++i)
    out << (i ? ", " : "") << ph->displacements[i];
  out << "};\n}  // namespace\n\n";
  out << "extern const orvane::embed::ContentTable " << opt.symbol << " = {std::span(kEntries, "
      << by_slot.size() << "), kDisplacements, " << ph->seed << "ULL};\n";
  std::size_t raw = 0, packed = 0;
  for (const auto& b : blobs) {
    raw += b.raw_size;
    packed += b.size;
  }
  out << "extern const orvane::embed::ContentStats " << opt.symbol << "_stats = {" << blobs.size()
      << ", " << raw << ", " << packed << "};\n";
  if (!opt.icon.empty()) {
    auto icon = icon_source(opt.icon);
    if (!icon) return fail("cannot decode the icon " + opt.icon.string());
    out << "\n" << *icon;
  }
  if (!write_if_changed(opt.output, out.str())) return fail("cannot write " + opt.output.string());
  std::printf("orvane-embed: %zu files, %zu bytes, %zu compressed\n", blobs.size(), raw, packed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    std::string value = argv[i + 1];
    if (flag == "--input")
      opt.input = value;
    else if (flag == "--output")
      opt.output = value;
    else if (flag == "--cache")
      opt.cache = value;
    else if (flag == "--icon")
      opt.icon = value;
    else if (flag == "--quality")
      opt.quality = std::stoi(value);
    else if (flag == "--symbol")
      opt.symbol = value;
    else
      return fail("unknown option " + flag);
  }
  if (opt.input.empty() || opt.output.empty() || opt.cache.empty()) {
    return fail(
        "usage: orvane-embed --input DIR --output FILE.cpp --cache DIR [--icon PNG] [--quality N]");
  }
  return run(opt);
}
