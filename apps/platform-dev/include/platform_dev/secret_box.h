#pragma once
// Secrets kept in the store (client secrets, access keys, tokens) are sealed
// with AES-256-GCM under a key that lives outside the database: a key file
// given by --secrets-key-file, else one made in the data folder at the first
// start. A sealed value is "v1:" + base64(nonce(12) | ciphertext | tag(16)),
// with the row's purpose as associated data, so a value copied into another
// column or row does not open. Thread-safe once constructed.
#include <expected>
#include <string>
#include <string_view>

namespace platform_dev {

class SecretBox {
 public:
  SecretBox() = default;
  // `key` must be 32 bytes; any other size leaves the box unable to seal.
  explicit SecretBox(std::string key) : key_(std::move(key)) {}

  [[nodiscard]] bool usable() const { return key_.size() == 32; }
  [[nodiscard]] std::expected<std::string, std::string> seal(std::string_view plain,
                                                             std::string_view purpose) const;
  // Fails with "密文无法解开" for a value sealed under another key or purpose.
  [[nodiscard]] std::expected<std::string, std::string> open(std::string_view sealed,
                                                             std::string_view purpose) const;

 private:
  std::string key_;
};

}  // namespace platform_dev
