/*
 * Encrypts and decrypts text with AES-256 in GCM mode under the box's key. A sealed value is the
 * prefix v1: followed by base64 of nonce, ciphertext and tag in that order, and opening cuts the
 * same parts back out by their fixed lengths. The purpose is authenticated but not stored, so a
 * caller must give the same one to both calls. Changing a length, the order or the prefix would
 * make values sealed earlier unreadable.
 */
#include "platform_dev/secret_box.h"

#include <openssl/evp.h>

#include <memory>

#include "platform_dev/crypto.h"

namespace platform_dev {
namespace {

constexpr std::string_view kPrefix = "v1:";
constexpr int kNonce = 12;
constexpr int kTag = 16;
constexpr std::string_view kCannotOpen = "密文无法解开";

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* bytes(std::string& s) {
  return reinterpret_cast<unsigned char*>(s.data());
}

}  // namespace

std::expected<std::string, std::string> SecretBox::seal(std::string_view plain,
                                                        std::string_view purpose) const {
  if (!usable()) return std::unexpected(std::string("没有可用的加密密钥"));
  const auto nonce = crypto::random_bytes(kNonce);
  if (nonce.size() != kNonce) return std::unexpected(std::string("没有随机数来源"));
  Ctx ctx(EVP_CIPHER_CTX_new());
  // GCM ciphertext is as long as the plaintext, so the 16 extra bytes hold the tag. For 5 bytes of
  // text out has 21, total ends at 5 and the tag fills bytes 5 to 20.
  std::string out(plain.size() + kTag, '\0');
  int len = 0;
  int total = 0;
  // The nonce length has to be set before key and nonce are loaded. The first EncryptUpdate, with
  // a null output, feeds in purpose as authenticated data and yields no ciphertext.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key_), bytes(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(purpose),
                        static_cast<int>(purpose.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), bytes(out), &len, bytes(plain),
                        static_cast<int>(plain.size())) != 1)
    return std::unexpected(std::string("加密失败"));
  total = len;
  if (EVP_EncryptFinal_ex(ctx.get(), bytes(out) + total, &len) != 1)
    return std::unexpected(std::string("加密失败"));
  total += len;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, bytes(out) + total) != 1)
    return std::unexpected(std::string("加密失败"));
  out.resize(static_cast<std::size_t>(total) + kTag);
  return std::string(kPrefix) + crypto::base64_encode(nonce + out);
}

std::expected<std::string, std::string> SecretBox::open(std::string_view sealed,
                                                        std::string_view purpose) const {
  if (!usable() || !sealed.starts_with(kPrefix)) return std::unexpected(std::string(kCannotOpen));
  const auto raw = crypto::base64_decode(sealed.substr(kPrefix.size()));
  // Sealing an empty text gives 28 bytes; with fewer, the length of body below would wrap around.
  if (!raw || raw->size() < static_cast<std::size_t>(kNonce + kTag))
    return std::unexpected(std::string(kCannotOpen));
  const std::string_view all(*raw);
  const auto nonce = all.substr(0, kNonce);
  const auto body = all.substr(kNonce, all.size() - kNonce - kTag);
  std::string tag(all.substr(all.size() - kTag));
  Ctx ctx(EVP_CIPHER_CTX_new());
  std::string out(body.size() + 16, '\0');
  int len = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key_), bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(purpose),
                        static_cast<int>(purpose.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), bytes(out), &len, bytes(body), static_cast<int>(body.size())) !=
          1)
    return std::unexpected(std::string(kCannotOpen));
  int total = len;
  // The tag must be set before the final call, which does the comparison. Until that call returns
  // 1 the bytes in out are unverified, so they are not handed to the caller earlier.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, bytes(tag)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), bytes(out) + total, &len) != 1)
    return std::unexpected(std::string(kCannotOpen));
  total += len;
  out.resize(static_cast<std::size_t>(total));
  return out;
}

}  // namespace platform_dev
