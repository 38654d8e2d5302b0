// The enterprise's audit log: searched and paged, and exported as CSV or
// JSON. Entries are written by the administrative writes themselves (see
// audit.h); nothing here changes them.
#include <ctime>

#include "platform_dev/admin_config.h"
#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/audit.h"
#include "platform_dev/json_body.h"

namespace platform_dev {
namespace {

// entry_of reads these by position, from id at 0 to after_json at 10. The order here and the
// numbers there must change together.
constexpr std::string_view kColumns =
    "id, source, occurred_at, actor_user_id, actor_email, action, resource_type, resource_id, "
    "ip_address, before_json, after_json";
// A parameter that is NULL makes its own test true, so one fixed text serves every mix of filters.
// The page query and the count share it with the same parameters ?1 to ?6, which keeps the total
// in line with the rows. The leading space is needed because the text is appended directly to a
// table name.
constexpr std::string_view kWhere =
    " WHERE enterprise_id = ?1 AND (?2 IS NULL OR actor_user_id = ?2) AND (?3 IS NULL OR "
    "resource_type = ?3) AND (?4 IS NULL OR source = ?4) AND (?5 IS NULL OR occurred_at >= ?5) "
    "AND (?6 IS NULL OR occurred_at < ?6)";

// An empty field means no restriction. The fields are bound in the order actor, resource_type,
// source, from, to, as ?2 to ?6 of kWhere.
struct Filter {
  std::optional<std::string> actor, resource_type, source;
  std::optional<std::int64_t> from, to;  // ms, end exclusive
};

// Midnight (server's local time) of "YYYY-MM-DD", in ms; `next` gives the day after.
std::optional<std::int64_t> day_start(std::string_view text, bool next) {
  // The length check and the extra %c work together: exactly three values must be read and nothing
  // may follow them. "2024-3-05x" also has ten characters, but the x is read as a fourth value and
  // the text is refused.
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (text.size() != 10 ||
      std::sscanf(std::string(text).c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3)
    return std::nullopt;
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  // Adding to the day is enough, since mktime carries over into the next month or year: 2024-12-31
  // with next set becomes day 32 of December, which is 1 January 2025.
  tm.tm_mday = d + (next ? 1 : 0);
  // With -1, mktime works out itself whether summer time applies. Together with the step by
  // calendar day, this gives midnight also after days of 23 or 25 hours.
  tm.tm_isdst = -1;
  const auto t = std::mktime(&tm);
  if (t == -1) return std::nullopt;
  return static_cast<std::int64_t>(t) * 1000;
}

// The end date is turned into the start of the following day because the query excludes its upper
// bound. With both dates set to 2024-03-05 the range runs from midnight on the 5th to midnight on
// the 6th, the whole day.
std::expected<Filter, HttpError> filter_of(const Request& req) {
  Filter f;
  // A blank value counts as absent, so an empty form field such as "source=" does not filter for
  // an empty source.
  const auto text = [&](const char* name) -> std::optional<std::string> {
    auto v = req.query_value(name);
    if (!v) return std::nullopt;
    auto t = trim(*v);
    return t.empty() ? std::nullopt : std::optional(t);
  };
  f.actor = text("actorUserId");
  f.resource_type = text("resourceType");
  f.source = text("source");
  // Each tuple holds the parameter name, the field of f to fill and whether to take the day after.
  // The pointers refer to the local f, which outlives the loop.
  for (auto [name, out, next] :
       {std::tuple{"startDate", &f.from, false}, std::tuple{"endDate", &f.to, true}}) {
    if (auto v = text(name)) {
      *out = day_start(*v, next);
      if (!*out) return fail(400, std::string(name) + " 必须是 YYYY-MM-DD 日期");
    }
  }
  return f;
}

// Both the list and the export build their entries here, so they show the same values. The text
// columns default to '' in the table, and an empty one is given out as null. The id is an integer
// in the table but a string in the JSON.
json entry_of(const sql::Stmt& s) {
  json e = {{"id", std::to_string(s.int64(0))},
            {"source", s.text(1)},
            {"occurredAt", iso8601_utc(s.int64(2))},
            {"actorUserId", s.is_null(3) || s.text(3).empty() ? json() : json(s.text(3))},
            {"actorEmail", s.is_null(4) || s.text(4).empty() ? json() : json(s.text(4))},
            {"action", s.text(5)},
            {"resourceType", s.text(6).empty() ? json() : json(s.text(6))},
            {"resourceId", s.text(7).empty() ? json() : json(s.text(7))},
            {"ipAddress", s.text(8).empty() ? json() : json(s.text(8))},
            {"before", admin::json_column(s, 9, json())},
            {"after", admin::json_column(s, 10, json())}};
  return e;
}

// The newest entries come first. The id breaks ties between entries of the same millisecond;
// without it, rows with equal times could swap places between pages and be shown twice or missed.
template <class F>
std::expected<void, sql::Error> each_entry(sql::Db& db, const std::string& ent, const Filter& f,
                                           std::int64_t limit, std::int64_t offset, F&& fn) {
  return admin::each_row(
      db.query("SELECT " + std::string(kColumns) + " FROM audit_logs" + std::string(kWhere) +
                   " ORDER BY occurred_at DESC, id DESC LIMIT ?7 OFFSET ?8",
               ent, f.actor, f.resource_type, f.source, f.from, f.to, limit, offset),
      fn);
}

Result list(Call& c) {
  auto f = filter_of(c.req);
  if (!f) return std::unexpected(f.error());
  const auto page = page_of(c.req, 25, 200);
  if (!page) return std::unexpected(page.error());
  const auto& ent = c.user().enterprise_id;
  auto guard = c.app.store().read();
  json data = json::array();
  if (auto r = each_entry(guard.db(), ent, *f, page->limit, page->offset,
                          [&](const sql::Stmt& s) { data.push_back(entry_of(s)); });
      !r)
    return storage_failure(r.error());
  // The count has no LIMIT: with 60 matches and a page of 25, data holds 25 entries and total is
  // 60.
  auto total = guard->query("SELECT COUNT(*) FROM audit_logs" + std::string(kWhere), ent, f->actor,
                            f->resource_type, f->source, f->from, f->to);
  if (!total) return storage_failure(total.error());
  // COUNT(*) gives one row even when nothing matches, so only a failed step needs handling.
  if (auto r = total->step(); !r) return storage_failure(r.error());
  return Reply::of({{"data", data}, {"total", total->int64(0)}});
}

// A CSV field: quoted when needed; text a spreadsheet would run as a
// formula gets a leading "'".
std::string csv_field(std::string v) {
  // The apostrophe goes in before the quoting test, so it ends up inside the quotes: =A1,"x"
  // becomes "'=A1,""x""".
  if (!v.empty() &&
      (v[0] == '=' || v[0] == '+' || v[0] == '-' || v[0] == '@' || v[0] == '\t' || v[0] == '\r'))
    v.insert(v.begin(), '\'');
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string out = "\"";
  for (char ch : v) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + '"';
}

// Null becomes an empty field and a string loses its JSON quotes. Other values, such as the before
// and after objects, are written as JSON on one line, with invalid UTF-8 replaced, since dump
// would otherwise throw.
std::string text_of(const json& v) {
  if (v.is_null()) return "";
  if (v.is_string()) return v.get<std::string>();
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Since each_entry gives the newest first, a longer result keeps its latest 100,000 entries.
constexpr std::int64_t kExportMax = 100'000;

// The format and the filters are checked before the store is read. The whole file is then built in
// memory, in out for CSV or in all for JSON, so an error halfway can still be answered with a
// proper status.
Result export_log(Call& c) {
  const auto format = c.req.query_value("format").value_or("csv");
  if (format != "csv" && format != "json")
    return fail(400, "不支持的导出格式: " + format + "(可选 csv、json)");
  auto f = filter_of(c.req);
  if (!f) return std::unexpected(f.error());
  const auto& ent = c.user().enterprise_id;
  std::string out;
  json all = json::array();
  // These are keys of entry_of and also the CSV header and column order; id is left out of the
  // CSV. A name that entry_of does not set would give a column of empty fields.
  static const std::vector<std::string> kFields = {
      "occurredAt",   "source",     "actorEmail", "actorUserId", "action",
      "resourceType", "resourceId", "ipAddress",  "before",      "after"};
  if (format == "csv") {
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding of the Chinese
    // text.
    out = "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < kFields.size(); ++i) out += (i ? "," : "") + kFields[i];
    out += "\r\n";
  }
  {
    // The block ends the read guard before the write lock is taken below.
    auto guard = c.app.store().read();
    auto r = each_entry(guard.db(), ent, *f, kExportMax, 0, [&](const sql::Stmt& s) {
      auto e = entry_of(s);
      if (format == "json") {
        all.push_back(std::move(e));
        return;
      }
      for (std::size_t i = 0; i < kFields.size(); ++i)
        out += (i ? "," : "") + csv_field(text_of(e[kFields[i]]));
      out += "\r\n";
    });
    if (!r) return storage_failure(r.error());
  }
  {
    auto guard = c.app.store().lock();
    // The export is itself recorded, after the rows were read, so the file does not contain its
    // own entry. If recording fails the caller gets an error and no file.
    auto e = audit::of_call(c, "audit.export", "audit-log");
    e.after = json{{"format", format}};
    if (auto r = audit::record(guard.db(), e); !r) return storage_failure(r.error());
  }
  // The first ten characters of the ISO time are the date in UTC, giving a name such as
  // audit-logs-2024-03-05.csv.
  const auto day = iso8601_utc(now_ms()).substr(0, 10);
  const auto name = "audit-logs-" + day + "." + format;
  auto reply = format == "csv" ? Reply::bytes(std::move(out), "text/csv; charset=utf-8")
                               : Reply::bytes(all.dump(2), "application/json; charset=utf-8");
  reply.header("Content-Disposition", "attachment; filename=\"" + name + "\"");
  return reply;
}

// Reading and exporting have separate scope lists, so one can be granted without the other.
void add_routes(Router& r) {
  r.add({"GET", "/audit-logs/unified", Access::Signed, admin::kAuditRead, false, list});
  r.add({"GET", "/audit-logs/export", Access::Signed, admin::kAuditExport, false, export_log});
}

}  // namespace

// The index serves both the enterprise test and the order by time in each_entry. AUTOINCREMENT
// never reuses an id, so a higher id means a later insert. There is no demo data to seed, hence
// the nullptr.
Area audit_area() {
  return {"audit",
          {{"audit-1", R"sql(
CREATE TABLE audit_logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  enterprise_id TEXT NOT NULL,
  source TEXT NOT NULL DEFAULT 'enterprise',
  occurred_at INTEGER NOT NULL,
  actor_user_id TEXT NOT NULL DEFAULT '',
  actor_email TEXT NOT NULL DEFAULT '',
  action TEXT NOT NULL,
  resource_type TEXT NOT NULL DEFAULT '',
  resource_id TEXT NOT NULL DEFAULT '',
  ip_address TEXT NOT NULL DEFAULT '',
  before_json TEXT,
  after_json TEXT
);
CREATE INDEX audit_logs_by_time ON audit_logs (enterprise_id, occurred_at DESC);
)sql"}},
          add_routes,
          nullptr};
}

}  // namespace platform_dev
