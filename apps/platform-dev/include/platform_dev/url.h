#pragma once
// Absolute URLs from outside (redirect targets): parsed strictly, so that a
// value that passes can go into a header or a page unchanged.
#include <optional>
#include <string>
#include <string_view>

namespace platform_dev {

struct AbsoluteUrl {
  std::string origin;  // "scheme://host[:port]", scheme and host in lower case
  std::string rest;    // path, query and fragment as given (may be empty)
};

// "scheme://host[:port][/path][?query][#fragment]" with only the characters a
// URL may carry (percent escapes well formed); no user name or password. Any
// other text, control characters included, is none.
[[nodiscard]] std::optional<AbsoluteUrl> parse_absolute_url(std::string_view text);

}  // namespace platform_dev
