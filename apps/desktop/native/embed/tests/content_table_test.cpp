/*
 * Checks the perfect hash by building whole tables and looking up present and absent keys, and
 * checks the Brotli wrappers with round trips, wrong size hints and damaged streams.
 */
#include "content_table.h"

#include <gtest/gtest.h>

#include <set>

namespace orvane::embed {
namespace {

TEST(PerfectHash, EveryKeyGetsItsOwnSlotAndOthersMiss) {
  // 0 covers the early return, 1 the case where displacement 0 is the sole one tried.
  for (std::size_t n : {0u, 1u, 2u, 7u, 100u, 1000u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i)
      keys.push_back("/assets/chunk-" + std::to_string(i * 7919) + ".js");
    auto ph = build_perfect_hash(keys);
    ASSERT_TRUE(ph) << n;
    std::set<std::size_t> slots(ph->slot_of_key.begin(), ph->slot_of_key.end());
    EXPECT_EQ(slots.size(), n);
    // One byte shared by the entries; find compares keys and never reads the data.
    const uint8_t byte = 0;
    std::vector<Entry> entries(n);
    for (std::size_t i = 0; i < n; ++i) entries[ph->slot_of_key[i]] = {keys[i], &byte, 1};
    ContentTable table{entries, ph->displacements, ph->seed};
    for (const auto& k : keys) {
      const Entry* e = find(table, k);
      ASSERT_NE(e, nullptr) << k;
      EXPECT_EQ(e->key, k);
    }
    EXPECT_EQ(find(table, "/absent"), nullptr);
    EXPECT_EQ(find(table, ""), nullptr);
  }
}

TEST(Brotli, RoundTripAndTruncation) {
  std::vector<uint8_t> data(100000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 31) ^ (i >> 7));
  auto packed = compress(data, 5);
  ASSERT_TRUE(packed);
  EXPECT_EQ(decompress(*packed), data);
  // The decoded size as a hint; a wrong one still gives the whole result.
  for (std::size_t hint : {data.size(), std::size_t{10}, data.size() * 3})
    EXPECT_EQ(decompress(*packed, hint), data) << hint;
  // Half a stream makes the decoder ask for more input, which decompress treats as failure.
  std::vector<uint8_t> cut(packed->begin(), packed->begin() + packed->size() / 2);
  EXPECT_FALSE(decompress(cut));
  auto trailing = *packed;
  trailing.push_back(0);
  EXPECT_FALSE(decompress(trailing));
  // Far more than eight times its compressed size: the buffer has to grow.
  const std::vector<uint8_t> zeros(4 << 20, 0);
  // 4 MiB from a stream of up to 8 KiB starts in a 64 KiB buffer and takes six doublings.
  auto tiny = compress(zeros, 5);
  ASSERT_TRUE(tiny);
  EXPECT_EQ(decompress(*tiny), zeros);
}

}  // namespace
}  // namespace orvane::embed
