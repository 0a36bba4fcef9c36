// Figures over several runs: median, percentiles and the spread, and the rows of the results
// table that bench/run-all.sh gathers.
#pragma once

#include <string>
#include <vector>

namespace bench {

double Median(std::vector<double> values);
// The p-th percentile (0 to 100), nearest rank.
double Percentile(std::vector<double> values, double p);
double Min(const std::vector<double>& values);
double Max(const std::vector<double>& values);

// "12.3 (11.9 to 13.0, 5 runs)" with the given number of decimals and unit.
std::string MedianAndSpread(const std::vector<double>& values, int decimals, const std::string& unit);
std::string Fixed(double value, int decimals);

// One row of the results table: printed as "ROW|figure|goal|measured|verdict" for run-all.sh.
void Row(const std::string& figure, const std::string& goal, const std::string& measured,
         const std::string& verdict);
inline std::string Verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace bench
