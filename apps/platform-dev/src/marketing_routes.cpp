/*
 * Turns database results and request bodies into values a route handler can use, and makes random
 * printable codes. The query and order helpers report failure as an HttpError inside
 * std::expected, so a handler can return the error as its answer.
 */
#include "platform_dev/marketing_routes.h"

#include <cmath>

#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"

namespace platform_dev::marketing {

namespace {
// Far below 2^53, so a double holds whole cents exactly up to here and the cast to int64 cannot
// overflow.
constexpr double kMaxCents = 1e12;
}  // namespace

// The statement comes back already stepped onto its first row. Read the columns at once, because
// another step would skip that row.
std::expected<sql::Stmt, HttpError> first_row(std::expected<sql::Stmt, sql::Error> s,
                                              std::string_view missing) {
  if (!s) return storage_failure(s.error());
  auto row = s->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, std::string(missing));
  return std::move(*s);
}

std::expected<StoreOrder, HttpError> store_order(const json& body, bool zero_ok) {
  auto code = required_text(body, "code");
  if (!code) return std::unexpected(code.error());
  auto order = required_text(body, "orderRef");
  if (!order) return std::unexpected(order.error());
  const auto it = body.find("amount");
  const auto refused =
      fail(400, zero_ok ? "amount 须为不小于 0 的金额" : "amount 须为大于 0 的金额");
  if (it == body.end() || !it->is_number()) return refused;
  // Rounding is needed because 1.15 * 100 is 114.99999999999999 in a double, which a bare cast
  // would cut to 114.
  const double cents = std::round(it->get<double>() * 100);
  if (!std::isfinite(cents) || cents < 0 || (cents == 0 && !zero_ok) || cents > kMaxCents)
    return refused;
  return StoreOrder{std::move(*code), std::move(*order), static_cast<std::int64_t>(cents)};
}

std::string readable_code(std::string_view prefix, std::size_t n, std::size_t group) {
  static constexpr std::string_view alphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
  std::string out(prefix);
  const auto bytes = crypto::random_bytes(n);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The dash also goes in at i = 0, so n = 8 with group = 4 gives the prefix, then -XXXX-XXXX. A
    // group of 0 adds none.
    if (group > 0 && i % group == 0) out.push_back('-');
    out.push_back(alphabet[static_cast<unsigned char>(bytes[i]) % alphabet.size()]);
  }
  return out;
}

}  // namespace platform_dev::marketing
