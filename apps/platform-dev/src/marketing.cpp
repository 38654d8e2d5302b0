/*
 * Holds the marketing rules as pure functions: which campaign and commission status changes are
 * allowed, what a valid reward or rule set looks like, and how a playbook recipe becomes a
 * campaign draft. Nothing here stores data or reads the clock; time, country and random roll are
 * passed in. Drafting ties the parts together: parameters are checked and written into the recipe,
 * then the merged reward and rules go through the same checks used elsewhere. Normalised rules are
 * the form that rules_admit expects. Failures come back as text, mostly through Fail.
 */
#include "platform_dev/marketing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <utility>

namespace platform_dev::marketing {
namespace {

using Fail = std::unexpected<std::string>;

constexpr std::array<std::string_view, 4> kTypes = {"coupon", "lottery", "cashback", "gift"};
constexpr std::array<std::string_view, 3> kDiscounts = {"amount_off", "percent", "fixed"};
constexpr std::array<std::string_view, 2> kCashbackModes = {"percent", "fixed"};
constexpr std::array<std::string_view, 4> kCommissionStatuses = {"pending", "approved", "paid",
                                                                 "rejected"};

// Exact, case-sensitive match, so "Coupon" is not a known type.
template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& set, std::string_view v) {
  for (auto s : set)
    if (s == v) return true;
  return false;
}

std::string text_of(const json& v) {
  // dump() would put quotes around a string, so strings are taken as they are and only other
  // values are dumped.
  return v.is_string() ? v.get<std::string>() : v.dump();
}

std::string trimmed(std::string_view text) {
  constexpr std::string_view ws = " \t\r\n";
  const auto start = text.find_first_not_of(ws);
  // Text made only of blanks gives an empty string, which callers treat as not given.
  if (start == std::string_view::npos) return {};
  return std::string(text.substr(start, text.find_last_not_of(ws) - start + 1));
}

bool leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// A calendar date written YYYY-MM-DD.
bool is_date(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  // Positions 4 and 7 hold the dashes. Checking the other eight first means the std::stoi calls
  // below cannot throw.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  const int y = std::stoi(std::string(s.substr(0, 4)));
  const int m = std::stoi(std::string(s.substr(5, 2)));
  const int d = std::stoi(std::string(s.substr(8, 2)));
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  // February gets one more day in leap years: 2024-02-29 passes, 1900-02-29 does not, since 1900
  // divides by 100 but not by 400.
  return d <= kDays[m - 1] + (m == 2 && leap(y) ? 1 : 0);
}

// Absent and null are the same: an error when required, otherwise the fallback. Both bounds are
// inclusive. The callers here use it only as a check and drop the number.
std::expected<double, std::string> number_field(const json& obj, const char* key, bool required,
                                                double fallback, double lo, double hi) {
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) {
    if (required) return Fail("奖励缺少字段 " + std::string(key));
    return fallback;
  }
  // Numeric text such as "5" is refused here; param_value converts it before a draft's reward is
  // checked.
  if (!it->is_number()) return Fail("奖励字段 " + std::string(key) + " 必须是数字");
  const double v = it->get<double>();
  if (!std::isfinite(v) || v < lo || v > hi)
    return Fail("奖励字段 " + std::string(key) + " 超出范围");
  return v;
}

// Absent or null passes; only a value of another type is an error.
std::expected<void, std::string> optional_text_field(const json& obj, const char* key) {
  const auto it = obj.find(key);
  if (it != obj.end() && !it->is_null() && !it->is_string())
    return Fail("奖励字段 " + std::string(key) + " 必须是文本");
  return {};
}

// Unlike the optional text check, a missing field fails here, so callers can read the field
// straight afterwards.
std::expected<void, std::string> choice_field(const json& obj, const char* key, auto&& allowed) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_string() || !one_of(allowed, it->get<std::string>()))
    return Fail("奖励字段 " + std::string(key) + " 不是可选的取值");
  return {};
}

// An empty optional means the count was not given, which differs from a given 0. A value such as
// 3.0 is refused, because JSON numbers with a fraction part are not integers here.
std::expected<std::optional<std::int64_t>, std::string> count_field(const json& obj,
                                                                    const char* key,
                                                                    const char* label) {
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::optional<std::int64_t>{};
  if (!it->is_number_integer() || it->get<std::int64_t>() < 0)
    return Fail(std::string(label) + "须为不小于 0 的整数");
  return std::optional<std::int64_t>{it->get<std::int64_t>()};
}

std::expected<json, std::string> time_window(const json& tw) {
  if (!tw.is_object()) return Fail("timeWindow 必须是对象");
  json out = json::object();
  for (const char* key : {"start", "end"}) {
    const auto it = tw.find(key);
    if (it == tw.end() || it->is_null()) continue;
    if (!it->is_string()) return Fail(std::string("timeWindow.") + key + " 必须是日期文本");
    // Only the first ten characters count, so "2024-05-01T08:00" is kept as 2024-05-01. Blank text
    // left by an empty form field is treated as no bound.
    const auto day = it->get<std::string>().substr(0, 10);
    if (day.empty()) continue;
    if (!is_date(day)) return Fail("日期须为 YYYY-MM-DD: " + it->get<std::string>());
    out[key] = day;
  }
  // Dates of the fixed form YYYY-MM-DD sort as text in calendar order, so no conversion is needed.
  // Equal dates are allowed and give a one-day window.
  if (out.contains("start") && out.contains("end") &&
      out["end"].get<std::string>() < out["start"].get<std::string>())
    return Fail("结束日期不能早于开始日期");
  if (const auto it = tw.find("dailyHours"); it != tw.end() && !it->is_null()) {
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number_integer() ||
        !(*it)[1].is_number_integer())
      return Fail("dailyHours 须为两个整点 [起, 止]");
    const auto first = (*it)[0].get<int>();
    const auto last = (*it)[1].get<int>();
    // The end hour is exclusive, which is why it may be 24. Start must be below end, so a period
    // across midnight such as [22, 2] cannot be written.
    if (first < 0 || first > 23 || last < 1 || last > 24 || first >= last)
      return Fail("每日时段须满足 0 ≤ 起 < 止 ≤ 24");
    out["dailyHours"] = json::array({first, last});
  }
  return out;
}

// Gives a tidy list of upper-case country codes: [" us", "US", ""] becomes ["US"]. Blanks and
// repeats are dropped, anything else that is not two letters is an error.
std::expected<json, std::string> region(const json& r) {
  if (!r.is_object()) return Fail("region 必须是对象");
  json allow = json::array();
  if (const auto it = r.find("allow"); it != r.end() && !it->is_null()) {
    if (!it->is_array()) return Fail("region.allow 必须是国家码列表");
    for (const auto& c : *it) {
      if (!c.is_string()) return Fail("region.allow 必须是国家码列表");
      auto code = trimmed(c.get<std::string>());
      if (code.empty()) continue;
      // The cast to unsigned char is needed because toupper and isalpha are undefined for negative
      // char values, which UTF-8 bytes can be.
      for (auto& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (code.size() != 2 || !std::isalpha(static_cast<unsigned char>(code[0])) ||
          !std::isalpha(static_cast<unsigned char>(code[1])))
        return Fail("国家码须为两位字母: " + c.get<std::string>());
      if (std::find(allow.begin(), allow.end(), code) == allow.end()) allow.push_back(code);
    }
  }
  // An empty list becomes an empty object, which normalise_rules leaves out, so it means no
  // country limit and not that nobody may join.
  return allow.empty() ? json::object() : json{{"allow", allow}};
}

std::expected<json, std::string> audience(const json& a) {
  if (!a.is_object()) return Fail("audience 必须是对象");
  json segments = json::array();
  if (const auto it = a.find("segments"); it != a.end() && !it->is_null()) {
    if (!it->is_array()) return Fail("audience.segments 必须是分群 id 列表");
    for (const auto& s : *it) {
      // Stricter than the country list: a blank id is an error here, not skipped.
      if (!s.is_string() || trimmed(s.get<std::string>()).empty())
        return Fail("audience.segments 必须是分群 id 列表");
      segments.push_back(trimmed(s.get<std::string>()));
    }
  }
  return segments.empty() ? json::object() : json{{"segments", segments}};
}

std::expected<json, std::string> frequency(const json& f) {
  if (!f.is_object()) return Fail("frequency 必须是对象");
  json out = json::object();
  for (auto [key, label] : {std::pair{"perPerson", "每人累计上限"}, {"perDay", "每人每日上限"}}) {
    auto v = count_field(f, key, label);
    if (!v) return Fail(v.error());
    // 0 is dropped, so it is stored the same way as a cap that was not given.
    if (*v && **v > 0) out[key] = **v;
  }
  return out;
}

// A parameter's value checked against its declared type; none when it is
// absent (or blank) and not required.
std::expected<std::optional<json>, std::string> param_value(const json& decl, const json& given) {
  const auto key = decl.value("key", "");
  const auto label = decl.value("label", key);
  const auto type = decl.value("type", "string");
  const bool required = decl.value("required", false);
  const auto it = given.find(key);
  // Null, blank text and an empty list count as absent; 0 and false count as given.
  const bool absent = it == given.end() || it->is_null() ||
                      (it->is_string() && trimmed(it->get<std::string>()).empty()) ||
                      (it->is_array() && it->empty());
  if (absent) {
    if (required) return Fail("缺少参数: " + label);
    return std::optional<json>{};
  }
  const json& v = *it;
  if (type == "number") {
    if (v.is_number()) return std::optional<json>{v};
    if (v.is_string()) {
      const auto t = trimmed(v.get<std::string>());
      char* end = nullptr;
      const double d = std::strtod(t.c_str(), &end);
      // The end pointer must have moved and reached the terminator, so "12abc" is refused.
      // Overflow to infinity and "nan" fail the finite test.
      if (end != t.c_str() && *end == '\0' && std::isfinite(d)) {
        // Whole numbers become JSON integers, so "12" gives 12 and not 12.0. Below 1e15 a double
        // holds whole numbers exactly and the cast cannot overflow.
        const bool whole = std::floor(d) == d && std::abs(d) < 1e15;
        return std::optional<json>{whole ? json(static_cast<std::int64_t>(d)) : json(d)};
      }
    }
    return Fail("参数 " + label + " 必须是数字");
  }
  if (type == "string[]") {
    json list = json::array();
    auto add = [&](std::string_view part) {
      auto t = trimmed(part);
      if (!t.empty()) list.push_back(std::move(t));
    };
    // A list may come as comma-separated text or as a JSON array. "a, b,,c" gives a, b, c; the
    // blank entry is dropped.
    if (v.is_string()) {
      std::string_view rest = v.get_ref<const std::string&>();
      for (;;) {
        const auto comma = rest.find(',');
        add(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    } else if (v.is_array()) {
      for (const auto& part : v) {
        if (!part.is_string()) return Fail("参数 " + label + " 必须是文本列表");
        add(part.get<std::string>());
      }
    } else {
      return Fail("参数 " + label + " 必须是文本列表");
    }
    // Input such as " , " passes the absent test above but leaves nothing after splitting, so
    // required has to be checked again.
    if (list.empty()) {
      if (required) return Fail("缺少参数: " + label);
      return std::optional<json>{};
    }
    return std::optional<json>{list};
  }
  if (!v.is_string()) return Fail("参数 " + label + " 必须是文本");
  const auto t = v.get<std::string>();
  if (type == "date" && !is_date(trimmed(t)))
    return Fail("参数 " + label + " 须为 YYYY-MM-DD 日期");
  const auto options = decl.value("options", json::array());
  if (!options.empty()) {
    if (std::find(options.begin(), options.end(), trimmed(t)) == options.end()) {
      std::string names;
      for (const auto& o : options) names += (names.empty() ? "" : " / ") + text_of(o);
      return Fail("参数 " + label + " 须为: " + names);
    }
  }
  // Dates and enum choices are returned trimmed; other text keeps its blanks as given.
  return std::optional<json>{type == "date" || type == "enum" ? json(trimmed(t)) : json(t)};
}

}  // namespace

// Returns the status that follows the action, or the reason it is refused. It changes nothing, so
// the caller must store the result.
std::expected<std::string, std::string> campaign_next(std::string_view from, CampaignAction action,
                                                      bool needs_approval, bool approved) {
  const bool known = from == "draft" || from == "active" || from == "pending_approval" ||
                     from == "paused" || from == "ended";
  if (!known) return Fail("活动状态未知: " + std::string(from));
  switch (action) {
    case CampaignAction::Activate:
      // A campaign that needs approval and lacks it goes to pending_approval instead of active.
      // Resuming from paused follows the same rule as a first start.
      if (from == "draft" || from == "paused")
        return needs_approval && !approved ? "pending_approval" : "active";
      if (from == "active") return Fail("活动已在进行中");
      if (from == "pending_approval") return Fail("活动正在等待审批");
      return Fail("活动已结束,不可再上线");
    case CampaignAction::Approve:
      if (from == "pending_approval") return std::string("active");
      return Fail("活动不在待审批状态");
    case CampaignAction::Pause:
      if (from == "active") return std::string("paused");
      if (from == "paused") return Fail("活动已暂停");
      return Fail("只有进行中的活动可以暂停");
    case CampaignAction::End:
      if (from == "active" || from == "paused" || from == "pending_approval")
        return std::string("ended");
      if (from == "draft") return Fail("草稿不能结束,可直接删除");
      return Fail("活动已结束");
    case CampaignAction::Edit:
      // Editing keeps the status: the answer only says that the change is allowed.
      if (from == "draft" || from == "paused") return std::string(from);
      return Fail("只有草稿或已暂停的活动可以修改(上线后冻结)");
    case CampaignAction::Delete:
      // "deleted" is not among the known statuses above, so any further action on it is refused.
      if (from == "draft") return std::string("deleted");
      return Fail("只有草稿可以删除");
  }
  return Fail("未知操作");
}

bool known_campaign_type(std::string_view type) {
  return one_of(kTypes, type);
}

// The type is checked first, then that reward.kind repeats it, then the fields of that type. Extra
// fields are not refused.
std::expected<void, std::string> check_reward(std::string_view type, const json& reward) {
  if (!known_campaign_type(type)) return Fail("活动类型只能是 coupon、lottery、cashback 或 gift");
  if (!reward.is_object()) return Fail("reward 必须是对象");
  if (reward.value("kind", "") != type) return Fail("reward.kind 必须与活动类型一致");
  if (auto r = optional_text_field(reward, "currency"); !r) return r;
  if (type == "coupon") {
    if (auto r = choice_field(reward, "discountType", kDiscounts); !r) return r;
    // The upper limit depends on the mode: a percentage stops at 100, an amount at 1e9. The choice
    // check above guarantees that the field exists.
    const bool percent = reward["discountType"] == "percent";
    if (auto v = number_field(reward, "value", true, 0, 0, percent ? 100 : 1e9); !v)
      return Fail(v.error());
    if (auto v = number_field(reward, "threshold", false, 0, 0, 1e9); !v) return Fail(v.error());
    return {};
  }
  if (type == "cashback") {
    if (auto r = choice_field(reward, "mode", kCashbackModes); !r) return r;
    const bool percent = reward["mode"] == "percent";
    if (auto v = number_field(reward, "value", true, 0, 0, percent ? 100 : 1e9); !v)
      return Fail(v.error());
    return {};
  }
  if (type == "gift") {
    if (auto r = optional_text_field(reward, "name"); !r) return r;
    return optional_text_field(reward, "sku");
  }
  // Only lottery is left at this point, as the other three known types have returned. Any failure
  // of winRate, missing included, gives this one message.
  if (auto v = number_field(reward, "winRate", true, 0, 0, 1); !v)
    return Fail("中奖率须在 0 到 1 之间");
  const auto prizes = reward.find("prizes");
  if (prizes == reward.end() || !prizes->is_array() || prizes->empty())
    return Fail("抽奖至少要有一个奖品");
  for (const auto& p : *prizes) {
    if (!p.is_object()) return Fail("奖品必须是对象");
    if (auto r = optional_text_field(p, "name"); !r) return r;
    const auto w = p.find("weight");
    // Zero is a valid weight, even for every prize; pick_prize has its own answer for that case.
    if (w == p.end() || !w->is_number() || w->get<double>() < 0 || !std::isfinite(w->get<double>()))
      return Fail("奖品权重须为不小于 0 的数字");
  }
  return {};
}

// Builds a fresh object from the four known parts, so other keys are dropped. Null rules become an
// empty object, meaning no limits.
std::expected<json, std::string> normalise_rules(const json& rules) {
  if (rules.is_null()) return json::object();
  if (!rules.is_object()) return Fail("rules 必须是对象");
  json out = json::object();
  // Runs one part through its check and stores the cleaned result. Absent, null and empty parts
  // are left out, so a reader can take a present key to hold something.
  auto part = [&](const char* key, auto&& check) -> std::expected<void, std::string> {
    const auto it = rules.find(key);
    if (it == rules.end() || it->is_null()) return {};
    auto v = check(*it);
    if (!v) return Fail(v.error());
    if (!v->empty()) out[key] = std::move(*v);
    return {};
  };
  if (auto r = part("timeWindow", time_window); !r) return Fail(r.error());
  if (auto r = part("region", region); !r) return Fail(r.error());
  if (auto r = part("audience", audience); !r) return Fail(r.error());
  if (auto r = part("frequency", frequency); !r) return Fail(r.error());
  return out;
}

// Expects the output of normalise_rules, and at.date as YYYY-MM-DD for the text comparison. It
// looks at the time window and region; audience and frequency are not read here.
std::expected<void, std::string> rules_admit(const json& rules, const Moment& at,
                                             const std::optional<std::string>& country) {
  if (const auto tw = rules.find("timeWindow"); tw != rules.end()) {
    // Both end dates are inside the window, so a campaign ending 2024-05-31 still admits that
    // whole day.
    if (tw->contains("start") && at.date < (*tw)["start"].get<std::string>())
      return Fail("不在活动时间内");
    if (tw->contains("end") && at.date > (*tw)["end"].get<std::string>())
      return Fail("不在活动时间内");
    if (const auto h = tw->find("dailyHours"); h != tw->end()) {
      // With [9, 18], hours 9 to 17 are admitted and 18 is refused.
      if (at.hour < (*h)[0].get<int>() || at.hour >= (*h)[1].get<int>())
        return Fail("不在每日参与时段内");
    }
  }
  if (const auto r = rules.find("region"); r != rules.end() && r->contains("allow")) {
    const auto& allow = (*r)["allow"];
    // When a country list exists, an unknown country is refused, not let through.
    if (!country) return Fail("该地区不参与本活动");
    std::string code = trimmed(*country);
    // Stored codes are upper case, so the given one is brought to the same form before the search.
    for (auto& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (std::find(allow.begin(), allow.end(), code) == allow.end())
      return Fail("该地区不参与本活动");
  }
  return {};
}

// Weighted choice: roll is expected from 0 up to but not including 1, and is scaled to the sum of
// the weights. An empty prize list gives an empty name.
std::string pick_prize(const json& reward, double roll) {
  const auto prizes = reward.value("prizes", json::array());
  if (prizes.empty()) return {};
  double sum = 0;
  for (const auto& p : prizes) sum += p.value("weight", 0.0);
  // With no weight at all there is nothing to share out, so the first prize is taken.
  if (sum <= 0) return prizes[0].value("name", "");
  double at = roll * sum;
  for (const auto& p : prizes) {
    // Each weight is taken off until the rest goes below zero. With weights 1 and 3 and roll 0.5,
    // at starts at 2, falls to 1, then to -2, so the second prize wins. The strict test keeps a
    // zero weight from winning here.
    at -= p.value("weight", 0.0);
    if (at < 0) return p.value("name", "");
  }
  // Reached when roll is 1 or rounding leaves a small rest.
  return prizes.back().value("name", "");
}

// The recipe supplies the defaults, params declares the inputs, and bind maps an input's key to a
// JSON pointer in the draft. The checks run after all inputs are written, so they judge the merged
// draft.
std::expected<json, std::string> draft_from_playbook(std::string_view playbook_name,
                                                     const json& recipe, const json& params,
                                                     const json& given) {
  if (!given.is_object()) return Fail("params 必须是对象");
  json draft = {{"name", std::string(playbook_name)},
                {"type", recipe.value("type", "")},
                {"reward", recipe.value("reward", json::object())},
                {"rules", recipe.value("rules", json::object())},
                {"needsApproval", recipe.value("needsApproval", false)}};
  const auto bind = recipe.value("bind", json::object());
  for (const auto& decl : params) {
    auto value = param_value(decl, given);
    // A parameter is checked even when no binding uses it, so a bad value is an error either way.
    if (!value) return Fail(value.error());
    // An optional parameter that was not given leaves the recipe's default in place.
    if (!*value) continue;
    const auto key = decl.value("key", "");
    const auto target = bind.find(key);
    if (target == bind.end()) continue;
    const auto pointer = json::json_pointer(target->get<std::string>());
    // The name must be text, so a number is turned into text, and a blank result keeps the
    // playbook's name.
    if (pointer.to_string() == "/name") {
      const auto name = trimmed(text_of(**value));
      if (!name.empty()) draft["name"] = name;
      continue;
    }
    // Writing through the pointer creates missing objects on the way, so "/rules/frequency/perDay"
    // works even if the recipe has no frequency.
    draft[pointer] = std::move(**value);
  }
  if (auto r = check_reward(draft["type"].get<std::string>(), draft["reward"]); !r)
    return Fail(r.error());
  auto rules = normalise_rules(draft["rules"]);
  if (!rules) return Fail(rules.error());
  draft["rules"] = std::move(*rules);
  // The key is there only if a binding wrote it, since the starting draft has none.
  if (const auto inv = draft.find("inventoryTotal"); inv != draft.end()) {
    if (!inv->is_number() || inv->get<double>() < 0 ||
        std::floor(inv->get<double>()) != inv->get<double>())
      return Fail("发奖总量须为不小于 0 的整数");
    // A total of 0 is removed, making it the same as no total given. Other values become integers,
    // so 50.0 is stored as 50.
    if (inv->get<double>() == 0)
      draft.erase("inventoryTotal");
    else
      draft["inventoryTotal"] = static_cast<std::int64_t>(inv->get<double>());
  }
  return draft;
}

bool known_commission_status(std::string_view status) {
  return one_of(kCommissionStatuses, status);
}

// Paid and rejected are final. Pending may go to approved, paid or rejected, so approval can be
// skipped; approved may only go to paid. Staying in the same status is refused as well.
std::expected<void, std::string> commission_step(std::string_view from, std::string_view to) {
  if (from == "paid") return Fail("佣金已支付,不可再变更");
  if (from == "rejected") return Fail("佣金已驳回,不可再变更");
  if (from == "pending" && (to == "approved" || to == "paid" || to == "rejected")) return {};
  if (from == "approved") {
    if (to == "paid") return {};
    if (to == "approved") return Fail("佣金已核准");
    return Fail("已核准的佣金只能支付");
  }
  return Fail("佣金状态不能从 " + std::string(from) + " 变为 " + std::string(to));
}

// Reads "15%" as a percentage of 15 and "-5" as an amount of 5. The minus sign only marks the
// kind, so the number is always positive.
std::expected<FaceValue, std::string> face_value(std::string_view text) {
  const auto bad = Fail("value 须为百分比(如 15%)或减额(如 -5)");
  FaceValue out;
  std::string_view digits = text;
  // The percent sign is tested first, so "-5%" keeps its minus in the digits and fails the digit
  // check below.
  if (digits.ends_with('%')) {
    out.percent = true;
    digits.remove_suffix(1);
  } else if (digits.starts_with('-')) {
    digits.remove_prefix(1);
  } else {
    return bad;
  }
  const auto dot = digits.find('.');
  const auto whole = digits.substr(0, dot);
  const auto frac = dot == std::string_view::npos ? std::string_view{} : digits.substr(dot + 1);
  // Digits are needed on both sides of a dot, so "5.%" and "-.5" are refused. At most nine whole
  // digits and two decimals are taken.
  if (whole.empty() || whole.size() > 9 || (dot != std::string_view::npos && frac.empty()) ||
      frac.size() > 2)
    return bad;
  for (char c : whole)
    if (!std::isdigit(static_cast<unsigned char>(c))) return bad;
  for (char c : frac)
    if (!std::isdigit(static_cast<unsigned char>(c))) return bad;
  // The text is now only digits with at most one dot, so std::stod cannot throw.
  out.number = std::stod(std::string(digits));
  if (out.number <= 0) return Fail("面额须大于 0");
  if (out.percent && out.number > 100) return Fail("折扣比例不能超过 100%");
  return out;
}

// Only an issued code that has not expired may be voided. Status is tested before expiry, so a
// redeemed code that has also expired is reported as redeemed.
std::expected<void, std::string> round_trip_voidable(std::string_view status, bool expired) {
  if (status == "redeemed") return Fail("已核销的折扣码不能作废");
  if (status == "void") return Fail("折扣码已作废");
  if (status != "issued") return Fail("折扣码状态不能作废: " + std::string(status));
  if (expired) return Fail("已过期的折扣码不能作废");
  return {};
}

// Turns whole cents into units for output: 1250 gives 12.5.
double units(std::int64_t cents) {
  return static_cast<double>(cents) / 100.0;
}

}  // namespace platform_dev::marketing
