/*
 * Decides how one event reaches one user. plan() takes severity and default channels from the
 * catalogue, lets stored switches override the channels, and then holds back what is not critical
 * during quiet hours. Times of day are minutes since local midnight, 0 to 1439, and the caller
 * passes in the current one.
 */
#include "platform_dev/notify_prefs.h"

#include <algorithm>
#include <ctime>

#include "platform_dev/http.h"

namespace platform_dev::notify {

// Built once and never changed, which keeps the pointers handed out by find_event valid.
const std::vector<CatalogEvent>& catalog() {
  static const std::vector<CatalogEvent> all = {
      {"cloud.balance_low", "cloud", "云账号余额不足", "warning", {"inapp", "im"}},
      {"cloud.check_failed", "cloud", "云账号检查失败", "critical", {"inapp", "im"}},
      {"finance.invoice_ready", "finance", "账单已生成", "info", {"inapp"}},
      {"health.score_drop", "health", "账号健康分下降", "warning", {"inapp", "im"}},
      {"integrations.test_failed", "integrations", "集成测试失败", "warning", {"inapp"}},
      {"ops.daily_report", "ops", "运营日报", "info", {"inapp", "im"}},
      {"products.code_batch_done", "products", "码批次生成完成", "info", {"inapp"}},
      {"shield.sso_changed", "shield", "单点登录配置变更", "critical", {"inapp", "im"}},
      {"shield.login_anomaly", "shield", "异常登录提醒", "critical", {"inapp", "im"}},
      {"system.welcome", "system", "欢迎使用", "info", {"inapp"}},
      {"openclaw.approval_pending", "openclaw", "AI 写操作待确认", "warning", {"inapp", "im"}},
  };
  return all;
}

const CatalogEvent* find_event(std::string_view event_type) {
  const auto& all = catalog();
  const auto it = std::find_if(all.begin(), all.end(),
                               [&](const CatalogEvent& e) { return e.event_type == event_type; });
  return it == all.end() ? nullptr : &*it;
}

bool in_quiet_hours(const QuietHours& q, int minute) {
  // Equal ends mean no quiet hours at all, not a full day.
  if (q.start_minute == q.end_minute) return false;
  if (q.start_minute < q.end_minute) return minute >= q.start_minute && minute < q.end_minute;
  // The window runs over midnight. With 1320 to 420 (22:00 to 07:00), minutes 1380 and 60 are
  // quiet, while 420 is not because the end is exclusive.
  return minute >= q.start_minute || minute < q.end_minute;
}

int local_minute_now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_hour * 60 + tm.tm_min;
}

// The outer expected carries a database error; an empty inner optional means the user has no quiet
// hours stored.
std::expected<std::optional<QuietHours>, sql::Error> quiet_hours(sql::Db& db,
                                                                 std::string_view enterprise,
                                                                 std::string_view user) {
  auto s = db.query(
      "SELECT start_minute, end_minute, digest_enabled FROM notification_quiet_hours WHERE "
      "enterprise_id = ?1 AND user_id = ?2",
      enterprise, user);
  if (!s) return std::unexpected(s.error());
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<QuietHours>{};
  return std::optional<QuietHours>{
      QuietHours{static_cast<int>(s->int64(0)), static_cast<int>(s->int64(1)), s->int64(2) != 0}};
}

namespace {

// The user's switch, else the enterprise's, else the catalogue default.
std::expected<bool, sql::Error> channel_on(sql::Db& db, std::string_view enterprise,
                                           std::string_view user, const CatalogEvent& e,
                                           std::string_view channel) {
  // An empty user_id marks the enterprise-wide row. The expression user_id = '' sorts 0 before 1,
  // so the user's own row comes first and LIMIT 1 picks it when both exist.
  auto s = db.query(
      "SELECT is_enabled FROM notification_preferences WHERE enterprise_id = ?1 AND event_type = "
      "?3 AND channel = ?4 AND user_id IN (?2, '') ORDER BY user_id = '' LIMIT 1",
      enterprise, user, e.event_type, channel);
  if (!s) return std::unexpected(s.error());
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  if (*row) return s->int64(0) != 0;
  return std::find(e.default_channels.begin(), e.default_channels.end(), channel) !=
         e.default_channels.end();
}

}  // namespace

std::expected<Plan, sql::Error> plan(sql::Db& db, std::string_view enterprise,
                                     std::string_view user, std::string_view event_type,
                                     const std::optional<std::string>& severity, int minute_now) {
  Plan p;
  const auto* e = find_event(event_type);
  // An event type missing from the catalogue reads no switches and keeps the channel values that
  // Plan starts with.
  if (e != nullptr) {
    p.severity = e->severity;
    auto inapp = channel_on(db, enterprise, user, *e, "inapp");
    if (!inapp) return std::unexpected(inapp.error());
    auto im = channel_on(db, enterprise, user, *e, "im");
    if (!im) return std::unexpected(im.error());
    p.inapp = *inapp;
    p.im = *im;
  }
  // Must come before the critical test: a caller passing "critical" bypasses quiet hours, and one
  // passing "info" brings a critical event under them.
  if (severity) p.severity = *severity;
  if (p.severity == "critical") return p;
  auto q = quiet_hours(db, enterprise, user);
  if (!q) return std::unexpected(q.error());
  if (*q && in_quiet_hours(**q, minute_now)) {
    p.quiet = true;
    p.digest = (*q)->digest;
    // Adding 1440 keeps the difference positive over midnight. At minute 1380 with an end of 420
    // this gives 480, eight hours; at minute 60 it gives 1800 % 1440 = 360.
    const int wait = ((*q)->end_minute - minute_now + 1440) % 1440;
    // now_ms() still contains the seconds of the running minute, so when minute_now is current the
    // release falls within the end minute and not before it.
    p.release_at = now_ms() + static_cast<std::int64_t>(wait) * 60'000;
  }
  return p;
}

}  // namespace platform_dev::notify
