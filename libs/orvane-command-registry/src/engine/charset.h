#pragma once
// Turning an answer's bytes into UTF-8 text by its Content-Type charset.

#include <string>
#include <string_view>

namespace orvane_cmd::engine {

// A byte-order mark wins over the charset; no charset means UTF-8. Invalid or
// undecodable sequences become U+FFFD; an unknown charset is read as UTF-8.
[[nodiscard]] std::string decode_text(std::string_view bytes, std::string_view content_type);

}  // namespace orvane_cmd::engine
