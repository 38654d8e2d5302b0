/*
 * Wraps OpenSSL for random ids, hashes, HMAC and AES-256-GCM, and adds its own hex and base64
 * codecs. Strings serve as byte buffers throughout. Failures come back as values: decoders and
 * open return nullopt, while random_bytes and seal return an empty string that callers must check.
 * What seal produces, open reads back, given the same key and the same additional data.
 */
#include "platform_dev/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <memory>

namespace platform_dev::crypto {

// Returns an empty string if the generator fails, so a caller that asked for bytes must check the
// size.
std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    return {};
  return out;
}

// Each byte becomes two hex digits: prefix "b" with n = 6 gives "b" and 12 digits.
std::string random_id(std::string_view prefix, std::size_t n) {
  return std::string(prefix) + hex(random_bytes(n));
}

std::string sha256_hex(std::string_view data) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> md{};
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md.data());
  return hex(std::string_view(reinterpret_cast<const char*>(md.data()), md.size()));
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  // Sized for the largest digest; HMAC sets len to the 32 bytes that SHA-256 really fills.
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), md.data(), &len);
  return std::string(reinterpret_cast<const char*>(md.data()), len);
}

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kStd =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrl =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Turns each three bytes into four characters, then handles the one or two left over. "M" gives
// "TQ", or "TQ==" with padding.
std::string encode(std::string_view bytes, std::string_view alphabet, bool pad) {
  std::string out;
  // Rounds up to whole groups: 4 bytes reserve 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const auto n = (static_cast<unsigned char>(bytes[i]) << 16) |
                   (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                   static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  const auto rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits, which is what decode checks for at the end.
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    if (rest == 2) out += alphabet[(n >> 6) & 63];
    if (pad) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

// `padded`: "=" up to a multiple of four may end the text; otherwise no "="
// at all. Bits below the last whole
// byte must be zero, so every byte string has exactly one spelling.
std::optional<std::string> decode(std::string_view text, std::string_view alphabet, bool padded) {
  // At most two signs are stripped; a third stays in the text and fails the alphabet lookup.
  if (padded) {
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    if (pad > 0 && text.size() % 4 != 0) return std::nullopt;
    text.remove_suffix(pad);
  }
  // A single leftover character carries six bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    const auto pos = alphabet.find(c);
    if (pos == std::string_view::npos) return std::nullopt;
    // Old high bits fall off the unsigned buffer harmlessly, since only the lowest bits are still
    // waiting for output.
    buffer = (buffer << 6) | static_cast<unsigned>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  // For "TQ" the four spare bits are zero and the result is "M"; "TR" would give the same byte but
  // leaves a one bit, so it is refused.
  if ((buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}
}  // namespace

// Accepts both letter cases and refuses odd lengths. Empty text gives an empty string, not
// nullopt.
std::optional<std::string> unhex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hex_value(text[i]);
    const int lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  return encode(bytes, kUrl, false);
}
std::optional<std::string> base64url_decode(std::string_view text) {
  return decode(text, kUrl, false);
}
std::string base64_encode(std::string_view bytes) {
  return encode(bytes, kStd, true);
}
std::optional<std::string> base64_decode(std::string_view text) {
  return decode(text, kStd, true);
}

// Different lengths return at once, so only the content, not the length, is hidden from timing.
bool equal_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {
// Twelve bytes is GCM's default nonce length, so the context needs no call to set it.
constexpr std::size_t kNonce = 12;
constexpr std::size_t kTag = 16;
// Frees the context on each early return in seal and open.
struct FreeCipher {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, FreeCipher>;
const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
}  // namespace

// Returns nonce, ciphertext and tag in that order. Even an empty plaintext gives 28 bytes, so an
// empty result can only mean failure.
std::string seal(std::string_view key, std::string_view plaintext, std::string_view aad) {
  if (key.size() != 32) return {};
  // A fresh nonce for each call is essential: repeating one under the same key breaks GCM's
  // protection.
  const auto nonce = random_bytes(kNonce);
  if (nonce.size() != kNonce) return {};
  Cipher ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return {};
  std::string out = nonce;
  out.resize(kNonce + plaintext.size() + kTag);
  auto* body = reinterpret_cast<unsigned char*>(out.data()) + kNonce;
  int len = 0;
  int total = 0;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1)
    return {};
  // A null output pointer marks this as additional data, which is authenticated but not stored,
  // and must be fed in before the body.
  if (!aad.empty() &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(aad), static_cast<int>(aad.size())) != 1)
    return {};
  if (EVP_EncryptUpdate(ctx.get(), body, &len, bytes(plaintext),
                        static_cast<int>(plaintext.size())) != 1)
    return {};
  total = len;
  if (EVP_EncryptFinal_ex(ctx.get(), body + total, &len) != 1) return {};
  total += len;
  // The tag exists only after the final step, and goes right behind the ciphertext.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTag), body + total) !=
      1)
    return {};
  out.resize(kNonce + static_cast<std::size_t>(total) + kTag);
  return out;
}

// Splits the layout that seal writes. A wrong key, different additional data or any changed byte
// gives nullopt, with no hint as to which.
std::optional<std::string> open(std::string_view key, std::string_view sealed,
                                std::string_view aad) {
  if (key.size() != 32 || sealed.size() < kNonce + kTag) return std::nullopt;
  const auto nonce = sealed.substr(0, kNonce);
  const auto body = sealed.substr(kNonce, sealed.size() - kNonce - kTag);
  // Copied because the control call takes a non-const pointer.
  std::string tag(sealed.substr(sealed.size() - kTag));
  Cipher ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  std::string out(body.size(), '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  int total = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1)
    return std::nullopt;
  if (!aad.empty() &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(aad), static_cast<int>(aad.size())) != 1)
    return std::nullopt;
  if (EVP_DecryptUpdate(ctx.get(), dst, &len, bytes(body), static_cast<int>(body.size())) != 1)
    return std::nullopt;
  total = len;
  // Must be set before the final step, which compares it.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTag), tag.data()) != 1)
    return std::nullopt;
  // This is where the tag is verified. Until it succeeds the decrypted bytes are unproven, so they
  // are not returned on failure.
  if (EVP_DecryptFinal_ex(ctx.get(), dst + total, &len) != 1) return std::nullopt;
  total += len;
  out.resize(static_cast<std::size_t>(total));
  return out;
}

}  // namespace platform_dev::crypto
