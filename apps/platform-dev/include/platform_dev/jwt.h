#pragma once
// HS256 JSON Web Tokens. Only "alg" HS256 is accepted on verification; "none"
// and every other algorithm are refused. The header's "typ" tells access
// tokens from id tokens, which are signed with the same key: verification
// wants the kind it is given. Thread-safe once constructed.
#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace platform_dev {

inline constexpr std::string_view kAccessTokenType = "at+jwt";
inline constexpr std::string_view kIdTokenType = "JWT";

class JwtSigner {
 public:
  explicit JwtSigner(std::string secret) : secret_(std::move(secret)) {}

  [[nodiscard]] std::string sign(const nlohmann::json& payload, std::string_view typ) const;
  // The payload of a well-formed token of type `typ` with a valid signature
  // whose "exp" (seconds since the epoch) lies after `now_s`; otherwise a
  // short reason ("malformed token", "wrong token type", "bad signature",
  // "token expired"). The parts must be unpadded base64url in canonical form.
  [[nodiscard]] std::expected<nlohmann::json, std::string> verify(std::string_view token,
                                                                  std::string_view typ,
                                                                  std::int64_t now_s) const;

 private:
  std::string secret_;
};

}  // namespace platform_dev
