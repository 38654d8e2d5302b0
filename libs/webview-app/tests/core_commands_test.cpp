/*
 * Tests handle_core_command against a FakeWindow. The answer has two layers: an empty optional
 * means the command does not belong to the framework, while a Result inside carries the value or
 * the error text. The tests cover queries, permission checks, events, permissions taken from
 * capabilities, and the path commands.
 */
#include "webview_app/core_commands.h"

#include <gtest/gtest.h>

#include "webview_app/fake_window.h"

namespace webview_app {
namespace {

using nlohmann::json;

// Holds what one test can vary: the window's state, the granted permissions, the emitted events
// and the id counter. Each test makes its own, so nothing carries over.
struct Fixture {
  AppIdentity identity{"orvane-quilora-console", "0.1.1", "com.orvane.quilora"};
  testing::FakeWindow window;
  std::set<std::string> permissions = default_core_permissions();
  std::vector<std::pair<std::string, json>> emitted;
  uint64_t ids = 0;

  std::optional<Result<json>> call(std::string_view command, json args = json::object()) {
    // The environment is built anew for each call, so a permission added or erased between two
    // calls takes effect at the next.
    CoreEnvironment env{identity, &window, permissions,
                        [this](const std::string& e, const json& p) -> Result<void> {
                          // Records the event and reports success, so a test can check what was
                          // emitted without any page.
                          emitted.emplace_back(e, p);
                          return {};
                        },
                        [this] { return ++ids; }};
    return handle_core_command(command, args, env);
  }
};

TEST(CoreCommands, AnswerQueriesThroughTheWindowAndTheIdentity) {
  Fixture f;
  f.window.maximized = true;
  f.window.current = testing::make_monitor(0, 0, 1920, 1080, 1.0);
  struct Case {
    const char* command;
    json expected;
  };
  // nlohmann::json turns a braced list of pairs that start with strings into an object, so the
  // inner_size entry is an object with width and height.
  const std::vector<Case> cases = {
      {"plugin:app|version", "0.1.1"},
      {"plugin:app|name", "orvane-quilora-console"},
      {"plugin:app|identifier", "com.orvane.quilora"},
      {"plugin:window|is_maximized", true},
      {"plugin:window|is_fullscreen", false},
      {"plugin:window|inner_size", {{"width", 1280}, {"height", 800}}},
      {"plugin:window|scale_factor", 1.0},
  };
  for (const auto& c : cases) {
    auto r = f.call(c.command);
    // Checks both layers, first that the command was recognised and then that it succeeded, before
    // **r reads the value.
    ASSERT_TRUE(r && *r) << c.command;
    EXPECT_EQ(**r, c.expected) << c.command;
  }
  auto monitor = f.call("plugin:window|current_monitor");
  ASSERT_TRUE(monitor && *monitor);
  // make_monitor sets the work area equal to the bounds, hence 1920.
  EXPECT_EQ((**monitor)["workArea"]["size"]["width"], 1920);
  f.window.current.reset();
  // Having no monitor is a valid answer, JSON null, and not an error.
  EXPECT_EQ(**f.call("plugin:window|current_monitor"), json(nullptr));
}

TEST(CoreCommands, RefuseWhatNoCapabilityGrantsAndNameUnknownOnes) {
  Fixture f;
  for (const char* command :
       {"plugin:window|set_size", "plugin:window|set_position", "plugin:window|set_title"}) {
    auto r = f.call(command);
    // The optional is filled but the Result holds an error: the command was recognised and
    // refused.
    ASSERT_TRUE(r && !*r) << command;
    EXPECT_EQ(r->error(),
              std::string(command) + " not allowed: no capability of this window grants it");
  }
  // No change reached the window, so the refusals came before any operation ran.
  EXPECT_TRUE(f.window.calls.empty());
  // With the permission granted, the refusal no longer applies and the error for an unknown
  // command shows instead.
  f.permissions.insert("plugin:window|teleport");
  EXPECT_EQ(f.call("plugin:window|teleport")->error(), "Command plugin:window|teleport not found");
  f.permissions.erase("plugin:app|version");
  // The star matters: this one is recognised but refused, while the next line tests the empty
  // optional itself.
  EXPECT_FALSE(*f.call("plugin:app|version"));
  EXPECT_FALSE(f.call("read_session_credential")) << "not a framework command";
}

TEST(CoreCommands, ListenEmitAndToggle) {
  Fixture f;
  // The id comes from the fixture's counter, which is raised before it is returned, so the first
  // two listeners get 1 and 2 even for the same event.
  EXPECT_EQ(**f.call("plugin:event|listen", {{"event", "orvane-session-changed"}}), 1);
  EXPECT_EQ(**f.call("plugin:event|listen", {{"event", "orvane-session-changed"}}), 2);
  EXPECT_FALSE(*f.call("plugin:event|listen", {{"event", "bad name"}}));
  // Here the event name is missing altogether, which must be an error just like an invalid one.
  EXPECT_FALSE(*f.call("plugin:event|listen"));
  EXPECT_TRUE(*f.call("plugin:event|emit", {{"event", "app:custom"}, {"payload", {{"a", 1}}}}));
  // The failed listen calls emitted nothing, so the single entry comes from the emit above, with
  // its payload unchanged.
  ASSERT_EQ(f.emitted.size(), 1u);
  EXPECT_EQ(f.emitted[0].second, json({{"a", 1}}));
  EXPECT_TRUE(*f.call("plugin:window|toggle_maximize"));
  EXPECT_TRUE(f.window.maximized);
  // The window's own error text must reach the caller as it is.
  f.window.fail["is_maximized"] = "gone";
  EXPECT_EQ(f.call("plugin:window|is_maximized")->error(), "gone");
}

TEST(CoreCommands, PermissionsComeFromCapabilitiesNamingTheWindow) {
  // Each entry lists the windows it applies to and then the commands it grants. "main" must not
  // receive what "settings" has, and "popup", named by neither, gets an empty set.
  std::vector<Capability> caps = {{"default", {"main"}, {"plugin:app|version"}},
                                  {"other", {"settings"}, {"plugin:window|toggle_maximize"}}};
  EXPECT_EQ(permissions_for(caps, "main"), std::set<std::string>{"plugin:app|version"});
  EXPECT_TRUE(permissions_for(caps, "popup").empty());
}

TEST(CoreCommands, DefaultSetMovesResizesAndRetitlesNothing) {
  for (const auto& p : default_core_permissions()) {
    // Works on names: a setter such as "plugin:window|set_size" contains "set_", so adding one to
    // the defaults fails here.
    EXPECT_EQ(p.find("set_"), std::string::npos) << p;
  }
}

}  // namespace
}  // namespace webview_app

namespace webview_app {
namespace {

// Runs the path commands from a table on literal paths. The last two cases go through a directory
// lookup supplied by the test, so results do not depend on the user's real home.
TEST(CoreCommands, PathOperations) {
  Fixture f;
  struct Case {
    const char* command;
    nlohmann::json args;
    nlohmann::json expected;  // a string: the error text when `fails`
    bool fails = false;
  };
  // join and resolve differ on a later absolute part. join appends it, so "/a", "b", "../c", "/d"
  // gives "/a/c/d" once ".." has removed "b"; resolve starts again from it, so "/a", "b", "/d",
  // "e" gives "/d/e".
  const std::vector<Case> cases = {
      {"plugin:path|basename", {{"path", "/a/b/codes.csv"}}, "codes.csv"},
      {"plugin:path|basename", {{"path", "/a/b/codes.csv"}, {"ext", ".csv"}}, "codes"},
      {"plugin:path|basename", {{"path", "/a/b/"}}, "b"},
      {"plugin:path|dirname", {{"path", "/a/b/c.txt"}}, "/a/b"},
      {"plugin:path|dirname", {{"path", "c.txt"}}, "."},
      {"plugin:path|extname", {{"path", "/a/b.tar.gz"}}, "gz"},
      {"plugin:path|extname", {{"path", "/a/b"}}, "the path has no extension", true},
      {"plugin:path|is_absolute", {{"path", "/a"}}, true},
      {"plugin:path|is_absolute", {{"path", "a/b"}}, false},
      {"plugin:path|normalize", {{"path", "/a/./b/../c/"}}, "/a/c"},
      {"plugin:path|normalize", {{"path", ""}}, "."},
      {"plugin:path|join", {{"paths", {"/a", "b", "../c", "/d"}}}, "/a/c/d"},
      {"plugin:path|resolve", {{"paths", {"/a", "b", "/d", "e"}}}, "/d/e"},
      {"plugin:path|join",
       {{"paths", "x"}},
       "invalid args `paths`: expected a sequence of strings",
       true},
      {"plugin:path|basename", nlohmann::json::object(), "invalid args `path`: expected a string",
       true},
      {"plugin:path|resolve_directory", {{"directory", "home"}}, "/home/tester"},
      {"plugin:path|resolve_directory",
       {{"directory", "nowhere"}},
       "unknown directory `nowhere`",
       true},
  };
  for (const auto& c : cases) {
    // The emit callback stays empty because none of these cases sends an event.
    CoreEnvironment env{f.identity,
                        &f.window,
                        f.permissions,
                        {},
                        [] { return uint64_t(1); },
                        [](std::string_view name) -> std::optional<std::string> {
                          // Knows a single name; nullopt for the others produces the unknown
                          // directory error.
                          if (name == "home") return "/home/tester";
                          return std::nullopt;
                        }};
    auto r = handle_core_command(c.command, c.args, env);
    ASSERT_TRUE(r) << c.command;
    if (c.fails) {
      ASSERT_FALSE(*r) << c.command << " " << c.args.dump();
      // `expected` is JSON in both kinds of case, so the error text is taken out as a string
      // before comparing.
      EXPECT_EQ(r->error(), c.expected.get<std::string>()) << c.command;
    } else {
      ASSERT_TRUE(*r) << c.command << " " << c.args.dump() << ": " << r->error();
      EXPECT_EQ(**r, c.expected) << c.command << " " << c.args.dump();
    }
  }
}

}  // namespace
}  // namespace webview_app
