// Command-line settings of the benchmark programs.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace orvane_bench {

// The integer given as --<name>=N, else `fallback`. Other arguments are left
// alone (Google Benchmark reads its own flags from the same list).
inline int int_option(int argc, char** argv, std::string_view name, int fallback) {
  const std::string prefix = "--" + std::string(name) + "=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(prefix)) return std::atoi(argv[i] + prefix.size());
  }
  return fallback;
}

}  // namespace orvane_bench
