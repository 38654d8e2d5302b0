// Demo codes: a few segments and batches of the demo enterprise, some bound,
// activated by scans spread over the last 90 days and several countries,
// and a few voided, so the code and report pages have something to show.
#include <array>
#include <random>

#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"

namespace platform_dev::codes {
namespace {

// Milliseconds. The LL keeps products in 64 bits; 88 days is 7,603,200,000, too large for a 32-bit
// int.
constexpr std::int64_t kDay = 24LL * 3600 * 1000;

struct Place {
  const char* country;
  const char* region;
  const char* city;
};
constexpr std::array<Place, 10> kPlaces = {{
    {"CN", "广东", "深圳"},     {"CN", "上海", "上海"},      {"CN", "浙江", "杭州"},
    {"CN", "北京", "北京"},     {"CN", "四川", "成都"},      {"US", "California", "Los Angeles"},
    {"US", "New York", "New York"}, {"JP", "Tokyo", "Tokyo"}, {"DE", "Berlin", "Berlin"},
    {"SG", "Singapore", "Singapore"},
}};
// Each row holds os, browser and model in that order; seed_demo reads them by index.
constexpr std::array<std::array<const char*, 3>, 4> kDevices = {{
    {"iOS", "Safari", "iPhone 15"},
    {"Android", "WeChat", "Mi 14"},
    {"Android", "Chrome", "Pixel 8"},
    {"HarmonyOS", "Huawei Browser", "Mate 60"},
}};
constexpr std::array<const char*, 3> kChannels = {"wechat", "browser", "alipay"};

// One row of the demo plan. Scanned codes are counted from the front of the batch and voided ones
// from the back, so the two must add up to no more than count to stay apart.
struct DemoBatch {
  // Must name a segment that seed_demo inserts, since the batch takes its first sequence number
  // from there.
  const char* prefix;
  const char* type;  // nullptr: blank
  const char* ref;
  const char* label;
  int count;
  // Must be at least 2, because the activation time is drawn modulo days_ago - 1 days and a
  // modulus of zero is undefined.
  int days_ago;
  int scanned;  // how many of the bound codes have been scanned
  int voided;
};

// Order matters for rows that share a prefix: the three A1 batches take sequence numbers 1 to 40,
// 41 to 70 and 71 to 90.
constexpr std::array<DemoBatch, 5> kBatches = {{
    {"A1", "item", "SKU-TEA-001", "2026 春季首发", 40, 88, 26, 2},
    {"A1", nullptr, nullptr, "备用空白码", 30, 41, 0, 1},
    {"B2", "sku", "SKU-CUP-220", "导购门店码", 24, 33, 15, 0},
    {"A1", "item", "SKU-TEA-002", "溯源试点", 20, 12, 9, 1},
    {"C3", "group", "GIFT-BOX-2025", "年货礼盒", 12, 89, 4, 0},
}};

}  // namespace

// Writes the segments first, then each batch with its codes and their scans, and stops at the
// first SQL error. It opens no transaction itself, so undoing the rows already written is up to
// the caller.
std::expected<void, sql::Error> seed_demo(sql::Db& db) {
  const std::string ent(demo::kEnterpriseId);
  const auto now = now_ms();
  // The fixed seed repeats the same draws on each run, so places, devices and time offsets stay
  // the same while tokens and ids still differ. An added or removed draw shifts those after it.
  std::mt19937 rng(20261220);
  for (auto [prefix, name, type, status] :
       {std::array<const char*, 4>{"A1", "一物一码主段", "item", "active"},
        std::array<const char*, 4>{"B2", "门店导购段", "sku", "active"},
        std::array<const char*, 4>{"C3", "2025 礼盒(已停发)", nullptr, "archived"}}) {
    auto r = db.run(
        "INSERT INTO code_segments (enterprise_id, prefix, name, default_resolution_type, status, "
        "next_seq, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6)",
        ent, prefix, name, type ? std::optional<std::string>(type) : std::nullopt, status,
        now - 60 * kDay);
    if (!r) return std::unexpected(r.error());
  }
  // Both statements are prepared once and reused through reset for each row.
  auto insert_code = db.prepare(
      "INSERT INTO codes (token, enterprise_id, batch_id, batch_no, segment_prefix, seq, status, "
      "resolution_type, target_ref, created_at, bound_at, activated_at, voided_at, void_reason) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
  auto insert_scan = db.prepare(
      "INSERT INTO code_scans (id, code_id, ts, channel, geo, device) VALUES (?1, ?2, ?3, ?4, ?5, "
      "?6)");
  if (!insert_code) return std::unexpected(insert_code.error());
  if (!insert_scan) return std::unexpected(insert_scan.error());
  for (const auto& b : kBatches) {
    auto seq = db.query("SELECT next_seq FROM code_segments WHERE enterprise_id = ?1 AND prefix = ?2",
                        ent, b.prefix);
    if (!seq) return std::unexpected(seq.error());
    if (auto r = seq->step(); !r) return std::unexpected(r.error());
    const auto start = seq->int64(0);
    const auto created = now - b.days_ago * kDay;
    const auto batch_id = crypto::random_id("b", 6);
    const auto type = b.type ? std::optional<std::string>(b.type) : std::nullopt;
    const auto ref = b.ref ? std::optional<std::string>(b.ref) : std::nullopt;
    // seq_end is inclusive: a batch of 30 starting at 41 ends at 70.
    auto r = db.run(
        "INSERT INTO code_batches (id, enterprise_id, segment_prefix, resolution_type, ref, label, "
        "count, seq_start, seq_end, created_by, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
        "?8, ?9, ?10, ?11)",
        batch_id, ent, b.prefix, type, ref, b.label, b.count, start, start + b.count - 1,
        demo::user_id("operator"), created);
    if (!r) return std::unexpected(r.error());
    // Must be read before the codes are inserted, as each of those inserts changes the last insert
    // id.
    const auto batch_no = db.last_insert_id();
    // Moves the segment past this batch, so the next batch with the same prefix continues from
    // here instead of reusing numbers.
    r = db.run("UPDATE code_segments SET next_seq = ?3 WHERE enterprise_id = ?1 AND prefix = ?2",
               ent, b.prefix, start + b.count);
    if (!r) return std::unexpected(r.error());
    // Draws ten bytes for each code in one call; code i uses bytes 10i to 10i + 9.
    const auto bits = crypto::random_bytes(10 * static_cast<std::size_t>(b.count));
    for (int i = 0; i < b.count; ++i) {
      const auto token = token_from_bits(std::string_view(bits).substr(10 * i, 10));
      // A blank batch has no type, so its codes are not scanned whatever the plan says.
      const bool scanned = type && i < b.scanned;
      // The last b.voided codes: with a count of 40 and 2 voided, these are i = 38 and 39.
      const bool voided = i >= b.count - b.voided;
      std::optional<std::int64_t> activated, voided_at;
      // Lands at least one day after creation and before now. For a batch made 12 days ago the
      // offset is 1 day plus less than 11 days.
      if (scanned)
        activated = created + kDay + static_cast<std::int64_t>(rng() % ((b.days_ago - 1) * kDay));
      // Falls within the newer half of the batch's age: for 88 days, within the last 44.
      if (voided) voided_at = now - static_cast<std::int64_t>(rng() % (b.days_ago * kDay / 2));
      // The order of the tests sets the priority: void beats active, and a bound code that was not
      // scanned is assigned, while a blank one is printed.
      const std::string status =
          voided ? "void" : scanned ? "active" : type ? "assigned" : "printed";
      insert_code->reset()
          .bind(1, token).bind(2, ent).bind(3, batch_id).bind(4, batch_no).bind(5, b.prefix)
          .bind(6, start + i).bind(7, status).bind(8, type).bind(9, ref).bind(10, created)
          .bind(11, type ? std::optional<std::int64_t>(created) : std::nullopt)
          .bind(12, activated).bind(13, voided_at)
          .bind(14, voided ? std::optional<std::string>("演示:印刷破损") : std::nullopt);
      if (auto done = insert_code->run(); !done) return std::unexpected(done.error());
      // Codes that were not activated get no scan rows.
      if (!activated) continue;
      // Taken before the scan inserts, which would replace it with their own ids.
      const auto code_id = db.last_insert_id();
      const int scans = 1 + static_cast<int>(rng() % 3);
      for (int k = 0; k < scans; ++k) {
        const auto& place = kPlaces[rng() % kPlaces.size()];
        const auto& device = kDevices[rng() % kDevices.size()];
        // The first scan is the activation itself, and later ones follow within three days. That
        // can run past the present for a recent activation, so the bind below caps the time at
        // now.
        const auto ts = *activated + (k == 0 ? 0 : static_cast<std::int64_t>(rng() % (3 * kDay)));
        const json geo = {{"country", place.country}, {"region", place.region}, {"city", place.city}};
        const json dev = {{"os", device[0]}, {"browser", device[1]}, {"model", device[2]}};
        insert_scan->reset()
            .bind(1, crypto::random_id("scan_", 8)).bind(2, code_id).bind(3, std::min(ts, now))
            .bind(4, kChannels[rng() % kChannels.size()]).bind(5, geo.dump()).bind(6, dev.dump());
        if (auto done = insert_scan->run(); !done) return std::unexpected(done.error());
      }
    }
  }
  return {};
}

// Adds one unbound batch to an existing demo segment and returns the id and token of each code.
// The segment must already be there, so this runs after seed_demo. Like it, this opens no
// transaction and stops at the first error.
std::expected<std::vector<SeededCode>, sql::Error> seed_blank_batch(sql::Db& db,
                                                                    std::string_view prefix,
                                                                    std::string_view label,
                                                                    int count, int days_ago) {
  const std::string ent(demo::kEnterpriseId);
  auto seq = db.query("SELECT next_seq FROM code_segments WHERE enterprise_id = ?1 AND prefix = ?2",
                      ent, prefix);
  if (!seq) return std::unexpected(seq.error());
  auto found = seq->step();
  if (!found) return std::unexpected(found.error());
  // No row means the prefix is unknown; stopping here avoids reading a column that does not exist.
  if (!*found) return std::unexpected("no demo segment " + std::string(prefix));
  const auto start = seq->int64(0);
  const auto created = now_ms() - days_ago * kDay;
  const auto batch_id = crypto::random_id("b", 6);
  auto r = db.run(
      "INSERT INTO code_batches (id, enterprise_id, segment_prefix, label, count, seq_start, "
      "seq_end, created_by, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      batch_id, ent, prefix, label, count, start, start + count - 1, demo::user_id("operator"),
      created);
  if (!r) return std::unexpected(r.error());
  const auto batch_no = db.last_insert_id();
  // Reserves the range just used, so later batches start after it.
  r = db.run("UPDATE code_segments SET next_seq = ?3 WHERE enterprise_id = ?1 AND prefix = ?2", ent,
             prefix, start + count);
  if (!r) return std::unexpected(r.error());
  std::vector<SeededCode> out;
  const auto bits = crypto::random_bytes(10 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto token = token_from_bits(std::string_view(bits).substr(10 * i, 10));
    r = db.run(
        "INSERT INTO codes (token, enterprise_id, batch_id, batch_no, segment_prefix, seq, "
        "status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'printed', ?7)",
        token, ent, batch_id, batch_no, prefix, start + i, created);
    if (!r) return std::unexpected(r.error());
    // The id must be read right after its insert, and the token can be moved because the insert is
    // done with it.
    out.push_back({db.last_insert_id(), std::move(token)});
  }
  return out;
}

}  // namespace platform_dev::codes
