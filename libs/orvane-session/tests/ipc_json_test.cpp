/*
 * Checks how the JSON arguments of a session write are decoded and how bad ones are reported. A
 * valid base object is altered one key at a time, and the decoder's error is compared by key, by
 * whether the key was missing, and by reason. Further tests follow each value into the decoded
 * struct and fix the exact wording of the messages.
 */
#include <gtest/gtest.h>

#include "orvane_session/ipc.h"
#include "orvane_session/json.h"

namespace orvane_session {
namespace {

using nlohmann::json;

// Holds just the five required keys; removing any one of them makes decoding fail. Optional keys
// are added by the tests that need them.
json valid_args() {
  return json{{"accessToken", "a"},
              {"refreshToken", "r"},
              {"expiresAt", 5},
              {"scopes", json::array({"s"})},
              {"updatedBy", "desktop"}};
}

// Takes the object by value and returns the altered copy, so calls can be nested to change several
// keys.
json with(json args, const std::string& key, json value) {
  args[key] = std::move(value);
  return args;
}

json without(json args, const std::string& key) {
  args.erase(key);
  return args;
}

TEST(WriteArguments, DecodeInOrderAndStopAtTheFirstBadOne) {
  struct Case {
    const char* name;
    json args;
    std::string key;  // "" when decoding succeeds
    // For a missing key the reason stays empty; a key that is present with a bad value has missing
    // false and a reason.
    bool missing = false;
    std::string reason = {};
  };
  const std::string i64 = ", expected a signed 64-bit integer";
  // Errors follow the decoder's own key order, not the order in the input. In "first bad key wins"
  // expiresAt holds a string and accessToken is gone, and accessToken is the one reported. An
  // array instead of an object ends the same way, since the first key looked for is not there.
  // 9223372036854775808 is one above the int64 maximum: still an integer, so it is an invalid
  // value and not an invalid type.
  const Case cases[] = {
      {"complete", valid_args(), ""},
      {"optional ones null",
       with(
           with(with(with(valid_args(), "idToken", nullptr), "orgId", nullptr), "userKey", nullptr),
           "expectedSession", nullptr),
       ""},
      {"unknown keys ignored", with(valid_args(), "extra", json::object()), ""},
      {"negative expiry", with(valid_args(), "expiresAt", -5), ""},
      {"empty scopes", with(valid_args(), "scopes", json::array()), ""},
      {"accessToken missing", without(valid_args(), "accessToken"), "accessToken", true},
      {"refreshToken missing", without(valid_args(), "refreshToken"), "refreshToken", true},
      {"expiresAt missing", without(valid_args(), "expiresAt"), "expiresAt", true},
      {"scopes missing", without(valid_args(), "scopes"), "scopes", true},
      {"updatedBy missing", without(valid_args(), "updatedBy"), "updatedBy", true},
      {"not an object", json::array(), "accessToken", true},
      {"first bad key wins", without(with(valid_args(), "expiresAt", "x"), "accessToken"),
       "accessToken", true},
      {"required null", with(valid_args(), "accessToken", nullptr), "accessToken", false,
       "invalid type: null, expected a string"},
      {"idToken number", with(valid_args(), "idToken", 1), "idToken", false,
       "invalid type: integer `1`, expected a string or null"},
      {"expiresAt fraction", with(valid_args(), "expiresAt", 1.5), "expiresAt", false,
       "invalid type: floating point `1.5`" + i64},
      {"expiresAt string", with(valid_args(), "expiresAt", "5"), "expiresAt", false,
       "invalid type: string \"5\"" + i64},
      {"expiresAt above int64", with(valid_args(), "expiresAt", 9223372036854775808ull),
       "expiresAt", false, "invalid value: integer `9223372036854775808`" + i64},
      {"scopes null", with(valid_args(), "scopes", nullptr), "scopes", false,
       "invalid type: null, expected a sequence of strings"},
      {"scope not a string", with(valid_args(), "scopes", json::array({"a", 2})), "scopes", false,
       "invalid type: integer `2`, expected a string"},
      {"guard not an object", with(valid_args(), "expectedSession", "x"), "expectedSession", false,
       "invalid type: string \"x\", expected an expected-session object or null"},
      {"guard with a bad updatedAt",
       with(valid_args(), "expectedSession", json{{"updatedAt", 1.5}}), "expectedSession", false,
       "field `updatedAt`: invalid type: floating point `1.5`" + i64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = write_args_from_json(c.args);
    // The same arguments are printed and parsed again as ordered_json, so the decoder is run with
    // both JSON types. Only success or failure is compared between the two.
    auto got_ordered = write_args_from_json(nlohmann::ordered_json::parse(c.args.dump()));
    EXPECT_EQ(got.has_value(), got_ordered.has_value());
    if (c.key.empty()) {
      EXPECT_TRUE(got) << got.error().key << ": " << got.error().reason;
      // A successful result holds no error, so the checks below must be skipped.
      continue;
    }
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().key, c.key);
    EXPECT_EQ(got.error().missing, c.missing);
    EXPECT_EQ(got.error().reason, c.reason);
  }
}

TEST(WriteArguments, CarryEveryValueAndTheGuard) {
  json args = valid_args();
  args["idToken"] = "i";
  args["orgId"] = "o";
  args["userKey"] = "u:o";
  // A null member of the guard decodes to nullopt, just as an absent one does, and an unknown key
  // is passed over.
  args["expectedSession"] = {{"accessToken", "a0"},
                             {"refreshToken", nullptr},
                             {"userKey", "u:o"},
                             {"updatedAt", -1},
                             {"ignored", true}};
  auto got = write_args_from_json(args);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->access_token, "a");
  EXPECT_EQ(got->refresh_token, "r");
  EXPECT_EQ(got->id_token, "i");
  EXPECT_EQ(got->expires_at, 5);
  EXPECT_EQ(got->org_id, "o");
  EXPECT_EQ(got->user_key, "u:o");
  EXPECT_EQ(got->scopes, std::vector<std::string>{"s"});
  EXPECT_EQ(got->updated_by, "desktop");
  ASSERT_TRUE(got->expected_session);
  EXPECT_EQ(*got->expected_session, (SessionWriteGuard{"a0", std::nullopt, "u:o", -1}));

  // An empty object still yields a guard, with its four members unset. That differs from having no
  // guard at all, which the last check covers.
  auto empty_guard = write_args_from_json(with(valid_args(), "expectedSession", json::object()));
  ASSERT_TRUE(empty_guard);
  EXPECT_EQ(empty_guard->expected_session, SessionWriteGuard{});
  auto no_guard = write_args_from_json(valid_args());
  EXPECT_FALSE(no_guard->expected_session);
}

TEST(WriteArguments, MessagesNameTheCommand) {
  // The missing-key wording names the command twice and ignores the reason, which is empty here.
  EXPECT_EQ((ArgumentError{"scopes", true, {}}).message("session write"),
            "invalid args `scopes` for command `session write`: command session write missing "
            "required key scopes");
  EXPECT_EQ((ArgumentError{"idToken", false, "why"}).message("write_session_credential"),
            "invalid args `idToken` for command `write_session_credential`: why");
  // Long strings are cut in the message: of the 100 characters 59 remain, followed by dots inside
  // the closing quote.
  EXPECT_EQ(argument_type_error(json(std::string(100, 'x')), "a number"),
            "invalid type: string \"" + std::string(59, 'x') + "...\", expected a number");
}

}  // namespace
}  // namespace orvane_session
