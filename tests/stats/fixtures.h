#pragma once
// Reading the reference values that tests/data/stats/make_fixtures.py wrote from scipy, numpy and
// mpmath, and the relative-error checks the statistics tests share.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../support/fixtures.h"

namespace vorla::stats::testing {

inline nlohmann::json loadFixture(const std::string& name) { return vorla::testing::readJsonFixture("stats/" + name); }

using vorla::testing::number;

/// Passes when `actual` equals `expected` within `tolerance` relative; NaN must meet NaN, and
/// zeros and infinities must match exactly.
inline ::testing::AssertionResult closeRelative(double actual, double expected, double tolerance) {
    return vorla::testing::near(actual, expected, tolerance);
}

}  // namespace vorla::stats::testing
