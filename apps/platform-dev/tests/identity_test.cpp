// "/users/me", avatars and the release train.
#include <gtest/gtest.h>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// Exercises the signed-in user's profile, avatar and release train endpoints over HTTP. The avatar
// tests read the profile again after each group of requests, to see that an accepted picture was
// stored and that refused ones left it alone. The upload helper builds the multipart body by hand,
// so a test can choose the bytes and the declared type separately. The release train test
// overwrites the stable channel, so its checks of the original train have to come first.
class Identity : public SignedInTest {
 protected:
  Response upload(const std::string& data, const std::string& type = "image/png") {
    const std::string boundary = "----orvane-test-boundary";
    // The file name stays avatar.png even for the GIF and JPEG uploads, so their results do not
    // rest on a matching extension. The boundary gets two leading dashes before the part and two
    // more behind it at the end, while the header names it without either.
    const std::string body = "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"file\"; "
                             "filename=\"avatar.png\"\r\nContent-Type: " +
                             type + "\r\n\r\n" + data + "\r\n--" + boundary + "--\r\n";
    return server->api(
        "POST", "/users/me/avatar",
        {.token = token, .content_type = "multipart/form-data; boundary=" + boundary}, body);
  }
};

std::string png_of_size(std::size_t n) {
  // Eight signature bytes, then padding that is no valid image data, so an accepted upload shows
  // that the picture is not decoded. Keep n at 8 or more: resize would otherwise cut into the
  // signature.
  std::string data("\x89PNG\r\n\x1a\n", 8);
  data.resize(n, 'p');
  return data;
}

TEST_F(Identity, MeDescribesTheSignedInUser) {
  const auto res = server->api("GET", "/users/me", {.token = token});
  ASSERT_EQ(res.status, 200) << res.body;
  const auto me = res.json_body();
  EXPECT_EQ(me["username"], "operator");
  EXPECT_EQ(me["email"], "operator@demo.example");
  EXPECT_FALSE(me["displayName"].get<std::string>().empty());
  // A user without a picture has null here, not an empty string.
  EXPECT_TRUE(me["avatarUrl"].is_null());
  EXPECT_EQ(me["companyName"], "demo");
}

TEST_F(Identity, PresetAvatarsMustBeWebAddresses) {
  const std::string good = "https://avatars.example/9.x/notionists/png?seed=Sara";
  auto res =
      server->api_json("POST", "/users/me/avatar/preset", {{"presetUrl", good}}, {.token = token});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json_body()["avatarUrl"], good);
  EXPECT_EQ(server->api("GET", "/users/me", {.token = token}).json_body()["avatarUrl"], good);
  // Besides the wrong schemes this covers https with no host, an address with a blank in it and an
  // empty one. The read after the loop shows that the good address survived them all.
  for (const char* bad : {"javascript:alert(1)", "data:image/png;base64,AAAA", "file:///etc/passwd",
                          "https://", "https://x.example/a b", ""}) {
    res =
        server->api_json("POST", "/users/me/avatar/preset", {{"presetUrl", bad}}, {.token = token});
    EXPECT_EQ(res.status, 400) << bad;
  }
  EXPECT_EQ(server->api("GET", "/users/me", {.token = token}).json_body()["avatarUrl"], good);
}

TEST_F(Identity, UploadedAvatarsAreSizeCheckedStoredAndServed) {
  // The largest size accepted: 2,097,152 bytes pass here, and one byte more gets 413 below.
  const auto exact = png_of_size(2 * 1024 * 1024);
  auto res = upload(exact);
  ASSERT_EQ(res.status, 200) << res.body;
  const std::string url = res.json_body()["avatarUrl"];
  const std::string prefix = server->base_url() + "/api/v1/avatars/";
  // Asserted because the substr calls below cut base_url off the front to get the path to request.
  ASSERT_TRUE(url.starts_with(prefix)) << url;
  EXPECT_EQ(server->api("GET", "/users/me", {.token = token}).json_body()["avatarUrl"], url);

  // Served without a token, so an <img> can show it.
  const auto image = http_request(server->port(), "GET", url.substr(server->base_url().size()));
  ASSERT_EQ(image.status, 200);
  EXPECT_EQ(image.header("content-type"), "image/png");
  EXPECT_EQ(image.body, exact);

  // Each kind of refusal has its status: 413 for too large, 415 for the type, 400 for an empty
  // file or a body that is not multipart. None of them may replace the stored picture, which the
  // last read checks.
  EXPECT_EQ(upload(png_of_size(2 * 1024 * 1024 + 1)).status, 413);
  EXPECT_EQ(upload("GIF89a........", "image/gif").status, 415);
  EXPECT_EQ(upload("").status, 400);
  EXPECT_EQ(server->api("POST", "/users/me/avatar", {.token = token}, "{}").status, 400);
  EXPECT_EQ(server->api("GET", "/users/me", {.token = token}).json_body()["avatarUrl"], url);

  // A new picture replaces the old one.
  res = upload(std::string("\xFF\xD8\xFF\xE0jpeg", 8), "image/jpeg");
  ASSERT_EQ(res.status, 200);
  // The old address stops working after the replacement, so an avatar URL must not be kept across
  // uploads.
  EXPECT_EQ(http_request(server->port(), "GET", url.substr(server->base_url().size())).status, 404);
}

TEST_F(Identity, ReleaseTrainPerChannel) {
  auto res = server->api("GET", "/platform/release-train/current?channel=stable", {.token = token});
  ASSERT_EQ(res.status, 200) << res.body;
  auto train = res.json_body();
  EXPECT_TRUE(train["train"].is_string());
  ASSERT_FALSE(train["components"].empty());
  const auto first = train["components"][0];
  EXPECT_EQ(first["component"], "quilora");
  EXPECT_NE(first["componentType"], "service");
  for (const char* key : {"version", "enforcement"}) EXPECT_TRUE(first[key].is_string()) << key;

  EXPECT_EQ(
      server->api("GET", "/platform/release-train/current?channel=nope", {.token = token}).status,
      404);
  EXPECT_EQ(server->api("GET", "/platform/release-train/current?channel=stable").status, 401);

  // Tests of the update notice set the train they need.
  const json forced = {{"train", "t-forced"},
                       {"components",
                        {{{"component", "quilora"},
                          {"componentType", "desktop"},
                          {"version", "9.0.0"},
                          {"minVersion", "9.0.0"},
                          {"enforcement", "forced"}}}}};
  // The same body is sent with two tokens, so the 403 comes from the user's token and not from the
  // content.
  EXPECT_EQ(server->api_json("PUT", "/dev/release-train/stable", forced, {.token = token}).status,
            403);
  ASSERT_EQ(server->api_json("PUT", "/dev/release-train/stable", forced, {.token = admin}).status,
            200);
  // No channel is named, yet the train just put on stable comes back: stable is the default.
  train = server->api("GET", "/platform/release-train/current", {.token = token}).json_body();
  EXPECT_EQ(train["train"], "t-forced");
  EXPECT_EQ(train["components"][0]["enforcement"], "forced");
  // A train without components is refused, even for the admin.
  EXPECT_EQ(server->api_json("PUT", "/dev/release-train/stable", {{"train", "x"}}, {.token = admin})
                .status,
            400);
}

}  // namespace
}  // namespace platform_dev::testing
