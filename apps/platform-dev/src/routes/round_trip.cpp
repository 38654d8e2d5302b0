// Repurchase (round-trip) codes: a discount code issued to a consumer,
// pushed to the brand's connected store, redeemed there on a repeat purchase
// (the store writes the order back) or voided by staff. A code past its
// expiry reads as "expired" without anyone having to sweep the table.
#include "platform_dev/app.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"
#include "platform_dev/marketing.h"
#include "platform_dev/marketing_routes.h"

namespace platform_dev::marketing {
namespace {

// Milliseconds in a day, 86,400,000, the same unit now_ms() is combined with in issue. The LL
// suffix makes the multiplication 64-bit.
constexpr std::int64_t kDay = 24LL * 3600 * 1000;
// At this cap the offset is 3650 * 86,400,000 = 315,360,000,000 ms, which overflows 32 bits but
// fits easily in int64. The error text in issue spells out the same limit, so change both
// together.
constexpr std::int64_t kMaxExpiryDays = 3650;
constexpr std::size_t kMaxProfileId = 128;

// Computed at read time; "?1" is the current time.
constexpr std::string_view kColumns =
    "id, code, value, CASE WHEN status = 'issued' AND expires_at IS NOT NULL AND expires_at <= ?1 "
    "THEN 'expired' ELSE status END, profile_id, pushed_to_store, order_ref, redeemed_cents, "
    "issued_at, expires_at, redeemed_at, voided_at";

// Reads columns by position, so the indexes here must follow the order of kColumns exactly. Column
// 3 is the computed status, which may say "expired" while the row still holds 'issued'.
json code_of(const sql::Stmt& s) {
  json out = {{"id", s.text(0)},
              {"code", s.text(1)},
              {"value", s.text(2)},
              {"status", s.text(3)},
              {"pushedToStore", s.int64(5) != 0},
              {"issuedAt", iso8601_utc(s.int64(8))}};
  // Null columns are left out of the object instead of being sent as JSON null, so a client tests
  // for the key.
  if (!s.is_null(4)) out["profileId"] = s.text(4);
  if (!s.is_null(6)) out["orderRef"] = s.text(6);
  if (!s.is_null(7)) out["redeemedAmount"] = units(s.int64(7));
  for (auto [col, key] : {std::pair{9, "expiresAt"}, {10, "redeemedAt"}, {11, "voidedAt"}})
    if (!s.is_null(col)) out[key] = iso8601_utc(s.int64(col));
  return out;
}

// True when the enterprise has at least one link row, false when it has none. A database failure
// comes back as an error, so it can't be mistaken for "not connected".
std::expected<bool, sql::Error> store_connected(sql::Db& db, std::string_view ent) {
  auto s = db.query("SELECT 1 FROM marketing_store_links WHERE enterprise_id = ?1", ent);
  if (!s) return std::unexpected(s.error());
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  return *row;
}

// A missing profileId and one that is blank after trimming both give an empty filter, which the
// query treats as "all profiles".
Result list(Call& c) {
  auto profile = c.req.query_value("profileId");
  const auto filter = profile ? trim(*profile) : std::string();
  auto guard = c.app.store().lock();
  // ?1 is taken by the clock inside kColumns, so the query's own parameters start at ?2. The rowid
  // tie-break keeps codes issued in the same millisecond in newest-first order.
  return codes::json_rows(
      guard->query("SELECT " + std::string(kColumns) +
                       " FROM round_trip_codes WHERE enterprise_id = ?2 AND (?3 = '' OR "
                       "profile_id = ?3) ORDER BY issued_at DESC, rowid DESC",
                   now_ms(), c.user().enterprise_id, filter),
      code_of);
}

// Looks up by id alone, without an enterprise filter, so callers must first establish that the row
// belongs to the user's enterprise. Callers also hold the store lock, since db comes from their
// guard.
Result answer_code(sql::Db& db, std::string_view id, int status) {
  auto s =
      first_row(db.query("SELECT " + std::string(kColumns) + " FROM round_trip_codes WHERE id = ?2",
                         now_ms(), id),
                "折扣码不存在");
  if (!s) return std::unexpected(s.error());
  return Reply::of(code_of(*s), status);
}

Result issue(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto value = required_text(*body, "value");
  if (!value) return std::unexpected(value.error());
  if (auto face = face_value(*value); !face) return fail(400, face.error());
  auto profile = optional_trimmed(*body, "profileId");
  if (!profile) return std::unexpected(profile.error());
  if (*profile && (*profile)->size() > kMaxProfileId) return fail(400, "profileId 过长");
  std::optional<std::int64_t> days;
  if (const auto it = body->find("expiresDays"); it != body->end() && !it->is_null()) {
    if (!it->is_number_integer() || it->get<std::int64_t>() < 0 ||
        it->get<std::int64_t>() > kMaxExpiryDays)
      return fail(400, "expiresDays 须为 0 到 3650 的整数");
    // Zero, like null or a missing field, leaves days empty; expires_at is then stored as null and
    // the code never expires.
    if (it->get<std::int64_t>() > 0) days = it->get<std::int64_t>();
  }
  const auto& who = c.user();
  const auto now = now_ms();
  const auto id = crypto::random_id("rt_", 8);
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  // The flag is a snapshot of whether a store link exists at issue time, and it is saved with the
  // row.
  auto pushed = store_connected(db, who.enterprise_id);
  if (!pushed) return storage_failure(pushed.error());
  std::optional<std::int64_t> expires;
  // For example, 30 days adds 2,592,000,000 ms to the issue time.
  if (days) expires = now + *days * kDay;
  // Codes are short; a clash with an earlier one is rare and simply retried.
  for (int attempt = 0;; ++attempt) {
    // OR IGNORE turns a uniqueness clash into zero inserted rows instead of an error, and that
    // count drives the retry. Each pass draws a new code while the id stays the same.
    auto r = db.run(
        "INSERT OR IGNORE INTO round_trip_codes (id, enterprise_id, code, value, profile_id, "
        "status, pushed_to_store, issued_by, issued_at, expires_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, 'issued', ?6, ?7, ?8, ?9)",
        id, who.enterprise_id, readable_code("RT-", 8), *value, *profile, *pushed, who.user_id, now,
        expires);
    if (!r) return storage_failure(r.error());
    if (*r == 1) break;
    // attempt counts from 0, so 4 is the fifth and last try.
    if (attempt == 4) return storage_failure("no free repurchase code after 5 attempts");
  }
  return answer_code(db, id, 201);
}

Result void_code(Call& c) {
  const auto& who = c.user();
  const auto& id = c.param("roundTripId");
  const auto now = now_ms();
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  // Expiry is fetched beside the raw status because an expired row still stores 'issued'; the
  // voidable check needs both.
  auto s = first_row(db.query("SELECT status, expires_at IS NOT NULL AND expires_at <= ?3 FROM "
                              "round_trip_codes WHERE id = ?1 AND enterprise_id = ?2",
                              id, who.enterprise_id, now),
                     "折扣码不存在");
  if (!s) return std::unexpected(s.error());
  if (auto ok = round_trip_voidable(s->text(0), s->int64(1) != 0); !ok)
    return fail(409, ok.error());
  // The status condition keeps a row that has already left 'issued' from having its state or void
  // details overwritten.
  if (auto r = db.run("UPDATE round_trip_codes SET status = 'void', voided_by = ?2, voided_at = ?3 "
                      "WHERE id = ?1 AND status = 'issued'",
                      id, who.user_id, now);
      !r)
    return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  // The guard is still held after the commit, so the reply is read under the same lock as the
  // update.
  return answer_code(db, id, 200);
}

// The connected store reports a repeat purchase that used the code.
Result redeem(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto order = store_order(*body, true);
  if (!order) return std::unexpected(order.error());
  const auto& who = c.user();
  const auto now = now_ms();
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  // Matching on enterprise as well as code means another enterprise's code is answered as not
  // found.
  auto s = first_row(db.query("SELECT id, status, expires_at IS NOT NULL AND expires_at <= ?3 FROM "
                              "round_trip_codes WHERE code = ?1 AND enterprise_id = ?2",
                              order->code, who.enterprise_id, now),
                     "折扣码不存在");
  if (!s) return std::unexpected(s.error());
  const auto id = s->text(0);
  const auto status = s->text(1);
  // Stored end states are tested before expiry, so a code redeemed in time and presented again
  // after its expiry date is reported as redeemed, not expired.
  if (status == "redeemed") return fail(409, "折扣码已核销");
  if (status == "void") return fail(409, "折扣码已作废");
  // The comparison is inclusive: a code is already refused at the exact millisecond of expires_at.
  if (s->int64(2) != 0) return fail(409, "折扣码已过期");
  if (auto r = db.run(
          "UPDATE round_trip_codes SET status = 'redeemed', order_ref = ?2, redeemed_cents = ?3, "
          "redeemed_at = ?4 WHERE id = ?1 AND status = 'issued'",
          id, order->order_ref, order->cents, now);
      !r)
    return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return answer_code(db, id, 200);
}

}  // namespace

void add_round_trip_routes(Router& r) {
  // Listing needs only the read scopes; the three routes that change a code require the manage
  // scopes.
  r.add({"GET", "/quilora/round-trip", Access::Signed, kReadScopes, false, list});
  r.add({"POST", "/quilora/round-trip/issue", Access::Signed, kManageScopes, false, issue});
  r.add({"POST", "/quilora/round-trip/redeem", Access::Signed, kManageScopes, false, redeem});
  r.add({"POST", "/quilora/round-trip/{roundTripId}/void", Access::Signed, kManageScopes, false,
         void_code});
}

}  // namespace platform_dev::marketing
