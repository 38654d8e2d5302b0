// Byte-level text helpers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane_base {

// A-Z to a-z; every other byte unchanged (no locale).
[[nodiscard]] std::string ascii_lower(std::string_view text);

// Length of the well-formed UTF-8 sequence at the start of `text` (1 to 4),
// or 0 when it is not one: overlong forms, surrogates and code points above
// U+10FFFF count as malformed. 0 for an empty text.
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view text) noexcept;

[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

}  // namespace orvane_base
