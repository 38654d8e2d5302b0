// Gift cards: issued one by one or in batches (one transaction per batch),
// looked up by code, delivered to their owner, voided for good. Balances are
// whole cents.
#include <algorithm>
#include <cctype>

#include "platform_dev/app.h"
#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"
#include "platform_dev/marketing_routes.h"

namespace platform_dev::marketing {
namespace {

// Issues, reads, delivers and voids gift cards for the signed-in user's enterprise. read_issue()
// checks the amount, currency and owner, insert_card() stores a card under a generated code, and
// existing() finds a card by code within the enterprise. Voiding and delivering hold the store
// lock and a transaction from the status check to the write, so the status cannot change in
// between. The largest balance is 10,000,000 cents, or 100,000.00.
constexpr std::int64_t kMaxBalance = 10'000'000;
constexpr std::int64_t kMaxBatch = 1000;
// Compared with size(), so the limit is in bytes: 128 pass, 129 do not.
constexpr std::size_t kMaxProfileId = 128;

// card_of() reads these columns by position; keep both in step when one changes.
constexpr std::string_view kColumns =
    "code, balance, initial_balance, currency, owner_profile, status, batch_id, issued_at, "
    "delivered_at, voided_at";

// Expects a row selected with kColumns. Currency, owner, batch, delivery and void time may be
// null, and their keys are then left out, so clients can test for presence.
json card_of(const sql::Stmt& s) {
  json out = {{"code", s.text(0)},
              {"balance", s.int64(1)},
              {"initialBalance", s.int64(2)},
              {"status", s.text(5)},
              {"issuedAt", iso8601_utc(s.int64(7))}};
  if (!s.is_null(3)) out["currency"] = s.text(3);
  if (!s.is_null(4)) out["ownerProfile"] = s.text(4);
  if (!s.is_null(6)) out["batchId"] = s.text(6);
  if (!s.is_null(8)) out["deliveredAt"] = iso8601_utc(s.int64(8));
  if (!s.is_null(9)) out["voidedAt"] = iso8601_utc(s.int64(9));
  return out;
}

// The default balance of 0 lies outside the accepted range and is replaced by read_issue(). In a
// batch the same values go onto each card.
struct Issue {
  std::int64_t balance = 0;
  std::optional<std::string> currency;
  std::optional<std::string> owner;
};

std::expected<Issue, HttpError> read_issue(const json& body) {
  Issue out;
  const auto balance = body.find("balance");
  // Text such as "100" and fractions such as 1.5 are refused, not converted. An unsigned number
  // too large for int64 turns negative in get() and so fails the lower bound.
  if (balance == body.end() || !balance->is_number_integer() || balance->get<std::int64_t>() < 1 ||
      balance->get<std::int64_t>() > kMaxBalance)
    return fail(400, "balance 须为 1 到 10000000 的整数(分)");
  out.balance = balance->get<std::int64_t>();
  auto currency = optional_trimmed(body, "currency");
  if (!currency) return std::unexpected(currency.error());
  if (*currency) {
    auto code = **currency;
    // Upper-cased before the check, so "usd" is stored as "USD" while "US1" and "EURO" are
    // refused. The cast to unsigned char is needed because toupper() and isalpha() are undefined
    // for negative char values.
    for (auto& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (code.size() != 3 || !std::all_of(code.begin(), code.end(), [](char ch) {
          return std::isalpha(static_cast<unsigned char>(ch));
        }))
      return fail(400, "币种须为三位字母代码,如 USD");
    out.currency = code;
  }
  auto owner = optional_trimmed(body, "ownerProfile");
  if (!owner) return std::unexpected(owner.error());
  if (*owner && (*owner)->size() > kMaxProfileId) return fail(400, "ownerProfile 过长");
  out.owner = *owner;
  return out;
}

// Inserts one card with a fresh code; a clash with an earlier code is retried.
std::expected<std::string, sql::Error> insert_card(sql::Db& db, const Principal& who,
                                                   const Issue& issue,
                                                   const std::optional<std::string>& batch,
                                                   std::int64_t now) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    auto code = readable_code("GC", 12, 4);
    // OR IGNORE turns a code clash into zero inserted rows instead of an error, which is what lets
    // the loop try another code. ?3 is bound twice, so a new card's balance equals its initial
    // balance.
    auto r = db.run(
        "INSERT OR IGNORE INTO gift_cards (code, enterprise_id, balance, initial_balance, "
        "currency, owner_profile, status, batch_id, issued_by, issued_at) "
        "VALUES (?1, ?2, ?3, ?3, ?4, ?5, 'active', ?6, ?7, ?8)",
        code, who.enterprise_id, issue.balance, issue.currency, issue.owner, batch, who.user_id,
        now);
    // A real storage error ends the attempts at once; a retry is meant for clashes, where the row
    // count is 0.
    if (!r) return std::unexpected(r.error());
    if (*r == 1) return code;
  }
  return std::unexpected("no free gift card code after 5 attempts");
}

// A code of another enterprise gives the same "not found" message as a code that does not exist.
std::expected<json, HttpError> existing(sql::Db& db, std::string_view ent, std::string_view code) {
  auto s = first_row(db.query("SELECT " + std::string(kColumns) +
                                  " FROM gift_cards WHERE code = ?1 AND enterprise_id = ?2",
                              code, ent),
                     "礼品卡不存在: " + std::string(code));
  if (!s) return std::unexpected(s.error());
  return card_of(*s);
}

Result issue(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto issue = read_issue(*body);
  if (!issue) return std::unexpected(issue.error());
  // One INSERT is atomic by itself, so no transaction is opened. The guard stays held for the
  // read-back, which returns the card as stored.
  auto guard = c.app.store().lock();
  auto code = insert_card(guard.db(), c.user(), *issue, std::nullopt, now_ms());
  if (!code) return storage_failure(code.error());
  auto card = existing(guard.db(), c.user().enterprise_id, *code);
  if (!card) return std::unexpected(card.error());
  return Reply::of(*card, 201);
}

Result issue_batch(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  const auto count = body->find("count");
  if (count == body->end() || !count->is_number_integer() || count->get<std::int64_t>() < 1 ||
      count->get<std::int64_t>() > kMaxBatch)
    return fail(400, "count 须为 1 到 1000 的整数");
  auto issue = read_issue(*body);
  if (!issue) return std::unexpected(issue.error());
  // Batch id and issue time are fixed once, so the cards of a batch share both.
  const auto batch = crypto::random_id("gcb_", 6);
  const auto now = now_ms();
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  // One transaction spans the loop. If card 700 of 1000 fails, the return below skips commit() and
  // no codes are sent back.
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  json codes = json::array();
  for (std::int64_t i = 0; i < count->get<std::int64_t>(); ++i) {
    auto code = insert_card(db, c.user(), *issue, batch, now);
    if (!code) return storage_failure(code.error());
    codes.push_back(*code);
  }
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of({{"issued", codes.size()}, {"codes", codes}, {"batchId", batch}}, 201);
}

// Voided cards are still found and show status "void" with balance 0.
Result lookup(Call& c) {
  auto guard = c.app.store().lock();
  auto card = existing(guard.db(), c.user().enterprise_id, c.param("code"));
  if (!card) return std::unexpected(card.error());
  return Reply::of(*card);
}

Result void_card(Call& c) {
  const auto& who = c.user();
  const auto& code = c.param("code");
  const auto now = now_ms();
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto card = existing(db, who.enterprise_id, code);
  if (!card) return std::unexpected(card.error());
  // A second void is refused, which keeps the first voided_at and voided_by intact.
  if ((*card)["status"] == "void") return fail(409, "礼品卡已作废");
  // Clears the balance but leaves initial_balance, so the issued amount stays on record.
  if (auto r = db.run(
          "UPDATE gift_cards SET status = 'void', balance = 0, voided_at = ?3, voided_by = ?4 "
          "WHERE code = ?1 AND enterprise_id = ?2",
          code, who.enterprise_id, now, who.user_id);
      !r)
    return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  // Built from the values just written, with the same now, instead of a second read.
  return Reply::of(
      {{"code", code}, {"status", "void"}, {"balance", 0}, {"voidedAt", iso8601_utc(now)}});
}

Result deliver(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  // The code comes in the body here, not in the path as for lookup and void.
  auto code = required_text(*body, "code");
  if (!code) return std::unexpected(code.error());
  const auto& who = c.user();
  const auto now = now_ms();
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto card = existing(db, who.enterprise_id, *code);
  if (!card) return std::unexpected(card.error());
  if ((*card)["status"] == "void") return fail(409, "礼品卡已作废,不能送达");
  // Records the time and nothing else: status and owner stay as they are, and delivering again
  // replaces the earlier time.
  if (auto r =
          db.run("UPDATE gift_cards SET delivered_at = ?3 WHERE code = ?1 AND enterprise_id = ?2",
                 *code, who.enterprise_id, now);
      !r)
    return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of({{"code", *code}, {"deliveredAt", iso8601_utc(now)}});
}

}  // namespace

// Reading a card asks for the read scopes; the routes that change one ask for the manage scopes.
void add_gift_card_routes(Router& r) {
  r.add({"POST", "/quilora/gift-card/issue", Access::Signed, kManageScopes, false, issue});
  r.add({"POST", "/quilora/gift-card/issue-batch", Access::Signed, kManageScopes, false,
         issue_batch});
  r.add({"POST", "/quilora/gift-card/deliver", Access::Signed, kManageScopes, false, deliver});
  r.add({"GET", "/quilora/gift-card/{code}", Access::Signed, kReadScopes, false, lookup});
  r.add(
      {"POST", "/quilora/gift-card/{code}/void", Access::Signed, kManageScopes, false, void_card});
}

}  // namespace platform_dev::marketing
