#pragma once
// The access gate: a brand's gate policy, its templates, the rule set of
// purpose "access_gate" compiled from it, and the facts the gate (and the
// routing after it) derive from what is known of a visitor. Pure functions;
// the tables live in routes/access_control.cpp, the decision for a scan in
// decide.h.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform_dev/rules.h"

namespace platform_dev::gate {

using json = nlohmann::json;

// The policy as the page sends it, checked and completed: every field of
// every strategy present with its type, unknown fields dropped, lists
// trimmed and without repeats, ASNs positive whole numbers, ranges valid
// CIDR text, maxVisits at least 1. With the deny mode "cloak", the address
// must be an absolute https URL; whether its host is allowed is the
// caller's check (see cloak_host). The refusal names the field.
[[nodiscard]] std::expected<json, std::string> normalize(const json& policy);

// The host of a normalised policy's cloak address, when it cloaks.
[[nodiscard]] std::optional<std::string> cloak_host(const json& policy);

// The policy of an enterprise that saved none: the gate off.
[[nodiscard]] json default_policy();
// "strict" and "relaxed", complete policies.
[[nodiscard]] json templates();

// The rules (a JSON list) and default outcome of a normalised policy: one
// rule per refusal, in the order ip, device, geo, visits, order; a switched
// off gate or group gives no rules. Refusals deny (with the cloak address
// when cloaking); the default allows.
struct Compiled {
  json rules;
  json fallback;
};
[[nodiscard]] Compiled compile(const json& policy);

// The browser family of a user agent ("chrome", "wechat", ...; empty when
// not known), its device type and operating system.
struct Device {
  std::string type;  // mobile, tablet, desktop; empty for no user agent
  std::string os;
  std::string browser;
};
// What is known of one visitor at a scan or in the gate's test.
struct Visitor {
  std::string ip;
  std::string country;  // ISO code the address resolves to, may be empty
  std::string region;
  std::string timezone;       // the address's time zone
  std::string user_timezone;  // the client's
  std::string user_agent;
  // The device as the caller already read it; else it is read from user_agent.
  std::optional<Device> device;
  std::string language;  // primary language ("en"), may be empty
  std::int64_t visit_count = 1;
  std::optional<std::string> order_id;
  std::optional<std::string> verdict;    // genuine, already_active, suspicious, invalid
  std::optional<std::string> risk_tier;  // low, medium, high
  std::optional<bool> first_scan;
  std::optional<std::string> segment_hint;
  std::int64_t at_ms = 0;  // when; 0 for now
  std::string bucket_key;  // draws rollouts; a visitor id or the code's token
};

// The visitor context of the gate's test body ({ip, geo: {country,
// timezone}, userTimezone, visitCount, order: {id}, userAgent}); missing
// parts stay unknown, a visit count below 1 reads as 1.
[[nodiscard]] Visitor visitor_of(const json& context);

// The network an address belongs to, from a small built-in table of cloud
// and data-centre ranges (none for other addresses).
struct Network {
  std::int64_t asn = 0;
  std::string org;
  bool hosting = false;
};
[[nodiscard]] std::optional<Network> network_of(std::string_view ip);

[[nodiscard]] Device device_of(std::string_view user_agent);

// Every dimension derived from the visitor, for the gate and the routing
// alike. `blocklisted`: whether the address lies in a blocked range (the
// caller looks it up in the store).
[[nodiscard]] rules::Facts facts_of(const Visitor& v, bool blocklisted);

}  // namespace platform_dev::gate
