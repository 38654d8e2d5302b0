/*
 * Exercises the path of a bridge call from JSON arguments to a command's answer. The decoders turn
 * arguments into typed structs or an exact error text, and dispatch_bridge_call picks a command by
 * name, decodes for it and passes its result back. Recorder supplies counting commands, so a test
 * can tell whether a call reached one. The assistant tests add a settings file in a temporary
 * folder and a gateway lookup that decides whether the runtime commands exist at all.
 */
#include "bridge_handler.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace orvane::desktop {
namespace {

using nlohmann::json;

// A complete, valid argument object. Most cases change a single key of it, so a refusal can be
// traced to that key. The values differ from each other, which makes swapped fields show up in
// ValuesArriveInPlace.
const json kWrite = {
    {"accessToken", "at"},
    {"refreshToken", "rt"},
    {"idToken", "it"},
    {"expiresAt", 1700000000000},
    {"orgId", "o1"},
    {"userKey", "u1:o1"},
    {"scopes", {"quilora:code:read"}},
    {"updatedBy", "desktop"},
    {"expectedSession",
     {{"accessToken", "a0"}, {"refreshToken", "r0"}, {"userKey", "u1:o1"}, {"updatedAt", 5}}}};

// Builds the full text for an absent key. For "token" and "set_daemon_user_token" it gives:
// invalid args `token` for command `set_daemon_user_token`: command set_daemon_user_token missing
// required key token.
std::string missing(const std::string& key,
                    const std::string& command = "write_session_credential") {
  return "invalid args `" + key + "` for command `" + command + "`: command " + command +
         " missing required key " + key;
}
// Has the same prefix as missing(), followed by the decoder's own reason. It is for a key that is
// present with an unusable value.
std::string invalid(const std::string& key, const std::string& reason,
                    const std::string& command = "write_session_credential") {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

// Takes base by value, so kWrite stays unchanged and calls can be nested. The key is added if base
// lacks it.
json with(json base, const std::string& key, json value) {
  base[key] = std::move(value);
  return base;
}
// Leaves the key absent rather than null. For a required key the two give different errors:
// "missing required key" here, "invalid type: null" for a null.
json without(json base, const std::string& key) {
  base.erase(key);
  return base;
}

TEST(BridgeDecoding, WriteSessionCredential) {
  struct Case {
    const char* name;
    json args;
    std::optional<std::string> error;
  };
  // Optional keys may be absent or null, required ones neither. A fraction or a string as expiry
  // is a wrong type, but INT64_MAX + 1, which is 9223372036854775808, is an integer out of range
  // and so an invalid value. With accessToken and updatedBy both absent only accessToken is
  // reported. A fault inside the guard is reported under expectedSession, with the inner field
  // named in the reason.
  const std::vector<Case> cases = {
      {"all given", kWrite, {}},
      {"optional ones left out",
       without(without(without(without(kWrite, "idToken"), "orgId"), "userKey"), "expectedSession"),
       {}},
      {"optional ones null",
       with(with(with(with(kWrite, "idToken", nullptr), "orgId", nullptr), "userKey", nullptr),
            "expectedSession", nullptr),
       {}},
      {"unknown keys ignored", with(kWrite, "surprise", {1, 2}), {}},
      {"negative expiry", with(kWrite, "expiresAt", -5), {}},
      {"largest expiry", with(kWrite, "expiresAt", INT64_MAX), {}},
      {"smallest expiry", with(kWrite, "expiresAt", INT64_MIN), {}},
      {"empty scopes", with(kWrite, "scopes", json::array()), {}},
      {"guard of four nulls",
       with(kWrite, "expectedSession",
            {{"accessToken", nullptr},
             {"refreshToken", nullptr},
             {"userKey", nullptr},
             {"updatedAt", nullptr}}),
       {}},
      {"empty guard", with(kWrite, "expectedSession", json::object()), {}},
      {"no access token", without(kWrite, "accessToken"), missing("accessToken")},
      {"no refresh token", without(kWrite, "refreshToken"), missing("refreshToken")},
      {"no expiry", without(kWrite, "expiresAt"), missing("expiresAt")},
      {"no scopes", without(kWrite, "scopes"), missing("scopes")},
      {"no updatedBy", without(kWrite, "updatedBy"), missing("updatedBy")},
      {"first bad argument wins", without(without(kWrite, "updatedBy"), "accessToken"),
       missing("accessToken")},
      {"access token null", with(kWrite, "accessToken", nullptr),
       invalid("accessToken", "invalid type: null, expected a string")},
      {"access token number", with(kWrite, "accessToken", 7),
       invalid("accessToken", "invalid type: integer `7`, expected a string")},
      {"id token number", with(kWrite, "idToken", 7),
       invalid("idToken", "invalid type: integer `7`, expected a string or null")},
      {"expiry with a fraction", with(kWrite, "expiresAt", 1.5),
       invalid("expiresAt",
               "invalid type: floating point `1.5`, expected a signed 64-bit integer")},
      {"expiry as a string", with(kWrite, "expiresAt", "1"),
       invalid("expiresAt", "invalid type: string \"1\", expected a signed 64-bit integer")},
      {"expiry above the range", with(kWrite, "expiresAt", uint64_t(INT64_MAX) + 1),
       invalid("expiresAt",
               "invalid value: integer `9223372036854775808`, expected a signed 64-bit integer")},
      {"expiry null", with(kWrite, "expiresAt", nullptr),
       invalid("expiresAt", "invalid type: null, expected a signed 64-bit integer")},
      {"scopes null", with(kWrite, "scopes", nullptr),
       invalid("scopes", "invalid type: null, expected a sequence of strings")},
      {"scopes with a number", with(kWrite, "scopes", {"a", 1}),
       invalid("scopes", "invalid type: integer `1`, expected a string")},
      {"scopes as a string", with(kWrite, "scopes", "a"),
       invalid("scopes", "invalid type: string \"a\", expected a sequence of strings")},
      {"guard not an object", with(kWrite, "expectedSession", "x"),
       invalid("expectedSession",
               "invalid type: string \"x\", expected an expected-session object or null")},
      {"guard time with a fraction", with(kWrite, "expectedSession", {{"updatedAt", 2.5}}),
       invalid("expectedSession",
               "field `updatedAt`: invalid type: floating point `2.5`, expected a signed 64-bit "
               "integer")},
      {"guard token number", with(kWrite, "expectedSession", {{"refreshToken", false}}),
       invalid("expectedSession",
               "field `refreshToken`: invalid type: boolean `false`, expected a string or null")},
  };
  for (const auto& c : cases) {
    auto r = decode_write_session_credential(c.args);
    if (c.error) {
      // Must be an ASSERT: reading error() from a result that holds a value is undefined, so the
      // test has to stop here.
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(r) << c.name << ": " << r.error();
    }
  }
}

TEST(BridgeDecoding, ValuesArriveInPlace) {
  auto r = decode_write_session_credential(kWrite);
  ASSERT_TRUE(r);
  // The members are filled by position, so this list must follow the declaration order of
  // WriteCredentialArgs.
  WriteCredentialArgs expected{"at",
                               "rt",
                               "it",
                               1700000000000,
                               "o1",
                               "u1:o1",
                               {"quilora:code:read"},
                               "desktop",
                               WriteGuardArgs{"a0", "r0", "u1:o1", 5}};
  EXPECT_EQ(*r, expected);
  auto bare =
      decode_write_session_credential(without(without(kWrite, "idToken"), "expectedSession"));
  EXPECT_FALSE(bare->id_token);
  EXPECT_FALSE(bare->expected_session);
  auto nulls =
      decode_write_session_credential(with(kWrite, "expectedSession", {{"accessToken", nullptr}}));
  // An empty optional never equals a value, so this holds only if a guard is present and equals a
  // default one.
  EXPECT_EQ(nulls->expected_session, WriteGuardArgs{})
      << "a guard of nulls is a guard, not no guard";
}

TEST(BridgeDecoding, SetDaemonUserToken) {
  // An empty apiBase is accepted as a value, whereas a null one is refused below. Only orgId may
  // be left out.
  const json ok = {{"token", "t"}, {"apiBase", ""}, {"orgId", "o"}};
  EXPECT_EQ(*decode_set_daemon_user_token(ok), (DaemonTokenArgs{"t", "", "o"}));
  EXPECT_EQ(decode_set_daemon_user_token(without(ok, "orgId"))->org_id, std::nullopt);
  EXPECT_EQ(decode_set_daemon_user_token(without(ok, "token")).error(),
            missing("token", "set_daemon_user_token"));
  EXPECT_EQ(decode_set_daemon_user_token(with(ok, "apiBase", nullptr)).error(),
            invalid("apiBase", "invalid type: null, expected a string", "set_daemon_user_token"));
}

// Counts how often each command is reached, which shows whether dispatch called it or stopped
// earlier.
struct Recorder {
  int reads = 0, writes = 0, clears = 0, tokens = 0;
  // The lambdas keep a pointer to this Recorder, so it must outlive the commands it returns. The
  // assistant member is left unset, which is the state without a gateway lookup.
  BridgeCommands commands() {
    BridgeCommands c;
    // The comma operator counts the call first and then yields JSON null as the answer.
    c.read_session_credential = [this] { return ++reads, nlohmann::ordered_json(nullptr); };
    c.write_session_credential = [this](const WriteCredentialArgs&) -> CommandResult {
      ++writes;
      // Fails on purpose, so that the test can check that dispatch hands a command's error text on
      // unchanged.
      return std::unexpected(std::string("session lock busy"));
    };
    c.clear_session_credential = [this]() -> CommandResult { return ++clears, CommandResult{}; };
    c.set_daemon_user_token = [this](const webview_app::AppHandle&,
                                     const DaemonTokenArgs&) -> CommandResult {
      return ++tokens, CommandResult{};
    };
    return c;
  }
};

TEST(BridgeDispatch, ExactNamesOnlyAndErrorsUnchanged) {
  Recorder rec;
  auto commands = rec.commands();
  // The recorder's commands ignore the handle, so one made from null is enough.
  webview_app::AppHandle app(nullptr);
  // Changed case, a trailing space, camel case and an empty name must all miss. The last name is a
  // runtime command, which is unknown while no assistant lookup is set.
  for (const char* name :
       {"Read_session_credential", "READ_SESSION_CREDENTIAL", "read_session_credential ",
        "readSessionCredential", "", "get_openclaw_status"}) {
    EXPECT_FALSE(dispatch_bridge_call(commands, &app, name, json::object())) << name;
  }
  EXPECT_EQ(rec.reads, 0);

  auto read = dispatch_bridge_call(commands, &app, "read_session_credential", json::object());
  // The result has two layers. The outer one is empty when the name is not a bridge command; the
  // inner one holds either the answer or the command's error.
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, nlohmann::ordered_json(nullptr)) << "no session answers null, not an error";

  auto write = dispatch_bridge_call(commands, &app, "write_session_credential", kWrite);
  ASSERT_TRUE(write && !*write);
  EXPECT_EQ(write->error(), "session lock busy");

  // The name is known, so the outer layer is filled and the decoding error arrives in the inner
  // one.
  auto refused = dispatch_bridge_call(commands, &app, "write_session_credential",
                                      without(kWrite, "accessToken"));
  EXPECT_EQ(refused->error(), missing("accessToken"));
  // The one write counted is the complete call above.
  EXPECT_EQ(rec.writes, 1) << "a refused call never reaches the command";

  // A command that succeeds without a value is answered with JSON null.
  EXPECT_EQ(**dispatch_bridge_call(commands, &app, "clear_session_credential", json::object()),
            nlohmann::ordered_json(nullptr));
  EXPECT_EQ(**dispatch_bridge_call(commands, &app, "set_daemon_user_token",
                                   {{"token", "t"}, {"apiBase", "b"}}),
            nlohmann::ordered_json(nullptr));
  EXPECT_EQ(rec.clears, 1);
  EXPECT_EQ(rec.tokens, 1);
}

}  // namespace
}  // namespace orvane::desktop

namespace orvane::desktop {
namespace {

// Owns a fresh folder for one test and removes it with its contents at the end.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string and
    // not a literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-assistant-XXXXXX");
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would delete the folder while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Each call overwrites the same assistant.json, so a path from an earlier call then leads to the
  // new text.
  [[nodiscard]] std::filesystem::path file(const std::string& text) const {
    auto p = path_ / "assistant.json";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is returned.
    std::ofstream(p) << text;
    return p;
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(AssistantSettings, ReadsTheGatewayOrSaysWhatIsWrong) {
  TempDir dir;
  // A missing file is no error: the result is a success that holds no endpoint.
  EXPECT_EQ(load_assistant_settings(dir.path() / "absent.json"), std::nullopt);
  auto ok = load_assistant_settings(
      dir.file(R"({"wsUrl":"ws://127.0.0.1:18789","token":"t-1","version":"2026.9.6"})"));
  ASSERT_TRUE(ok && *ok);
  EXPECT_EQ(**ok, (AssistantEndpoint{"ws://127.0.0.1:18789", "t-1", "2026.9.6"}));
  // Reading uses the key wsUrl, but the answer to the page uses ws_url. Comparing the dumped text
  // also pins the order of the keys.
  EXPECT_EQ(endpoint_json(**ok).dump(),
            R"({"ws_url":"ws://127.0.0.1:18789","token":"t-1","version":"2026.9.6"})");
  // In turn: no JSON, JSON that is not an object, an address that is not a WebSocket one, no
  // token, and an empty token.
  for (const char* bad : {"not json", "[]", R"({"wsUrl":"http://x","token":"t"})",
                          R"({"wsUrl":"ws://127.0.0.1:1"})", R"({"wsUrl":"ws://h","token":""})"}) {
    auto r = load_assistant_settings(dir.file(bad));
    ASSERT_FALSE(r) << bad;
    EXPECT_NE(r.error().find("AI 助手设置文件"), std::string::npos) << r.error();
  }
}

TEST(AssistantSettings, RuntimeCommandsOnlyWithAConfiguredGateway) {
  Recorder rec;
  auto commands = rec.commands();
  webview_app::AppHandle app(nullptr);
  const char* runtime[] = {"get_openclaw_status", "start_openclaw_runtime",
                           "get_openclaw_endpoint"};
  for (auto* name : runtime)
    EXPECT_FALSE(dispatch_bridge_call(commands, &app, name, json::object()));

  // The lookup below captures this variable by reference, so each assignment changes what the next
  // dispatch sees without rebuilding the commands. It starts as a success without a gateway, for
  // which the runtime names stay unknown.
  std::expected<std::optional<AssistantEndpoint>, std::string> configured = std::nullopt;
  commands.assistant = [&] { return configured; };
  for (auto* name : runtime)
    EXPECT_FALSE(dispatch_bridge_call(commands, &app, name, json::object()));

  // Without a version, the endpoint answer below has no version key at all, rather than a null
  // one.
  configured = AssistantEndpoint{"ws://127.0.0.1:9", "tok", std::nullopt};
  EXPECT_EQ(**dispatch_bridge_call(commands, &app, "get_openclaw_status", json::object()),
            (nlohmann::ordered_json{{"status", "running"}}));
  EXPECT_EQ(**dispatch_bridge_call(commands, &app, "start_openclaw_runtime",
                                   {{"jwt", "j"}, {"coreBaseUrl", "b"}, {"enterpriseId", nullptr}}),
            nlohmann::ordered_json(nullptr));
  EXPECT_EQ(
      (**dispatch_bridge_call(commands, &app, "get_openclaw_endpoint", json::object())).dump(),
      R"({"ws_url":"ws://127.0.0.1:9","token":"tok"})");
  // A configured gateway opens only the three names above; a similar one stays unknown.
  EXPECT_FALSE(dispatch_bridge_call(commands, &app, "refresh_openclaw_jwt", json::object()));

  configured = std::unexpected(std::string("AI 助手设置文件不是合法的 JSON 对象: x"));
  auto failed = dispatch_bridge_call(commands, &app, "get_openclaw_status", json::object());
  // A broken settings file is not the same as no gateway: the name counts as known, and the call
  // fails with the lookup's text.
  ASSERT_TRUE(failed && !*failed);
  EXPECT_EQ(failed->error(), "AI 助手设置文件不是合法的 JSON 对象: x");
}

}  // namespace
}  // namespace orvane::desktop
