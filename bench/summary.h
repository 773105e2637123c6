// Runs the benchmarks registered in a program and keeps each one's time per iteration and counters, so the
// program can print its figures side by side (as ratios) after Google Benchmark's own table, and write them
// as "key value" lines for tools/run-benchmarks.sh.
#pragma once
#include <map>
#include <string>

namespace summary {

struct Figure {
    double nanoseconds = 0;  // real time per iteration (the median when repetitions were asked for)
    std::map<std::string, double> counters;
};

// Takes --summary_out=FILE from the arguments, runs the benchmarks the other arguments select, and returns the
// figures by benchmark name. Figures of benchmarks that did not run are missing.
std::map<std::string, Figure> Run(int* argc, char** argv);

// Adds a "key value" line to the file given by --summary_out (nothing happens without one).
void Write(const std::string& key, double value);

// A benchmark's time, or 0 when it did not run.
double Nanoseconds(const std::map<std::string, Figure>& figures, const std::string& name);

}  // namespace summary
