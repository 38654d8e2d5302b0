/*
 * Turns an enterprise's gate policy into rules, and a visitor into the facts that rules test.
 * normalize checks an incoming policy and rebuilds it in the full shape of default_policy; compile
 * and cloak_host index that shape without checks, so they need a normalized policy or one of the
 * templates. On the other side visitor_of reads a context object, and facts_of adds what
 * network_of and device_of derive from the address and user agent. The two sides meet through
 * dimension names such as ip.hosting, spelled out in both compile and facts_of.
 */
#include "platform_dev/gate.h"

#include <array>
#include <chrono>
#include <cmath>

#include "platform_dev/http.h"
#include "platform_dev/ip_range.h"
#include "platform_dev/url.h"

namespace platform_dev::gate {
namespace {

// Limits for policy input: entries per list, then bytes per entry and per URL. size() counts
// bytes, so 200 allows about 66 Chinese characters in UTF-8.
constexpr std::size_t kMaxList = 500;
constexpr std::size_t kMaxText = 200;
constexpr std::size_t kMaxUrl = 2048;

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// Absent keys, null values and a parent that is not an object all give nullptr, so callers treat
// them alike. The pointer leads into obj, which must outlive it.
const json* part(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// A null or missing key yields the fallback, but a present value of another type is an error:
// "false" as text is refused, not converted. where becomes the prefix of the message, as in
// policy.enabled.
std::expected<bool, std::string> flag(const json& obj, const char* key, bool fallback,
                                      const std::string& where) {
  const auto* v = part(obj, key);
  if (!v) return fallback;
  if (!v->is_boolean()) return std::unexpected(where + "." + key + " 必须是布尔值");
  return v->get<bool>();
}

// Returns a cleaned copy: entries are trimmed, and blanks and repeats dropped, so [" US ", "US",
// ""] becomes ["US"]. The limit of 500 counts the raw entries, the limit of 200 bytes the trimmed
// text. A missing list gives an empty array.
std::expected<json, std::string> texts(const json& obj, const char* key, const std::string& where) {
  json out = json::array();
  const auto* v = part(obj, key);
  if (!v) return out;
  if (!v->is_array() || v->size() > kMaxList)
    return std::unexpected(where + "." + key + " 必须是不超过 500 项的数组");
  for (const auto& e : *v) {
    if (!e.is_string()) return std::unexpected(where + "." + key + " 只能含文本");
    auto t = trimmed(e.get<std::string>());
    if (t.size() > kMaxText) return std::unexpected(where + "." + key + " 含过长的项");
    if (!t.empty() && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  }
  return out;
}

// Builds on texts(), then refuses the whole list at the first entry that does not parse. The text
// itself is kept, so repeats are found by spelling, not by the range they cover.
std::expected<json, std::string> ranges(const json& obj, const char* key,
                                        const std::string& where) {
  auto list = texts(obj, key, where);
  if (!list) return list;
  json out = json::array();
  for (const auto& t : *list) {
    if (!ip::parse_range(t.get<std::string>()))
      return std::unexpected(where + "." + key + " 含非法 CIDR:" + t.get<std::string>());
    out.push_back(t);
  }
  return out;
}

// Declares var in the enclosing scope and returns early on an error. It expands to two statements,
// so it cannot be the body of an unbraced if, and a name can be used once per scope; the separate
// blocks in normalize let each strategy reuse names such as on and blocked.
#define GATE_TRY(var, expr) \
  auto var = (expr);        \
  if (!var) return std::unexpected(std::move(var).error());

// Returns a copy, so pointers from part() into it stay valid as long as the caller keeps the
// result. A missing or malformed strategy becomes an empty object, which makes each field take its
// fallback.
json group(const json& policy, const char* name) {
  const auto* s = part(policy, "strategies");
  const auto* g = s ? part(*s, name) : nullptr;
  return g && g->is_object() ? *g : json::object();
}

// Reads with unchecked [] on a const json, so denyAction and its mode must exist. The url key is
// added for cloak alone.
json deny(const json& policy, const std::string& reason) {
  json out = {{"kind", "deny"}, {"reason", reason}};
  if (policy["denyAction"]["mode"] == "cloak") out["url"] = policy["denyAction"]["cloakUrl"];
  return out;
}

json rule(std::string id, std::string desc, json conditions, json outcome,
          std::string match = "all") {
  return {{"id", std::move(id)},
          {"desc", std::move(desc)},
          {"match", std::move(match)},
          {"conditions", std::move(conditions)},
          {"outcome", std::move(outcome)}};
}

json cond(std::string dim, std::string op, json value) {
  return {{"dim", std::move(dim)}, {"op", std::move(op)}, {"value", std::move(value)}};
}

// One row of the table below. network_of takes the first row that contains the address and
// dereferences the parsed cidr unchecked, so each entry must be a valid range.
struct CloudRange {
  const char* cidr;
  std::int64_t asn;
  const char* org;
};

// A few well-known cloud ranges, enough to exercise the hosting check
// offline; the production edge has the full tables.
constexpr std::array<CloudRange, 9> kCloud = {{
    {"3.0.0.0/9", 16509, "AMAZON-02"},
    {"52.0.0.0/11", 16509, "AMAZON-02"},
    {"54.144.0.0/12", 14618, "AMAZON-AES"},
    {"2600:1f00::/24", 16509, "AMAZON-02"},
    {"34.64.0.0/10", 396982, "GOOGLE-CLOUD-PLATFORM"},
    {"35.184.0.0/13", 396982, "GOOGLE-CLOUD-PLATFORM"},
    {"20.33.0.0/16", 8075, "MICROSOFT-CORP-MSN-AS-BLOCK"},
    {"47.74.0.0/15", 45102, "ALIBABA-CN-NET"},
    {"43.128.0.0/10", 132203, "TENCENT-NET-AP-CN"},
}};

bool has(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

}  // namespace

// Builds the result from known keys only, so unknown ones in the input are dropped, and stops at
// the first invalid value. The returned policy has all five strategies, with fallbacks where the
// input was silent.
std::expected<json, std::string> normalize(const json& in) {
  if (!in.is_object()) return std::unexpected("门禁策略必须是对象");
  json out = default_policy();
  GATE_TRY(enabled, flag(in, "enabled", false, "policy"));
  out["enabled"] = *enabled;
  // A submitted template name is not kept: a template passed through here comes out as custom.
  out["template"] = "custom";

  const auto* deny_action = part(in, "denyAction");
  const json da = deny_action && deny_action->is_object() ? *deny_action : json::object();
  const auto* mode = part(da, "mode");
  if (mode && (!mode->is_string() || (*mode != "block" && *mode != "cloak")))
    return std::unexpected("denyAction.mode 只能是 block 或 cloak");
  const std::string mode_text = mode ? mode->get<std::string>() : "block";
  std::string url;
  if (const auto* u = part(da, "cloakUrl")) {
    if (!u->is_string()) return std::unexpected("denyAction.cloakUrl 必须是文本");
    url = trimmed(u->get<std::string>());
  }
  // The length limit holds in both modes, as the url is kept for block too; only cloak requires an
  // absolute https address.
  if (url.size() > kMaxUrl) return std::unexpected("斗篷跳转地址过长");
  if (mode_text == "cloak") {
    auto parsed = parse_absolute_url(url);
    if (!parsed || !parsed->origin.starts_with("https://"))
      return std::unexpected("斗篷跳转地址必须是 https:// 开头的完整地址");
  }
  out["denyAction"] = {{"mode", mode_text}, {"cloakUrl", url}};

  json strategies = json::object();
  {
    const auto g = group(in, "ipValidation");
    const std::string w = "ipValidation";
    GATE_TRY(on, flag(g, "enabled", false, w));
    GATE_TRY(suspicious, flag(g, "blockSuspiciousIps", false, w));
    GATE_TRY(hosting, flag(g, "blockHosting", false, w));
    json asns = json::array();
    if (const auto* a = part(g, "blockedAsns")) {
      if (!a->is_array() || a->size() > kMaxList)
        return std::unexpected(w + ".blockedAsns 必须是不超过 500 项的数组");
      for (const auto& e : *a) {
        // A client may send 16509.0, which is taken as whole; 1.5 and text are refused. The upper
        // bound, 4294967295, is the largest unsigned 32-bit number.
        const bool whole = e.is_number_integer() ||
                           (e.is_number_float() && std::floor(e.get<double>()) == e.get<double>());
        if (!whole || e.get<double>() < 1 || e.get<double>() > 4294967295.0)
          return std::unexpected(w + ".blockedAsns 只能含正整数");
        const auto n = static_cast<std::int64_t>(e.get<double>());
        if (std::find(asns.begin(), asns.end(), n) == asns.end()) asns.push_back(n);
      }
    }
    GATE_TRY(orgs, texts(g, "blockedAsOrgs", w));
    GATE_TRY(blocked, ranges(g, "blockedIpRanges", w));
    GATE_TRY(allowed, ranges(g, "allowedIpRanges", w));
    strategies["ipValidation"] = {{"enabled", *on},
                                  {"blockSuspiciousIps", *suspicious},
                                  {"blockHosting", *hosting},
                                  {"blockedAsns", asns},
                                  {"blockedAsOrgs", *orgs},
                                  {"blockedIpRanges", *blocked},
                                  {"allowedIpRanges", *allowed}};
  }
  {
    const auto g = group(in, "deviceValidation");
    const std::string w = "deviceValidation";
    GATE_TRY(on, flag(g, "enabled", false, w));
    // The two allow flags fall back to true, so enabling the strategy alone turns no device away.
    GATE_TRY(mobile, flag(g, "allowMobile", true, w));
    GATE_TRY(desktop, flag(g, "allowDesktop", true, w));
    GATE_TRY(cn, flag(g, "blockChineseBrowser", false, w));
    GATE_TRY(blocked, texts(g, "blockedBrowsers", w));
    GATE_TRY(allowed, texts(g, "allowedBrowsers", w));
    strategies["deviceValidation"] = {{"enabled", *on},
                                      {"allowMobile", *mobile},
                                      {"allowDesktop", *desktop},
                                      {"blockChineseBrowser", *cn},
                                      {"blockedBrowsers", *blocked},
                                      {"allowedBrowsers", *allowed}};
  }
  {
    const auto g = group(in, "geoValidation");
    const std::string w = "geoValidation";
    GATE_TRY(on, flag(g, "enabled", false, w));
    GATE_TRY(tz, flag(g, "checkTimezone", false, w));
    GATE_TRY(country, flag(g, "checkCountry", false, w));
    GATE_TRY(allowed, texts(g, "allowedCountries", w));
    GATE_TRY(blocked, texts(g, "blockedCountries", w));
    strategies["geoValidation"] = {{"enabled", *on},
                                   {"checkTimezone", *tz},
                                   {"checkCountry", *country},
                                   {"allowedCountries", *allowed},
                                   {"blockedCountries", *blocked}};
  }
  {
    const auto g = group(in, "visitLimits");
    const std::string w = "visitLimits";
    GATE_TRY(on, flag(g, "enabled", false, w));
    std::int64_t max = 10;
    if (const auto* m = part(g, "maxVisits")) {
      if (!m->is_number() || !std::isfinite(m->get<double>()))
        return std::unexpected(w + ".maxVisits 必须是数字");
      // Clamped before the cast, as converting an out-of-range double is undefined. 7.9 becomes 7,
      // 0 becomes 1 and 5e12 becomes 1000000000.
      max = static_cast<std::int64_t>(std::clamp(std::floor(m->get<double>()), 1.0, 1e9));
    }
    strategies["visitLimits"] = {{"enabled", *on}, {"maxVisits", max}};
  }
  {
    const auto g = group(in, "orderValidation");
    const std::string w = "orderValidation";
    GATE_TRY(on, flag(g, "enabled", false, w));
    GATE_TRY(redeemed, flag(g, "checkRedeemed", false, w));
    GATE_TRY(refunded, flag(g, "checkRefunded", false, w));
    std::string level = "none";
    if (const auto* l = part(g, "geoMatchLevel")) {
      if (!l->is_string() || (*l != "none" && *l != "country" && *l != "state" && *l != "city"))
        return std::unexpected(w + ".geoMatchLevel 只能是 none、country、state 或 city");
      level = l->get<std::string>();
    }
    strategies["orderValidation"] = {{"enabled", *on},
                                     {"checkRedeemed", *redeemed},
                                     {"checkRefunded", *refunded},
                                     {"geoMatchLevel", level}};
  }
  out["strategies"] = std::move(strategies);
  return out;
}

std::optional<std::string> cloak_host(const json& policy) {
  if (policy["denyAction"]["mode"] != "cloak") return std::nullopt;
  auto parsed = parse_absolute_url(policy["denyAction"]["cloakUrl"].get<std::string>());
  if (!parsed) return std::nullopt;
  auto host = parsed->origin.substr(parsed->origin.find("://") + 3);
  // An IPv6 literal keeps its brackets; any other host drops its port.
  const auto colon = host.rfind(':');
  if (colon != std::string::npos && host.find(']') == std::string::npos) host.resize(colon);
  return host;
}

// The full shape that compile reads. normalize takes its strategy fallbacks from its own code, not
// from here, so a default such as maxVisits 10 must be changed in both places.
json default_policy() {
  return {{"enabled", false},
          {"template", "custom"},
          {"denyAction", {{"mode", "block"}, {"cloakUrl", ""}}},
          {"strategies",
           {{"ipValidation",
             {{"enabled", false},
              {"blockSuspiciousIps", false},
              {"blockHosting", false},
              {"blockedAsns", json::array()},
              {"blockedAsOrgs", json::array()},
              {"blockedIpRanges", json::array()},
              {"allowedIpRanges", json::array()}}},
            {"deviceValidation",
             {{"enabled", false},
              {"allowMobile", true},
              {"allowDesktop", true},
              {"blockChineseBrowser", false},
              {"blockedBrowsers", json::array()},
              {"allowedBrowsers", json::array()}}},
            {"geoValidation",
             {{"enabled", false},
              {"checkTimezone", false},
              {"checkCountry", false},
              {"allowedCountries", json::array()},
              {"blockedCountries", json::array()}}},
            {"visitLimits", {{"enabled", false}, {"maxVisits", 10}}},
            {"orderValidation",
             {{"enabled", false},
              {"checkRedeemed", false},
              {"checkRefunded", false},
              {"geoMatchLevel", "none"}}}}}};
}

// Both start from default_policy. strict replaces whole strategy objects, so each must list all
// its keys, or compile's unchecked reads would miss one; relaxed mostly changes single fields and
// inherits the rest.
json templates() {
  json strict = default_policy();
  strict["enabled"] = true;
  strict["template"] = "strict";
  auto& s = strict["strategies"];
  s["ipValidation"] = {{"enabled", true},
                       {"blockSuspiciousIps", true},
                       {"blockHosting", true},
                       {"blockedAsns", {16509, 14618}},
                       {"blockedAsOrgs", {"AMAZON"}},
                       {"blockedIpRanges", json::array()},
                       {"allowedIpRanges", json::array()}};
  s["deviceValidation"] = {{"enabled", true},
                           {"allowMobile", true},
                           {"allowDesktop", false},
                           {"blockChineseBrowser", false},
                           {"blockedBrowsers", json::array()},
                           {"allowedBrowsers", json::array()}};
  s["geoValidation"] = {{"enabled", true},
                        {"checkTimezone", true},
                        {"checkCountry", false},
                        {"allowedCountries", json::array()},
                        {"blockedCountries", json::array()}};
  s["visitLimits"] = {{"enabled", true}, {"maxVisits", 5}};
  s["orderValidation"] = {{"enabled", true},
                          {"checkRedeemed", true},
                          {"checkRefunded", true},
                          {"geoMatchLevel", "country"}};

  json relaxed = default_policy();
  relaxed["enabled"] = true;
  relaxed["template"] = "relaxed";
  auto& r = relaxed["strategies"];
  r["ipValidation"]["enabled"] = true;
  r["ipValidation"]["blockSuspiciousIps"] = true;
  r["visitLimits"] = {{"enabled", true}, {"maxVisits", 20}};
  return {{"strict", strict}, {"relaxed", relaxed}};
}

// Yields one deny rule per active check, beside a plain allow outcome. A disabled policy returns
// before the strategies are read and so has no rules. The relaxed template gives two:
// gate_ip_suspicious and gate_visit_limit.
Compiled compile(const json& policy) {
  Compiled out{json::array(), {{"kind", "allow"}}};
  if (!policy.value("enabled", false)) return out;
  auto& rules = out.rules;
  const auto add = [&](const char* id, const char* desc, json condition) {
    // The description doubles as the reason in the deny outcome, so changing its text changes what
    // the outcome reports.
    rules.push_back(rule(id, desc, json::array({std::move(condition)}), deny(policy, desc)));
  };
  const auto& s = policy["strategies"];
  if (const auto& g = s["ipValidation"]; g["enabled"] == true) {
    if (g["blockSuspiciousIps"] == true)
      add("gate_ip_suspicious", "可疑 IP(黑名单区间)", cond("ip.blocklisted", "eq", true));
    if (g["blockHosting"] == true)
      add("gate_ip_hosting", "数据中心/云厂商网络", cond("ip.hosting", "eq", true));
    if (!g["blockedAsns"].empty())
      add("gate_ip_asn", "ASN 黑名单", cond("ip.asn", "in", g["blockedAsns"]));
    if (!g["blockedAsOrgs"].empty())
      add("gate_ip_org", "网络组织黑名单", cond("ip.asOrg", "contains", g["blockedAsOrgs"]));
    if (!g["blockedIpRanges"].empty())
      add("gate_ip_blocked", "CIDR 黑名单", cond("ip", "cidr", g["blockedIpRanges"]));
    // An allow list works as a denial of the rest: it adds a not_cidr rule and does not take
    // listed addresses out of the rules above.
    if (!g["allowedIpRanges"].empty())
      add("gate_ip_allowed", "不在 IP 白名单", cond("ip", "not_cidr", g["allowedIpRanges"]));
  }
  if (const auto& g = s["deviceValidation"]; g["enabled"] == true) {
    // Tablets count as mobile here, while device_of keeps the two types apart.
    if (g["allowMobile"] == false)
      add("gate_device_mobile", "不允许移动设备", cond("device.type", "in", {"mobile", "tablet"}));
    if (g["allowDesktop"] == false)
      add("gate_device_desktop", "不允许桌面设备", cond("device.type", "eq", "desktop"));
    if (g["blockChineseBrowser"] == true)
      add("gate_device_cn_browser", "中文内置浏览器", cond("device.chineseBrowser", "eq", true));
    if (!g["blockedBrowsers"].empty())
      add("gate_browser_blocked", "浏览器黑名单",
          cond("device.browser", "in", g["blockedBrowsers"]));
    if (!g["allowedBrowsers"].empty())
      add("gate_browser_allowed", "不在浏览器白名单",
          cond("device.browser", "not_in", g["allowedBrowsers"]));
  }
  if (const auto& g = s["geoValidation"]; g["enabled"] == true) {
    if (g["checkTimezone"] == true)
      add("gate_geo_timezone", "时区不匹配(疑似 VPN)", cond("geo.timezoneMismatch", "eq", true));
    // checkCountry switches both country lists; with it off they stay in the policy but add no
    // rule.
    if (g["checkCountry"] == true) {
      if (!g["allowedCountries"].empty())
        add("gate_geo_allowed", "国家不在允许名单",
            cond("geo.country", "not_in", g["allowedCountries"]));
      if (!g["blockedCountries"].empty())
        add("gate_geo_blocked", "国家在禁止名单", cond("geo.country", "in", g["blockedCountries"]));
    }
  }
  if (const auto& g = s["visitLimits"]; g["enabled"] == true)
    add("gate_visit_limit", "访问次数超限", cond("visitor.visitCount", "gt", g["maxVisits"]));
  if (const auto& g = s["orderValidation"]; g["enabled"] == true) {
    if (g["checkRedeemed"] == true)
      add("gate_order_redeemed", "订单已兑换", cond("order.redeemed", "eq", true));
    if (g["checkRefunded"] == true)
      add("gate_order_refunded", "订单已退款", cond("order.refunded", "eq", true));
  }
  return out;
}

// Lenient where normalize is strict: a field of the wrong type is treated as absent and no error
// is reported. Text fields are trimmed and end up empty when missing, which facts_of takes as
// unknown.
Visitor visitor_of(const json& c) {
  Visitor v;
  const auto text = [](const json& obj, const char* key) {
    const auto* p = part(obj, key);
    return p && p->is_string() ? trimmed(p->get<std::string>()) : std::string();
  };
  v.ip = text(c, "ip");
  if (const auto* geo = part(c, "geo")) {
    v.country = text(*geo, "country");
    v.region = text(*geo, "region");
    v.timezone = text(*geo, "timezone");
  }
  v.user_timezone = text(c, "userTimezone");
  v.user_agent = text(c, "userAgent");
  v.language = text(c, "lang");
  // Fractions are dropped and the result kept within 1 to 1e12, so 0 or a negative count becomes 1
  // and the cast cannot overflow. A missing or non-numeric count leaves the default.
  if (const auto* n = part(c, "visitCount"); n && n->is_number() && std::isfinite(n->get<double>()))
    v.visit_count = static_cast<std::int64_t>(std::clamp(std::floor(n->get<double>()), 1.0, 1e12));
  if (const auto* o = part(c, "order")) {
    auto id = text(*o, "id");
    if (!id.empty()) v.order_id = id;
  }
  return v;
}

std::optional<Network> network_of(std::string_view text) {
  auto a = ip::parse_address(text);
  if (!a) return std::nullopt;
  for (const auto& c : kCloud)
    if (ip::parse_range(c.cidr)->contains(*a)) return Network{c.asn, c.org, true};
  return std::nullopt;
}

// Uses plain substring tests, so their order decides. An empty user agent returns an untouched
// default Device.
Device device_of(std::string_view ua) {
  Device d;
  if (ua.empty()) return d;
  // iPad user agents also contain Mobile, so tablets are tested before phones.
  if (has(ua, "iPad") || has(ua, "Tablet"))
    d.type = "tablet";
  else if (has(ua, "Mobi") || has(ua, "iPhone") || has(ua, "Android"))
    d.type = "mobile";
  else
    d.type = "desktop";
  // iPhone and iPad user agents say "like Mac OS X", so ios must be tested before macos.
  if (has(ua, "iPhone") || has(ua, "iPad") || has(ua, "iPod"))
    d.os = "ios";
  else if (has(ua, "Android"))
    d.os = "android";
  else if (has(ua, "Windows"))
    d.os = "windows";
  else if (has(ua, "Macintosh") || has(ua, "Mac OS X"))
    d.os = "macos";
  else
    d.os = "other";
  // The in-app and regional browsers name themselves beside the engine they
  // embed, so they are looked for first.
  constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kFamilies = {{
      {"MicroMessenger", "wechat"},
      {"AlipayClient", "alipay"},
      {"MQQBrowser", "qq"},
      {" QQ/", "qq"},
      {"UCBrowser", "uc"},
      {"UCWEB", "uc"},
      {"baiduboxapp", "baidu"},
      {"BIDUBrowser", "baidu"},
      {"SogouMobileBrowser", "sogou"},
      {"MetaSr", "sogou"},
      {"SamsungBrowser", "samsung"},
      {"Edg", "edge"},
      {"OPR/", "opera"},
      {"Firefox", "firefox"},
      {"FxiOS", "firefox"},
      {"Chrome", "chrome"},
      {"CriOS", "chrome"},
  }};
  // The first marker wins. Edge and Opera also carry Chrome, and Chrome carries Safari, hence
  // Chrome stands near the end and Safari is tried only after the table.
  for (auto [marker, family] : kFamilies)
    if (has(ua, marker)) {
      d.browser = family;
      return d;
    }
  if (has(ua, "Safari")) d.browser = "safari";
  return d;
}

// Text facts are set only when known, so an unknown value is absent and not empty. The address
// facts need just non-empty text: one that does not parse still sets ip, with ip.hosting false.
rules::Facts facts_of(const Visitor& v, bool blocklisted) {
  rules::Facts f;
  if (!v.ip.empty()) {
    f.set("ip", v.ip);
    f.set("ip.blocklisted", blocklisted);
    auto net = network_of(v.ip);
    f.set("ip.hosting", net.has_value());
    if (net) {
      f.set("ip.asn", static_cast<double>(net->asn));
      f.set("ip.asOrg", net->org);
    }
  }
  if (!v.country.empty()) f.set("geo.country", v.country);
  if (!v.region.empty()) f.set("geo.region", v.region);
  if (!v.timezone.empty()) f.set("geo.timezone", v.timezone);
  if (!v.user_timezone.empty()) f.set("client.timezone", v.user_timezone);
  // Needs both zones, so a visitor with one unknown is not reported as a mismatch. Names are
  // compared as text.
  if (!v.timezone.empty() && !v.user_timezone.empty())
    f.set("geo.timezoneMismatch", v.timezone != v.user_timezone);
  if (!v.language.empty()) f.set("lang", v.language);
  // A device already present on the visitor takes the place of user agent parsing.
  const auto d = v.device ? *v.device : device_of(v.user_agent);
  if (!d.type.empty()) {
    f.set("device.type", d.type);
    f.set("device.os", d.os);
    f.set("device.isWechat", d.browser == "wechat");
    // These six families are what blockChineseBrowser acts on; a new regional family in device_of
    // has to be added here too.
    const bool chinese = d.browser == "wechat" || d.browser == "alipay" || d.browser == "qq" ||
                         d.browser == "uc" || d.browser == "baidu" || d.browser == "sogou";
    f.set("device.chineseBrowser", chinese);
  }
  if (!d.browser.empty()) f.set("device.browser", d.browser);
  using namespace std::chrono;
  // at_ms of 0 means now. sys_time counts in UTC, so hour and weekday are UTC and not the
  // visitor's own. 90000000 ms is 25 hours after the epoch: day 1970-01-02, hour 1, weekday 5,
  // with Sunday as 0.
  const auto at = sys_time<milliseconds>(milliseconds(v.at_ms != 0 ? v.at_ms : now_ms()));
  const auto day = floor<days>(at);
  f.set("time.hourOfDay", static_cast<double>(floor<hours>(at - day).count()));
  f.set("time.dayOfWeek", std::to_string(weekday(day).c_encoding()));
  if (v.verdict) f.set("verify.verdict", *v.verdict);
  if (v.risk_tier) f.set("risk.tier", *v.risk_tier);
  if (v.first_scan) f.set("visitor.firstScan", *v.first_scan);
  f.set("visitor.visitCount", static_cast<double>(v.visit_count));
  if (v.segment_hint) f.set("visitor.segmentHint", *v.segment_hint);
  f.set("order.present", v.order_id.has_value());
  return f;
}

}  // namespace platform_dev::gate
