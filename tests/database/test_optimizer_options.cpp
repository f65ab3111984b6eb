// A database file's optimizer options: each case gives the small database one optimizer and
// its options, and the file is refused at the path of the offending option with the allowed
// range, or opens; what opens then calibrates.
#include "vorla/database/optimizer_options.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/small_database.h"
#include "vorla/database/database_file.h"
#include "vorla/models/kovra.h"

namespace vorla {
namespace {

using testing::smallDatabase;

std::string fileText(const std::string& optimizer, const std::string& options) {
    Value file = smallDatabase();
    file["database"]["kovra"]["optimizer"] = optimizer;
    file["database"]["kovra"]["optimizer_options"] = Value::parse(options);
    return file.dump();
}

// The message of opening the small database with these optimizer settings, or "opens".
std::string opening(const std::string& optimizer, const std::string& options) {
    return testing::openingText(fileText(optimizer, options));
}

constexpr const char* kAt = "bad.json: database.kovra.optimizer_options";

TEST(OptimizerOptions, RefusedAtTheOptionWithWhatIsAllowed) {
    struct Case {
        const char* optimizer;
        const char* options;
        std::string message;  // after "bad.json: database.kovra.optimizer_options"
    };
    const Case cases[] = {
        // A value of the wrong kind or outside the option's range.
        {"Scipy-LBFGSB", R"({"maxiter": "abc"})",
         ".maxiter: expected a whole number from 1 to 2147483647, got \"abc\""},
        {"Scipy-LBFGSB", R"({"maxiter": -1})",
         ".maxiter: expected a whole number from 1 to 2147483647, got -1"},
        {"Scipy-LBFGSB", R"({"maxiter": 2.5})",
         ".maxiter: expected a whole number from 1 to 2147483647, got 2.5"},
        {"Scipy-LBFGSB", R"({"eps": 0})", ".eps: expected a positive number, got 0"},
        {"Scipy-LBFGSB", R"({"factr": -1e7})", ".factr: expected a non-negative number, got -10000000.0"},
        {"SKO-GA", R"({"size_pop": 0})", ".size_pop: expected an integer of at least 2, got 0"},
        {"SKO-DE", R"({"size_pop": 50.0})", ".size_pop: expected an integer of at least 4, got 50.0"},
        {"SKO-SA", R"({"T_max": -1})", ".T_max: expected a positive number, got -1"},
        {"SKO-DE", R"({"prob_mut": 2})", ".prob_mut: expected a number in [0, 1], got 2"},
        {"SKO-DE", R"({"F": 0})", ".F: expected a number in (0, 2], got 0"},
        {"SKO-SA", R"({"alpha": 1})", ".alpha: expected a number in (0, 1), got 1"},
        {"SKO-AFSA", R"({"q": 0})", ".q: expected a number in (0, 1], got 0"},
        {"SKO-PSO", R"({"verbose": 1})", ".verbose: expected a boolean, got 1"},
        {"SKO-GA", R"({"early_stop": "yes"})",
         ".early_stop: expected an integer of at least 1, a boolean or null, got \"yes\""},
        {"SKO-GA", R"({"early_stop": 0})",
         ".early_stop: expected an integer of at least 1, a boolean or null, got 0"},
        {"SKO-DE", R"({"seed": -1})", ".seed: expected a non-negative integer, got -1"},
        {"SKO-DE", R"({"constraint_eq": [1]})",
         ".constraint_eq: expected an empty list or null (functions cannot be keyword values), got [1]"},
        {"SKO-PSO", R"({"callback": "print"})",
         ".callback: expected null (a function cannot be a keyword value), got \"print\""},
        // Names the calibration gives itself, options an optimizer does not have or sets itself.
        {"SKO-DE", R"({"method": "SKO-GA"})",
         ".method: \"method\" is set by the calibration itself and is not an option; the optimizer is chosen "
         "by database.kovra.optimizer"},
        {"Scipy-LBFGSB", R"({"x0": [0.5]})",
         ".x0: \"x0\" is set by the calibration itself and is not an option"},
        {"SKO-SA", R"({"bounds": [[0, 1]]})",
         ".bounds: \"bounds\" is set by the calibration itself and is not an option"},
        {"Scipy-LBFGSB", R"({"disp": true})",
         ".disp: Scipy-LBFGSB has no option \"disp\"; its options are \"m\", \"factr\", \"pgtol\", \"eps\", "
         "\"maxiter\", \"maxfun\" and \"callback\""},
        {"SKO-AFSA", R"({"lb": 0})",
         ".lb: SKO-AFSA has no option \"lb\"; its options are \"size_pop\", \"max_try_num\", \"step\", "
         "\"visual\", \"q\", \"delta\", \"seed\", \"maxiter\" and \"callback\""},
        {"SKO-GA", R"({"a b": 1})",
         ": SKO-GA has no option \"a b\"; its options are \"size_pop\", \"prob_mut\", \"constraint_eq\", "
         "\"constraint_ueq\", \"precision\", \"early_stop\", \"seed\", \"maxiter\" and \"callback\""},
        {"SKO-DE", R"({"max_iter": 50})",
         ".max_iter: \"max_iter\" cannot be given: SKO-DE sets it from maxiter; give maxiter instead"},
        {"SKO-PSO", R"({"lb": 0.1})",
         ".lb: \"lb\" cannot be given: SKO-PSO sets it from the bounds of the search"},
        {"SKO-GA", R"({"n_dim": 1})",
         ".n_dim: \"n_dim\" cannot be given: SKO-GA sets it from the start point, to the number of "
         "parameters"},
        {"SKO-AFSA", R"({"maxfun": 100})", ".maxfun: \"maxfun\" cannot be given: SKO-AFSA does not use it"},
        // Sizes: memory and time of a calibration of the built-in database.
        {"Scipy-LBFGSB", R"({"m": 1001})", ".m: expected an integer from 1 to 1000, got 1001"},
        {"Scipy-LBFGSB", R"({"maxfun": 1000000})",
         ".maxfun: expected a whole number from 1 to 50000, got 1000000"},
        {"SKO-AFSA", R"({"size_pop": 51})", ".size_pop: expected an integer from 1 to 50, got 51"},
        {"SKO-AFSA", R"({"maxiter": 1001})", ".maxiter: expected a whole number from 1 to 1000, got 1001"},
        {"SKO-AFSA", R"({"max_try_num": 101})", ".max_try_num: expected an integer from 1 to 100, got 101"},
        {"SKO-GA", R"({"size_pop": 1000000000})",
         ".size_pop: size_pop × maxiter comes to 1000000000000 objective evaluations per model variable; at "
         "most 100000 are allowed, so size_pop can be at most 100 with the other settings"},
        {"SKO-DE", R"({"size_pop": 100, "maxiter": 1000})",
         ".size_pop: size_pop × (maxiter + 1) comes to 100100 objective evaluations per model variable; at "
         "most 100000 are allowed, so size_pop can be at most 99 with the other settings"},
        {"SKO-DE", R"({"maxiter": 10000000})",
         ".maxiter: size_pop × (maxiter + 1) comes to 500000050 objective evaluations per model variable; at "
         "most 100000 are allowed, so maxiter can be at most 1999 with the other settings"},
        {"SKO-PSO", R"({"pop": 100})",
         ".pop: pop × (maxiter + 1) comes to 100100 objective evaluations per model variable; at most 100000 "
         "are allowed, so pop can be at most 99 with the other settings"},
        {"SKO-SA", R"({"L": 1000})",
         ".L: L × the number of temperatures (T_max down to T_min by the factor alpha, at most maxiter) "
         "comes to 197000 objective evaluations per model variable; at most 100000 are allowed, so L can be "
         "at most 507 with the other settings"},
        {"SKO-SA", R"({"T_min": 1e-300})",
         ".T_min: L × the number of temperatures (T_max down to T_min by the factor alpha, at most maxiter) "
         "comes to 300000 objective evaluations per model variable; at most 100000 are allowed"},
        // What only the optimizer's own check of the whole set of options finds.
        {"SKO-SA", R"({"T_min": 200})", ".T_min: T_min must be in (0, T_max), got 200.0"},
        {"SKO-PSO", R"({"dim": 2})", ".dim: n_dim = 1 and dim = 2 disagree"},
        {"SKO-GA", R"({"precision": 1e-20})",
         ".precision: precision 1e-20 is too fine for parameter 0: it needs more than 52 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.optimizer) + " " + c.options);
        EXPECT_EQ(opening(c.optimizer, c.options), kAt + c.message);
    }
}

// Every value that a calibration can run with opens, up to each maximum.
TEST(OptimizerOptions, OpensEveryWorkingValueUpToTheMaxima) {
    const std::pair<const char*, const char*> cases[] = {
        {"Scipy-LBFGSB", "{}"},
        {"Scipy-LBFGSB",
         R"({"m": 1000, "factr": 0, "pgtol": 0, "eps": 1e-300, "maxiter": 2147483647, "maxfun": 50000,
             "callback": null})"},
        {"Scipy-LBFGSB", R"({"maxiter": 1000.0, "maxfun": 1})"},
        {"SKO-DE", R"({"size_pop": 99, "maxiter": 1000, "F": 2, "prob_mut": 0, "seed": 7})"},
        {"SKO-DE", R"({"size_pop": 50000, "maxiter": 1, "constraint_eq": [], "constraint_ueq": null})"},
        {"SKO-GA", R"({"size_pop": 100, "maxiter": 1000, "early_stop": true, "precision": 1e-15})"},
        {"SKO-GA", R"({"size_pop": 2, "maxiter": 50000, "early_stop": 10})"},
        {"SKO-PSO", R"({"pop": 40, "maxiter": 2499, "w": -0.5, "c1": 0, "verbose": false, "dim": 1})"},
        {"SKO-PSO", R"({"dim": null})"},
        {"SKO-SA", R"({"L": 507, "max_stay_counter": 1000000, "alpha": 0.5})"},
        {"SKO-SA", R"({"L": 100000, "maxiter": 1})"},
        {"SKO-SA", R"({"T_max": 1e300, "T_min": 1e-300, "L": 1, "maxiter": 100000, "alpha": 0.999999})"},
        {"SKO-AFSA", R"({"size_pop": 50, "maxiter": 1000, "max_try_num": 100, "step": 1e6, "q": 1})"},
        {"SKO-AFSA", R"({"size_pop": 1, "maxiter": 1, "max_try_num": 1, "visual": 1e-300, "delta": 10})"},
    };
    for (const auto& [optimizer, options] : cases) {
        SCOPED_TRACE(std::string(optimizer) + " " + options);
        EXPECT_EQ(opening(optimizer, options), "opens");
    }
}

// A file that opens calibrates: the loader's trial construction took its options, and so do the
// calibration's optimizers (a small run of each, on the small database).
TEST(OptimizerOptions, WhatOpensCalibrates) {
    const std::pair<const char*, const char*> cases[] = {
        {"Scipy-LBFGSB", R"({"m": 3, "maxiter": 20.0, "callback": null})"},
        {"SKO-DE", R"({"size_pop": 6, "maxiter": 5, "seed": 3})"},
        {"SKO-GA", R"({"size_pop": 6, "maxiter": 5, "early_stop": true})"},
        {"SKO-PSO", R"({"pop": 5, "maxiter": 5, "dim": 1})"},
        {"SKO-SA", R"({"L": 3, "maxiter": 5, "alpha": 0.5})"},
        {"SKO-AFSA", R"({"size_pop": 4, "maxiter": 5, "max_try_num": 3})"},
    };
    for (const auto& [optimizer, options] : cases) {
        SCOPED_TRACE(std::string(optimizer) + " " + options);
        auto io = std::make_shared<VORLAIO>(parseDatabase(fileText(optimizer, options), "good.json"));
        const models::KOVRA model(io);
        const auto fitted = model.fit();
        EXPECT_EQ(fitted->results.size(), 3u);
    }
}

}  // namespace
}  // namespace vorla
