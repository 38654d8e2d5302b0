/*
 * Hashes passwords with PBKDF2 over HMAC-SHA-256 and checks them. The stored string joins scheme,
 * iteration count, salt and key with '$', the last two in base64. verify() derives again with the
 * stored count and salt, so records made with different counts keep working side by side.
 */
#include "platform_dev/password.h"

#include <openssl/evp.h>

#include <charconv>
#include <optional>
#include <vector>

#include "platform_dev/crypto.h"

namespace platform_dev::password {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kKeyBytes = 32;

std::string derive(std::string_view password, std::string_view salt, int iterations) {
  std::string key(kKeyBytes, '\0');
  // OpenSSL returns 1 on success. A failure gives an empty string, a length that verify() refuses
  // in a stored key.
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(key.size()),
                        reinterpret_cast<unsigned char*>(key.data())) != 1)
    return {};
  return key;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Running one step past the end emits the last piece too, so "a$$b" gives three parts with an
  // empty middle one. The views point into s and must not outlive it.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

std::string hash(std::string_view password, int iterations) {
  const auto salt = crypto::random_bytes(16);
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" +
         crypto::base64_encode(salt) + "$" +
         crypto::base64_encode(derive(password, salt, iterations));
}

bool verify(std::string_view password, std::string_view stored) {
  const auto parts = split(stored, '$');
  if (parts.size() != 4 || parts[0] != kScheme) return false;
  int iterations = 0;
  const auto [end, ec] =
      std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
  // The number must fill its whole field, so "1000x" is refused. The upper limit bounds the work
  // that a stored string can demand.
  if (ec != std::errc{} || end != parts[1].data() + parts[1].size() || iterations < 1 ||
      iterations > 10'000'000)
    return false;
  const auto salt = crypto::base64_decode(parts[2]);
  const auto key = crypto::base64_decode(parts[3]);
  if (!salt || !key || key->size() != kKeyBytes) return false;
  return crypto::equal_constant_time(derive(password, *salt, iterations), *key);
}

void verify_against_nothing(std::string_view password) {
  // Hashed once, on the first call. After that a call costs one derivation at kIterations, the
  // same as checking a real record made with that count.
  static const std::string dummy = hash(crypto::random_bytes(16), kIterations);
  (void)verify(password, dummy);
}

}  // namespace platform_dev::password
