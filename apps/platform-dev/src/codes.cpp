/*
 * Builds, reads and guards the codes that scans resolve to. Random bytes become a fixed-length
 * token, which goes into the scan URL and later finds the row again, within one enterprise.
 * Lookups keep a missing row apart from a storage error, and existing turns both into HTTP errors
 * for request handlers. Binding rules are decided from the status text alone, without touching the
 * database.
 */
#include "platform_dev/codes.h"

#include <cctype>

namespace platform_dev::codes {

std::string scan_url(std::string_view domain, std::string_view token) {
  return "https://" + std::string(domain) + "/q/" + std::string(token);
}

// Reads the bytes as one big-endian number and writes it in base 62. Input shorter than ten bytes
// is accepted and gives a smaller number.
std::string token_from_bits(std::string_view ten_bytes) {
  static constexpr std::string_view alphabet =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  unsigned __int128 v = 0;
  for (unsigned char b : ten_bytes.substr(0, 10)) v = (v << 8) | b;
  // 62^14 > 2^80, so 14 digits always hold the value.
  std::string out(kTokenLength, '0');
  // Fills from the right, so small values keep leading zeros: a value of 62 gives twelve zeros
  // followed by "10".
  for (std::size_t i = kTokenLength; i-- > 0;) {
    out[i] = alphabet[static_cast<std::size_t>(v % 62)];
    v /= 62;
  }
  return out;
}

// Returns the name in lower case, or nullopt if it is not a dotted host name. "Shop.Example.com"
// becomes "shop.example.com", while "localhost", "a..b", "a.b." and "-a.com" are refused.
std::optional<std::string> hostname(std::string_view text) {
  if (text.empty() || text.size() > 253 || text.find('.') == std::string_view::npos)
    return std::nullopt;
  std::string out;
  std::size_t label = 0;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '.') {
      // A label count above zero means out is not empty, so back() is valid here.
      if (label == 0 || out.back() == '-') return std::nullopt;
      label = 0;
    } else if (std::isalnum(c) || c == '-') {
      if (c == '-' && label == 0) return std::nullopt;
      if (++label > 63) return std::nullopt;
    } else {
      return std::nullopt;
    }
    out.push_back(static_cast<char>(std::tolower(c)));
  }
  if (label == 0 || out.back() == '-') return std::nullopt;
  return out;
}

// An error means the query failed; an empty optional means this enterprise has no such token, even
// if another one does.
std::expected<std::optional<Code>, sql::Error> find(sql::Db& db, std::string_view enterprise,
                                                    std::string_view token) {
  auto s = db.query(
      "SELECT id, token, status, batch_id, segment_prefix, seq FROM codes "
      "WHERE token = ?1 AND enterprise_id = ?2",
      token, enterprise);
  if (!s) return std::unexpected(s.error());
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<Code>{};
  return Code{s->int64(0), s->text(1), s->text(2), s->text(3), s->text(4), s->int64(5)};
}

// record_of reads these columns by position, so a change in their order or number must be made in
// both places. The last one exposes only whether a covert hash exists, not its value.
const std::string_view kRecordColumns =
    "token, status, resolution_type, target_ref, target_url, batch_id, segment_prefix, seq, "
    "created_at, bound_at, activated_at, voided_at, void_reason, covert_hash IS NOT NULL";

json record_of(const sql::Stmt& s) {
  json out = {{"token", s.text(0)},         {"status", s.text(1)},
              {"batchId", s.text(5)},       {"segmentPrefix", s.text(6)},
              {"seq", s.int64(7)},          {"createdAt", iso8601_utc(s.int64(8))},
              {"hasCovert", s.int64(13) != 0}};
  // Null columns are left out of the object rather than written as null.
  for (auto [col, key] : {std::pair{2, "resolutionType"}, {3, "targetRef"}, {4, "targetUrl"},
                          {12, "voidReason"}})
    if (!s.is_null(col)) out[key] = s.text(col);
  for (auto [col, key] : {std::pair{9, "boundAt"}, {10, "activatedAt"}, {11, "voidedAt"}})
    if (!s.is_null(col)) out[key] = iso8601_utc(s.int64(col));
  return out;
}

std::expected<std::optional<json>, sql::Error> record(sql::Db& db, std::string_view enterprise,
                                                      std::string_view token) {
  auto s = db.query("SELECT " + std::string(kRecordColumns) +
                        " FROM codes WHERE token = ?1 AND enterprise_id = ?2",
                    token, enterprise);
  if (!s) return std::unexpected(s.error());
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<json>{};
  return std::optional<json>{record_of(*s)};
}

// Returns the reason a code cannot be bound, or nullopt if it can. The rebind flag lifts only the
// refusal for assigned codes; void and active ones stay refused.
std::optional<std::string_view> bind_refusal(std::string_view status, bool rebind) {
  if (status == "void") return "码已作废,不能绑定";
  if (status == "active") return "码已激活,改绑被冻结";
  if (status == "assigned" && !rebind) return "码已绑定,如需变更请改绑";
  return std::nullopt;
}

std::unexpected<HttpError> not_found(std::string_view token) {
  return fail(404, "码不存在: " + std::string(token));
}

std::expected<Code, HttpError> existing(sql::Db& db, std::string_view enterprise,
                                        std::string_view token) {
  auto code = find(db, enterprise, token);
  if (!code) return storage_failure(code.error());
  if (!*code) return not_found(token);
  return std::move(**code);
}

}  // namespace platform_dev::codes
