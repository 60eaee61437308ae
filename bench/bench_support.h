// Shared by the benchmark programs: every figure is printed beside a reference measured in the
// same run, as a ratio, so a noisy machine does not change the verdict.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace pdv::bench {

// Shows the runs as usual and keeps the real time per iteration of each benchmark (in the
// benchmark's own time unit).
class CollectingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> times;
};

// Prints "<label> <ours/reference>x (...)"; nothing when either was not run.
inline void printRatio(const CollectingReporter& reporter, const char* label, const std::string& ours,
                       const std::string& reference, const char* goal, const char* unit = "ms") {
    auto a = reporter.times.find(ours);
    auto b = reporter.times.find(reference);
    if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) return;
    std::printf("%-22s %.2fx  (%s %.2f %s, %s %.2f %s)%s\n", label, a->second / b->second, ours.c_str(),
                a->second, unit, reference.c_str(), b->second, unit, goal);
}

}  // namespace pdv::bench
