/*
 * Signs JSON payloads as HS256 tokens and verifies them with the same secret. A token is three
 * base64url parts joined by dots: header, payload, and an HMAC over the first two. Both directions
 * carry a type in the header, so a token issued for one use is refused for another. Verification
 * hands back the payload only after form, signature, type, required claims and expiry have passed,
 * in that order.
 */
#include "platform_dev/jwt.h"

#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"

namespace platform_dev {

std::string JwtSigner::sign(const nlohmann::json& payload, std::string_view typ) const {
  const auto header =
      crypto::base64url_encode(nlohmann::json{{"alg", "HS256"}, {"typ", typ}}.dump());
  std::string input = header + "." + crypto::base64url_encode(payload.dump());
  return input + "." + crypto::base64url_encode(crypto::hmac_sha256(secret_, input));
}

std::expected<nlohmann::json, std::string> JwtSigner::verify(std::string_view token,
                                                             std::string_view typ,
                                                             std::int64_t now_s) const {
  const auto first = token.find('.');
  const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
  // Exactly two dots are required; a third makes the token malformed.
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
    return std::unexpected("malformed token");
  const auto header_text = crypto::base64url_decode(token.substr(0, first));
  const auto payload_text = crypto::base64url_decode(token.substr(first + 1, second - first - 1));
  const auto signature = crypto::base64url_decode(token.substr(second + 1));
  if (!header_text || !payload_text || !signature) return std::unexpected("malformed token");
  const auto parsed_header = parse_outside_json(*header_text);
  if (!parsed_header) return std::unexpected("malformed token");
  const auto& header = *parsed_header;
  // The algorithm is fixed here and not chosen by the token, so a header naming another one, or
  // none, is refused.
  if (!header.is_object() || !header.contains("alg") || header["alg"] != "HS256")
    return std::unexpected("malformed token");
  // The HMAC is taken over the text as received, not over re-encoded JSON, whose key order or
  // spacing could differ.
  const auto expected = crypto::hmac_sha256(secret_, token.substr(0, second));
  if (!crypto::equal_constant_time(expected, *signature)) return std::unexpected("bad signature");
  // Checked after the signature, so this answer is given only for tokens signed with this secret.
  if (!header.contains("typ") || !header["typ"].is_string() || header["typ"] != typ)
    return std::unexpected("wrong token type");
  auto parsed_payload = parse_outside_json(*payload_text);
  if (!parsed_payload) return std::unexpected("malformed token");
  auto& payload = *parsed_payload;
  if (!payload.is_object() || !payload.contains("exp") || !payload["exp"].is_number_integer() ||
      !payload.contains("sub") || !payload["sub"].is_string())
    return std::unexpected("malformed token");
  // A token is already expired in the second named by exp: with exp 1000 it passes at 999 and
  // fails at 1000.
  if (payload["exp"].get<std::int64_t>() <= now_s) return std::unexpected("token expired");
  return std::move(payload);
}

}  // namespace platform_dev
