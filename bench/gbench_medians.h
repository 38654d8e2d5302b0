// Runs the registered Google Benchmark cases with repetitions and answers
// each case's median real time per iteration, in nanoseconds. Interleaving
// is not possible within Google Benchmark, so several repetitions and their
// median stand in for it on a noisy machine.
#pragma once

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace orvane_bench {

// Google Benchmark's own table goes to standard error; standard output
// carries only the figures.
class MedianCollector : public benchmark::ConsoleReporter {
 public:
  MedianCollector() {
    SetOutputStream(&std::cerr);
    SetErrorStream(&std::cerr);
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime() * unit_ns(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  [[nodiscard]] const std::map<std::string, double>& medians() const { return medians_; }

 private:
  static double unit_ns(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      default:
        return 1;
    }
  }
  std::map<std::string, double> medians_;
};

// Initialises Google Benchmark with 5 repetitions (overridable on the
// command line), runs every case, and answers the medians by case name.
inline std::map<std::string, double> run_medians(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=5";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {reps.data(), aggregates.data()});
  int n = static_cast<int>(args.size());
  char** a = args.data();
  benchmark::Initialize(&n, a);
  MedianCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  return collector.medians();
}

}  // namespace orvane_bench
