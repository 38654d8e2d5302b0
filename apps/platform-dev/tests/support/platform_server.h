#pragma once
// Test support shared by every platform-dev test: start the real server on a
// free port with a fresh data folder, talk HTTP to it, sign in, follow its
// event stream. Later areas' tests reuse it:
//
//   auto server = PlatformServer::start();          // fresh folder, known password
//   ASSERT_TRUE(server) << server.error();
//   auto token = (*server)->access_token("operator");
//   auto res = (*server)->api("GET", "/users/me", {.token = token});
//
// Everything blocks with generous time-outs; nothing here throws.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform_dev::testing {

using json = nlohmann::json;

inline constexpr const char* kDemoPassword = "demo-pass-123";

struct Response {
  int status = 0;                              // 0 when the request could not be made
  std::map<std::string, std::string> headers;  // names in lower case
  std::vector<std::string> set_cookies;
  std::string body;
  std::string error;  // transport failure

  [[nodiscard]] json json_body() const { return json::parse(body, nullptr, false); }
  [[nodiscard]] std::optional<std::string> header(const std::string& lower_name) const;
};

struct Options {
  std::string token;       // sent as "Authorization: Bearer ..."
  std::string enterprise;  // sent as "X-Enterprise-Id"
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

// Plain HTTP/1.1 to 127.0.0.1:port; one connection per request.
[[nodiscard]] Response http_request(std::uint16_t port, const std::string& method,
                                    const std::string& target, const std::string& body = "",
                                    const Options& options = {});

// A folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// An open event stream; reads "data:" frames as JSON.
class EventStream {
 public:
  ~EventStream();
  EventStream(EventStream&&) noexcept;
  EventStream& operator=(EventStream&&) noexcept;
  [[nodiscard]] int status() const { return status_; }
  [[nodiscard]] const std::map<std::string, std::string>& headers() const { return headers_; }
  // The next event's JSON, or none when nothing came within the time-out.
  [[nodiscard]] std::optional<json> next(
      std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // True once the server has closed the stream (events before are dropped);
  // false when it is still open after the time-out.
  [[nodiscard]] bool closed_by_server(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // The next event whose "kind" is `kind`, skipping others.
  [[nodiscard]] std::optional<json> next_of_kind(
      const std::string& kind, std::chrono::milliseconds timeout = std::chrono::seconds(20));

  struct Impl;
  explicit EventStream(std::unique_ptr<Impl> impl);

 private:
  friend class PlatformServer;
  std::unique_ptr<Impl> impl_;
  int status_ = 0;
  std::map<std::string, std::string> headers_;
};

struct StartOptions {
  std::string password = kDemoPassword;
  std::vector<std::string> extra_args;  // e.g. {"--access-ttl", "1"}
  // Reuse a data folder (for restarts); a fresh one is made when empty.
  std::filesystem::path data_dir;
};

class PlatformServer {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<PlatformServer>, std::string> start(
      StartOptions options = {});
  ~PlatformServer();

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] std::string base_url() const;
  [[nodiscard]] const std::filesystem::path& data_dir() const { return data_dir_; }
  // What the server printed on standard output at start.
  [[nodiscard]] const std::string& banner() const { return banner_; }
  [[nodiscard]] std::string log() const;

  // `path` below /api/v1, e.g. "/users/me".
  [[nodiscard]] Response api(const std::string& method, const std::string& path,
                             const Options& options = {}, const std::string& body = "") const;
  [[nodiscard]] Response api_json(const std::string& method, const std::string& path,
                                  const json& body, const Options& options = {}) const;

  // POST /auth/headless-login for the company "demo" (unless given).
  [[nodiscard]] Response sign_in(const std::string& user, const std::string& password = "",
                                 const std::string& company = "demo") const;
  // The access token of a demo account; empty when sign-in failed.
  [[nodiscard]] std::string access_token(const std::string& user) const;

  [[nodiscard]] std::expected<EventStream, std::string> open_stream(
      const std::string& path_and_query, const Options& options = {}) const;

  // SIGTERM and wait; answers the exit status (or -1).
  int stop();
  // SIGKILL and wait: the process ends wherever it is, as in a crash.
  void kill_now();

 private:
  PlatformServer() = default;
  std::unique_ptr<TempDir> owned_dir_;
  std::filesystem::path data_dir_;
  std::filesystem::path out_path_, err_path_;
  std::string password_;
  std::string banner_;
  int pid_ = -1;
  std::uint16_t port_ = 0;
};

// The JSON payload of a JSON Web Token, unchecked.
[[nodiscard]] json jwt_payload(const std::string& token);

}  // namespace platform_dev::testing
