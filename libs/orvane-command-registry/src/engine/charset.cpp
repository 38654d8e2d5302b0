/*
 * Decodes bytes to UTF-8 without ever refusing input. decode_text picks the charset from a
 * byte-order mark or the content type, then uses utf8_lossy for UTF-8 and for charsets iconv
 * cannot open, and convert_lossy for the rest.
 */
#include "charset.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>

#include "orvane_base/text.h"

namespace orvane_cmd::engine {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Returns the charset in lower case without quotes, or an empty string if there is none:
// text/html; Charset="GBK" gives gbk.
std::string charset_of(std::string_view content_type) {
  std::string lowered = orvane_base::ascii_lower(content_type);
  size_t pos = 0;
  while ((pos = lowered.find(';', pos)) != std::string::npos) {
    ++pos;
    size_t start = lowered.find_first_not_of(" \t", pos);
    if (start == std::string::npos) break;
    if (lowered.compare(start, 8, "charset=") == 0) {
      std::string value = lowered.substr(start + 8);
      value = value.substr(0, value.find(';'));
      std::erase(value, '"');
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
      return value;
    }
  }
  return {};
}

// Copies whole valid sequences. A bad byte costs one replacement and one step, so decoding picks
// up again at the next byte.
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    size_t len = orvane_base::utf8_sequence_length(bytes);
    if (len == 0) {
      out += kReplacement;
      bytes.remove_prefix(1);
    } else {
      out.append(bytes.substr(0, len));
      bytes.remove_prefix(len);
    }
  }
  return out;
}

// Owns the conversion descriptor; copying is disabled because two owners would close it twice.
// Check ok() before using get().
class Iconv {
 public:
  explicit Iconv(const std::string& from) : cd_(iconv_open("UTF-8", from.c_str())) {}
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  [[nodiscard]] bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  [[nodiscard]] iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

std::string convert_lossy(std::string_view bytes, const Iconv& cd) {
  std::string out;
  char buffer[4096];
  // iconv takes a non-const pointer but does not change the input bytes.
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  while (in_left > 0) {
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    // Advances in and in_left itself. E2BIG only means the buffer is full, so the output so far is
    // kept and the loop continues with an empty buffer.
    size_t rc = iconv(cd.get(), &in, &in_left, &dst, &dst_left);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      // Invalid or truncated input: mark it and step over one byte.
      out += kReplacement;
      ++in;
      --in_left;
      // Puts the descriptor back in its initial state, so that the failed sequence does not affect
      // what follows.
      iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

}  // namespace

std::string decode_text(std::string_view bytes, std::string_view content_type) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return utf8_lossy(bytes.substr(3));
  std::string charset;
  if (bytes.starts_with("\xFF\xFE")) {
    charset = "UTF-16LE";
    // The mark is removed because the charset now names the byte order, and iconv would otherwise
    // convert the mark into a character.
    bytes.remove_prefix(2);
  } else if (bytes.starts_with("\xFE\xFF")) {
    charset = "UTF-16BE";
    bytes.remove_prefix(2);
  } else {
    charset = charset_of(content_type);
  }
  if (charset.empty() || charset == "utf-8" || charset == "utf8") return utf8_lossy(bytes);
  Iconv cd(charset);
  if (!cd.ok()) return utf8_lossy(bytes);
  return convert_lossy(bytes, cd);
}

}  // namespace orvane_cmd::engine
