/*
 * Turns a scan request into a visitor, and a visitor in context into the outcome to serve.
 * visitor_of gathers address, place, device, id and language from the request; a ScanContext adds
 * the verdict, visit count and time. decide hands these to decide::scan and translates its answer,
 * using default_outcome where the routing cannot be served. dims gives the same context as flat
 * named facts, so the derived values in dims and decide need to stay in step.
 */
#include "platform_dev/scan.h"

#include <arpa/inet.h>

#include <array>
#include <cctype>
#include <ctime>

#include "platform_dev/crypto.h"
#include "platform_dev/decide.h"
#include "platform_dev/experiences.h"

namespace platform_dev::scan {

namespace {

std::string lower(std::string_view text) {
  // The cast to unsigned char below is required, as tolower is undefined for negative values and
  // UTF-8 bytes may be negative in a plain char.
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool has(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

struct Range {
  const char* cidr;
  const char* country;
  const char* region;
  const char* city;
};
// These are address blocks reserved for documentation, so ordinary public addresses find no place
// here.
constexpr std::array<Range, 3> kRanges = {{
    {"192.0.2.0/24", "US", "California", "Los Angeles"},
    {"198.51.100.0/24", "CN", "上海", "上海"},
    {"203.0.113.0/24", "JP", "Tokyo", "Tokyo"},
}};

// Copies the text because inet_pton needs a terminated string. The result is in host byte order,
// so masks can be applied as plain arithmetic.
std::optional<std::uint32_t> ipv4(std::string_view text) {
  in_addr a{};
  if (::inet_pton(AF_INET, std::string(text).c_str(), &a) != 1) return std::nullopt;
  return ntohl(a.s_addr);
}

// Expects the "address/bits" form used in kRanges, with bits from 0 to 32.
bool in_range(std::uint32_t ip, std::string_view cidr) {
  const auto slash = cidr.find('/');
  const auto base = ipv4(cidr.substr(0, slash));
  const int bits = std::stoi(std::string(cidr.substr(slash + 1)));
  if (!base) return false;
  // For /24 the mask is all ones shifted left by 8, or 0xFFFFFF00. Zero bits are handled apart
  // because shifting a 32-bit value by 32 is undefined.
  const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  return (ip & mask) == (*base & mask);
}

// A visitor id we made: "v" and 20 hex digits.
bool visitor_id(std::string_view text) {
  if (text.size() != 21 || text[0] != 'v') return false;
  for (char c : text.substr(1))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

// Returns an empty object for an unknown address, so the geo dimensions are then missing rather
// than blank.
json geo_of_ip(std::string_view ip) {
  // "::ffff:198.51.100.7" is the same address seen through an IPv6 socket.
  if (ip.starts_with("::ffff:")) ip.remove_prefix(7);
  const auto v4 = ipv4(ip);
  if (v4)
    for (const auto& r : kRanges)
      if (in_range(*v4, r.cidr))
        return {{"country", r.country}, {"region", r.region}, {"city", r.city}};
  return json::object();
}

json device_of_agent(std::string_view user_agent) {
  const auto ua = lower(user_agent);
  std::string os = "other";
  // The order decides, as agents name several systems: iPhones say "like Mac OS X" and Android
  // agents usually say "Linux", so the specific names are tested before the general ones.
  if (has(ua, "harmonyos"))
    os = "harmonyos";
  else if (has(ua, "iphone") || has(ua, "ipad") || has(ua, "ipod"))
    os = "ios";
  else if (has(ua, "android"))
    os = "android";
  else if (has(ua, "windows"))
    os = "windows";
  else if (has(ua, "mac os x") || has(ua, "macintosh"))
    os = "macos";
  else if (has(ua, "linux"))
    os = "linux";
  std::string browser = "other";
  // Narrow names come first here too. Edge also claims Chrome and Safari, and Chrome claims
  // Safari, so testing "safari/" earlier would swallow them.
  if (has(ua, "micromessenger"))
    browser = "wechat";
  else if (has(ua, "alipayclient"))
    browser = "alipay";
  else if (has(ua, "edg/"))
    browser = "edge";
  else if (has(ua, "firefox/"))
    browser = "firefox";
  else if (has(ua, "chrome/") || has(ua, "chromium/") || has(ua, "crios/"))
    browser = "chrome";
  else if (has(ua, "safari/"))
    browser = "safari";
  const bool tablet = has(ua, "ipad") || has(ua, "tablet");
  // An iPad agent may also contain "Mobile", so both flags can be true; the type below tests
  // tablet first.
  const bool mobile = has(ua, "mobile") || has(ua, "iphone") || (has(ua, "android") && !tablet);
  return {{"type", tablet   ? "tablet"
                   : mobile ? "mobile"
                            : "desktop"},
          {"os", os},
          {"browser", browser}};
}

Visitor visitor_of(const Request& req) {
  Visitor v;
  v.ip = req.peer;
  // When the header is present it replaces the address lookup completely, even if none of its
  // values are kept. Empty values and those over 64 bytes are dropped, and "country=cn" is stored
  // as "CN".
  if (auto given = req.header("x-quilora-geo")) {
    for (const auto& [key, value] : parse_query(*given))
      if ((key == "country" || key == "region" || key == "city") && !value.empty() &&
          value.size() <= 64)
        v.geo[key] = key == "country" ? upper(value) : value;
  } else {
    v.geo = geo_of_ip(req.peer);
  }
  v.device = device_of_agent(req.header("user-agent").value_or(""));
  const auto id = req.cookie("ql_vid");
  // A cookie that does not have the expected shape is treated like no cookie: the visitor gets a
  // fresh id, and new_id records that it was made here.
  if (id && visitor_id(*id)) {
    v.device["id"] = *id;
  } else {
    v.device["id"] = "v" + crypto::random_id("", 10);
    v.new_id = true;
  }
  const auto browser = v.device["browser"].get<std::string>();
  v.channel = browser == "wechat" || browser == "alipay" ? browser : "browser";
  // "zh-CN,zh;q=0.9,en;q=0.8" → "zh"
  const auto accept = req.header("accept-language").value_or("");
  std::string lang;
  for (char c : accept) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    lang.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  // Anything outside two to eight letters leaves the language at its default; a header of "*"
  // stops the loop at once and gives an empty text.
  if (lang.size() >= 2 && lang.size() <= 8) v.lang = lang;
  return v;
}

// Builds the facts under the names that rule conditions use. Hour and weekday are in UTC, with
// Sunday as "0": at_ms 0 gives hour 0 and weekday "4", a Thursday. The verdict "activated" is
// presented as "genuine".
json ScanContext::dims() const {
  std::time_t t = static_cast<std::time_t>(at_ms / 1000);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  json d = {{"ip", visitor.ip},
            {"lang", visitor.lang},
            {"device.type", visitor.device.value("type", "")},
            {"device.os", visitor.device.value("os", "")},
            {"device.browser", visitor.device.value("browser", "")},
            {"device.isWechat", visitor.device.value("browser", "") == "wechat"},
            {"time.hourOfDay", tm.tm_hour},
            {"time.dayOfWeek", std::to_string(tm.tm_wday)},
            {"verify.verdict", verdict == "activated" ? "genuine" : verdict},
            {"visitor.firstScan", visit_count <= 1},
            {"visitor.visitCount", visit_count}};
  // An unknown place is left out instead of being set to "", so a rule's exists test can tell the
  // difference.
  if (visitor.geo.contains("country")) d["geo.country"] = visitor.geo["country"];
  if (visitor.geo.contains("region")) d["geo.region"] = visitor.geo["region"];
  return d;
}

// With nothing published the answer is still a valid Outcome, of kind "fallback" with its other
// fields empty; an error here means the query failed.
std::expected<Outcome, sql::Error> default_outcome(sql::Db& db, std::string_view enterprise) {
  auto published = experiences::latest_published(db, enterprise);
  if (!published) return std::unexpected(published.error());
  if (!*published) return Outcome{"fallback", "", "", "", ""};
  return Outcome{"experience", (*published)->id, "", "", ""};
}

// The one rule evaluator decides (decide.h): the gate first, then the
// published routing. A refusal with a cloak address leaves for that address
// (on the allowlist, as the gate's policy was checked when saved); a
// challenge has no page of its own here and refuses. Routing to an
// experience that is not published, to a campaign or to the AI falls back to
// the default, as nothing here serves them.
std::expected<Outcome, sql::Error> decide(sql::Db& db, const ScanContext& ctx) {
  gate::Visitor v;
  v.ip = ctx.visitor.ip;
  v.country = ctx.visitor.geo.value("country", "");
  v.region = ctx.visitor.geo.value("region", "");
  v.language = ctx.visitor.lang;
  v.device = gate::Device{ctx.visitor.device.value("type", ""), ctx.visitor.device.value("os", ""),
                          ctx.visitor.device.value("browser", "")};
  v.visit_count = ctx.visit_count;
  v.first_scan = ctx.visit_count <= 1;
  v.verdict = ctx.verdict == "activated" ? std::string("genuine") : ctx.verdict;
  // The device id keeps a visitor in the same rollout split across scans; the token stands in when
  // there is no id.
  v.bucket_key = ctx.visitor.device.value("id", ctx.token);
  v.at_ms = ctx.at_ms;
  auto d = decide::scan(db, ctx.enterprise_id, v);
  if (!d) return std::unexpected(d.error());
  const auto& o = d->outcome;
  // Reads a missing or non-string field as "", so the checks below need only test for empty text.
  const auto text = [&](const char* key) {
    return o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : std::string();
  };
  const auto rule = d->matched_rule_id.value_or("");
  // Refusals are settled before the routing stage is looked at, so a refused visitor cannot reach
  // the default experience. The reason is kept for both forms of refusal.
  if (d->refused()) {
    if (!text("url").empty()) return Outcome{"redirect", "", text("url"), text("reason"), rule};
    return Outcome{"deny", "", "", text("reason"), rule};
  }
  if (d->stage == decide::Stage::Routing) {
    const auto kind = text("kind");
    if (kind == "redirect" && !text("url").empty())
      return Outcome{"redirect", "", text("url"), "", rule};
    if (kind == "experience" && !text("ref").empty()) {
      auto published = experiences::published(db, ctx.enterprise_id, text("ref"));
      if (!published) return std::unexpected(published.error());
      // An experience that is not published falls through to the default below, whereas a failed
      // lookup was already returned as an error.
      if (*published) return Outcome{"experience", text("ref"), "", "", rule};
    }
  }
  // The default outcome carries no rule id, even when a routing rule matched but could not be
  // served.
  return default_outcome(db, ctx.enterprise_id);
}

}  // namespace platform_dev::scan
