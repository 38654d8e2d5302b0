/*
 * Turns command-line arguments into a Config, or into a message for the user. Each option takes
 * exactly one value from the next argument, which is checked before parsing moves on. The first
 * problem ends parsing and the half-filled Config is dropped, so a caller gets either a full
 * result or an error.
 */
#include "platform_dev/config.h"

#include <charconv>

namespace platform_dev {
namespace {

// Accepts only text that is a number from start to end: "80x" stops at the x and fails, as do
// empty text, a leading space or plus sign, and values too large for T.
template <class T>
bool number(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && end == text.data() + text.size();
}

bool valid_origin(std::string_view o) {
  const auto scheme_end = o.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return false;
  const auto rest = o.substr(scheme_end + 3);
  return !rest.empty() && rest.find('/') == std::string_view::npos;
}

}  // namespace

std::expected<Config, std::string> parse_args(const std::vector<std::string>& args) {
  Config c;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    // Advances i, so the loop does not read the value as the next option.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    // Tested before a value is taken, since help has none. The usage text travels back as the
    // error.
    if (a == "--help" || a == "-h") return std::unexpected(std::string(kUsage));
    // Taken before the name is known, so an unknown option in last place is reported as lacking a
    // value.
    auto v = value();
    if (!v) return std::unexpected(a + " needs a value\n" + std::string(kUsage));
    if (a == "--listen") {
      // Splitting at the last colon keeps colons inside the host: "[::1]:8080" gives the host
      // "[::1]" and port 8080.
      const auto colon = v->rfind(':');
      if (colon == std::string::npos || colon == 0 ||
          !number(std::string_view(*v).substr(colon + 1), c.port))
        return std::unexpected("--listen wants HOST:PORT, got " + *v);
      c.host = v->substr(0, colon);
    } else if (a == "--data") {
      if (v->empty()) return std::unexpected(std::string("--data needs a folder"));
      c.data_dir = *v;
    } else if (a == "--demo-password") {
      if (v->empty()) return std::unexpected(std::string("--demo-password must not be empty"));
      c.demo_password = *v;
    } else if (a == "--access-ttl") {
      // The parse must come first: the range tests read the field it has just written.
      if (!number(*v, c.access_ttl_s) || c.access_ttl_s < 1 || c.access_ttl_s > 30LL * 24 * 3600)
        return std::unexpected("--access-ttl wants seconds between 1 and 2592000, got " + *v);
    } else if (a == "--header-timeout") {
      if (!number(*v, c.header_timeout_s) || c.header_timeout_s < 1 || c.header_timeout_s > 600)
        return std::unexpected("--header-timeout wants seconds between 1 and 600, got " + *v);
    } else if (a == "--max-connections") {
      if (!number(*v, c.max_connections) || c.max_connections < 1 || c.max_connections > 100'000)
        return std::unexpected("--max-connections wants a number between 1 and 100000, got " + *v);
    } else if (a == "--secrets-key-file") {
      if (v->empty()) return std::unexpected(std::string("--secrets-key-file needs a file"));
      c.secrets_key_file = *v;
    } else if (a == "--im-relay") {
      // Narrower than a general origin: only plain http is accepted here.
      if (!v->starts_with("http://") || !valid_origin(*v))
        return std::unexpected("--im-relay wants http://HOST:PORT, got " + *v);
      c.im_relay = *v;
    } else if (a == "--domain-step-ms") {
      // Zero is allowed, unlike in the other numeric limits.
      if (!number(*v, c.domain_step_ms) || c.domain_step_ms < 0 || c.domain_step_ms > 3'600'000)
        return std::unexpected("--domain-step-ms wants milliseconds up to 3600000, got " + *v);
    } else if (a == "--allow-origin") {
      if (!valid_origin(*v))
        return std::unexpected("--allow-origin wants SCHEME://HOST[:PORT], got " + *v);
      // May be given several times and adds up; for the other options the last value wins.
      c.allowed_origins.push_back(*v);
    } else if (a == "--renderer") {
      if (v->empty()) return std::unexpected(std::string("--renderer needs the program's path"));
      c.renderer_script = *v;
    } else if (a == "--node") {
      if (v->empty()) return std::unexpected(std::string("--node needs a path"));
      c.node = *v;
    } else {
      return std::unexpected("unknown option " + a + "\n" + std::string(kUsage));
    }
  }
  return c;
}

}  // namespace platform_dev
