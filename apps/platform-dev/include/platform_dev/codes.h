#pragma once
// Product codes: segments, batches, codes with their status, scans. Shared by
// the code routes (src/routes/codes.cpp, src/routes/code_life.cpp) and by the
// areas that look codes up (covert codes, trace). All functions expect the
// store lock to be held by the caller.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform_dev/http.h"
#include "platform_dev/router.h"
#include "platform_dev/sqlite.h"

namespace platform_dev::codes {

// Printed on codes when the operator picks no brand domain.
inline constexpr std::string_view kDefaultScanDomain = "q.quilora.example";
inline constexpr std::size_t kTokenLength = 14;
inline constexpr std::int64_t kMaxBatch = 1'000'000;

// "https://<domain>/q/<token>"
[[nodiscard]] std::string scan_url(std::string_view domain, std::string_view token);

// A fresh token: 80 random bits written in base 62, 14 characters.
[[nodiscard]] std::string token_from_bits(std::string_view ten_bytes);

// Letters, digits, hyphens and dots, at most 253 characters, with a dot and
// no empty label; answers it in lower case.
[[nodiscard]] std::optional<std::string> hostname(std::string_view text);

struct Code {
  std::int64_t id = 0;
  std::string token;
  std::string status;
  std::string batch_id;
  std::string segment_prefix;
  std::int64_t seq = 0;
};

// The code of the enterprise, or none.
[[nodiscard]] std::expected<std::optional<Code>, sql::Error> find(sql::Db& db,
                                                                  std::string_view enterprise,
                                                                  std::string_view token);

// The columns of a code record, for SELECTs whose rows go to `record_of`.
extern const std::string_view kRecordColumns;
[[nodiscard]] json record_of(const sql::Stmt& row);

// The code as the console reads it; none when it is not the enterprise's.
[[nodiscard]] std::expected<std::optional<json>, sql::Error> record(sql::Db& db,
                                                                    std::string_view enterprise,
                                                                    std::string_view token);

// 404 "码不存在: <token>".
[[nodiscard]] std::unexpected<HttpError> not_found(std::string_view token);

// The code of the enterprise; 404 when there is none, 500 on a storage failure.
[[nodiscard]] std::expected<Code, HttpError> existing(sql::Db& db, std::string_view enterprise,
                                                      std::string_view token);

// Answers a JSON list with one value per row of the prepared SELECT.
template <class ToJson>
[[nodiscard]] Result json_rows(std::expected<sql::Stmt, sql::Error> stmt, ToJson&& to_json) {
  if (!stmt) return storage_failure(stmt.error());
  json out = json::array();
  for (;;) {
    auto more = stmt->step();
    if (!more) return storage_failure(more.error());
    if (!*more) break;
    out.push_back(to_json(*stmt));
  }
  return Reply::of(out);
}

// Why a code in `status` cannot be bound (or, with `rebind`, re-bound); none
// when it can. Binding takes a printed code to assigned; an assigned code
// only changes by re-binding; active and void codes never change target.
[[nodiscard]] std::optional<std::string_view> bind_refusal(std::string_view status, bool rebind);

void add_batch_routes(Router& r);
void add_code_routes(Router& r);

// Demo segments and batches with scans spread over the last 90 days and
// several countries, for the enterprise "ent-demo".
[[nodiscard]] std::expected<void, sql::Error> seed_demo(sql::Db& db);

struct SeededCode {
  std::int64_t id = 0;
  std::string token;
};
// A blank batch of the demo enterprise in the existing segment `prefix`,
// issued `days_ago`, for other areas' demo rows.
[[nodiscard]] std::expected<std::vector<SeededCode>, sql::Error> seed_blank_batch(
    sql::Db& db, std::string_view prefix, std::string_view label, int count, int days_ago);

}  // namespace platform_dev::codes
