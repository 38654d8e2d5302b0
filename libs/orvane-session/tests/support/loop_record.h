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

// The access token of guarded write i of writer `pid`: a head naming the
// write, then padding whose length varies with i, so that a reader can tell
// a whole token from a torn one.
inline std::string guarded_token(long pid, long long i) {
  const auto padding = static_cast<std::size_t>((i * 7919) % 3000);
  return "w" + std::to_string(pid) + "-" + std::to_string(i) + "." + std::string(padding, 'x');
}

// "w<pid>-<i>" of a token made by guarded_token, or nullopt if it is not one.
inline std::optional<std::string> guarded_token_head(const std::string& token) {
  long pid = 0;
  long long i = 0;
  if (std::sscanf(token.c_str(), "w%ld-%lld.", &pid, &i) != 2) return std::nullopt;
  if (token != guarded_token(pid, i)) return std::nullopt;
  return token.substr(0, token.find('.'));
}

}  // namespace orvane_session::testing
