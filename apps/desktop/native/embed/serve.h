#pragma once
// Serving the embedded console to the webview: path normalisation, the
// fallback order that hands unknown routes to the console's own router, and
// the content type. Decompresses on every request; nothing is cached.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content_table.h"

namespace orvane::embed {

struct Served {
  std::vector<uint8_t> body;
  std::string content_type;
  std::string key;  // the entry that answered
};

enum class LogLevel { Debug, Error };
using Log = std::function<void(LogLevel, const std::string&)>;

// Percent-decodes; bytes that do not form valid UTF-8 become U+FFFD.
[[nodiscard]] std::string percent_decode_lossy(std::string_view text);

// From the requested path and the bytes served for it.
[[nodiscard]] std::string content_type_for(std::string_view path, std::span<const uint8_t> bytes);

// url_path: the request URL's path, still percent-encoded. None when not even
// "/index.html" is there.
[[nodiscard]] std::optional<Served> serve(const ContentTable& table, std::string_view url_path,
                                          const Log& log = {});

}  // namespace orvane::embed
