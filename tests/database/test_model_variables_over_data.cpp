// The model variables checked over the data they transform: each case changes the small database
// (LL 45, 60, null, 52.5; su 20.5, null, 35, 28; LI 0.8, 0.5, 0.3, null; model variables LL,
// log(su), LI) in a model variable or a value, and the file is refused naming the row, the value
// and what came back, or opens.
#include "vorla/database/model_variables_over_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "../support/small_database.h"
#include "vorla/core/number_text.h"
#include "vorla/database/database_file.h"

namespace vorla {
namespace {

using testing::opening;
using testing::smallDatabase;

const std::string kNotOneToOne = "; the transform is not one-to-one over the data";
const std::string kTooFlat = "; the transform is too flat there to keep the value through rounding";
const std::string kNotFinite = "; a model variable must be a finite number at every value of its column";

struct Case {
    const char* what;
    std::function<void(Value&)> change;
    std::string message;  ///< the whole message, or its start when `tail` is given
    std::string tail = {};
};

void expectRefused(const Case& c) {
    SCOPED_TRACE(c.what);
    const std::string message = opening(c.change);
    if (c.tail.empty()) {
        EXPECT_EQ(message, "bad.json: " + c.message);
    } else {
        EXPECT_TRUE(message.starts_with("bad.json: " + c.message) && message.ends_with(c.tail)) << message;
    }
}

TEST(ModelVariablesOverData, RefusesAValueWhoseModelVariableIsNotFinite) {
    const Case cases[] = {
        {"power overflowing at one row",
         [](Value& db) {
             db["kovra"]["inputs"][0] = "LL^LL";
             db["data"][3][0] = 149.5;
         },
         "database.kovra.inputs[0]: row 3 of the data holds LL = 149.5, whose model variable 'LL^LL' is inf" +
             kNotFinite},
        {"exponential overflowing at one row",
         [](Value& db) {
             db["kovra"]["inputs"][0] = "exp(LL)";
             db["data"][1][0] = 750;
         },
         "database.kovra.inputs[0]: row 1 of the data holds LL = 750, whose model variable 'exp(LL)' is inf" +
             kNotFinite},
        {"logarithm of a negative value", [](Value& db) { db["data"][2][1] = -35; },
         "database.kovra.inputs[1]: row 2 of the data holds su = -35, whose model variable 'log(su)' is nan" +
             kNotFinite},
        {"logarithm of 0", [](Value& db) { db["data"][3][1] = 0; },
         "database.kovra.inputs[1]: row 3 of the data holds su = 0, whose model variable 'log(su)' is -inf" +
             kNotFinite},
        {"square root of a negative value", [](Value& db) { db["kovra"]["inputs"][2] = "sqrt(LI - 0.4)"; },
         "database.kovra.inputs[2]: row 2 of the data holds LI = 0.3, whose model variable "
         "'sqrt(LI - 0.4)' is nan" +
             kNotFinite},
    };
    for (const Case& c : cases) expectRefused(c);
}

TEST(ModelVariablesOverData, RefusesAValueThatTheInverseDoesNotGiveBack) {
    // The solved inverses take the principal branch: the non-negative root, acos in [0, π].
    const Case cases[] = {
        {"square over partly negative data",
         [](Value& db) {
             db["kovra"]["inputs"][2] = "LI^2";
             db["data"][2][2] = -0.3;
         },
         "database.kovra.inputs[2]: 'LI^2' does not give LI back: row 2 holds LI = -0.3, which "
         "comes back as " +
             shortestText(std::sqrt(-0.3 * -0.3)) + kNotOneToOne},
        // Whatever its inverse gives, sign is 1 over the whole column.
        {"sign", [](Value& db) { db["kovra"]["inputs"][0] = "sign(LL)"; },
         "database.kovra.inputs[0]: 'sign(LL)' does not give LL back: row 0 holds LL = 45, which "
         "comes back as ",
         kNotOneToOne},
        {"cosine beyond its first half period", [](Value& db) { db["kovra"]["inputs"][0] = "cos(LL)"; },
         "database.kovra.inputs[0]: 'cos(LL)' does not give LL back: row 0 holds LL = 45, which "
         "comes back as " +
             shortestText(std::acos(std::cos(45.0))) + kNotOneToOne},
        {"square about a point inside the data", [](Value& db) { db["kovra"]["inputs"][0] = "(LL-50)^2"; },
         "database.kovra.inputs[0]: '(LL-50)^2' does not give LL back: row 0 holds LL = 45, which "
         "comes back as 55" +
             kNotOneToOne},
        // 45.1 + 1e13 keeps LL to 2^-10: more than a millionth of the column's largest value, 60.
        {"sum with a large constant",
         [](Value& db) {
             db["kovra"]["inputs"][0] = "LL + 1e13";
             db["data"][0][0] = 45.1;
         },
         "database.kovra.inputs[0]: 'LL + 1e13' does not give LL back: row 0 holds LL = 45.1, which "
         "comes back as " +
             shortestText((45.1 + 1e13) - 1e13) + kTooFlat},
    };
    for (const Case& c : cases) expectRefused(c);
}

TEST(ModelVariablesOverData, OpensWhatEveryValueComesBackFrom) {
    // 45.1 + 1e10 keeps LL to 2^-19 (about 2e-6): more than kBackRelative of it is lost, less than
    // the rounding of the model variable explains and less than kBackMost.
    const double miss = std::fabs((45.1 + 1e10) - 1e10 - 45.1);
    ASSERT_GT(miss, kBackRelative * 45.1) << "the case no longer needs the rounding allowance";
    ASSERT_LT(miss, kBackMost * 60);
    // 0 comes back from log(0 + 3) as a rounding of 3 minus 3, not 0: no relative bound holds at 0.
    ASSERT_NE(std::exp(std::log(3.0)) - 3.0, 0.0) << "the case no longer needs the rounding allowance";

    const std::pair<const char*, std::function<void(Value&)>> cases[] = {
        {"unchanged", [](Value&) {}},
        {"square over positive data", [](Value& db) { db["kovra"]["inputs"][2] = "LI^2"; }},
        {"square about a point below the data", [](Value& db) { db["kovra"]["inputs"][0] = "(LL-40)^2"; }},
        {"cosine within its first half period", [](Value& db) { db["kovra"]["inputs"][0] = "cos(LL/100)"; }},
        {"power that stays finite", [](Value& db) { db["kovra"]["inputs"][0] = "LL^LL"; }},
        {"sum with a constant that costs some digits",
         [](Value& db) {
             db["kovra"]["inputs"][0] = "LL + 1e10";
             db["data"][0][0] = 45.1;
         }},
        {"0 under a shifted logarithm",
         [](Value& db) {
             db["kovra"]["inputs"][2] = "log(LI + 3)";
             db["data"][0][2] = 0;
         }},
        {"a missing value under the logarithm", [](Value& db) { db["data"][0][1] = nullptr; }},
        {"a column without values",
         [](Value& db) {
             for (auto& row : db["data"]) row[1] = nullptr;
         }},
        {"no rows", [](Value& db) { db["data"] = Value::array(); }},
    };
    for (const auto& [what, change] : cases) EXPECT_EQ(opening(change), "opens") << what;
}

}  // namespace
}  // namespace vorla
