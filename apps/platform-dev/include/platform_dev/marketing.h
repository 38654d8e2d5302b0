#pragma once
// Rules of the marketing areas that need no storage: the campaign and
// commission status machines, the shape of a campaign (reward and placement
// rules), playbook recipes, repurchase face values. Handlers call these and
// answer their messages unchanged (409 for a refused transition, 400 for
// bad input).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform_dev::marketing {

using json = nlohmann::json;

// --- Campaigns -------------------------------------------------------------

enum class CampaignAction { Activate, Approve, Pause, End, Edit, Delete };

// The status a campaign moves to when `action` is taken in `from`, or the
// refusal. Editing keeps the status; deleting answers "deleted". A campaign
// that needs approval and has none waits in "pending_approval" when it is
// taken live.
[[nodiscard]] std::expected<std::string, std::string> campaign_next(std::string_view from,
                                                                    CampaignAction action,
                                                                    bool needs_approval,
                                                                    bool approved);

[[nodiscard]] bool known_campaign_type(std::string_view type);

// Checks a reward for `type` ("kind" must name the type); answers the reason
// it is refused.
[[nodiscard]] std::expected<void, std::string> check_reward(std::string_view type,
                                                            const json& reward);
// Checks placement rules (an object whose parts are all optional); country
// codes come back upper-cased and trimmed.
[[nodiscard]] std::expected<json, std::string> normalise_rules(const json& rules);

// What a redemption attempt is checked against, at the consumer's moment.
struct Moment {
  std::string date;  // YYYY-MM-DD
  int hour = 0;      // 0..23
};
// Whether the rules' time window and regions admit the moment and country;
// answers the refusal otherwise.
[[nodiscard]] std::expected<void, std::string> rules_admit(
    const json& rules, const Moment& at, const std::optional<std::string>& country);

// The prize a lottery win gets: `roll` in [0, 1) picks by weight.
[[nodiscard]] std::string pick_prize(const json& reward, double roll);

// --- Playbooks -------------------------------------------------------------

// A playbook's recipe turned into a campaign draft: `recipe` holds "type",
// "reward", "rules", "needsApproval" and "bind" (parameter key -> JSON
// pointer into the draft, e.g. "/reward/value"); `params` is the playbook's
// parameter list and `given` the caller's values. Answers the draft
// ({name, type, reward, rules, needsApproval, inventoryTotal?}) or the
// reason the values are refused.
[[nodiscard]] std::expected<json, std::string> draft_from_playbook(std::string_view playbook_name,
                                                                   const json& recipe,
                                                                   const json& params,
                                                                   const json& given);

// --- Commissions -----------------------------------------------------------

[[nodiscard]] bool known_commission_status(std::string_view status);
// Whether a commission in `from` may be set to `to`; answers the refusal.
[[nodiscard]] std::expected<void, std::string> commission_step(std::string_view from,
                                                               std::string_view to);

// --- Repurchase codes ------------------------------------------------------

struct FaceValue {
  bool percent = false;
  double number = 0;
};
// "15%" (a percentage above 0, at most 100) or "-5" (an amount off above 0).
[[nodiscard]] std::expected<FaceValue, std::string> face_value(std::string_view text);

// Whether a repurchase code in `status` may be voided (`expired` when its
// time has passed); answers the refusal.
[[nodiscard]] std::expected<void, std::string> round_trip_voidable(std::string_view status,
                                                                   bool expired);

// Money in cents written as a plain number of units ("12.5" for 1250).
[[nodiscard]] double units(std::int64_t cents);

}  // namespace platform_dev::marketing
