// How long the soak tests run. Each reads its size from the environment so a
// longer soak is one variable away; the defaults keep ctest short.
#pragma once

#include <cstdlib>
#include <string>

namespace orvane_soak {

// The positive integer in $name, else `fallback`.
inline long long soak_setting(const char* name, long long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  return end != nullptr && *end == '\0' && value > 0 ? value : fallback;
}

}  // namespace orvane_soak
