/*
 * Answers a URL path from the embedded table. serve strips one trailing slash, percent-decodes the
 * path, then tries up to four keys in order, ending with /index.html; the first that lookup can
 * decompress supplies the body. The content type comes from the requested path and the body: .svg
 * by name, then the leading bytes, then the extension. No state is kept between calls.
 */
#include "serve.h"

#include <array>

#include "orvane_base/text.h"

namespace orvane::embed {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool starts_with(std::span<const uint8_t> bytes, std::string_view sig, std::size_t at = 0) {
  if (bytes.size() < at + sig.size()) return false;
  for (std::size_t i = 0; i < sig.size(); ++i) {
    if (bytes[at + i] != static_cast<uint8_t>(sig[i])) return false;
  }
  return true;
}

// The sv literals carry their length, so signatures containing zero bytes are compared in full; a
// plain C string would end at the first one.
std::optional<std::string> sniff(std::span<const uint8_t> b) {
  using namespace std::string_view_literals;
  if (starts_with(b, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with(b, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (starts_with(b, "GIF87a"sv) || starts_with(b, "GIF89a"sv)) return "image/gif";
  if (starts_with(b, "RIFF"sv) && starts_with(b, "WEBP"sv, 8)) return "image/webp";
  if (starts_with(b, "\x00\x00\x01\x00"sv)) return "image/vnd.microsoft.icon";
  if (starts_with(b, "%PDF-"sv)) return "application/pdf";
  if (starts_with(b, "wOF2"sv)) return "font/woff2";
  if (starts_with(b, "wOFF"sv)) return "font/woff";
  if (starts_with(b, "\x00\x01\x00\x00"sv)) return "font/ttf";
  if (starts_with(b, "OTTO"sv)) return "font/otf";
  // Split in two because a hex escape takes in all the hex digits that follow, and the a of asm is
  // one.
  if (starts_with(b,
                  "\x00"
                  "asm"sv))
    return "application/wasm";
  if (starts_with(b, "PK\x03\x04"sv)) return "application/zip";
  if (starts_with(b, "\x1f\x8b"sv)) return "application/gzip";
  return std::nullopt;
}

std::string by_extension(std::string_view path) {
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Only the last segment is searched, so dir.v2/noext counts as having no extension. The match
  // below is case-sensitive: CSS in capitals falls through to text/html.
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  auto ext = name.substr(dot + 1);
  struct Rule {
    std::string_view ext, type;
  };
  static constexpr Rule kRules[] = {
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"txt", "text/plain"},
  };
  for (const auto& r : kRules) {
    if (r.ext == ext) return std::string(r.type);
  }
  return "text/html";
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the percent sign; otherwise it stays as text, as in
    // 100% or %zz.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  // UTF-8 is checked only once the escapes are bytes, because one character may span several:
  // %e7%a0%81 is a single one.
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t len = orvane_base::utf8_sequence_length(std::string_view(bytes).substr(i));
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes, i, len);
      i += len;
    }
  }
  return out;
}

std::string content_type_for(std::string_view path, std::span<const uint8_t> bytes) {
  if (path.ends_with(".svg")) return "image/svg+xml";
  if (auto sniffed = sniff(bytes)) return *sniffed;
  return by_extension(path);
}

std::optional<Served> serve(const ContentTable& table, std::string_view url_path, const Log& log) {
  std::string_view raw = url_path;
  // Done before decoding, so only a literal slash is dropped, not one written as %2F.
  if (raw.ends_with('/')) raw.remove_suffix(1);
  std::string path = percent_decode_lossy(raw);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  const std::string requested = "/" + path;
  // For /docs/ the keys are /docs, /docs.html, /docs/index.html and /index.html.
  const std::array<std::string, 4> candidates = {requested, requested + ".html",
                                                 requested + "/index.html", "/index.html"};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0 && log)
      log(LogLevel::Debug, "asset " + requested + " not found; trying " + candidates[i]);
    if (auto bytes = lookup(table, candidates[i])) {
      // Has to come before bytes is moved from. It takes path, not the key that answered, so
      // /assets/missing.js answered by the index page is still text/javascript.
      auto type = content_type_for(path, *bytes);
      return Served{std::move(*bytes), std::move(type), candidates[i]};
    }
  }
  if (log)
    log(LogLevel::Error, "asset " + requested + " not found, and no /index.html to fall back on");
  return std::nullopt;
}

}  // namespace orvane::embed
