#pragma once
// Column statistics computed from the raw rows, independently of DatabaseIO::describe, and the
// tool tip the tabs should show for them.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <QString>

#include "vorla/io.h"

namespace vorla::ui::tabs::testing {

/// Column statistics computed here from the raw rows, independently of DatabaseIO::describe.
struct ColumnReference {
    double mean, minimum, maximum, deviation, variation;
};

inline ColumnReference referenceStatistics(const DatabaseIO& database, const std::string& key) {
    const std::size_t column = database.inputs.position(key);
    std::vector<double> xs;
    for (const auto& row : database.data)
        if (row.at(column)) xs.push_back(*row[column]);
    double sum = 0, minimum = xs.at(0), maximum = xs.at(0);
    for (double x : xs) {
        sum += x;
        minimum = std::min(minimum, x);
        maximum = std::max(maximum, x);
    }
    const double mean = sum / static_cast<double>(xs.size());
    double squares = 0;
    for (double x : xs) squares += (x - mean) * (x - mean);
    const double deviation = std::sqrt(squares / static_cast<double>(xs.size() - 1));
    return {mean, minimum, maximum, deviation, deviation / mean};
}

inline QString referenceToolTip(const ColumnReference& s) {
    char text[512];
    std::snprintf(
        text, sizeof text,
        "Mean: %.4f, Minimum: %.4f, Maximum: %.4f, Standard deviation: %.4f, Coefficient of variation: %.4f",
        s.mean, s.minimum, s.maximum, s.deviation, s.variation);
    return QString::fromUtf8(text);
}

}  // namespace vorla::ui::tabs::testing
