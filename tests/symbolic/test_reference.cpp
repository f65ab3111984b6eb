// The reference table: expressions printed, evaluated and inverted, checked against values
// that tests/data/symbolic/make_reference.py computed with SymPy.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "vorla/core/errors.h"
#include "vorla/symbolic/numeric_function.h"
#include "vorla/symbolic/parse.h"
#include "vorla/symbolic/solve.h"

namespace vorla::symbolic {
namespace {

using Values = std::map<std::string, double>;

nlohmann::json loadReference() {
    std::ifstream in(std::string(VORLA_TEST_DATA_DIR) + "/symbolic/reference.json");
    if (!in) throw std::runtime_error("cannot open reference.json");
    return nlohmann::json::parse(in);
}

double compiled(const Expression& e, const Values& values) {
    const std::vector<std::string> names = e.freeSymbols();
    std::map<std::string, ScalarOrArray> args;
    for (const std::string& n : names) args[n] = values.at(n);
    return std::get<double>(NumericFunction(e, names)(args));
}

::testing::AssertionResult close(double actual, double expected, double relative) {
    if (std::fabs(actual - expected) <= relative * std::max(1e-3, std::fabs(expected)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " differs from " << expected;
}

class Reference : public ::testing::Test {
protected:
    static void SetUpTestSuite() { table_ = new nlohmann::json(loadReference()); }
    static void TearDownTestSuite() {
        delete table_;
        table_ = nullptr;
    }
    static nlohmann::json* table_;
};

nlohmann::json* Reference::table_ = nullptr;

TEST_F(Reference, HasEnoughCases) {
    EXPECT_GE(table_->size(), 30u);
}

TEST_F(Reference, Printing) {
    for (const auto& c : *table_) {
        if (c["printed"].is_null()) continue;
        const auto declared = c["declared"].get<std::vector<std::string>>();
        EXPECT_EQ(parse(c["text"].get<std::string>(), declared).str(), c["printed"].get<std::string>());
    }
}

TEST_F(Reference, EvaluationSymbolicCompiledAndReparsed) {
    for (const auto& c : *table_) {
        const std::string text = c["text"].get<std::string>();
        const auto declared = c["declared"].get<std::vector<std::string>>();
        const Expression e = parse(text, declared);
        // The printed text must read back as the same function.
        const Expression reread = parse(e.str(), declared);
        for (const auto& p : c["points"]) {
            const auto values = p["values"].get<Values>();
            if (p["value"].is_null()) {
                EXPECT_THROW(e.evaluate(values), TypeError) << text;
                EXPECT_FALSE(std::isfinite(compiled(e, values))) << text;
                continue;
            }
            const double expected = p["value"].get<double>();
            // Evaluation is the compiled evaluator's double arithmetic, bit for bit.
            const double value = e.evaluate(values);
            EXPECT_EQ(value, compiled(e, values)) << text;
            EXPECT_TRUE(close(value, expected, 1e-14)) << text;
            EXPECT_TRUE(close(reread.evaluate(values), expected, 1e-14)) << text << " reread as " << e.str();
        }
    }
}

TEST_F(Reference, InversionRoundTrip) {
    for (const auto& c : *table_) {
        if (c["inverse"].is_null()) continue;
        const std::string text = c["text"].get<std::string>();
        const auto& inv = c["inverse"];
        const std::string unknown = inv["unknown"].get<std::string>();
        const double x0 = inv["x0"].get<double>();
        Values values = inv["others"].get<Values>();
        values["Y_target"] = inv["target"].get<double>();

        const Expression solution =
            invert(parse(text, c["declared"].get<std::vector<std::string>>()), unknown, symbol("Y_target"));
        EXPECT_EQ(solution.hasImplicitRoot(), inv["implicit"].get<bool>())
            << text << " -> " << solution.str();
        EXPECT_FALSE(solution.has(unknown)) << text;
        EXPECT_TRUE(close(solution.evaluate(values), x0, 1e-12)) << text << " -> " << solution.str();
        EXPECT_TRUE(close(compiled(solution, values), x0, 1e-12)) << text << " -> " << solution.str();
    }
}

}  // namespace
}  // namespace vorla::symbolic
