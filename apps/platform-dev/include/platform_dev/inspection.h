#pragma once
// Inspection: how a stored scan is judged, risk events and their
// dispositions, channel authorisations and the anomalies they raise.
//
// A scan is judged once, when it is stored (by the table's trigger, so every
// writer of scans gets the same verdict):
//   invalid     the code was void at the time, or not bound to anything;
//   suspicious  the scanned code or the scanning device is blacklisted; or,
//               unless one of them is whitelisted, the code was scanned in
//               another country less than 6 hours before (no parcel travels
//               that fast), or this is its 6th scan or later;
//   activated   the code's first scan;
//   genuine     every later scan.
// A suspicious scan opens a risk event on the code unless one is still open.
// Its score adds 90 for a blacklisting, 60 for the country jump and 10 for
// each scan beyond the 5th, at most 100; 80 and up is "high" with the action
// "block", 50 and up "medium" with "challenge", anything lower "low"/"allow".
//
// A code authorised for a channel or region raises an anomaly for each scan
// outside it: "channel_mismatch" when the scan's channel is neither the
// authorised one nor its first part ("amazon" within "amazon-us"),
// "region_mismatch" when the scan's country differs from the authorised
// region (letter case aside). A scan without a channel or country raises
// nothing for that part.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform_dev/http.h"
#include "platform_dev/sqlite.h"

namespace platform_dev::inspection {

inline constexpr std::size_t kMaxReasonBytes = 1500;
inline constexpr std::size_t kMaxTokens = 10'000;
inline constexpr std::size_t kMaxLabelBytes = 64;

struct EventState {
  bool disposed = false;
  bool has_subject = false;
};

struct Disposal {
  std::string action;                 // confirm, whitelist, blacklist or escalate
  std::optional<std::string> reason;  // trimmed; none when blank
  std::optional<std::string> list;    // "black" or "white" for the two list actions
};

// The body {action, reason?} checked against the event: a disposition is
// final, blacklisting needs a reason, and only an event with a subject id can
// put that subject on a list.
[[nodiscard]] std::expected<Disposal, HttpError> check_disposal(const json& body,
                                                                const EventState& event);

struct Authorization {
  std::optional<std::string> batch_id;
  std::vector<std::string> tokens;  // trimmed, without blanks and repeats
  std::optional<std::string> channel, region;
};

// The body {batchId | tokens, authorizedChannel?, authorizedRegion?}: one
// target, and a channel or a region or both.
[[nodiscard]] std::expected<Authorization, HttpError> read_authorization(const json& body);

// Demo rows for "ent-demo": a batch authorised for amazon-us and the US,
// scans over the last 90 days in several countries (with the anomalies and
// risk events they raise), a blacklisted and a whitelisted device, and a few
// events the engine scored from other signals, some of them disposed.
[[nodiscard]] std::expected<void, sql::Error> seed_demo(sql::Db& db);

}  // namespace platform_dev::inspection
