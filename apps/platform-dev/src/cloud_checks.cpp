/*
 * Checks the shape of cloud credentials offline, masks keys for display, and derives billing
 * figures from an account id. The credential check picks its rules by provider name and returns
 * the first problem as a message for the user, or nullopt if the shape fits. No cloud service is
 * contacted here, so a pass does not show that the provider accepts the key.
 */
#include "platform_dev/cloud_checks.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "platform_dev/crypto.h"

namespace platform_dev::cloud {
namespace {

// The cast to unsigned char matters: the cctype functions are undefined for negative values, which
// a plain char can hold for non-ASCII text. An empty string passes, so callers check the length
// themselves.
bool all_of(std::string_view s, int (*pred)(int)) {
  return std::all_of(s.begin(), s.end(),
                     [&](char c) { return pred(static_cast<unsigned char>(c)) != 0; });
}
int alnum(int c) {
  return std::isalnum(c);
}
int upper_or_digit(int c) {
  return std::isupper(c) || std::isdigit(c);
}
bool uuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // Fails both on a missing dash at positions 8, 13, 18 and 23 and on a dash anywhere else.
    if (dash != (s[i] == '-')) return false;
    if (!dash && !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}
// A missing key, a non-string value and a non-object all read as an empty string, so callers need
// only one test.
std::string text(const nlohmann::json& extra, const char* key) {
  return extra.is_object() && extra.contains(key) && extra[key].is_string()
             ? extra[key].get<std::string>()
             : std::string();
}

bool private_key_readable(const std::string& pem) {
  // The BIO reads straight from pem's memory without copying it, so pem must outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  return key != nullptr;
}

}  // namespace

std::optional<std::string> credential_problem(std::string_view provider, std::string_view id,
                                              std::string_view secret,
                                              const nlohmann::json& extra) {
  // Shared length check, run after the id checks so that a bad id is reported first.
  const auto need_secret = [&](std::size_t n) -> std::optional<std::string> {
    if (secret.size() < n) return "密钥长度不足(至少 " + std::to_string(n) + " 位)";
    return std::nullopt;
  };
  if (provider == "aliyun") {
    if (!id.starts_with("LTAI") || id.size() < 16 || id.size() > 30 || !all_of(id, alnum))
      return "AccessKey ID 应以 LTAI 开头,16 到 30 位字母数字";
    return need_secret(30);
  }
  if (provider == "aws") {
    if (id.size() != 20 || !(id.starts_with("AKIA") || id.starts_with("ASIA")) ||
        !all_of(id, upper_or_digit))
      return "Access Key ID 应以 AKIA 或 ASIA 开头,共 20 位大写字母数字";
    if (secret.size() != 40) return "Secret Access Key 应为 40 位";
    return std::nullopt;
  }
  if (provider == "tencent") {
    if (!id.starts_with("AKID") || id.size() < 20 || !all_of(id, alnum))
      return "SecretId 应以 AKID 开头,至少 20 位字母数字";
    return need_secret(24);
  }
  if (provider == "huawei") {
    if (id.size() != 20 || !all_of(id, upper_or_digit)) return "AK 应为 20 位大写字母数字";
    return need_secret(30);
  }
  if (provider == "volcengine") {
    if (!id.starts_with("AKL") || id.size() < 20) return "Access Key ID 应以 AKL 开头,至少 20 位";
    return need_secret(24);
  }
  if (provider == "rainyun") return need_secret(16);
  if (provider == "azure") {
    if (!uuid(id)) return "Client ID 应为 GUID";
    for (const char* k : {"tenantId", "subscriptionId"})
      if (!uuid(text(extra, k))) return std::string(k) + " 应为 GUID";
    if (text(extra, "resourceGroup").empty()) return std::string("缺少 resourceGroup");
    return need_secret(16);
  }
  if (provider == "google") {
    // With exceptions turned off, bad or missing JSON gives a discarded value, which then fails
    // the is_object test.
    const auto account = nlohmann::json::parse(text(extra, "serviceAccountJson"), nullptr, false);
    if (!account.is_object()) return std::string("服务账号不是 JSON 对象");
    if (account.value("type", "") != "service_account")
      return std::string("服务账号 JSON 的 type 应为 service_account");
    if (account.value("client_email", "").empty()) return std::string("服务账号缺少 client_email");
    if (!private_key_readable(account.value("private_key", "")))
      return std::string("服务账号的 private_key 无法读取");
    if (text(extra, "projectId").empty()) return std::string("缺少 projectId");
    return std::nullopt;
  }
  return "未知的云厂商: " + std::string(provider);
}

// Keeps the first and last four characters of longer keys: "abcdefghijkl" becomes "abcd****ijkl".
// The fixed four stars do not reveal the real length.
std::string mask_key(std::string_view key) {
  if (key.empty()) return "";
  if (key.size() <= 8) return "****";
  return std::string(key.substr(0, 4)) + "****" + std::string(key.substr(key.size() - 4));
}

// The figures are computed from a hash of the account id, not fetched, so one account gets the
// same numbers on each call. The provider only selects the currency.
Billing billing_of(std::string_view account_id, std::string_view provider) {
  const auto digest = crypto::unhex(crypto::sha256_hex(account_id)).value_or(std::string(8, '\0'));
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(digest[i]); };
  Billing b;
  // Gives 5.00 to 299.99. Bytes 1 and 44 make 300, which adds 3.00 for a daily spend of 8.00.
  b.daily_avg_spend = 5 + (byte(0) * 256 + byte(1)) % 29500 / 100.0;
  // Two to 61 days of spend plus up to 0.99. With a spend of 8.00, bytes 60 and 150 give 2 days
  // and 0.50, so 16.50.
  b.balance = b.daily_avg_spend * (2 + (byte(2) % 60)) + byte(3) % 100 / 100.0;
  b.monthly_spend = b.daily_avg_spend * 30;
  b.currency = (provider == "aws" || provider == "azure" || provider == "google") ? "USD" : "CNY";
  return b;
}

}  // namespace platform_dev::cloud
