// Option parsing and validation: keyword options of the wrong kind are type errors, bad values
// value errors, each naming the option and the value; defaults are the documented ones.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_functions.h"
#include "vorla/core/errors.h"
#include "vorla/models/optimize/heuristics/differential_evolution.h"
#include "vorla/models/optimize/heuristics/fish_swarm.h"
#include "vorla/models/optimize/heuristics/genetic_algorithm.h"
#include "vorla/models/optimize/heuristics/make_heuristic.h"
#include "vorla/models/optimize/heuristics/particle_swarm.h"
#include "vorla/models/optimize/heuristics/simulated_annealing.h"

namespace vorla::models::optimize::heuristics {
namespace {

using Json = nlohmann::ordered_json;

enum class Kind { Type, Value };

struct BadOptions {
    const char* method;
    Json keywords;
    Kind kind;
    const char* message;
};

TEST(HeuristicOptions, RejectsBadOptions) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<BadOptions> cases = {
        {"DE", {{"n_dim", 1}, {"F", 0}}, Kind::Value, "F must be in (0, 2], got 0.0"},
        {"DE", {{"n_dim", 1}, {"size_pop", 3}}, Kind::Value, "size_pop must be at least 4, got 3"},
        {"DE", {{"n_dim", 1}, {"max_iter", 0}}, Kind::Value, "max_iter must be at least 1, got 0"},
        {"DE", {{"n_dim", 1}, {"prob_mut", 1.5}}, Kind::Value, "prob_mut must be in [0, 1], got 1.5"},
        {"DE", Json::object(), Kind::Value, "n_dim is required when lb and ub are single numbers"},
        {"DE", {{"n_dim", 0}}, Kind::Value, "n_dim must be at least 1, got 0"},
        {"DE", {{"n_dim", 2}, {"lb", {0, 0, 0}}}, Kind::Value, "lb has 3 entries; expected 1 or 2"},
        {"DE", {{"lb", 2}, {"ub", 1}, {"n_dim", 1}}, Kind::Value, "lb[0] = 2.0 is greater than ub[0] = 1.0"},
        {"DE", {{"lb", {0, -inf}}, {"ub", 1}}, Kind::Value, "lb[1] must be finite, got -inf"},
        {"DE",
         {{"n_dim", 1}, {"size_pop", 2.5}},
         Kind::Type,
         "DE option 'size_pop' must be an integer, got 2.5"},
        {"DE",
         {{"n_dim", 1}, {"size_pop", true}},
         Kind::Type,
         "DE option 'size_pop' must be an integer, got true"},
        {"DE", {{"n_dim", 1}, {"F", "0.5"}}, Kind::Type, "DE option 'F' must be a number, got \"0.5\""},
        {"DE",
         {{"n_dim", 1}, {"lb", {0, "a"}}},
         Kind::Type,
         "DE option 'lb' must be a number or a list of numbers, got [0,\"a\"]"},
        {"DE",
         {{"n_dim", 1}, {"constraint_eq", {1}}},
         Kind::Type,
         "DE option 'constraint_eq' must be an empty list or null (functions cannot be keyword values), got "
         "[1]"},
        {"DE",
         {{"n_dim", 1}, {"seed", -1}},
         Kind::Type,
         "DE option 'seed' must be a non-negative integer, got -1"},
        {"DE", {{"n_dim", 1}, {"x0", {0.5}}}, Kind::Type, "DE got an unexpected keyword option 'x0'"},
        {"GA", {{"n_dim", 1}, {"precision", 0}}, Kind::Value, "precision must be a positive number, got 0.0"},
        {"GA",
         {{"n_dim", 1}, {"precision", 1e-20}},
         Kind::Value,
         "precision 1e-20 is too fine for parameter 0: it needs more than 52 bits"},
        {"GA", {{"n_dim", 1}, {"size_pop", 1}}, Kind::Value, "size_pop must be at least 2, got 1"},
        {"GA", {{"n_dim", 1}, {"early_stop", 0}}, Kind::Value, "early_stop must be at least 1, got 0"},
        {"GA",
         {{"n_dim", 1}, {"early_stop", "yes"}},
         Kind::Type,
         "GA option 'early_stop' must be an integer, a boolean or null, got \"yes\""},
        {"PSO", {{"n_dim", 2}, {"dim", 3}}, Kind::Value, "n_dim = 2 and dim = 3 disagree"},
        {"PSO", {{"n_dim", 1}, {"c1", -0.5}}, Kind::Value, "c1 must be a non-negative number, got -0.5"},
        {"PSO", {{"n_dim", 1}, {"pop", 0}}, Kind::Value, "pop must be at least 1, got 0"},
        {"PSO", {{"n_dim", 1}, {"verbose", 1}}, Kind::Type, "PSO option 'verbose' must be a boolean, got 1"},
        {"SA", Json::object(), Kind::Value, "x0 is required: the start point has no entries"},
        {"SA", {{"x0", {0.5}}, {"T_min", 100}}, Kind::Value, "T_min must be in (0, T_max), got 100.0"},
        {"SA", {{"x0", {0.5}}, {"T_max", -1}}, Kind::Value, "T_max must be a positive number, got -1.0"},
        {"SA", {{"x0", {0.5}}, {"L", 0}}, Kind::Value, "L must be at least 1, got 0"},
        {"SA", {{"x0", {0.5}}, {"alpha", 1}}, Kind::Value, "alpha must be in (0, 1), got 1.0"},
        {"SA",
         {{"x0", {0.5}}, {"max_stay_counter", 0}},
         Kind::Value,
         "max_stay_counter must be at least 1, got 0"},
        {"SA", {{"x0", {0.5, 0.5}}, {"lb", {0, 0, 0}}}, Kind::Value, "lb has 3 entries; expected 1 or 2"},
        {"SA", {{"x0", {0.5}}, {"n_dim", 1}}, Kind::Type, "SA got an unexpected keyword option 'n_dim'"},
        {"AFSA", Json::object(), Kind::Value, "n_dim is required"},
        {"AFSA", {{"n_dim", 1}, {"q", 0}}, Kind::Value, "q must be in (0, 1], got 0.0"},
        {"AFSA", {{"n_dim", 1}, {"step", -1}}, Kind::Value, "step must be a positive number, got -1.0"},
        {"AFSA", {{"n_dim", 1}, {"max_try_num", 0}}, Kind::Value, "max_try_num must be at least 1, got 0"},
        {"AFSA", {{"n_dim", 1}, {"lb", {0.01}}}, Kind::Type, "AFSA got an unexpected keyword option 'lb'"},
        {"AFSA", Json::array({1}), Kind::Type, "AFSA keyword options must be a map, got [1]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.keywords.dump());
        try {
            makeHeuristic(c.method, testing::sphere, c.keywords);
            ADD_FAILURE() << "no error";
        } catch (const TypeError& e) {
            EXPECT_EQ(c.kind, Kind::Type);
            EXPECT_EQ(std::string(e.what()), c.message);
        } catch (const ValueError& e) {
            EXPECT_EQ(c.kind, Kind::Value);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// Every error about one option names it, so that a caller can point at the option (the loader of a
// database file does); a keyword map that is no map names none.
TEST(HeuristicOptions, ErrorsNameTheirOption) {
    const std::vector<std::tuple<const char*, Json, const char*>> cases = {
        {"DE", {{"n_dim", 1}, {"F", "0.5"}}, "F"},
        {"DE", {{"n_dim", 1}, {"size_pop", 3}}, "size_pop"},
        {"DE", {{"n_dim", 1}, {"x0", {0.5}}}, "x0"},
        {"DE", {{"lb", 2}, {"ub", 1}, {"n_dim", 1}}, "lb"},
        {"DE", Json::object(), "n_dim"},
        {"GA", {{"n_dim", 1}, {"precision", 1e-20}}, "precision"},
        {"GA", {{"n_dim", 1}, {"size_pop", 3000000000LL}}, "size_pop"},
        {"PSO", {{"n_dim", 2}, {"dim", 3}}, "dim"},
        {"SA", {{"x0", {0.5}}, {"T_min", 100}}, "T_min"},
        {"SA", Json::object(), "x0"},
        {"AFSA", Json::object(), "n_dim"},
    };
    for (const auto& [method, keywords, option] : cases) {
        SCOPED_TRACE(std::string(method) + " " + keywords.dump());
        try {
            makeHeuristic(method, testing::sphere, keywords);
            ADD_FAILURE() << "no error";
        } catch (const OptionError& e) {
            EXPECT_EQ(e.option(), option);
        }
    }
    try {
        makeHeuristic("DE", testing::sphere, Json::array({1}));
        ADD_FAILURE() << "no error";
    } catch (const TypeError& e) {
        EXPECT_EQ(dynamic_cast<const OptionError*>(&e), nullptr);
    }
}

// What an engine reads is its table: each option refuses a text by its kind and a number beyond
// either end of its range, naming the option, and takes the number at an included end.
TEST(HeuristicOptions, EachEngineReadsWhatItsTableSays) {
    const auto rulesOf = [](std::string_view method) {
        if (method == "DE") return heuristics::rulesOf(DifferentialEvolutionOptions::table());
        if (method == "GA") return heuristics::rulesOf(GeneticAlgorithmOptions::table());
        if (method == "PSO") return heuristics::rulesOf(ParticleSwarmOptions::table());
        if (method == "SA") return heuristics::rulesOf(SimulatedAnnealingOptions::table());
        return heuristics::rulesOf(FishSwarmOptions::table());
    };
    const auto errorOf = [](std::string_view method, const Json& keywords) -> std::string {
        try {
            makeHeuristic(method, testing::sphere, keywords);
            return "";
        } catch (const OptionError& e) {
            return e.option();
        }
    };
    for (const char* method : {"DE", "GA", "PSO", "SA", "AFSA"}) {
        const Json base = std::string_view(method) == "SA" ? Json{{"x0", {0.5}}} : Json{{"n_dim", 1}};
        for (const OptionRule& rule : rulesOf(method)) {
            SCOPED_TRACE(std::string(method) + " " + rule.name);
            Json keywords = base;
            keywords[rule.name] = "text";
            EXPECT_EQ(errorOf(method, keywords), rule.name);
            const OptionRange& r = rule.range;
            if (!numberOf(Json(1), rule.kind)) continue;
            const bool integer = isIntegerKind(rule.kind);
            const double step = integer ? 1.0 : 0.5;
            const auto number = [&](double v) {
                return integer ? Json(static_cast<std::int64_t>(v)) : Json(v);
            };
            if (std::isfinite(r.lower)) {
                keywords[rule.name] = number(r.lowerIncluded ? r.lower - step : r.lower);
                EXPECT_EQ(errorOf(method, keywords), rule.name) << keywords.dump();
                if (r.lowerIncluded) {
                    keywords[rule.name] = number(r.lower);
                    EXPECT_EQ(errorOf(method, keywords), "") << keywords.dump();
                }
            }
            if (std::isfinite(r.upper)) {
                keywords[rule.name] = number(r.upperIncluded ? r.upper + step : r.upper);
                EXPECT_EQ(errorOf(method, keywords), rule.name) << keywords.dump();
            }
        }
    }
}

// The option names and defaults that the optimizer adapters' option records declare.
TEST(HeuristicOptions, Defaults) {
    const DifferentialEvolutionOptions de;
    EXPECT_EQ(de.F, 0.5);
    EXPECT_EQ(de.size_pop, 50);
    EXPECT_EQ(de.max_iter, 200);
    EXPECT_EQ(de.prob_mut, 0.3);
    EXPECT_EQ(de.lb, std::vector<double>{-1.0});
    EXPECT_EQ(de.ub, std::vector<double>{1.0});
    EXPECT_TRUE(de.constraint_eq.empty() && de.constraint_ueq.empty());
    const GeneticAlgorithmOptions ga;
    EXPECT_EQ(ga.size_pop, 50);
    EXPECT_EQ(ga.max_iter, 200);
    EXPECT_EQ(ga.prob_mut, 0.3);
    EXPECT_EQ(ga.lb, std::vector<double>{-1.0});
    EXPECT_EQ(ga.ub, std::vector<double>{1.0});
    EXPECT_EQ(ga.precision, 1e-7);
    EXPECT_FALSE(ga.early_stop);
    const ParticleSwarmOptions pso;
    EXPECT_EQ(pso.pop, 40);
    EXPECT_EQ(pso.max_iter, 150);
    EXPECT_EQ(pso.lb, std::vector<double>{-100000.0});
    EXPECT_EQ(pso.ub, std::vector<double>{100000.0});
    EXPECT_EQ(pso.w, 0.8);
    EXPECT_EQ(pso.c1, 0.5);
    EXPECT_EQ(pso.c2, 0.5);
    EXPECT_FALSE(pso.verbose);
    EXPECT_FALSE(pso.dim);
    const SimulatedAnnealingOptions sa;
    EXPECT_EQ(sa.T_max, 100);
    EXPECT_EQ(sa.T_min, 1e-7);
    EXPECT_EQ(sa.L, 300);
    EXPECT_EQ(sa.max_stay_counter, 150);
    const FishSwarmOptions afsa;
    EXPECT_EQ(afsa.size_pop, 50);
    EXPECT_EQ(afsa.max_iter, 300);
    EXPECT_EQ(afsa.max_try_num, 100);
    EXPECT_EQ(afsa.step, 0.5);
    EXPECT_EQ(afsa.visual, 0.3);
    EXPECT_EQ(afsa.q, 0.98);
    EXPECT_EQ(afsa.delta, 0.5);
}

TEST(HeuristicOptions, KeywordsReachTheirFields) {
    const auto de = DifferentialEvolutionOptions::fromKeywords({{"F", 0.7},
                                                                {"size_pop", 8},
                                                                {"max_iter", 1000},
                                                                {"lb", {0.01}},
                                                                {"ub", 1},
                                                                {"n_dim", 1},
                                                                {"seed", 9}});
    EXPECT_EQ(de.F, 0.7);
    EXPECT_EQ(de.size_pop, 8);
    EXPECT_EQ(de.max_iter, 1000);
    EXPECT_EQ(de.lb, std::vector<double>{0.01});
    EXPECT_EQ(de.ub, std::vector<double>{1.0});
    EXPECT_EQ(de.n_dim, 1);
    EXPECT_EQ(de.seed, 9u);
    const auto pso = ParticleSwarmOptions::fromKeywords({{"dim", 3}, {"n_dim", nullptr}, {"w", 1}});
    EXPECT_EQ(pso.dim, 3);
    EXPECT_FALSE(pso.n_dim);
    EXPECT_EQ(pso.w, 1.0);
    EXPECT_EQ(pso.box().lower.size(), 3u);
    const auto sa = SimulatedAnnealingOptions::fromKeywords({{"x0", 0.43}, {"lb", nullptr}, {"ub", {1.0}}});
    EXPECT_EQ(sa.x0, std::vector<double>{0.43});
    EXPECT_FALSE(sa.lb);
    EXPECT_EQ(sa.ub, std::vector<double>{1.0});
    EXPECT_EQ(SimulatedAnnealing(testing::sphere, sa).n_dim(), 1u);
    const auto ga = GeneticAlgorithmOptions::fromKeywords({{"early_stop", 5}, {"n_dim", 2}});
    EXPECT_EQ(ga.early_stop, 5);
}

}  // namespace
}  // namespace vorla::models::optimize::heuristics
