#pragma once
// A consumer scanning a printed code: who the visitor is (place, device,
// language) and where the scan leads. The public route is in
// src/routes/scan.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform_dev/http.h"
#include "platform_dev/sqlite.h"

namespace platform_dev::scan {

// The request's visitor as the scan records it. The place comes from the
// test header "X-Quilora-Geo" ("country=CN&region=...&city=...", each part
// percent-encoded) when it is there, else from a small bundled table of
// address ranges; the device from the User-Agent; the visitor id from the
// "ql_vid" cookie (a new one when it has none).
struct Visitor {
  std::string ip;
  json geo = json::object();     // country, region, city when known
  json device = json::object();  // id, type, os, browser
  std::string channel;           // wechat, alipay or browser
  std::string lang;              // the first language of Accept-Language, e.g. "zh"
  bool new_id = false;           // the id was made for this visit
};

[[nodiscard]] Visitor visitor_of(const Request& req);

// The bundled table: a few documentation ranges stand for places, so a demo
// can show different ones (192.0.2.0/24 Los Angeles, 198.51.100.0/24
// Shanghai, 203.0.113.0/24 Tokyo).
[[nodiscard]] json geo_of_ip(std::string_view ip);

// "ios", "android", "harmonyos", "windows", "macos", "linux" or "other"; the
// browser family; "mobile", "tablet" or "desktop".
[[nodiscard]] json device_of_agent(std::string_view user_agent);

// What a scan is judged on: the code, the visitor and the scan's verdict.
struct ScanContext {
  std::string enterprise_id;
  std::string token;
  std::string verdict;  // the stored scan's verdict
  Visitor visitor;
  std::int64_t visit_count = 1;  // scans of this code by this visitor, this one included
  std::int64_t at_ms = 0;
  // The visitor dimensions rules are written over ("geo.country", "lang",
  // "device.os", "verify.verdict", "visitor.visitCount", ...).
  [[nodiscard]] json dims() const;
};

// Where the scan goes: "experience" (with `ref`), "redirect" (with `url`),
// "deny" or "challenge" (with an optional `reason`), or "fallback" when
// nothing is published for the code's enterprise.
struct Outcome {
  std::string kind;
  std::string ref;
  std::string url;
  std::string reason;
  std::string matched_rule;  // empty when a default applied
};

// The access gate first, then routing. Every scan's decision goes through
// this one function.
[[nodiscard]] std::expected<Outcome, sql::Error> decide(sql::Db& db, const ScanContext& ctx);

// The outcome when no rule applies: the enterprise's most recently
// published experience, else the fallback page.
[[nodiscard]] std::expected<Outcome, sql::Error> default_outcome(sql::Db& db,
                                                                 std::string_view enterprise);

}  // namespace platform_dev::scan
