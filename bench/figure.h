// One line per measured figure, for script/bench to tabulate:
//   FIGURE|<name>|<ours>|<baseline>|<unit>|<budget or ->|<max or min>
// The ratio is ours / baseline; "max" budgets must not be exceeded (times,
// memory), "min" budgets must be reached (throughput).
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace orvane_bench {

enum class Better { Lower, Higher };

inline void print_figure(const std::string& name, double ours, double baseline, const std::string& unit,
                         std::optional<double> budget = std::nullopt, Better better = Better::Lower) {
  std::string budget_text = "-";
  if (budget) budget_text = std::to_string(*budget);
  std::printf("FIGURE|%s|%.6g|%.6g|%s|%s|%s\n", name.c_str(), ours, baseline, unit.c_str(), budget_text.c_str(),
              better == Better::Lower ? "max" : "min");
  std::fflush(stdout);
}

}  // namespace orvane_bench
