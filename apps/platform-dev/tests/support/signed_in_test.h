#pragma once
// A fresh platform server per test, with the access tokens of one demo
// account and of the platform administrator.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "platform_server.h"

namespace platform_dev::testing {

// Today's UTC date moved by `offset` days, as "YYYY-MM-DD".
inline std::string utc_day(int offset) {
  using namespace std::chrono;
  const year_month_day d{floor<days>(system_clock::now()) + days(offset)};
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return out;
}

class SignedInTest : public ::testing::Test {
 protected:
  explicit SignedInTest(std::string user = "operator") : user_(std::move(user)) {}

  void SetUp() override {
    auto s = PlatformServer::start();
    ASSERT_TRUE(s) << s.error();
    server = std::move(*s);
    token = server->access_token(user_);
    admin = server->access_token("admin");
    ASSERT_FALSE(token.empty() || admin.empty());
  }

  std::unique_ptr<PlatformServer> server;
  std::string token, admin;

 private:
  std::string user_;
};

}  // namespace platform_dev::testing
