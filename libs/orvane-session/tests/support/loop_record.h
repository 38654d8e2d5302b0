// The records that the helper's write-loop writes, shared with the tests
// that check what a killed writer left behind.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "orvane_session/session.h"

namespace orvane_session::testing {

// Record i of writer `pid`: tokens whose length varies widely, so that a torn
// file could not pass for a whole one, and a user key per write, so that the
// stale-write rule never skips one.
inline Session loop_record(long pid, long long i) {
  const auto n = static_cast<std::size_t>((i * 7919) % 6000 + 1);
  Session s;
  s.access_token = std::string(n, 'a');
  s.refresh_token = std::string(n / 2 + 1, 'r');
  s.expires_at = i;
  s.user_key = "loop-" + std::to_string(pid) + "-" + std::to_string(i);
  s.scopes.assign(n % 7, "quilora:code:read");
  s.updated_at = i;
  s.updated_by = "write-loop " + std::to_string(pid) + " " + std::to_string(i);
  return s;
}

// The index of a record exactly as loop_record wrote it, or nullopt.
inline std::optional<long long> loop_record_index(const Session& s) {
  long pid = 0;
  long long i = 0;
  if (std::sscanf(s.updated_by.c_str(), "write-loop %ld %lld", &pid, &i) != 2) return std::nullopt;
  if (s != loop_record(pid, i)) return std::nullopt;
  return i;
}

}  // namespace orvane_session::testing
