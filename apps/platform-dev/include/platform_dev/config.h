#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace platform_dev {

struct Config {
  std::string host = "127.0.0.1";
  std::uint16_t port = 4200;  // 0: any free port, printed at start
  std::string data_dir = "platform-dev-data";
  std::optional<std::string> demo_password;
  std::int64_t access_ttl_s = 3600;
  std::vector<std::string> allowed_origins = {"orvane://app", "http://localhost:5113",
                                              "http://127.0.0.1:5113"};
  std::size_t body_limit = 4 * 1024 * 1024;
  // A request's header must arrive within this; an idle kept-alive
  // connection is closed after it too.
  std::int64_t header_timeout_s = 20;
  // Connections served at once; more wait in the listen queue. Never more
  // than the descriptor limit leaves room for.
  std::size_t max_connections = 512;
  // The program that renders scanned codes' pages (apps/edge-dev/server.mjs)
  // and the Node that runs it; without a program, scans answer 503.
  std::string renderer_script;
  std::string node = "node";
  // The key that seals stored secrets: a file holding 32 bytes as hex; when
  // not given, "secrets-key" in the data folder, made at the first start.
  std::optional<std::string> secrets_key_file;
  // Where messages to the office-messaging platforms go (test sends and IM
  // notifications): "http://host:port"; unset, nothing is sent.
  std::optional<std::string> im_relay;
  // Messaging platforms on which the platform's own application serves
  // enterprises that configured none.
  std::vector<std::string> im_platform_apps = {"feishu"};
  // How long the stand-in for DNS and the certificate authority takes for
  // each step of a brand domain (DNS check, then certificate).
  std::int64_t domain_step_ms = 4000;
};

// Parses the command line (without argv[0]); the error is a usage message.
[[nodiscard]] std::expected<Config, std::string> parse_args(const std::vector<std::string>& args);

inline constexpr std::string_view kUsage =
    "usage: platform-dev [--listen HOST:PORT] [--data DIR] [--demo-password P]\n"
    "                    [--access-ttl SECONDS] [--allow-origin ORIGIN]...\n"
    "                    [--header-timeout SECONDS] [--max-connections N]\n"
    "                    [--renderer apps/edge-dev/server.mjs] [--node PATH]\n"
    "                    [--secrets-key-file FILE] [--im-relay URL]\n"
    "                    [--domain-step-ms MS]\n";

}  // namespace platform_dev
