#pragma once
// Checks of cloud credentials that need no cloud: whether the access key has
// the provider's form, the secret its length, and the platform fields what
// the provider needs (a Google service account with a private key that
// OpenSSL can read). This stand-in cannot call the providers; the answer
// says so. And the billing figures of an account, derived from its id, for
// the account checks of a development server.
#include <array>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform_dev::cloud {

inline constexpr std::array<std::string_view, 8> kProviders = {
    "aliyun", "aws", "tencent", "huawei", "azure", "google", "volcengine", "rainyun"};

// None when the credential has the provider's form; else the first problem.
[[nodiscard]] std::optional<std::string> credential_problem(std::string_view provider,
                                                            std::string_view access_key_id,
                                                            std::string_view secret,
                                                            const nlohmann::json& extra);

// "LTAI****abcd": the first and last four characters of a longer key.
[[nodiscard]] std::string mask_key(std::string_view key);

struct Billing {
  double balance = 0;
  double monthly_spend = 0;
  double daily_avg_spend = 0;
  std::string currency;
};
[[nodiscard]] Billing billing_of(std::string_view account_id, std::string_view provider);

}  // namespace platform_dev::cloud
