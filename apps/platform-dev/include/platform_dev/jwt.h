#pragma once
// HS256 JSON Web Tokens. Only "alg" HS256 is accepted on verification; "none"
// and every other algorithm are refused. Thread-safe once constructed.
#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace platform_dev {

class JwtSigner {
 public:
  explicit JwtSigner(std::string secret) : secret_(std::move(secret)) {}

  [[nodiscard]] std::string sign(const nlohmann::json& payload) const;
  // The payload of a well-formed token with a valid signature whose "exp"
  // (seconds since the epoch) lies after `now_s`; otherwise a short reason
  // ("malformed token", "bad signature", "token expired").
  [[nodiscard]] std::expected<nlohmann::json, std::string> verify(std::string_view token,
                                                                  std::int64_t now_s) const;

 private:
  std::string secret_;
};

}  // namespace platform_dev
