/*
 * Runs the benchmarks under a reporter that prints the usual console table and also fills a map
 * from benchmark name to figures, which Run returns. Run must come before Write, since it opens
 * the file that Write appends to through a shared pointer.
 */
#include "summary.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

FILE* summaryFile = nullptr;

// 2.5 microseconds become 2500, so figures compare whatever unit each benchmark reports in.
double ToNanoseconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond:
        return value;
    case benchmark::kMicrosecond:
        return value * 1e3;
    case benchmark::kMillisecond:
        return value * 1e6;
    case benchmark::kSecond:
        return value * 1e9;
    }
    return value;
}

// The console table as usual, with every run's figures kept as well.
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    // Colour is left out when standard output is not a terminal, keeping escape codes out of pipes
    // and files.
    KeepingReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}
    std::map<std::string, summary::Figure> figures;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            std::string name = run.run_name.str();
            // Named without the run's settings ("/real_time", "/manual_time", "/iterations:400", "/repeats:1").
            for (const char* setting : {"/real_time", "/manual_time", "/iterations:", "/repeats:"}) {
                const size_t at = name.find(setting);
                // Erases up to the next slash: "Draw/iterations:400/repeats:1" loses 15 characters
                // from index 4, then the rest, leaving "Draw". With no further slash the count is
                // huge and erase stops at the end.
                if (at != std::string::npos) name.erase(at, name.find('/', at + 1) - at);
            }
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") continue;
            summary::Figure& figure = figures[name];
            // Single runs are kept until a median of repetitions replaces them.
            if (!aggregate && medians.count(name)) continue;
            if (aggregate) medians[name] = true;
            figure.nanoseconds = ToNanoseconds(run.GetAdjustedRealTime(), run.time_unit);
            for (const auto& counter : run.counters) figure.counters[counter.first] = counter.second.value;
        }
    }

private:
    // Names whose figure is already a median, which later single runs must not overwrite.
    std::map<std::string, bool> medians;
};

}  // namespace

namespace summary {

std::map<std::string, Figure> Run(int* argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const char* prefix = "--summary_out=";
        if (strncmp(argv[i], prefix, strlen(prefix)) == 0) {
            summaryFile = fopen(argv[i] + strlen(prefix), "w");
            if (!summaryFile) perror(argv[i] + strlen(prefix));
        } else {
            // kept never passes i, so no argument is overwritten before it is read.
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    benchmark::Initialize(argc, argv);
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.figures;
}

void Write(const std::string& key, double value) {
    if (!summaryFile) return;
    // Six significant digits: 1234567.8 is written as 1.23457e+06.
    fprintf(summaryFile, "%s %.6g\n", key.c_str(), value);
    fflush(summaryFile);
}

double Nanoseconds(const std::map<std::string, Figure>& figures, const std::string& name) {
    auto found = figures.find(name);
    // Callers dividing by this must check for 0 first.
    return found == figures.end() ? 0 : found->second.nanoseconds;
}

}  // namespace summary
