/*
 * Runs serve and its helpers against two tables. The fixture table, linked in from outside, covers
 * the fallback order, the decoding of paths and the content types; a small table built by hand
 * covers a corrupt index page. The remaining tests call percent_decode_lossy and content_type_for
 * directly.
 */
#include "serve.h"

#include <gtest/gtest.h>

#include "embedded.h"

// Declared at global scope, which is where orvane-embed puts the table it names after --symbol;
// inside the namespace it would be a different object and fail to link.
extern const orvane::embed::ContentTable orvane_fixture_content;

namespace orvane::embed {
namespace {

std::string text(const std::vector<uint8_t>& b) {
  return {b.begin(), b.end()};
}

TEST(Serve, FixtureRequests) {
  struct Case {
    const char* path;
    const char* key;  // the entry that answers
    const char* type;
  };
  // Between them the rows reach each of the four candidates: /style.css is found as asked, /about
  // with .html added, /docs through its own index page, /members through the root one. /%ZZ is no
  // valid escape, so it stays as text, matches nothing and falls back too.
  const std::vector<Case> cases = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/members", "/index.html", "text/html"},
      {"/codes/abc", "/index.html", "text/html"},
      {"/codes/abc/", "/index.html", "text/html"},
      {"/about", "/about.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/locales/en-US/nav.json", "/locales/en-US/nav.json", "application/json"},
      {"/locales/en-US/nav.json/", "/locales/en-US/nav.json", "application/json"},
      {"/assets/app-1a2b.js", "/assets/app-1a2b.js", "text/javascript"},
      {"/assets/logo.svg", "/assets/logo.svg", "image/svg+xml"},
      {"/assets/provider.png", "/assets/provider.png", "image/png"},
      {"/assets/png-named.txt", "/assets/png-named.txt", "image/png"},  // the signature wins
      {"/assets/with%20space.txt", "/assets/with space.txt", "text/plain"},
      {"/%E7%A0%81.txt", "/码.txt", "text/plain"},
      {"/style.css", "/style.css", "text/css"},
      {"/codes.csv", "/codes.csv", "text/csv"},
      {"/unknown.xyz", "/unknown.xyz", "text/html"},
      {"/assets/missing.js", "/index.html", "text/javascript"},  // type follows the requested path
      {"/%ZZ", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    auto served = serve(orvane_fixture_content, c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
    EXPECT_EQ(served->content_type, c.type) << c.path;
  }
  // The loop checks only key and type; this also proves that the body arrives decompressed.
  EXPECT_EQ(text(serve(orvane_fixture_content, "/assets/app-1a2b.js")->body),
            "export const answer = 42;\n");
}

TEST(Serve, LogsEachFallbackAtDebugLevel) {
  std::vector<std::pair<LogLevel, std::string>> lines;
  auto served = serve(orvane_fixture_content, "/members",
                      [&](LogLevel l, const std::string& s) { lines.emplace_back(l, s); });
  ASSERT_TRUE(served);
  // Four keys are tried and the first is not announced: /members.html, /members/index.html and
  // /index.html make three lines.
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& [level, line] : lines) EXPECT_EQ(level, LogLevel::Debug) << line;
  EXPECT_NE(lines[0].second.find("/members.html"), std::string::npos);
  EXPECT_NE(lines[2].second.find("/index.html"), std::string::npos);
}

TEST(Serve, MissingIndexAndCorruptEntriesAreNotFound) {
  auto ok = compress(std::vector<uint8_t>{'h', 'i'}, 5);
  ASSERT_TRUE(ok);
  // Bytes that the decoder has to reject, so that find succeeds and decompress fails.
  const uint8_t garbage[] = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01};
  std::vector<std::string> keys = {"/index.html", "/ok.txt"};
  auto ph = build_perfect_hash(keys);
  ASSERT_TRUE(ph);
  std::vector<Entry> entries(2);
  entries[ph->slot_of_key[0]] = {"/index.html", garbage, sizeof garbage};
  entries[ph->slot_of_key[1]] = {"/ok.txt", ok->data(), ok->size()};
  // Holds only views, so entries, ph and the arrays behind the data pointers must outlive it.
  ContentTable table{entries, ph->displacements, ph->seed};

  // raw_size was left at 0, so this also decodes without a size hint.
  EXPECT_EQ(text(serve(table, "/ok.txt")->body), "hi");
  std::vector<LogLevel> levels;
  EXPECT_FALSE(serve(table, "/members", [&](LogLevel l, const std::string&) {
    levels.push_back(l);
  })) << "a corrupt /index.html is as good as none";
  ASSERT_FALSE(levels.empty());
  // The debug lines come first; the error follows once /index.html has failed as well.
  EXPECT_EQ(levels.back(), LogLevel::Error);
  EXPECT_FALSE(lookup(table, "/index.html"));
}

// Each byte that fits no valid sequence becomes its own U+FFFD, so the three surrogate bytes give
// three. Incomplete or non-hex escapes pass through unchanged.
TEST(PercentDecoding, ReplacesWhatIsNotUtf8) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a%20b", "a b"},
      {"%e7%a0%81", "码"},
      {"%41%4a", "AJ"},
      {"%ff", "\xEF\xBF\xBD"},
      {"a%c3", "a\xEF\xBF\xBD"},                              // truncated sequence
      {"%c0%af", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong "/"
      {"%ed%a0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"100%", "100%"},
      {"%2", "%2"},
      {"%zz", "%zz"},
      {"%2F", "/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode_lossy(in), out) << in;
}

TEST(ContentTypes, ByExtensionWhenTheBytesSayNothing) {
  // A lone x matches no signature, so the result depends on the name.
  const std::vector<uint8_t> plain = {'x'};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.css", "text/css"},
      {"a.less", "text/css"},
      {"a.sass", "text/css"},
      {"a.styl", "text/css"},
      {"a.csv", "text/csv"},
      {"a.html", "text/html"},
      {"a.ico", "image/vnd.microsoft.icon"},
      {"a.js", "text/javascript"},
      {"a.mjs", "text/javascript"},
      {"a.json", "application/json"},
      {"a.jsonld", "application/ld+json"},
      {"a.mp4", "video/mp4"},
      {"a.bin", "application/octet-stream"},
      {"a.rtf", "application/rtf"},
      {"a.txt", "text/plain"},
      {"a.svg", "image/svg+xml"},
      {"a.weird", "text/html"},
      {"noext", "text/html"},
      {"dir.v2/noext", "text/html"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path, plain), type) << path;
  const std::vector<uint8_t> woff2 = {'w', 'O', 'F', '2', 0, 1};
  EXPECT_EQ(content_type_for("/assets/font.woff2", woff2), "font/woff2");
  // A full PNG signature, to show that the .svg check runs before the bytes are looked at.
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_EQ(content_type_for("/a.svg", png), "image/svg+xml") << ".svg goes by its name";
}

}  // namespace
}  // namespace orvane::embed
