#pragma once
// Salted password hashes (PBKDF2-HMAC-SHA256). The stored form names the
// algorithm and iteration count, so the count can change without breaking
// hashes already stored. Thread-safe; a hash costs tens of milliseconds.
#include <string>
#include <string_view>

namespace platform_dev::password {

inline constexpr int kIterations = 100'000;

// "pbkdf2-sha256$<iterations>$<salt, Base64>$<key, Base64>".
[[nodiscard]] std::string hash(std::string_view password, int iterations = kIterations);
// False for a wrong password and for a stored value that cannot be read.
[[nodiscard]] bool verify(std::string_view password, std::string_view stored);
// Spends what `verify` spends on a stored hash, for a name that has none, so
// the time of an answer does not tell whether the name exists.
void verify_against_nothing(std::string_view password);

}  // namespace platform_dev::password
