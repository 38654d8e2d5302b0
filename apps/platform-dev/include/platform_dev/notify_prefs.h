#pragma once
// Which notifications reach a user, and how: the event catalogue with its
// default channels, the user's and the enterprise's switches per event and
// channel ("inapp", "im"), and the user's quiet hours. During quiet hours a
// notification below "critical" is recorded in the console silently (no live
// pop-up) and its IM message is held until the quiet hours end; critical
// ones always go out.
#include <optional>
#include <string>
#include <vector>

#include "platform_dev/sqlite.h"

namespace platform_dev::notify {

struct CatalogEvent {
  std::string event_type;
  std::string domain;
  std::string title;
  std::string severity;  // "info", "warning" or "critical"
  std::vector<std::string> default_channels;
};

[[nodiscard]] const std::vector<CatalogEvent>& catalog();
[[nodiscard]] const CatalogEvent* find_event(std::string_view event_type);

struct QuietHours {
  int start_minute = 0;  // minutes after midnight, 0..1439
  int end_minute = 0;
  bool digest = false;
};

// Whether `minute` lies in [start, end), the window running over midnight
// when end is before start; an empty window (start == end) holds nothing.
[[nodiscard]] bool in_quiet_hours(const QuietHours& q, int minute);
// Minutes after midnight now, in the server's local time.
[[nodiscard]] int local_minute_now();

struct Plan {
  bool inapp = true;
  bool im = false;
  bool quiet = false;           // held by quiet hours
  bool digest = false;          // held for the quiet-hours digest
  std::int64_t release_at = 0;  // ms; when held, the end of the quiet hours
  std::string severity = "info";
};

// How a notification of `event_type` reaches the user now. An event outside
// the catalogue goes to the console only.
[[nodiscard]] std::expected<Plan, sql::Error> plan(sql::Db& db, std::string_view enterprise_id,
                                                   std::string_view user_id,
                                                   std::string_view event_type,
                                                   const std::optional<std::string>& severity,
                                                   int minute_now);

[[nodiscard]] std::expected<std::optional<QuietHours>, sql::Error> quiet_hours(
    sql::Db& db, std::string_view enterprise_id, std::string_view user_id);

}  // namespace platform_dev::notify
