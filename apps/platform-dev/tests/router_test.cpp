/*
 * Exercises the router, the token signer and the small parsers and encoders around them directly,
 * without starting a server. The router tests share one table of routes from sample() and only ask
 * which route a path matches, so no handler runs. The token tests sign with one JwtSigner, then
 * alter the text or the time and check that verification refuses it, often with the exact error.
 * The remaining tests feed headers, passwords, form bodies and a large archive to their functions,
 * mostly at the edges of what is accepted.
 */
#include "platform_dev/router.h"

#include <gtest/gtest.h>
#include <zip.h>

#include "platform_dev/crypto.h"
#include "platform_dev/http.h"
#include "platform_dev/jwt.h"
#include "platform_dev/multipart.h"
#include "platform_dev/password.h"
#include "platform_dev/qr_pack.h"

namespace platform_dev {
namespace {

// A handler only because a route needs one; the tests look at the matched pattern and do not call
// it.
Result named(Call&) {
  return Reply::empty();
}

// The patterns overlap on purpose, and the parameter route "/notifications/{id}" is added before
// the literal "/notifications/clear", so a router that took the first match would fail. Patterns
// are given without "/api/v1", which the router puts in front.
Router sample() {
  Router r;
  for (const char* p : {"/notifications/{id}", "/notifications/clear", "/codes/{token}/events",
                        "/codes/{token}/{part}", "/items/{a}/x"})
    r.add({"DELETE", p, Access::Signed, {}, false, named});
  r.add({"GET", "/items/{a}/{b}", Access::Signed, {}, false, named});
  return r;
}

TEST(Router, LiteralSegmentsWinOverParameters) {
  const auto r = sample();
  struct Case {
    std::string method, path, pattern;
  };
  // The path /items/1/x appears twice: DELETE has a route ending in the literal x, while GET has
  // only the two-parameter route and must fall back to it. The last case shows that a trailing
  // slash is ignored.
  const std::vector<Case> cases = {
      {"DELETE", "/api/v1/notifications/clear", "/api/v1/notifications/clear"},
      {"DELETE", "/api/v1/notifications/ntf_1", "/api/v1/notifications/{id}"},
      {"DELETE", "/api/v1/codes/ABC/events", "/api/v1/codes/{token}/events"},
      {"DELETE", "/api/v1/codes/ABC/scans", "/api/v1/codes/{token}/{part}"},
      {"DELETE", "/api/v1/items/1/x", "/api/v1/items/{a}/x"},
      {"GET", "/api/v1/items/1/x", "/api/v1/items/{a}/{b}"},
      {"DELETE", "/api/v1/notifications/clear/", "/api/v1/notifications/clear"},
  };
  for (const auto& c : cases) {
    const auto m = r.match(c.method, c.path);
    // Fatal, because the next line reads through the match.
    ASSERT_TRUE(m) << c.path;
    EXPECT_EQ(m->route->pattern, c.pattern) << c.path;
  }
}

TEST(Router, ParametersArePercentDecodedWithinTheirSegment) {
  const auto r = sample();
  // The path is split before it is decoded. The %2F therefore becomes a slash inside the id and
  // does not start a new segment.
  const auto m = r.match("DELETE", "/api/v1/notifications/a%2Fb%20c");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->params.at("id"), "a/b c");
  // A broken escape, whether not hexadecimal or cut short, makes the path match nothing, although
  // "{id}" would accept the raw text.
  EXPECT_FALSE(r.match("DELETE", "/api/v1/notifications/bad%zz"));
  EXPECT_FALSE(r.match("DELETE", "/api/v1/notifications/bad%2"));
}

TEST(Router, TellsAnUnknownPathFromAWrongMethod) {
  const auto r = sample();
  // Starts as true so that the false checked below must have been written by match(). The later
  // calls change it to true and back to false in the same way.
  bool known = true;
  EXPECT_FALSE(r.match("GET", "/api/v1/nowhere", &known));
  EXPECT_FALSE(known);
  EXPECT_FALSE(r.match("POST", "/api/v1/notifications/clear", &known));
  EXPECT_TRUE(known);
  // A path that is only the beginning of a longer route counts as unknown, not as a wrong method.
  EXPECT_FALSE(r.match("DELETE", "/api/v1/notifications", &known));
  EXPECT_FALSE(known);
}

TEST(Router, AnUnbuiltAreaEndsWithItsFirstRoute) {
  auto r = sample();
  r.add_unbuilt_area("/campaigns");
  r.add_unbuilt_area("/codes");  // sample() has routes below it
  EXPECT_TRUE(r.unbuilt("/api/v1/campaigns"));
  EXPECT_TRUE(r.unbuilt("/api/v1/campaigns/c1/redemptions/"));
  // The area matches whole segments, so "/campaigns" does not cover "/campaignsx". The prefix is
  // required as well, as the bare "/campaigns" below shows.
  EXPECT_FALSE(r.unbuilt("/api/v1/campaignsx"));
  EXPECT_FALSE(r.unbuilt("/api/v1/codes/T1"));
  EXPECT_FALSE(r.unbuilt("/campaigns"));
  // One route below the area ends it as a whole: afterwards even "/campaigns" itself, which still
  // has no route, is no longer reported as unbuilt.
  r.add({"GET", "/campaigns/playbooks", Access::Signed, {}, false, named});
  EXPECT_FALSE(r.unbuilt("/api/v1/campaigns"));
}

TEST(Query, DecodesPairsAndKeepsRepeats) {
  // A plus sign and %20 both become a space, and a name without "=" gets an empty value. Unlike in
  // a path, a broken escape is kept as it was written.
  const auto q = parse_query("a=1&b=x%20y+z&a=2&flag&bad=%zz");
  EXPECT_EQ(q.count("a"), 2u);
  EXPECT_EQ(q.find("b")->second, "x y z");
  EXPECT_EQ(q.find("flag")->second, "");
  EXPECT_EQ(q.find("bad")->second, "%zz");
}

TEST(Jwt, RefusesTamperingOtherKeysAndOtherAlgorithms) {
  const JwtSigner a("secret-a-0123456789abcdef0123456789");
  const JwtSigner b("secret-b-0123456789abcdef0123456789");
  const auto token = a.sign({{"sub", "u1"}, {"exp", 2000}}, kAccessTokenType);
  // The expiry second itself is already too late: with exp 2000, the token passes at 1999 and is
  // refused at 2000.
  EXPECT_TRUE(a.verify(token, kAccessTokenType, 1999));
  EXPECT_EQ(a.verify(token, kAccessTokenType, 2000).error(), "token expired");
  EXPECT_EQ(b.verify(token, kAccessTokenType, 1000).error(), "bad signature");
  // Same signature over a changed payload.
  const auto dot1 = token.find('.');
  const auto dot2 = token.find('.', dot1 + 1);
  // Keeps the genuine header and signature and swaps only the payload between the two dots, so the
  // signature no longer fits the text it covers.
  const auto forged = token.substr(0, dot1 + 1) +
                      crypto::base64url_encode(R"({"sub":"admin","exp":2000})") +
                      token.substr(dot2);
  EXPECT_EQ(a.verify(forged, kAccessTokenType, 1000).error(), "bad signature");
  // The header names the algorithm "none" and the signature is empty, which leaves only the final
  // dot. A verifier that obeyed the header would accept it.
  const auto none = crypto::base64url_encode(R"({"alg":"none","typ":"JWT"})") + "." +
                    crypto::base64url_encode(R"({"sub":"u1","exp":2000})") + ".";
  EXPECT_FALSE(a.verify(none, kAccessTokenType, 1000));
  EXPECT_FALSE(a.verify("not-a-token", kAccessTokenType, 1000));
}

TEST(Jwt, AnIdTokenIsNoAccessToken) {
  const JwtSigner a("secret-a-0123456789abcdef0123456789");
  const json payload = {{"sub", "u1"}, {"exp", 2000}};
  // Both tokens are signed with the right key and are not expired, so only the type separates
  // them. It is checked in both directions.
  EXPECT_EQ(a.verify(a.sign(payload, kIdTokenType), kAccessTokenType, 1000).error(),
            "wrong token type");
  EXPECT_EQ(a.verify(a.sign(payload, kAccessTokenType), kIdTokenType, 1000).error(),
            "wrong token type");
  // A validly signed header without any type is not an access token either.
  const auto input = crypto::base64url_encode(R"({"alg":"HS256"})") + "." +
                     crypto::base64url_encode(payload.dump());
  // Signed by hand with the same secret that `a` uses, so the signature is good and the missing
  // type is the only thing left to refuse.
  const auto untyped =
      input + "." +
      crypto::base64url_encode(crypto::hmac_sha256("secret-a-0123456789abcdef0123456789", input));
  EXPECT_EQ(a.verify(untyped, kAccessTokenType, 1000).error(), "wrong token type");
}

TEST(Jwt, EveryPartIsCanonicalUnpaddedBase64url) {
  const JwtSigner a("secret-a-0123456789abcdef0123456789");
  const auto token = a.sign({{"sub", "u1"}, {"exp", 2000}}, kAccessTokenType);
  ASSERT_TRUE(a.verify(token, kAccessTokenType, 1000));
  const auto dot1 = token.find('.');
  const auto dot2 = token.find('.', dot1 + 1);
  // A 32-byte signature is 43 characters whose last one carries 4 spare bits.
  const auto sig = token.substr(dot2 + 1);
  ASSERT_EQ(sig.size(), 43u);
  std::string spare_bits = token;
  const std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  // The first 42 characters hold 252 of the 256 bits, so the last needs only 4 of its 6 and the
  // lowest two are zero. Flipping the lowest one turns I (8) into J (9), which a lenient decoder
  // would read as the same 32 bytes.
  spare_bits.back() = alphabet[alphabet.find(spare_bits.back()) ^ 1];
  // Padding is tried after the signature, before it and after the header. The last variant puts
  // two characters of the standard alphabet into the signature while keeping its length of 43.
  for (const auto& bad : {token + "=", token + "==", token.substr(0, dot2) + ".=" + sig,
                          token.substr(0, dot1) + "=" + token.substr(dot1), spare_bits,
                          token.substr(0, dot2 + 1) + sig.substr(0, 40) + "+/" + sig.substr(42)})
    EXPECT_FALSE(a.verify(bad, kAccessTokenType, 1000)) << bad;

  // Y is 24 and Q is 16, which gives 011000 010000: the byte 97, "a", and four zero bits. In "YR"
  // those left-over bits are not zero, and a lone "Y" has only 6 bits, too few for a byte.
  EXPECT_EQ(crypto::base64url_decode("YQ"), "a");
  for (const char* bad : {"YQ==", "YR", "Y", "YQ=", "a+b/"})
    EXPECT_FALSE(crypto::base64url_decode(bad)) << bad;
  // The standard form is equally strict but wants its padding: two signs here, not one.
  EXPECT_EQ(crypto::base64_decode("YQ=="), "a");
  EXPECT_FALSE(crypto::base64_decode("YR=="));
  EXPECT_FALSE(crypto::base64_decode("YQ="));
}

TEST(Headers, OnlyFieldsThatCannotSplitAResponsePass) {
  // A tab is the one control character let through here, and bytes outside ASCII pass too, as the
  // next line shows.
  EXPECT_TRUE(header_safe("Location", "orvane://app/x?a=1\tb"));
  EXPECT_TRUE(header_safe("X-Thing", "中文 ok"));
  // The length 3 is needed for the value with a NUL inside; without it the string would end after
  // "a".
  for (const auto& value : {std::string("a\r\nSet-Cookie: x=1"), std::string("a\nb"),
                            std::string("a\rb"), std::string("a\0b", 3), std::string("del\x7f")})
    EXPECT_FALSE(header_safe("Location", value)) << value;
  // A name is held to stricter rules than a value: it may not be empty or contain a space or a
  // colon.
  for (const char* name : {"", "Bad Name", "Bad:Name", "X\r\nY"})
    EXPECT_FALSE(header_safe(name, "v")) << name;
}

TEST(Password, VerifiesOnlyTheRightPasswordAndReadableHashes) {
  const auto stored = password::hash(" pass word ", 1000);
  EXPECT_TRUE(password::verify(" pass word ", stored));
  // The surrounding spaces are part of the password and are not trimmed.
  EXPECT_FALSE(password::verify("pass word", stored));
  EXPECT_NE(stored, password::hash(" pass word ", 1000));  // salted
  // A stored value that cannot be read must give false, not an exception or a match. The last one
  // has the right scheme and a number but nothing in its last two fields.
  for (const char* bad : {"", "pbkdf2-sha256$x$a$b", "md5$1$a$b", "pbkdf2-sha256$1000$$"})
    EXPECT_FALSE(password::verify("x", bad)) << bad;
}

TEST(Multipart, FindsTheNamedPartWithBinaryContent) {
  // The explicit length keeps the NUL in the middle; 15 is the 14 written bytes plus the literal's
  // own terminator. The content also holds a line break followed by two dashes, which looks like
  // the start of a delimiter but must not end the part.
  const std::string data("\x89PNG\r\n\x1a\n\0\r\n--x", 15);
  const std::string body =
      "--BOUND\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nv\r\n"
      "--BOUND\r\nContent-Disposition: form-data; name=\"file\"; "
      "filename=\"avatar.png\"\r\nContent-Type: image/png\r\n\r\n" +
      data + "\r\n--BOUND--\r\n";
  const auto boundary = multipart_boundary("multipart/form-data; boundary=BOUND");
  ASSERT_TRUE(boundary);
  const auto part = find_form_part(body, *boundary, "file");
  ASSERT_TRUE(part);
  EXPECT_EQ(part->data, data);
  EXPECT_EQ(part->filename, "avatar.png");
  EXPECT_EQ(part->content_type, "image/png");
  EXPECT_FALSE(find_form_part(body, *boundary, "missing"));
  // The closing delimiter with its line breaks is 13 bytes, so cutting 20 removes it and the end
  // of the data. A part that is not closed is not returned in shortened form.
  EXPECT_FALSE(find_form_part(body.substr(0, body.size() - 20), *boundary, "file"));
  EXPECT_EQ(multipart_boundary("multipart/form-data; boundary=\"q b\""), "q b");
  EXPECT_FALSE(multipart_boundary("application/json"));
}

TEST(Zip, AnArchiveOfMoreThan65535MembersReadsBack) {
  // More than the 65,535 that the 16-bit member count of a plain zip can hold, so the archive
  // needs the Zip64 records.
  constexpr zip_int64_t kMembers = 70'000;
  qr::ZipWriter writer;
  std::string bytes;
  for (zip_int64_t i = 0; i < kMembers; ++i)
    bytes += writer.add(std::to_string(i) + ".txt", std::to_string(i * 7));
  // The writer hands out the archive piece by piece. The pieces have to be joined in order, with
  // the result of finish() last, as the directory at the end refers to members by their offset.
  bytes += writer.finish();
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer. It stays in `bytes`, which must not change or go
  // away until the archive is closed.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  ASSERT_NE(src, nullptr);
  // ZIP_CHECKCONS makes libzip compare the directory with the members' own headers on opening.
  // Once opened, the archive owns the source, so it is not freed separately.
  zip_t* archive = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(archive, nullptr) << zip_error_strerror(&error);
  EXPECT_EQ(zip_get_num_entries(archive, 0), kMembers);
  // The first member, the one at index 65,535 where a 16-bit index ends, and the last. Each holds
  // seven times its index, so member 65535 reads "458745" and a mix-up of offsets would show.
  for (zip_int64_t i : {zip_int64_t{0}, zip_int64_t{65'535}, kMembers - 1}) {
    EXPECT_EQ(zip_get_name(archive, i, 0), std::to_string(i) + ".txt");
    char data[32] = {};
    zip_file_t* f = zip_fopen_index(archive, i, 0);  // checks the CRC on reading
    ASSERT_NE(f, nullptr);
    const auto n = zip_fread(f, data, sizeof data);
    EXPECT_EQ(std::string(data, static_cast<std::size_t>(n)), std::to_string(i * 7));
    zip_fclose(f);
  }
  zip_close(archive);
}

}  // namespace
}  // namespace platform_dev
