#include "vorla/models/optimize/harvet.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vorla/models/optimize/heuristics/differential_evolution.h"
#include "vorla/models/optimize/heuristics/fish_swarm.h"
#include "vorla/models/optimize/heuristics/genetic_algorithm.h"
#include "vorla/models/optimize/heuristics/heuristic_optimizer.h"
#include "vorla/models/optimize/heuristics/particle_swarm.h"
#include "vorla/models/optimize/heuristics/simulated_annealing.h"

namespace vorla::models::optimize {

namespace {

// The factory of engine E: the engine class is named here, at the time of the run, and
// nowhere in the class-level data of the adapters.
template <class E>
SKOOptimizer::EngineFactory engineFactory() {
    return [](SKOOptimizer::EngineObjective objective,
              const Value& keywords) -> std::unique_ptr<heuristics::HeuristicOptimizer> {
        return std::make_unique<E>(std::move(objective), keywords);
    };
}

Value column(const Bounds& bounds, double std::pair<double, double>::*side) {
    Value out = Value::array();
    for (const auto& row : bounds) out.push_back(row.*side);
    return out;
}

// The largest run that a calibration of z may ask of a heuristic, in objective evaluations per
// model variable: twice the default run of differential evolution or the genetic algorithm. A
// calibration of the built-in database at this size took 40 to 80 s on two busy cores and at most
// 150 MB (BM_KovraFit, docs/performance.md).
constexpr double kMaxEvaluations = 100'000;

// A number among the settings of a construction, or `fallback` when it is not one.
double setting(const Options& settings, const char* name, double fallback = 0.0) {
    const Value* value = settings.find(name);
    return value && value->is_number() ? value->get<double>() : fallback;
}

// The options an adapter publishes: the rules of its engine's table, with those that setup() and
// optimize() set marked fixed, the contract's keywords (maxfun has no effect on an engine), and
// each range in `maxima` cut at its maximum.
OptionSchema adapterSchema(std::vector<OptionRule> rules, std::string_view method,
                           const std::vector<std::pair<std::string, double>>& maxima,
                           std::vector<RunLimit> limits) {
    for (OptionRule& rule : rules) {
        if (rule.name == "max_iter")
            rule.fixedBy = "sets it from maxiter; give maxiter instead";
        else if ((rule.name == "lb" || rule.name == "ub") && method != "AFSA")
            rule.fixedBy = "sets it from the bounds of the search";
        else if (rule.name == "n_dim")
            rule.fixedBy = "sets it from the start point, to the number of parameters";
        else if (rule.name == "x0")
            rule.fixedBy = "sets it to the start point";
    }
    rules.push_back(OptimizerBase::maxiterRule(OptionRange::atLeast(1)));
    OptionRule maxfun = OptimizerBase::maxfunRule();
    maxfun.fixedBy = "does not use it";
    rules.push_back(std::move(maxfun));
    rules.push_back(OptimizerBase::callbackRule());
    for (const auto& [name, maximum] : maxima)
        for (OptionRule& rule : rules)
            if (rule.name == name) rule.range = rule.range.atMost(maximum);
    return {std::move(rules), std::move(limits)};
}

// The run of a population heuristic: `population` members evaluated in each of maxiter generations
// and in `extraGeneration` more (1 when the first generation is evaluated before the iterations).
RunLimit populationRun(std::string measure, const char* population, double extraGeneration, double maximum) {
    return {std::move(measure),
            {population, "maxiter"},
            [population, extraGeneration](const Options& s) {
                return setting(s, population) * (setting(s, "maxiter") + extraGeneration);
            },
            maximum};
}

// The temperatures of simulated annealing from T_max down to T_min by the factor alpha.
double temperatures(double T_max, double T_min, double alpha) {
    if (!(T_min < T_max)) return 0.0;
    return std::ceil(std::log(T_min / T_max) / std::log(alpha));
}

}  // namespace

SKOOptimizer::SKOOptimizer(OptimizerArguments arguments, const Options& classDefaults)
    : OptimizerBase(std::move(arguments), classDefaults) {}

SKOOptimizer::EngineFactory SKOOptimizer::optimizer() const {
    throw NotImplementedError("");
}

void SKOOptimizer::setup() {
    // Bounds outrank a caller's "lb"/"ub", except for the fish swarm, which takes none.
    if (bounds && method() != "AFSA") {
        options.insert_or_assign("lb", column(*bounds, &std::pair<double, double>::first));
        options.insert_or_assign("ub", column(*bounds, &std::pair<double, double>::second));
    }
    // The contract's limit always wins over an option or a record default of the same meaning.
    options.insert_or_assign("max_iter", maxiter);
}

std::unique_ptr<heuristics::HeuristicOptimizer> SKOOptimizer::makeEngine() {
    if (method() == "SA")
        options.insert_or_assign("x0", Value(x0));
    else
        options.insert_or_assign("n_dim", x0.size());

    // Reads the objective and its extra arguments from the instance at every call.
    EngineObjective wrapper = [this](std::span<const double> x) { return objective_function(x, args); };

    const EngineFactory factory = optimizer();
    Value keywords = Value::object();
    for (const auto& [key, value] : options) keywords[key] = value;
    return factory(std::move(wrapper), keywords);
}

void SKOOptimizer::validate() {
    (void)makeEngine();
}

std::shared_ptr<const OptimizerResult> SKOOptimizer::optimize() {
    const std::unique_ptr<heuristics::HeuristicOptimizer> engine = makeEngine();
    auto [best, value] = engine->run();
    engine->setAttribute("x", Value(std::move(best)));
    engine->setAttribute("y", value);
    return makeResult([&engine](std::string_view name) { return engine->attribute(name); });
}

const OptionSchema& SKODE::optionSchema() {
    // The first generation is evaluated before the maxiter generations of trials.
    static const OptionSchema schema =
        adapterSchema(heuristics::rulesOf(heuristics::DifferentialEvolutionOptions::table()), kMethod, {},
                      {populationRun("size_pop × (maxiter + 1)", "size_pop", 1.0, kMaxEvaluations)});
    return schema;
}
const OptionSchema& SKOGA::optionSchema() {
    static const OptionSchema schema =
        adapterSchema(heuristics::rulesOf(heuristics::GeneticAlgorithmOptions::table()), kMethod, {},
                      {populationRun("size_pop × maxiter", "size_pop", 0.0, kMaxEvaluations)});
    return schema;
}
const OptionSchema& SKOPSO::optionSchema() {
    static const OptionSchema schema =
        adapterSchema(heuristics::rulesOf(heuristics::ParticleSwarmOptions::table()), kMethod, {},
                      {populationRun("pop × (maxiter + 1)", "pop", 1.0, kMaxEvaluations)});
    return schema;
}
const OptionSchema& SKOSA::optionSchema() {
    static const double defaultAlpha = heuristics::SimulatedAnnealingOptions{}.alpha;
    static const OptionSchema schema = adapterSchema(
        heuristics::rulesOf(heuristics::SimulatedAnnealingOptions::table()), kMethod, {},
        {RunLimit{"L × the number of temperatures (T_max down to T_min by the factor alpha, at most maxiter)",
                  {"L", "maxiter", "T_max", "T_min", "alpha"},
                  [](const Options& s) {
                      const double steps = temperatures(setting(s, "T_max"), setting(s, "T_min"),
                                                        setting(s, "alpha", defaultAlpha));
                      return setting(s, "L") * std::min(setting(s, "maxiter"), steps);
                  },
                  kMaxEvaluations}});
    return schema;
}
const OptionSchema& SKOAFSA::optionSchema() {
    // Its default run is its largest. A fish that finds no better point probes max_try_num points
    // each iteration, as fish do once their sight has shrunk below what a double resolves, so a
    // run may evaluate size_pop × maxiter × (max_try_num + 1) times (5 million by default, about
    // 300,000 as a rule), and a larger school, more iterations or more tries only add to that.
    static const OptionSchema schema =
        adapterSchema(heuristics::rulesOf(heuristics::FishSwarmOptions::table()), kMethod,
                      {{"size_pop", 50.0}, {"maxiter", 1000.0}, {"max_try_num", 100.0}}, {});
    return schema;
}

const Options& SKODE::classOptions() {
    static const Options defaults = defaultOptions<SKODEOptions>();
    return defaults;
}
const Options& SKOGA::classOptions() {
    static const Options defaults = defaultOptions<SKOGAOptions>();
    return defaults;
}
const Options& SKOPSO::classOptions() {
    static const Options defaults = defaultOptions<SKOPSOOptions>();
    return defaults;
}
const Options& SKOSA::classOptions() {
    static const Options defaults = defaultOptions<SKOSAOptions>();
    return defaults;
}
const Options& SKOAFSA::classOptions() {
    static const Options defaults = defaultOptions<SKOAFSAOptions>();
    return defaults;
}

SKOOptimizer::EngineFactory SKODE::optimizer() const {
    return engineFactory<heuristics::DifferentialEvolution>();
}
SKOOptimizer::EngineFactory SKOGA::optimizer() const {
    return engineFactory<heuristics::GeneticAlgorithm>();
}
SKOOptimizer::EngineFactory SKOPSO::optimizer() const {
    return engineFactory<heuristics::ParticleSwarm>();
}
SKOOptimizer::EngineFactory SKOSA::optimizer() const {
    return engineFactory<heuristics::SimulatedAnnealing>();
}
SKOOptimizer::EngineFactory SKOAFSA::optimizer() const {
    return engineFactory<heuristics::FishSwarm>();
}

void loadHarvet() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Each class is registered right after its class object exists, in this order.
        register_("SKO-DE")(classOf<SKODE>());
        register_("SKO-GA")(classOf<SKOGA>());
        register_("SKO-PSO")(classOf<SKOPSO>());
        register_("SKO-SA")(classOf<SKOSA>());
        register_("SKO-AFSA")(classOf<SKOAFSA>());
    });
}

}  // namespace vorla::models::optimize
