#pragma once
// Small wrappers over OpenSSL for what the server needs: random bytes, SHA-256,
// HMAC-SHA256, Base64url and constant-time comparison. All functions are
// thread-safe and never throw.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform_dev::crypto {

// Random bytes from the system's secure source; empty only if OpenSSL fails.
[[nodiscard]] std::string random_bytes(std::size_t n);
// Random opaque identifier: `prefix` followed by `n` random bytes as hex.
[[nodiscard]] std::string random_id(std::string_view prefix, std::size_t n = 12);
[[nodiscard]] std::string sha256_hex(std::string_view data);
[[nodiscard]] std::string hmac_sha256(std::string_view key, std::string_view data);
[[nodiscard]] std::string hex(std::string_view bytes);
[[nodiscard]] std::optional<std::string> unhex(std::string_view text);
// Unpadded Base64url (RFC 4648 section 5), as JSON Web Tokens use it.
[[nodiscard]] std::string base64url_encode(std::string_view bytes);
// Accepts padded or unpadded input; refuses characters outside the alphabet.
[[nodiscard]] std::optional<std::string> base64url_decode(std::string_view text);
[[nodiscard]] std::string base64_encode(std::string_view bytes);
[[nodiscard]] std::optional<std::string> base64_decode(std::string_view text);
[[nodiscard]] bool equal_constant_time(std::string_view a, std::string_view b);

// AES-256-GCM with a fresh 12-byte nonce: answers nonce, ciphertext and the
// 16-byte tag, in that order. `aad` is bound to the text (it must be given
// again to open it). Empty on a bad key size or an OpenSSL failure.
[[nodiscard]] std::string seal(std::string_view key, std::string_view plaintext,
                               std::string_view aad);
// The plaintext of `seal`; none when the key, the text or `aad` do not match.
[[nodiscard]] std::optional<std::string> open(std::string_view key, std::string_view sealed,
                                              std::string_view aad);

}  // namespace platform_dev::crypto
