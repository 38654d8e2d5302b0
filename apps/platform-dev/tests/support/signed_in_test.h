#pragma once
// A fresh platform server per test, with the access tokens of one demo
// account and of the platform administrator.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform_server.h"

namespace platform_dev::testing {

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
