/*
 * Finds, reads and checks the settings file that names an assistant gateway. The loader separates
 * three outcomes: no file gives an empty optional, an unusable file gives an error text, and a
 * good one gives an endpoint for endpoint_json to render.
 */
#include "assistant_host.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace orvane::desktop {
namespace {

constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

// A missing key and a value of another type both read as empty, so callers need a single test for
// either.
std::string text_field(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::filesystem::path assistant_settings_path() {
  std::filesystem::path base;
  // A relative XDG_CONFIG_HOME is ignored and HOME is tried instead.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".config";
  } else {
    return {};
  }
  return base / "orvane-quilora" / "assistant.json";
}

std::expected<std::optional<AssistantEndpoint>, std::string> load_assistant_settings(
    const std::filesystem::path& file) {
  if (file.empty()) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return std::nullopt;
  const auto shown = file.string();
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return std::unexpected("AI 助手设置文件无法读取: " + shown + ": " + ec.message());
  // Checked before reading to bound memory; exactly 65536 bytes still passes.
  if (size > kMaxSettingsBytes) return std::unexpected("AI 助手设置文件过大: " + shown);
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Catches a file that could not be opened: the stream has failed without reaching its end.
  if (!in && !in.eof()) return std::unexpected("AI 助手设置文件无法读取: " + shown);
  // With exceptions turned off, a syntax error comes back as a discarded value.
  auto j = nlohmann::json::parse(text.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object())
    return std::unexpected("AI 助手设置文件不是合法的 JSON 对象: " + shown);
  AssistantEndpoint endpoint{text_field(j, "wsUrl"), text_field(j, "token"), std::nullopt};
  if (!endpoint.ws_url.starts_with("ws://") && !endpoint.ws_url.starts_with("wss://"))
    return std::unexpected("AI 助手设置文件的 wsUrl 必须以 ws:// 或 wss:// 开头: " + shown);
  if (endpoint.token.empty()) return std::unexpected("AI 助手设置文件缺少网关令牌 token: " + shown);
  if (auto v = text_field(j, "version"); !v.empty()) endpoint.version = v;
  return endpoint;
}

nlohmann::ordered_json endpoint_json(const AssistantEndpoint& endpoint) {
  nlohmann::ordered_json out = {{"ws_url", endpoint.ws_url}, {"token", endpoint.token}};
  // An unknown version is left out rather than sent as null.
  if (endpoint.version) out["version"] = *endpoint.version;
  return out;
}

}  // namespace orvane::desktop
