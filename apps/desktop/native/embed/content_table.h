#pragma once
// The embedded content table: one Brotli-compressed entry per file of the
// console's build output, found through a perfect hash built at build time.
//
// Calling sequence of a lookup: h = key_hash(key, seed); the bucket
// h % buckets gives a displacement d; the slot (f1 + d0 * f2 + d1) % n, with
// f1/f2 taken from h and d0/d1 from d, holds the only candidate, whose key is
// compared once. Tables are immutable and safe to share between threads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::embed {

struct Entry {
  std::string_view key;  // "/index.html", "/assets/index-3f2a.js", ...
  const uint8_t* data;   // Brotli stream
  std::size_t size;
  std::size_t raw_size = 0;  // decoded size; 0 when not known
};

struct ContentTable {
  std::span<const Entry> entries;           // in slot order
  std::span<const uint32_t> displacements;  // one per bucket
  uint64_t seed = 0;
};

[[nodiscard]] uint64_t key_hash(std::string_view key, uint64_t seed);
[[nodiscard]] std::size_t bucket_of(uint64_t hash, std::size_t buckets);
[[nodiscard]] std::size_t slot_of(uint64_t hash, uint32_t displacement, std::size_t slots);

// The entry with exactly this key, or null.
[[nodiscard]] const Entry* find(const ContentTable& table, std::string_view key);

// The decompressed bytes; none for an unknown key or a corrupt entry.
[[nodiscard]] std::optional<std::vector<uint8_t>> lookup(const ContentTable& table,
                                                         std::string_view key);

struct PerfectHash {
  uint64_t seed = 0;
  std::vector<uint32_t> displacements;
  std::vector<std::size_t> slot_of_key;  // slot for keys[i]
};

// Keys must be distinct. None only if no seed worked (practically never).
[[nodiscard]] std::optional<PerfectHash> build_perfect_hash(std::span<const std::string> keys);

// Brotli round trip for a whole buffer; quality 0..11.
[[nodiscard]] std::optional<std::vector<uint8_t>> compress(std::span<const uint8_t> data,
                                                           int quality);
// `size_hint`, when given, is the decoded size: the result is decoded into a
// buffer of exactly that size, in one pass.
[[nodiscard]] std::optional<std::vector<uint8_t>> decompress(std::span<const uint8_t> data,
                                                             std::size_t size_hint = 0);

}  // namespace orvane::embed
