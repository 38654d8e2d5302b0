#pragma once
// The assistant's runtime as this shell offers it: nothing, unless the user
// names an agent gateway in a settings file of the app's configuration
// folder. Then the runtime commands answer with that gateway, which is
// already running ("running", its endpoint); the shell starts nothing.
//
//   $XDG_CONFIG_HOME/orvane-quilora/assistant.json (else ~/.config/…):
//   {"wsUrl": "ws://127.0.0.1:18789", "token": "…", "version": "2026.9.6"}

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace orvane::desktop {

struct AssistantEndpoint {
  std::string ws_url;
  std::string token;
  std::optional<std::string> version;
  friend bool operator==(const AssistantEndpoint&, const AssistantEndpoint&) = default;
};

// Where the settings are read from; empty when neither variable names a home.
[[nodiscard]] std::filesystem::path assistant_settings_path();

// None when the file does not exist; an error text when it exists but does
// not name a gateway (the page shows it in its failure view).
[[nodiscard]] std::expected<std::optional<AssistantEndpoint>, std::string> load_assistant_settings(
    const std::filesystem::path& file);

// The endpoint as the console reads it: ws_url, token and version.
[[nodiscard]] nlohmann::ordered_json endpoint_json(const AssistantEndpoint& endpoint);

}  // namespace orvane::desktop
