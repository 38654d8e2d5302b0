// Code segments, issuing batches, the batch list and statistics, the code
// list, and the CSV and QR image exports of a batch.
#include <map>

#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"
#include "platform_dev/qr_pack.h"

namespace platform_dev::codes {
namespace {

// Issues runs of random tokens in numbered batches, each under a two-character segment, and serves
// lists, counts, a CSV and a ZIP of QR images built from those rows. Issuing keeps the store's
// write lock and one transaction from the idempotency lookup to the commit, because the segment's
// next_seq, the batch row, its codes and the key must agree. Reading handlers take the read guard
// instead; a batch's rowid, stored in its codes as batch_no, is the link they join or filter on.
// The exports copy a batch out first and build their output from the copy.
const std::vector<std::string> kRead = {"quilora:code:read", "quilora:code:create",
                                        "quilora:code:manage"};
const std::vector<std::string> kCreate = {"quilora:code:create"};
const std::vector<std::string> kManage = {"quilora:code:manage"};

// The types a batch can be bound to at issue; any_type adds "url", which update_segment accepts as
// a segment's default but read_issue refuses.
bool bound_type(std::string_view t) { return t == "item" || t == "sku" || t == "group"; }
bool any_type(std::string_view t) { return bound_type(t) || t == "url"; }

// Turns a prefix into its stored form, so "a7" and "A7" reach the same segment. Text that is not
// exactly two bytes long, or holds anything but letters and digits, gives nullopt.
std::optional<std::string> segment_prefix(std::string_view text) {
  if (text.size() != 2) return std::nullopt;
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!std::isalnum(c)) return std::nullopt;
    out.push_back(static_cast<char>(std::toupper(c)));
  }
  return out;
}

// Steps a query to its end and hands each row to f, whose return value is ignored. A failing step
// ends the loop after f has already seen the earlier rows, so callers must drop what they
// gathered.
template <class F>
std::expected<void, sql::Error> each_row(sql::Stmt& s, F&& f) {
  for (;;) {
    auto more = s.step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    f(s);
  }
}

// ---- segments ----

Result list_segments(Call& c) {
  auto guard = c.app.store().read();
  // The issued count adds up batch sizes and does not touch the code rows; COALESCE turns the null
  // sum of a segment without batches into 0.
  auto s = guard->query(
      "SELECT s.prefix, s.name, s.note, s.default_resolution_type, s.status, "
      "(SELECT COALESCE(SUM(b.count), 0) FROM code_batches b "
      " WHERE b.enterprise_id = s.enterprise_id AND b.segment_prefix = s.prefix) "
      "FROM code_segments s WHERE s.enterprise_id = ?1 ORDER BY s.created_at, s.prefix",
      c.user().enterprise_id);
  if (!s) return storage_failure(s.error());
  json out = json::array();
  auto r = each_row(*s, [&](sql::Stmt& row) {
    json seg = {{"prefix", row.text(0)}, {"status", row.text(4)}, {"issuedCount", row.int64(5)}};
    for (auto [col, key] : {std::pair{1, "name"}, {2, "note"}, {3, "defaultResolutionType"}})
      if (!row.is_null(col)) seg[key] = row.text(col);
    out.push_back(std::move(seg));
  });
  if (!r) return storage_failure(r.error());
  return Reply::of(out);
}

// Runs one of two updates: a body with "status" changes only the status and ignores the other
// fields, while one without it overwrites name, note and default type together. In the second case
// a stored value is not carried over for a field the body lacks, so the caller must send whatever
// it wants to keep.
Result update_segment(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  const auto prefix = segment_prefix(c.param("prefix"));
  if (!prefix) return fail(404, "号段不存在: " + c.param("prefix"));
  auto guard = c.app.store().lock();
  int changed = 0;
  if (body->contains("status")) {
    auto status = required_text(*body, "status");
    if (!status) return std::unexpected(status.error());
    if (*status != "active" && *status != "archived")
      return fail(400, "status 只能是 active 或 archived");
    auto r = guard->run(
        "UPDATE code_segments SET status = ?3 WHERE enterprise_id = ?1 AND prefix = ?2",
        c.user().enterprise_id, *prefix, *status);
    if (!r) return storage_failure(r.error());
    changed = *r;
  } else {
    auto name = optional_trimmed(*body, "name");
    if (!name) return std::unexpected(name.error());
    auto note = optional_trimmed(*body, "note");
    if (!note) return std::unexpected(note.error());
    auto type = optional_trimmed(*body, "defaultResolutionType");
    if (!type) return std::unexpected(type.error());
    if (*type && !any_type(**type))
      return fail(400, "defaultResolutionType 只能是 item、sku、group 或 url");
    auto r = guard->run(
        "UPDATE code_segments SET name = ?3, note = ?4, default_resolution_type = ?5 "
        "WHERE enterprise_id = ?1 AND prefix = ?2",
        c.user().enterprise_id, *prefix, *name, *note, *type);
    if (!r) return storage_failure(r.error());
    changed = *r;
  }
  // SQLite counts the rows an UPDATE matched even when their values stay the same, so 0 means this
  // enterprise has no such segment, and repeating a request still succeeds.
  if (changed == 0) return fail(404, "号段不存在: " + *prefix);
  return Reply::empty();
}

// ---- issuing ----

struct IssueRequest {
  std::string prefix;
  std::int64_t count = 0;
  // The key stays out of the fingerprint. Once read_issue has returned, type and ref are either
  // both set or both empty.
  std::optional<std::string> key, label, note, segment_name, type, ref;

  // What makes two requests with one key the same request.
  [[nodiscard]] std::string fingerprint() const {
    // An absent field becomes JSON null, which keeps it apart from a text, and the array gives
    // each field a fixed place. Adding or moving a field changes the hash, so a repeat of a
    // request stored earlier would then get a 409.
    const auto opt = [](const std::optional<std::string>& v) { return v ? json(*v) : json(); };
    return crypto::sha256_hex(json::array({prefix, count, opt(label), opt(note),
                                           opt(segment_name), opt(type), opt(ref)})
                                  .dump());
  }
};

std::expected<IssueRequest, HttpError> read_issue(const Request& req) {
  auto body = json_object(req);
  if (!body) return std::unexpected(body.error());
  IssueRequest in;
  auto prefix = required_text(*body, "segmentPrefix");
  if (!prefix) return std::unexpected(prefix.error());
  auto normal = segment_prefix(*prefix);
  if (!normal) return std::unexpected(HttpError{400, "segmentPrefix 必须是 2 位字母或数字"});
  in.prefix = *normal;
  const auto count = body->find("count");
  // The integer test comes before get, so 2.5 or "10" is refused without being converted. Both
  // ends are included: 1 and kMaxBatch pass.
  if (count == body->end() || !count->is_number_integer() || count->get<std::int64_t>() < 1 ||
      count->get<std::int64_t>() > kMaxBatch)
    return std::unexpected(HttpError{400, "count 必须是 1 到 1000000 之间的整数"});
  in.count = count->get<std::int64_t>();
  for (auto [key, out] : {std::pair{"idempotencyKey", &in.key}, {"label", &in.label},
                          {"note", &in.note}, {"segmentName", &in.segment_name},
                          {"resolutionType", &in.type}, {"ref", &in.ref}}) {
    auto v = optional_trimmed(*body, key);
    if (!v) return std::unexpected(v.error());
    *out = std::move(*v);
  }
  if (in.key && in.key->size() > 200)
    return std::unexpected(HttpError{400, "idempotencyKey 过长"});
  if (in.type && !bound_type(*in.type))
    return std::unexpected(HttpError{400, "resolutionType 只能是 item、sku 或 group"});
  // Type and ref make sense only as a pair; bound_text reads both without a test and relies on
  // these two checks.
  if (in.type && !in.ref) return std::unexpected(HttpError{400, "缺少字段 ref"});
  if (!in.type && in.ref) return std::unexpected(HttpError{400, "ref 需与 resolutionType 一起提供"});
  return in;
}

// Joins the pair, so "sku" and "A1" give "sku:A1". Both must be set, as reading an empty optional
// is undefined.
std::string bound_text(const std::optional<std::string>& type, const std::optional<std::string>& ref) {
  return *type + ":" + *ref;
}

// The answer of an issue, rebuilt from the rows (also for a repeated key).
std::expected<json, sql::Error> issue_result(sql::Db& db, const std::string& batch_id) {
  auto b = db.query(
      "SELECT id, count, seq_start, seq_end, resolution_type, ref, rowid FROM code_batches "
      "WHERE id = ?1",
      batch_id);
  if (!b) return std::unexpected(b.error());
  if (auto r = b->step(); !r) return std::unexpected(r.error());
  json out = {{"batchId", b->text(0)}, {"count", b->int64(1)}, {"seqStart", b->int64(2)},
              {"seqEnd", b->int64(3)}};
  if (!b->is_null(4)) out["bound"] = bound_text(b->optional_text(4), b->optional_text(5));
  // Ordering by seq ties positions to numbers: tokens[i] belongs to seqStart + i, so with seqStart
  // 101 the third token is number 103.
  auto t = db.query("SELECT token FROM codes WHERE batch_no = ?1 ORDER BY seq", b->int64(6));
  if (!t) return std::unexpected(t.error());
  json tokens = json::array();
  if (auto r = each_row(*t, [&](sql::Stmt& row) { tokens.push_back(row.text(0)); }); !r)
    return std::unexpected(r.error());
  out["tokens"] = std::move(tokens);
  return out;
}

// Inserts the batch's codes; a token already taken (about never, with 80
// random bits) is drawn again.
std::expected<void, sql::Error> insert_codes(sql::Db& db, const std::string& enterprise,
                                             const std::string& batch_id, std::int64_t batch_no,
                                             const IssueRequest& in, std::int64_t seq_start,
                                             std::int64_t now) {
  auto stmt = db.prepare(
      "INSERT INTO codes (token, enterprise_id, batch_id, batch_no, segment_prefix, seq, status, "
      "resolution_type, target_ref, created_at, bound_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  if (!stmt) return std::unexpected(stmt.error());
  // Codes bound at issue start as "assigned" with bound_at set to now; the others start as
  // "printed" with a null bound_at.
  const std::string status = in.type ? "assigned" : "printed";
  // Random bytes are fetched for 4096 tokens at a time. At 10 bytes each that is 40960 bytes, so a
  // refill ends exactly on a token boundary.
  constexpr std::size_t kChunk = 4096;
  std::string bits;
  std::size_t used = 0;
  for (std::int64_t i = 0; i < in.count; ++i) {
    for (int attempt = 0;; ++attempt) {
      if (used + 10 > bits.size()) {
        bits = crypto::random_bytes(10 * kChunk);
        used = 0;
        if (bits.empty()) return std::unexpected(std::string("no random bytes"));
      }
      const auto token = token_from_bits(std::string_view(bits).substr(used, 10));
      // Moves on before the insert, so a retry reads fresh bytes and not the token that just
      // collided.
      used += 10;
      stmt->reset()
          .bind(1, token)
          .bind(2, enterprise)
          .bind(3, batch_id)
          .bind(4, batch_no)
          .bind(5, in.prefix)
          .bind(6, seq_start + i)
          .bind(7, status)
          .bind(8, in.type)
          .bind(9, in.ref)
          .bind(10, now);
      if (in.type)
        stmt->bind(11, now);
      else
        stmt->bind(11, std::nullopt);
      auto r = stmt->run();
      if (r) break;
      // SQLite's message for a broken unique rule names the column, so this search tells a taken
      // token from other failures, which end the batch at once. attempt runs from 0 to 3, which
      // allows four tries for one code; its seq stays the same meanwhile, so a retry leaves no
      // gap.
      if (attempt >= 3 || r.error().find("codes.token") == std::string::npos)
        return std::unexpected(r.error());
    }
  }
  return {};
}

// Answers a repeated key from the stored batch; otherwise it finds or creates the segment,
// reserves a number range, then writes the batch, its codes and the key. The order matters, as the
// range comes from next_seq and the codes need the batch's rowid. A failure on the way returns
// before the commit.
Result issue(Call& c) {
  auto in = read_issue(c.req);
  if (!in) return std::unexpected(in.error());
  const auto& enterprise = c.user().enterprise_id;
  const auto fingerprint = in->fingerprint();
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());

  if (in->key) {
    auto seen = db.query(
        "SELECT fingerprint, batch_id FROM code_issue_keys WHERE enterprise_id = ?1 AND "
        "idem_key = ?2",
        enterprise, *in->key);
    if (!seen) return storage_failure(seen.error());
    auto row = seen->step();
    if (!row) return storage_failure(row.error());
    if (*row) {
      if (seen->text(0) != fingerprint)
        return fail(409, "idempotencyKey 已用于另一批不同的发码请求");
      // A true repeat gets the earlier batch back and uses up no numbers. This comes before the
      // archived check, so it still works once the segment has been archived.
      auto again = issue_result(db, seen->text(1));
      if (!again) return storage_failure(again.error());
      return Reply::of(*again);
    }
  }

  auto seg = db.query(
      "SELECT status, next_seq FROM code_segments WHERE enterprise_id = ?1 AND prefix = ?2",
      enterprise, in->prefix);
  if (!seg) return storage_failure(seg.error());
  auto found = seg->step();
  if (!found) return storage_failure(found.error());
  const auto now = now_ms();
  // A new segment starts at 1, while an existing one supplies its next_seq. The segment name is
  // used only when the row is created here and is ignored for an existing segment.
  std::int64_t seq_start = 1;
  if (*found) {
    if (seg->text(0) == "archived")
      return fail(409, "号段 " + in->prefix + " 已归档,不能再发码");
    seq_start = seg->int64(1);
  } else if (auto r = db.run(
                 "INSERT INTO code_segments (enterprise_id, prefix, name, status, next_seq, "
                 "created_at) VALUES (?1, ?2, ?3, 'active', 1, ?4)",
                 enterprise, in->prefix, in->segment_name, now);
             !r) {
    return storage_failure(r.error());
  }
  // The range includes both ends: with seq_start 101 and count 50 it ends at 150, and next_seq
  // becomes 151.
  const auto seq_end = seq_start + in->count - 1;
  if (auto r = db.run(
          "UPDATE code_segments SET next_seq = ?3 WHERE enterprise_id = ?1 AND prefix = ?2",
          enterprise, in->prefix, seq_end + 1);
      !r)
    return storage_failure(r.error());

  const auto batch_id = crypto::random_id("b", 6);
  if (auto r = db.run(
          "INSERT INTO code_batches (id, enterprise_id, segment_prefix, resolution_type, ref, "
          "label, note, count, seq_start, seq_end, created_by, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
          batch_id, enterprise, in->prefix, in->type, in->ref, in->label, in->note, in->count,
          seq_start, seq_end, c.user().user_id, now);
      !r)
    return storage_failure(r.error());
  // Must be read right after the batch insert, as the code rows inserted next would replace the
  // last id.
  const auto batch_no = db.last_insert_id();
  if (auto r = insert_codes(db, enterprise, batch_id, batch_no, *in, seq_start, now); !r)
    return storage_failure(r.error());
  if (in->key) {
    if (auto r = db.run(
            "INSERT INTO code_issue_keys (enterprise_id, idem_key, fingerprint, batch_id, "
            "created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
            enterprise, *in->key, fingerprint, batch_id, now);
        !r)
      return storage_failure(r.error());
  }
  auto result = issue_result(db, batch_id);
  if (!result) return storage_failure(result.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of(*result);
}

// ---- batches ----

struct Counts {
  std::map<std::string, std::int64_t> by_status;
  // activated counts codes that have an activation time, whatever their present status, so it need
  // not equal the "active" entry of by_status.
  std::int64_t total = 0, activated = 0;

  // Gives a fraction, such as 0.25 for 30 of 120; the test for 0 avoids a division by zero when
  // there are no codes.
  [[nodiscard]] double rate() const {
    return total == 0 ? 0.0 : static_cast<double>(activated) / static_cast<double>(total);
  }
};

// Works in two passes: the first gathers code counts by batch, the second lists the batches newest
// first and looks their counts up. That keeps it to two queries however many batches there are.
Result list_batches(Call& c) {
  auto guard = c.app.store().read();
  auto& db = guard.db();
  const auto& enterprise = c.user().enterprise_id;
  std::map<std::int64_t, Counts> counts;
  auto s = db.query(
      "SELECT c.batch_no, c.status, COUNT(*), COUNT(c.activated_at) FROM code_batches b "
      "JOIN codes c ON c.batch_no = b.rowid WHERE b.enterprise_id = ?1 "
      "GROUP BY c.batch_no, c.status",
      enterprise);
  if (!s) return storage_failure(s.error());
  if (auto r = each_row(*s,
                        [&](sql::Stmt& row) {
                          auto& n = counts[row.int64(0)];
                          // GROUP BY yields one row for each pair of batch and status, so
                          // assignment is enough here, while the totals add up over the statuses.
                          // Rows of 70 printed and 30 active, with only the latter activated, give
                          // total 100 and rate 0.3.
                          n.by_status[row.text(1)] = row.int64(2);
                          n.total += row.int64(2);
                          n.activated += row.int64(3);
                        });
      !r)
    return storage_failure(r.error());
  auto b = db.query(
      "SELECT rowid, id, segment_prefix, resolution_type, label, note, count, created_at, ref, "
      "seq_start, seq_end FROM code_batches WHERE enterprise_id = ?1 ORDER BY created_at DESC, rowid DESC",
      enterprise);
  if (!b) return storage_failure(b.error());
  json out = json::array();
  auto r = each_row(*b, [&](sql::Stmt& row) {
    // For a batch without code rows, operator[] adds an empty Counts, so byStatus is empty and the
    // rate is 0.
    const auto& n = counts[row.int64(0)];
    json batch = {{"batchId", row.text(1)},     {"segmentPrefix", row.text(2)},
                  {"count", row.int64(6)},      {"byStatus", n.by_status},
                  {"seqStart", row.int64(9)},   {"seqEnd", row.int64(10)},
                  {"activatedRate", n.rate()}, {"createdAt", iso8601_utc(row.int64(7))}};
    for (auto [col, key] : {std::pair{3, "resolutionType"}, {4, "label"}, {5, "note"}, {8, "ref"}})
      if (!row.is_null(col)) batch[key] = row.text(col);
    out.push_back(std::move(batch));
  });
  if (!r) return storage_failure(r.error());
  return Reply::of(out);
}

// The batch's row number, or 404.
std::expected<std::int64_t, HttpError> batch_no(sql::Db& db, const std::string& enterprise,
                                                const std::string& batch_id) {
  // The enterprise is part of the lookup, so another enterprise's batch gives the same 404 as an
  // unknown id.
  auto s = db.query("SELECT rowid FROM code_batches WHERE id = ?1 AND enterprise_id = ?2",
                    batch_id, enterprise);
  if (!s) return storage_failure(s.error());
  auto row = s->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "批次不存在: " + batch_id);
  return s->int64(0);
}

Result batch_stats(Call& c) {
  auto guard = c.app.store().read();
  auto no = batch_no(guard.db(), c.user().enterprise_id, c.param("batchId"));
  if (!no) return std::unexpected(no.error());
  auto s = guard->query(
      "SELECT status, COUNT(*), COUNT(activated_at) FROM codes WHERE batch_no = ?1 GROUP BY status",
      *no);
  if (!s) return storage_failure(s.error());
  Counts n;
  // Enters the four statuses with 0 first, so they appear in the answer even when no code has
  // them; list_batches shows only the statuses that occur.
  for (auto status : {"printed", "assigned", "active", "void"}) n.by_status[status] = 0;
  if (auto r = each_row(*s,
                        [&](sql::Stmt& row) {
                          n.by_status[row.text(0)] = row.int64(1);
                          n.total += row.int64(1);
                          n.activated += row.int64(2);
                        });
      !r)
    return storage_failure(r.error());
  return Reply::of({{"total", n.total}, {"byStatus", n.by_status}, {"activatedRate", n.rate()}});
}

struct Printed {
  std::int64_t seq;
  std::string token;
  std::string status;
  std::string segment;
};

// Loads a whole batch for both exports, sorted by seq, which QrArchive depends on. The read guard
// ends with this call, so the slower building of text or images does not hold the store.
std::expected<std::vector<Printed>, HttpError> batch_codes(Call& c) {
  auto guard = c.app.store().read();
  auto no = batch_no(guard.db(), c.user().enterprise_id, c.param("batchId"));
  if (!no) return std::unexpected(no.error());
  auto s = guard->query(
      "SELECT seq, token, status, segment_prefix FROM codes WHERE enterprise_id = ?1 AND batch_no = ?2 "
      "ORDER BY seq",
      c.user().enterprise_id, *no);
  if (!s) return storage_failure(s.error());
  std::vector<Printed> out;
  if (auto r = each_row(*s, [&](sql::Stmt& row) {
        out.push_back({row.int64(0), row.text(1), row.text(2), row.text(3)});
      });
      !r)
    return storage_failure(r.error());
  return out;
}

Result export_csv(Call& c) {
  auto rows = batch_codes(c);
  if (!rows) return std::unexpected(rows.error());
  // Tokens, prefixes and ids are letters and digits only, so no field
  // needs quoting and none can start a spreadsheet formula.
  std::string csv = "seq,token,url,segment,batch,status\r\n";
  csv.reserve(rows->size() * 80);
  const auto& batch = c.param("batchId");
  for (const auto& r : *rows) {
    csv += std::to_string(r.seq) + ',' + r.token + ',' + scan_url(kDefaultScanDomain, r.token) +
           ',' + r.segment + ',' + batch + ',' + r.status + "\r\n";
  }
  return Reply::of({{"csv", std::move(csv)}});
}

// The ZIP of a batch's QR images, made a few dozen images at a time on the
// server's export workers while the first ones are already on their way.
class QrArchive final : public BodySource {
 public:
  // Takes the pad width from the last row, which has the largest number because the rows come
  // sorted by seq. It reads the member rows_ and not the moved-from parameter, so rows_ must stay
  // declared before width_.
  QrArchive(std::vector<Printed> rows, std::string domain)
      : rows_(std::move(rows)),
        domain_(std::move(domain)),
        width_(std::to_string(rows_.empty() ? 1 : rows_.back().seq).size()) {}

  // Returns the archive piece by piece. A piece ends once it holds 512 KiB or more, so its last
  // image may take it past that size. When the rows have run out, the next call returns the
  // closing part of the ZIP, once, and later calls return an empty string; an empty batch gets its
  // closing part on the first call.
  std::expected<std::string, std::string> next() override {
    constexpr std::size_t kPieceBytes = 512 * 1024;
    std::string piece;
    while (next_ < rows_.size() && piece.size() < kPieceBytes) {
      const auto& r = rows_[next_++];
      auto image = qr::png(scan_url(domain_, r.token));
      if (!image) return std::unexpected("qr: " + image.error());
      auto seq = std::to_string(r.seq);
      // Padding makes the file names sort by number: if the last seq is 1200, number 7 becomes
      // "0007". A seq longer than width_ would make the unsigned subtraction wrap around, so the
      // last row must hold the largest number.
      seq.insert(0, width_ - seq.size(), '0');
      piece += zip_.add(seq + "-" + r.token + ".png", *image);
    }
    if (piece.empty() && !finished_) {
      finished_ = true;
      piece = zip_.finish();
    }
    return piece;
  }

 private:
  std::vector<Printed> rows_;
  std::string domain_;
  std::size_t width_;
  std::size_t next_ = 0;
  bool finished_ = false;
  qr::ZipWriter zip_;
};

Result export_qr(Call& c) {
  std::string domain(kDefaultScanDomain);
  if (auto given = c.req.query_value("domain"); given && !trim(*given).empty()) {
    auto host = hostname(trim(*given));
    if (!host) return fail(400, "domain 不是合法的域名");
    domain = *host;
  }
  // Loaded before the reply is set up, so an unknown batch is still an ordinary 404 and not a
  // failure in the middle of a download.
  auto rows = batch_codes(c);
  if (!rows) return std::unexpected(rows.error());
  Reply reply;
  reply.content_type = "application/zip";
  reply.source = std::make_shared<QrArchive>(std::move(*rows), std::move(domain));
  reply.header("Content-Disposition",
               "attachment; filename=\"quilora-qr-" + c.param("batchId") + ".zip\"");
  return reply;
}

// ---- the code list ----

Result list_codes(Call& c) {
  const auto page = page_of(c.req, 50, 500);
  if (!page) return std::unexpected(page.error());
  const auto& enterprise = c.user().enterprise_id;
  auto guard = c.app.store().read();
  auto& db = guard.db();
  std::optional<std::int64_t> batch, seq_start;
  if (auto id = c.req.query_value("batchId"); id && !trim(*id).empty()) {
    auto s = db.query("SELECT rowid, seq_start FROM code_batches WHERE id = ?1 AND enterprise_id = ?2",
                      trim(*id), enterprise);
    if (!s) return storage_failure(s.error());
    auto row = s->step();
    if (!row) return storage_failure(row.error());
    // An unknown batch gives an empty list here, where the batch routes answer 404.
    if (!*row) return Reply::of(json::array());
    batch = s->int64(0);
    seq_start = s->int64(1);
  }
  std::optional<std::string> segment, status;
  if (auto v = c.req.query_value("segment"); v && !v->empty()) segment = *v;
  if (auto v = c.req.query_value("status"); v && !v->empty()) status = *v;

  // Only fixed fragments go into the text; every value is bound.
  std::string sql = "SELECT " + std::string(kRecordColumns) + " FROM codes WHERE enterprise_id = ?1";
  if (batch) sql += " AND batch_no = ?2";
  if (segment) sql += " AND segment_prefix = ?3";
  if (status) sql += " AND status = ?4";
  // A batch's codes carry the consecutive numbers seq_start.., so without a
  // status filter its page starts at a known number instead of an offset.
  const bool by_seq = batch && !status;
  // With seq_start 101 and offset 50 the page begins at seq 151, and no earlier rows have to be
  // stepped over. A status filter leaves gaps in the numbers, so that case needs the offset.
  sql += by_seq ? " AND seq >= ?6 ORDER BY seq LIMIT ?5"
                : " ORDER BY batch_no DESC, seq LIMIT ?5 OFFSET ?6";
  auto s = db.prepare(sql);
  if (!s) return storage_failure(s.error());
  // Both forms of the query use ?5 and ?6, and SQLite numbers parameters up to the highest one
  // used, so 2 to 4 can be bound even when their condition is not in the text.
  s->bind(1, enterprise).bind(2, batch).bind(3, segment).bind(4, status);
  s->bind(5, page->limit);
  s->bind(6, by_seq ? *seq_start + page->offset : page->offset);
  json out = json::array();
  if (auto r = each_row(*s, [&](sql::Stmt& row) { out.push_back(record_of(row)); }); !r)
    return storage_failure(r.error());
  return Reply::of(out);
}

}  // namespace

// Both exports ask for the kCreate list, as issuing does, while the other GET routes take kRead
// and changing a segment takes kManage.
void add_batch_routes(Router& r) {
  r.add({"GET", "/quilora/codes/segments", Access::Signed, kRead, false, list_segments});
  r.add({"PUT", "/quilora/codes/segments/{prefix}", Access::Signed, kManage, false,
         update_segment});
  r.add({"GET", "/quilora/codes/batches", Access::Signed, kRead, false, list_batches});
  r.add({"POST", "/quilora/codes/batch", Access::Signed, kCreate, false, issue});
  r.add({"GET", "/quilora/codes/batch/{batchId}/stats", Access::Signed, kRead, false,
         batch_stats});
  r.add({"GET", "/quilora/codes/batch/{batchId}/export", Access::Signed, kCreate, false,
         export_csv});
  r.add({"GET", "/quilora/codes/batch/{batchId}/export-qr", Access::Signed, kCreate, false,
         export_qr});
  r.add(quick({"GET", "/quilora/codes", Access::Signed, kRead, false, list_codes}));
}

}  // namespace platform_dev::codes
