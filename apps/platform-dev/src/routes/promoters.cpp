// Promoters (shop assistants): registered, given personal codes, credited a
// commission for each order that used one of their codes, and paid through
// the settlement of those commissions (pending -> approved -> paid, or
// rejected). Deleting a promoter keeps their orders and commissions.
#include "platform_dev/app.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"
#include "platform_dev/marketing.h"
#include "platform_dev/marketing_routes.h"

namespace platform_dev::marketing {
namespace {

// Compared with name->size(), which counts bytes and not characters: 60 bytes hold 60 ASCII
// letters but just 20 Chinese characters of three bytes each in UTF-8.
constexpr std::size_t kMaxName = 60;
// Commission credited on an order, in percent of its amount.
constexpr std::int64_t kCommissionPercent = 5;

// Each count is its own subquery and not a join, because joining codes and commissions together
// would multiply their rows: 2 codes and 3 commissions would count as 6. "orders" counts
// commission rows in whatever status, rejected ones included. Promoters created in the same
// millisecond fall back to rowid, so the order stays fixed.
Result list(Call& c) {
  auto guard = c.app.store().lock();
  return codes::json_rows(
      guard->query("SELECT p.id, p.name, p.status, p.created_at, "
                   "(SELECT COUNT(*) FROM promoter_codes k WHERE k.promoter_id = p.id), "
                   "(SELECT COUNT(*) FROM promoter_commissions m WHERE m.promoter_id = p.id) "
                   "FROM promoters p WHERE p.enterprise_id = ?1 ORDER BY p.created_at, p.rowid",
                   c.user().enterprise_id),
      [](const sql::Stmt& s) {
        // Read by position: the column order here must follow the SELECT above.
        return json{{"id", s.text(0)},     {"name", s.text(1)},
                    {"status", s.text(2)}, {"createdAt", iso8601_utc(s.int64(3))},
                    {"codes", s.int64(4)}, {"orders", s.int64(5)}};
      });
}

Result add(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto name = required_text(*body, "name");
  if (!name) return std::unexpected(name.error());
  if (name->size() > kMaxName) return fail(400, "导购名过长");
  // The id and the parsed body are ready before the store is locked, so a refused request takes no
  // lock.
  const auto id = crypto::random_id("prm_", 6);
  auto guard = c.app.store().lock();
  if (auto r = guard->run("INSERT INTO promoters (id, enterprise_id, name, status, created_at) "
                          "VALUES (?1, ?2, ?3, 'active', ?4)",
                          id, c.user().enterprise_id, *name, now_ms());
      !r)
    return storage_failure(r.error());
  // The status repeats the 'active' literal of the INSERT; the two have to change together.
  return Reply::of({{"id", id}, {"name", *name}, {"status", "active"}}, 201);
}

// The promoter's status, or 404.
std::expected<std::string, HttpError> promoter_status(sql::Db& db, std::string_view ent,
                                                      std::string_view id) {
  // A promoter of another enterprise gets the same 404 as an unknown id, since the enterprise is
  // part of the WHERE. summary and issue_code call this first and rely on it in later queries that
  // filter by promoter alone.
  auto s = first_row(
      db.query("SELECT status FROM promoters WHERE id = ?1 AND enterprise_id = ?2", id, ent),
      "导购不存在");
  if (!s) return std::unexpected(s.error());
  return s->text(0);
}

// Enables or disables a promoter; the name can't be changed here. Disabling touches no codes or
// commissions, but issue_code and record_order both look at the status and answer 409 from then
// on.
Result update(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto status = required_text(*body, "status");
  if (!status) return std::unexpected(status.error());
  if (*status != "active" && *status != "disabled")
    return fail(400, "status 只能是 active 或 disabled");
  auto guard = c.app.store().lock();
  auto r = guard->run("UPDATE promoters SET status = ?3 WHERE id = ?1 AND enterprise_id = ?2",
                      c.param("promoterId"), c.user().enterprise_id, *status);
  if (!r) return storage_failure(r.error());
  // The row count tells an unknown id from a success. SQLite counts a matched row even when the
  // value stays the same, so setting the current status again still succeeds.
  if (*r == 0) return fail(404, "导购不存在");
  return Reply::empty();
}

// Deletes the promoter row alone. Its commissions stay readable because record_order copied the
// promoter's name into them, while summary answers 404 for the id from then on, and record_order
// finds no promoter behind its codes.
Result remove(Call& c) {
  auto guard = c.app.store().lock();
  auto r = guard->run("DELETE FROM promoters WHERE id = ?1 AND enterprise_id = ?2",
                      c.param("promoterId"), c.user().enterprise_id);
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, "导购不存在");
  return Reply::empty();
}

// Commission sums per status; the total is what is or will be owed, so it
// leaves rejected commissions out.
Result summary(Call& c) {
  const auto& ent = c.user().enterprise_id;
  const auto& id = c.param("promoterId");
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  // Without this check an unknown promoter would look like one with no commissions: the grouped
  // query below would give no rows and the answer would be all zeros.
  if (auto st = promoter_status(db, ent, id); !st) return std::unexpected(st.error());
  auto s = db.query(
      "SELECT status, SUM(amount_cents), COUNT(*) FROM promoter_commissions "
      "WHERE enterprise_id = ?1 AND promoter_id = ?2 GROUP BY status",
      ent, id);
  if (!s) return storage_failure(s.error());
  // Starting all four statuses at zero keeps them in the answer when the query has no row for
  // them; GROUP BY returns just the statuses that occur.
  json by_status = {{"pending", 0}, {"approved", 0}, {"paid", 0}, {"rejected", 0}};
  // Copied while by_status still holds zeros, so it has to come before the loop.
  json counts = by_status;
  std::int64_t total = 0;
  std::int64_t orders = 0;
  for (;;) {
    auto row = s->step();
    if (!row) return storage_failure(row.error());
    if (!*row) break;
    const auto status = s->text(0);
    by_status[status] = units(s->int64(1));
    counts[status] = s->int64(2);
    orders += s->int64(2);
    // Summed in cents and converted once in the reply. With 500 cents pending, 1000 paid and 250
    // rejected, the total is 1500 cents, although "orders" includes the rejected ones as well.
    if (status != "rejected") total += s->int64(1);
  }
  auto k = db.query("SELECT COUNT(*) FROM promoter_codes WHERE promoter_id = ?1", id);
  if (!k) return storage_failure(k.error());
  // A COUNT without GROUP BY gives exactly one row, even for no codes, so just the error needs
  // checking.
  if (auto row = k->step(); !row) return storage_failure(row.error());
  return Reply::of({{"promoterId", id},
                    {"total", units(total)},
                    {"byStatus", by_status},
                    {"counts", counts},
                    {"orders", orders},
                    {"codes", k->int64(0)}});
}

// The guard is held from the status check through the insert, so the promoter is still active when
// the code is stored. Codes add up: each call issues a further one and leaves the earlier ones in
// place.
Result issue_code(Call& c) {
  const auto& ent = c.user().enterprise_id;
  const auto& id = c.param("promoterId");
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto status = promoter_status(db, ent, id);
  if (!status) return std::unexpected(status.error());
  if (*status != "active") return fail(409, "导购已停用,不能发专属码");
  // INSERT OR IGNORE turns a clash with an existing code into a row count of 0 instead of an
  // error, and the next round draws a new code. A real storage error ends the loop at once; five
  // clashes in a row are reported as a storage failure.
  for (int attempt = 0; attempt < 5; ++attempt) {
    auto code = readable_code("PR-", 7);
    auto r = db.run(
        "INSERT OR IGNORE INTO promoter_codes (code, enterprise_id, promoter_id, issued_at) "
        "VALUES (?1, ?2, ?3, ?4)",
        code, ent, id, now_ms());
    if (!r) return storage_failure(r.error());
    if (*r == 1) return Reply::of({{"code", code}, {"promoterId", id}}, 201);
  }
  return storage_failure("no free promoter code after 5 attempts");
}

// Reads columns by position, so it depends on the SELECT in commissions. decidedAt and code are
// left out when NULL; a new commission has no decidedAt until set_commission writes one.
json commission_of(const sql::Stmt& s) {
  json out = {{"id", s.text(0)},
              {"promoterId", s.text(1)},
              {"promoterName", s.text(2)},
              {"orderRef", s.text(3)},
              {"orderAmount", units(s.int64(4))},
              {"amount", units(s.int64(5))},
              {"status", s.text(6)},
              {"createdAt", iso8601_utc(s.int64(7))}};
  if (!s.is_null(8)) out["decidedAt"] = iso8601_utc(s.int64(8));
  if (!s.is_null(9)) out["code"] = s.text(9);
  return out;
}

Result commissions(Call& c) {
  auto guard = c.app.store().lock();
  return codes::json_rows(
      guard->query("SELECT id, promoter_id, promoter_name, order_ref, order_cents, amount_cents, "
                   "status, created_at, decided_at, code FROM promoter_commissions "
                   "WHERE enterprise_id = ?1 ORDER BY created_at DESC, rowid DESC",
                   c.user().enterprise_id),
      commission_of);
}

// Moves one commission to the requested status. Whether the move is allowed depends on the stored
// status, so reading it, checking it and writing the new one happen under one lock and in one
// transaction.
Result set_commission(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto to = required_text(*body, "status");
  if (!to) return std::unexpected(to.error());
  // "pending" is a known status but refused as a target: record_order gives it to new commissions,
  // and nothing moves back to it.
  if (*to == "pending" || !known_commission_status(*to))
    return fail(400, "status 只能是 approved、paid 或 rejected");
  const auto& who = c.user();
  const auto& id = c.param("commissionId");
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto s = first_row(
      db.query("SELECT status FROM promoter_commissions WHERE id = ?1 AND enterprise_id = ?2", id,
               who.enterprise_id),
      "佣金记录不存在");
  if (!s) return std::unexpected(s.error());
  // commission_step gets the current and the wanted status; its refusal text goes to the client as
  // a 409.
  if (auto ok = commission_step(s->text(0), *to); !ok) return fail(409, ok.error());
  // The id alone is enough here, since the SELECT above has tied it to the caller's enterprise.
  // Each step overwrites decided_by and decided_at, so a commission that was approved and then
  // paid shows who paid it and when.
  if (auto r =
          db.run("UPDATE promoter_commissions SET status = ?2, decided_by = ?3, decided_at = ?4 "
                 "WHERE id = ?1",
                 id, *to, who.user_id, now_ms());
      !r)
    return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of({{"id", id}, {"status", *to}});
}

// The store reports an order that used a promoter's code.
Result record_order(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto order = store_order(*body, false);
  if (!order) return std::unexpected(order.error());
  // Integer arithmetic in cents; the added 50 rounds to the nearest cent, halves up. 1990 cents
  // give (9950 + 50) / 100 = 100, and 1989 give (9945 + 50) / 100 = 99.
  const auto commission = (order->cents * kCommissionPercent + 50) / 100;
  const auto& ent = c.user().enterprise_id;
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto s =
      first_row(db.query("SELECT p.id, p.name, p.status FROM promoter_codes k JOIN promoters "
                         "p ON p.id = k.promoter_id WHERE k.code = ?1 AND k.enterprise_id = ?2",
                         order->code, ent),
                "专属码不存在: " + order->code);
  if (!s) return std::unexpected(s.error());
  // Codes issued before the promoter was disabled still exist, so the status has to be checked for
  // each order and not just when a code is issued.
  if (s->text(2) != "active") return fail(409, "导购已停用,订单不计佣");
  const auto id = crypto::random_id("cms_", 6);
  // Name and code are copied into the commission so that it can be listed without the promoter.
  // The values come straight from the current row of s, which must therefore stay open until the
  // insert has run.
  auto r = db.run(
      "INSERT OR IGNORE INTO promoter_commissions (id, enterprise_id, promoter_id, promoter_name, "
      "code, order_ref, order_cents, amount_cents, status, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'pending', ?9)",
      id, ent, s->text(0), s->text(1), order->code, order->order_ref, order->cents, commission,
      now_ms());
  if (!r) return storage_failure(r.error());
  // An ignored insert means the order already has its commission, so a store that reports the same
  // order twice gets a 409 and no second credit.
  if (*r == 0) return fail(409, "订单已计佣: " + order->order_ref);
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::of({{"id", id}, {"amount", units(commission)}, {"status", "pending"}}, 201);
}

}  // namespace

// Reads take kReadScopes and changes kManageScopes. The names in braces are the ones the handlers
// ask c.param for, so renaming one here means renaming it there too.
void add_promoter_routes(Router& r) {
  r.add({"GET", "/quilora/promoters", Access::Signed, kReadScopes, false, list});
  r.add({"POST", "/quilora/promoters", Access::Signed, kManageScopes, false, add});
  r.add({"POST", "/quilora/promoters/orders", Access::Signed, kManageScopes, false, record_order});
  r.add({"GET", "/quilora/promoters/commissions/list", Access::Signed, kReadScopes, false,
         commissions});
  r.add({"POST", "/quilora/promoters/commissions/{commissionId}/status", Access::Signed,
         kManageScopes, false, set_commission});
  r.add({"PUT", "/quilora/promoters/{promoterId}", Access::Signed, kManageScopes, false, update});
  r.add(
      {"DELETE", "/quilora/promoters/{promoterId}", Access::Signed, kManageScopes, false, remove});
  r.add({"GET", "/quilora/promoters/{promoterId}/summary", Access::Signed, kReadScopes, false,
         summary});
  r.add({"POST", "/quilora/promoters/{promoterId}/codes", Access::Signed, kManageScopes, false,
         issue_code});
}

}  // namespace platform_dev::marketing
