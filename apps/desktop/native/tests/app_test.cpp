/*
 * Checks how the application context is built and what happens when building it fails. A failure
 * travels as the error text of a std::expected: the builder returns it, and run prints it on
 * stderr and returns 101. Two tests go through run with a failing builder, one looks at the thread
 * the builder runs on, and the others compare the context's values or the errors that stop it from
 * being built.
 */
#include "app.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include "app_context.h"

namespace orvane::desktop {
namespace {

TEST(Run, ContextFailureExits101WithOneLine) {
  ::testing::internal::CaptureStderr();
  // The builder's error holds a line break. It must come out as a space, so that the report stays
  // one line with a single newline at its end.
  int status = run(
      []() -> std::expected<webview_app::Context, std::string> {
        return std::unexpected(std::string("asset table\nis broken"));
      },
      RunOptions{});
  auto err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 101);
  EXPECT_EQ(err, "error while creating the generated application context: asset table is broken\n");
}

TEST(Run, ContextIsBuiltOnANamedThreadWith8MiB) {
  // The callable fills these two through references from another thread. Reading them below relies
  // on build_on_context_thread returning only after the callable has finished.
  std::size_t stack = 0;
  std::string name;
  auto built = build_on_context_thread([&]() -> std::expected<webview_app::Context, std::string> {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    // Linux limits a thread name to 15 characters plus the terminator, so 16 bytes always suffice;
    // "orvane-context" has 14.
    char buf[16] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    name = buf;
    return build_shipped_context(false);
  });
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(stack, kContextStackBytes);
  EXPECT_EQ(name, "orvane-context");
}

TEST(Context, ShippedConfiguration) {
  auto ctx = build_shipped_context(false);
  ASSERT_TRUE(ctx) << ctx.error();
  EXPECT_EQ(ctx->identity.product_name, "orvane-quilora-console");
  EXPECT_EQ(ctx->identity.version, "0.1.1");
  EXPECT_EQ(ctx->identity.identifier, "com.orvane.quilora");
  ASSERT_EQ(ctx->windows.size(), 1u);
  const auto& w = ctx->windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Orvane 澜栈 控制台");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 960);
  EXPECT_EQ(w.min_height, 600);
  // The window starts hidden and uncentred, because setup_app fits it to the monitor first and
  // shows it afterwards.
  EXPECT_FALSE(w.visible);
  EXPECT_FALSE(w.center);
  EXPECT_FALSE(ctx->dev_url);
  EXPECT_EQ(ctx->handoff_prefix, std::string(kApiBase) + "/auth/sso/");
  EXPECT_EQ(ctx->system_schemes, std::vector<std::string>{"orvane-launcher"});
  ASSERT_TRUE(ctx->icon);
  // At four bytes a pixel, 4096 bytes are 1024 pixels, which is 32 by 32 for a square icon.
  EXPECT_EQ(ctx->icon->rgba.size(), 4096u);
  ASSERT_EQ(ctx->capabilities.size(), 1u);
  EXPECT_EQ(ctx->capabilities[0].windows, std::vector<std::string>{"main"});
  EXPECT_TRUE(ctx->capabilities[0].permissions.contains("plugin:app|version"));
  auto index = ctx->assets("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->content_type, "text/html");
  std::string html(index->body.begin(), index->body.end());
  EXPECT_NE(html.find("<title>Orvane Quilora · 赋码中台</title>"), std::string::npos);
}

}  // namespace
}  // namespace orvane::desktop

namespace orvane::desktop {
namespace {

TEST(Context, MalformedVersionAddressOrApiBaseStopsStartUp) {
  auto shipped = build_shipped_context(false);
  ASSERT_TRUE(shipped);
  struct Case {
    const char* name;
    std::string version;
    bool dev;
    std::string dev_url;
    // An empty error means that the build must succeed.
    std::optional<std::string> error;
    // The default lets rows that are not about the API base leave it out.
    std::string api_base = kApiBase;
  };
  // The third value switches development mode on. The development address is checked only then, so
  // "not a url" passes with false while the remote address fails with true.
  const std::vector<Case> cases = {
      {"shipped values", kVersion, true, kDevUrl, {}},
      {"pre-release version", "0.1.1-beta.2", false, kDevUrl, {}},
      {"two-part version", "0.1", false, kDevUrl, "invalid version `0.1` in the configuration"},
      {"leading zero", "01.1.1", false, kDevUrl, "invalid version `01.1.1` in the configuration"},
      {"remote dev address", kVersion, true, "http://example.com:5113/",
       "invalid development address `http://example.com:5113/` in the configuration"},
      {"dev address ignored outside development builds", kVersion, false, "not a url", {}},
      {"https API base", kVersion, false, kDevUrl, {}, "https://api.example.com/api/v1"},
      {"API base with a trailing slash", kVersion, false, kDevUrl,
       "invalid API base `http://127.0.0.1:4200/api/v1/` in the configuration",
       "http://127.0.0.1:4200/api/v1/"},
      {"API base with a query", kVersion, false, kDevUrl,
       "invalid API base `http://h/api?x=1` in the configuration", "http://h/api?x=1"},
      {"API base of another scheme", kVersion, false, kDevUrl,
       "invalid API base `ftp://h/api` in the configuration", "ftp://h/api"},
  };
  for (const auto& c : cases) {
    ContextSources sources{nullptr, nullptr, c.dev, false, c.version, c.dev_url, c.api_base};
    // Any table will do; the checks come first.
    static const embed::ContentTable empty{};
    sources.content = &empty;
    auto r = build_context(sources);
    if (c.error) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), *c.error) << c.name;
    } else {
      // The streamed r.error() is evaluated only when the expectation fails, so it is never read
      // from a successful result.
      EXPECT_TRUE(r) << c.name << ": " << r.error();
    }
  }
  ::testing::internal::CaptureStderr();
  int status = run(
      [] {
        // The content table can stay null here, since the two-part version "x.y" is refused before
        // the table is needed.
        return build_context({nullptr, nullptr, false, false, "x.y", kDevUrl});
      },
      RunOptions{});
  EXPECT_EQ(status, 101);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "error while creating the generated application context: invalid version `x.y` in the "
            "configuration\n");
}

}  // namespace
}  // namespace orvane::desktop
