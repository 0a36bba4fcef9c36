#include "support/stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <iomanip>

namespace bench {

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank: the smallest value with at least p % of the values at or below it.
    const double rank = std::ceil(p / 100.0 * double(values.size()));
    const size_t index = rank < 1 ? 0 : std::min(values.size() - 1, size_t(rank) - 1);
    return values[index];
}

double Min(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double Max(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::string Fixed(double value, int decimals) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

std::string MedianAndSpread(const std::vector<double>& values, int decimals, const std::string& unit) {
    std::ostringstream out;
    out << Fixed(Median(values), decimals) << unit << " (" << Fixed(Min(values), decimals) << " to "
        << Fixed(Max(values), decimals) << ", " << values.size() << " runs)";
    return out.str();
}

void Row(const std::string& figure, const std::string& goal, const std::string& measured,
         const std::string& verdict) {
    std::printf("ROW|%s|%s|%s|%s\n", figure.c_str(), goal.c_str(), measured.c_str(), verdict.c_str());
    std::fflush(stdout);
}

}  // namespace bench
