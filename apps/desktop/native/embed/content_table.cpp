/*
 * Builds a perfect hash for a fixed set of keys, answers lookups with it, and wraps Brotli for the
 * bodies. Both sides run the same chain: key_hash gives 64 bits, bucket_of picks a displacement,
 * and slot_of turns hash and displacement into a slot. Building searches for displacements that
 * give each key its own slot; find walks the chain once and compares one key. After a change to
 * any of these hash functions, tables already generated have to be built again.
 */
#include "content_table.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace orvane::embed {
namespace {

uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// About four keys to a bucket, rounded up: 9 keys give (9 + 3) / 4 = 3. The floor of 1 keeps the
// divisor in bucket_of above zero.
std::size_t bucket_count(std::size_t n) {
  return std::max<std::size_t>(1, (n + 3) / 4);
}

}  // namespace

uint64_t key_hash(std::string_view key, uint64_t seed) {
  uint64_t h = 0xcbf29ce484222325ULL ^ mix(seed);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return mix(h);
}

std::size_t bucket_of(uint64_t hash, std::size_t buckets) {
  return static_cast<std::size_t>((hash >> 32) % buckets);
}

// Needs slots above zero. With 7 slots, displacement 9 splits into d0 = 1 and d1 = 2, giving (f1 +
// f2 + 2) % 7. d1 shifts a whole bucket together; d0 scales f2, which depends on the key, and so
// can part keys that d1 cannot.
std::size_t slot_of(uint64_t hash, uint32_t displacement, std::size_t slots) {
  uint64_t f1 = hash & 0xffffffffULL;
  uint64_t f2 = ((hash >> 17) & 0xffffffffULL) | 1;
  uint64_t d0 = displacement / slots, d1 = displacement % slots;
  return static_cast<std::size_t>((f1 + d0 * f2 + d1) % slots);
}

const Entry* find(const ContentTable& table, std::string_view key) {
  // Also keeps the two modulo operations below from dividing by zero.
  if (table.entries.empty() || table.displacements.empty()) return nullptr;
  uint64_t h = key_hash(key, table.seed);
  uint32_t d = table.displacements[bucket_of(h, table.displacements.size())];
  const Entry& e = table.entries[slot_of(h, d, table.entries.size())];
  // An absent key hashes to some slot too; this comparison turns it into a miss.
  return e.key == key ? &e : nullptr;
}

std::optional<std::vector<uint8_t>> lookup(const ContentTable& table, std::string_view key) {
  const Entry* e = find(table, key);
  if (e == nullptr) return std::nullopt;
  return decompress({e->data, e->size}, e->raw_size);
}

std::optional<PerfectHash> build_perfect_hash(std::span<const std::string> keys) {
  const std::size_t n = keys.size();
  const std::size_t buckets = bucket_count(n);
  if (n == 0) return PerfectHash{0, std::vector<uint32_t>(buckets, 0), {}};
  // Displacements are searched up to n*n; beyond that a new seed is cheaper.
  const uint64_t limit = std::min<uint64_t>(uint64_t(n) * n, 0xffffffffULL);
  // Duplicate keys hash alike under every seed, so they clash at each displacement and the search
  // ends in none after 63 seeds.
  for (uint64_t seed = 1; seed < 64; ++seed) {
    std::vector<uint64_t> hashes(n);
    std::vector<std::vector<std::size_t>> members(buckets);
    for (std::size_t i = 0; i < n; ++i) {
      hashes[i] = key_hash(keys[i], seed);
      members[bucket_of(hashes[i], buckets)].push_back(i);
    }
    std::vector<std::size_t> order(buckets);
    std::iota(order.begin(), order.end(), 0);
    // The fullest buckets go first, while most slots are free, since all their keys must fit at
    // one displacement. The stable order makes the same key list give the same table.
    std::ranges::stable_sort(
        order, [&](std::size_t a, std::size_t b) { return members[a].size() > members[b].size(); });

    PerfectHash ph{seed, std::vector<uint32_t>(buckets, 0), std::vector<std::size_t>(n)};
    std::vector<bool> taken(n, false);
    bool ok = true;
    for (std::size_t b : order) {
      if (members[b].empty()) continue;
      bool placed = false;
      std::vector<std::size_t> slots;
      for (uint64_t d = 0; d < limit && !placed; ++d) {
        slots.clear();
        bool clash = false;
        for (std::size_t i : members[b]) {
          std::size_t s = slot_of(hashes[i], static_cast<uint32_t>(d), n);
          if (taken[s] || std::ranges::find(slots, s) != slots.end()) {
            clash = true;
            break;
          }
          slots.push_back(s);
        }
        if (clash) continue;
        // Slots are claimed only after the whole bucket fits, so a rejected displacement leaves
        // taken unchanged.
        for (std::size_t k = 0; k < slots.size(); ++k) {
          taken[slots[k]] = true;
          ph.slot_of_key[members[b][k]] = slots[k];
        }
        ph.displacements[b] = static_cast<uint32_t>(d);
        placed = true;
      }
      if (!placed) {
        ok = false;
        break;
      }
    }
    if (ok) return ph;
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> compress(std::span<const uint8_t> data, int quality) {
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             data.data(), &size, out.data())) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

std::optional<std::vector<uint8_t>> decompress(std::span<const uint8_t> data,
                                               std::size_t size_hint) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  // Decoded straight into the result. Without a hint it starts at eight times
  // the input (text assets come out at three to five times their compressed
  // size) and doubles when that is not enough.
  std::vector<uint8_t> out(size_hint > 0 ? size_hint
                                         : std::max<std::size_t>(data.size() * 8, 64 * 1024));
  std::size_t written = 0;
  std::size_t avail_in = data.size();
  const uint8_t* next_in = data.data();
  for (;;) {
    std::size_t avail_out = out.size() - written;
    // Computed afresh on each pass, since the resize below may move the buffer; the decoder state,
    // next_in and avail_in carry on where the last pass stopped. A hint of 10 just grows through
    // 20, 40 and so on.
    uint8_t* next_out = out.data() + written;
    auto r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out,
                                           nullptr);
    written = static_cast<std::size_t>(next_out - out.data());
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      if (avail_in != 0) return std::nullopt;  // bytes after the end of the stream
      out.resize(written);
      return out;
    }
    if (r != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;  // error, or cut short
    out.resize(out.size() * 2);
  }
}

}  // namespace orvane::embed
