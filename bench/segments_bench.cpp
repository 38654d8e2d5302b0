// Materialising a segment of 100 000 master profiles (tag and attribute
// rules, member list rewritten) against a bare SQLite count with the same
// predicate written by hand, on the same file.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "bare_sqlite.h"
#include "figure.h"
#include "platform_dev/areas.h"
#include "platform_dev/segments.h"

namespace {

// Seeds a temporary database, times segments::materialize on it, each run in its own transaction,
// and then times a hand-written count over the same file through a second connection. The rules
// exist in two forms, the JSON given to segments::parse and the WHERE clause of the count, and
// both must select the same profiles. If the two member counts differ, no figure is printed and
// the exit status stays 1.
constexpr int kProfiles = 100'000;
constexpr int kRuns = 5;
constexpr double kBudgetMs = 1000;

// Works on a copy and returns the middle element, index 2 of the five runs. It needs at least one
// value.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  using namespace platform_dev;
  // The process id keeps benches that run at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("orvane-segments-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = (dir / "bench.db").string();
  // Failure is assumed until the counts have been found equal at the very end.
  int status = 1;
  {
    // The store and the bare connection live in this block, so both are closed before the
    // directory is removed below it.
    auto store = Store::open(path);
    if (!store) return std::fprintf(stderr, "open: %s\n", store.error().c_str()), 1;
    for (const auto& area : {profiles_area(), segments_area()})
      if (auto r = (*store)->migrate(area.migrations); !r)
        return std::fprintf(stderr, "migrate: %s\n", r.error().c_str()), 1;

    {
      // Held only while seeding; the inner block releases it before the timed loop asks for the
      // lock again.
      auto guard = (*store)->lock();
      auto& db = guard.db();
      std::mt19937 rng(42);
      // One transaction covers all 400 000 seed rows, a profile and three tags each, instead of a
      // commit for every row.
      auto tx = sql::Transaction::begin(db);
      auto profile = db.prepare(
          "INSERT INTO profiles (id, enterprise_id, attrs, first_seen, last_seen, created_at) "
          "VALUES (?1, 'ent', ?2, 1, 1, 1)");
      auto tag = db.prepare(
          "INSERT INTO profile_tags (profile_id, tag, source, ts) VALUES (?1, ?2, 'rfm', 1)");
      if (!tx || !profile || !tag) return std::fprintf(stderr, "prepare failed\n"), 1;
      for (int i = 0; i < kProfiles; ++i) {
        const auto id = "p" + std::to_string(i);
        // The total is drawn from 0 to 999, so the rule's lower bound of 300 keeps about 70
        // percent of the profiles.
        const auto attrs = json{{"city", i % 3 == 0 ? "上海" : "北京"},
                                {"lastBasket",
                                 {{"itemCount", static_cast<int>(rng() % 6)},
                                  {"total", static_cast<int>(rng() % 1000)}}}}
                               .dump();
        if (!profile->reset().bind(1, id).bind(2, attrs).run()) return 1;
        for (const char letter : {'R', 'F', 'M'}) {
          // Yields one tag per letter, such as R4, F1 and M5. R4 or R5 comes up in two of five
          // profiles; together with the 70 percent that pass on the total, about 28 000 members
          // are to be expected.
          const auto t = std::string(1, letter) + std::to_string(1 + rng() % 5);
          if (!tag->reset().bind(1, id).bind(2, t).run()) return 1;
        }
      }
      // The stored rules are only an empty object; the rules that count are parsed below and
      // handed to materialize directly.
      if (!db.run("INSERT INTO segments (id, enterprise_id, name, rules, status, created_at, "
                  "updated_at) VALUES ('s', 'ent', 's', '{}', 'active', 1, 1)") ||
          !tx->commit())
        return std::fprintf(stderr, "seed failed\n"), 1;
    }

    // Must match the hand-written SQL below: "any" corresponds to the IN list and "gte" to >=.
    // Change one only together with the other.
    auto rules = segments::parse(json::parse(
        R"({"tags":{"any":["R5","R4"]},"attrs":[{"path":"lastBasket.total","op":"gte","value":300}]})"));
    if (!rules) return 1;
    std::vector<double> ours;
    std::int64_t members = 0;
    for (int run = 0; run < kRuns; ++run) {
      auto guard = (*store)->lock();
      auto& db = guard.db();
      // The lock is already held when the clock starts, so waiting for it is not measured, while
      // beginning and committing the transaction are.
      const auto start = orvane_bench::Clock::now();
      auto tx = sql::Transaction::begin(db);
      auto n = segments::materialize(db, "ent", "s", *rules, 2);
      if (!tx || !n || !tx->commit()) return std::fprintf(stderr, "materialise failed\n"), 1;
      ours.push_back(orvane_bench::ms_since(start));
      members = *n;
    }

    orvane_bench::Db bare(path);
    std::vector<double> baseline;
    std::int64_t counted = 0;
    for (int run = 0; run < kRuns; ++run) {
      sqlite3_stmt* stmt = nullptr;
      // Covers compiling, running and finalizing the statement, so each run pays for the query in
      // full.
      const auto start = orvane_bench::Clock::now();
      // EXISTS counts a profile once however many of its tags match, where a plain join would
      // count it once for each matching tag.
      sqlite3_prepare_v2(bare.handle,
                         "SELECT COUNT(*) FROM profiles p WHERE p.enterprise_id = 'ent' AND "
                         "p.merged_into IS NULL AND EXISTS (SELECT 1 FROM profile_tags t WHERE "
                         "t.profile_id = p.id AND t.tag IN ('R5', 'R4')) AND "
                         "json_extract(p.attrs, '$.lastBasket.total') >= 300",
                         -1, &stmt, nullptr);
      if (sqlite3_step(stmt) == SQLITE_ROW) counted = sqlite3_column_int64(stmt, 0);
      sqlite3_finalize(stmt);
      baseline.push_back(orvane_bench::ms_since(start));
    }
    if (counted != members) {
      std::fprintf(stderr, "materialised %lld members, bare count %lld\n",
                   static_cast<long long>(members), static_cast<long long>(counted));
    } else {
      std::printf("segment of %d profiles: %lld members\n", kProfiles,
                  static_cast<long long>(members));
      orvane_bench::print_figure("segments: materialise over 100 000 profiles", median(ours),
                                 median(baseline), "ms", kBudgetMs);
      status = 0;
    }
  }
  // With an error code, a failed clean-up neither throws nor changes the status.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return status;
}
