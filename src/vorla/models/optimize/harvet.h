#pragma once
// The heuristic adapters: five optimizer classes that drive the heuristic engines
// (differential evolution, genetic algorithm, particle swarm, simulated annealing, artificial
// fish swarm) through the optimizer contract, registered as "SKO-DE", "SKO-GA", "SKO-PSO",
// "SKO-SA" and "SKO-AFSA" by loadHarvet().
//
// All behaviour lives in SKOOptimizer: setup() turns `bounds` and `maxiter` into the engine's
// options, optimize() runs one engine built from the instance's whole option map and returns
// the adapter's result record. The adapters only supply class-level data.

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "vorla/core/record.h"
#include "vorla/core/value.h"
#include "vorla/models/optimize/harvet_records.h"
#include "vorla/models/optimize/optimizer.h"

namespace vorla::models::optimize {

namespace heuristics {
class HeuristicOptimizer;
}

/// Common base of the heuristic adapters; abstract, never registered itself.
class SKOOptimizer : public OptimizerBase {
public:
    /// The objective as an engine sees it: a function of the parameter array alone.
    using EngineObjective = std::function<double(std::span<const double>)>;
    /// Builds an engine from the objective and keyword options (a JSON object: name -> value).
    using EngineFactory = std::function<std::unique_ptr<heuristics::HeuristicOptimizer>(
        EngineObjective, const Value& keywords)>;

    static constexpr const char* kClassName = "SKOOptimizer";
    const char* className() const override { return kClassName; }

    /// Algorithm code of the adapter: "DE", "GA", "PSO", "SA" or "AFSA".
    virtual std::string_view method() const = 0;

    /// Return the optimizer class to be used for optimization: the factory of the engine of
    /// this adapter's kind, resolved on each call and only when a run needs it. On the base it
    /// raises NotImplementedError without a message.
    virtual EngineFactory optimizer() const;

    /// Puts the bounds into options "lb" and "ub" (one float per parameter; not for "AFSA") and
    /// `maxiter` into "max_iter", replacing entries of those names.
    void setup() override;

    /// One run: adds "x0" (for "SA") or "n_dim" to the options, builds the engine with every
    /// option entry as a keyword (null values included), runs it, sets its members `x` and `y`
    /// to the run's outcome and returns the adapter's result record built from the engine's
    /// members. The pointee is of the adapter's ResultType. Errors of the objective, of the
    /// engine's options and of building the record pass through.
    std::shared_ptr<const OptimizerResult> optimize() override;

    /// Builds the engine as optimize() would, without running it: the errors of its options pass.
    void validate() override;

protected:
    SKOOptimizer(OptimizerArguments arguments, const Options& classDefaults);

    /// The adapter's result record read from a finished engine's members.
    virtual std::shared_ptr<const SKOOptimizerResult> makeResult(const AttributeGetter& getattr) const = 0;

private:
    /// Adds "x0" (for "SA") or "n_dim" to the options and builds the engine from all of them.
    std::unique_ptr<heuristics::HeuristicOptimizer> makeEngine();
};

/// An adapter whose runs return records of type Result.
template <class Result>
class SKOOptimizerOf : public SKOOptimizer {
public:
    using ResultType = Result;

    /// optimize(), typed.
    std::shared_ptr<const Result> optimizeTyped() {
        return std::static_pointer_cast<const Result>(optimize());
    }

protected:
    using SKOOptimizer::SKOOptimizer;

    std::shared_ptr<const SKOOptimizerResult> makeResult(const AttributeGetter& getattr) const override {
        return std::make_shared<const Result>(model_validate_attributes<Result>(getattr));
    }
};

/// The class-level default options of option record R: the dump of a default-built R.
template <Record R>
Options defaultOptions() {
    const Value dump = model_dump(R{});
    Options options;
    for (const auto& [key, value] : dump.items()) options.insert_or_assign(key, value);
    return options;
}

/// Differential evolution, registered as "SKO-DE".
class SKODE : public SKOOptimizerOf<SKODEResult> {
public:
    static constexpr const char* kClassName = "SKODE";
    static constexpr const char* kMethod = "DE";
    using OptionsType = SKODEOptions;

    explicit SKODE(OptimizerArguments arguments) : SKOOptimizerOf(std::move(arguments), classOptions()) {}
    static const Options& classOptions();
    /// The options of its engine, those that setup() and optimize() set marked fixed, and the
    /// limits of a calibration's run.
    static const OptionSchema& optionSchema();
    const char* className() const override { return kClassName; }
    std::string_view method() const override { return kMethod; }
    EngineFactory optimizer() const override;
};

/// Genetic algorithm, registered as "SKO-GA".
class SKOGA : public SKOOptimizerOf<SKOGAResult> {
public:
    static constexpr const char* kClassName = "SKOGA";
    static constexpr const char* kMethod = "GA";
    using OptionsType = SKOGAOptions;

    explicit SKOGA(OptimizerArguments arguments) : SKOOptimizerOf(std::move(arguments), classOptions()) {}
    static const Options& classOptions();
    /// The options of its engine, those that setup() and optimize() set marked fixed, and the
    /// limits of a calibration's run.
    static const OptionSchema& optionSchema();
    const char* className() const override { return kClassName; }
    std::string_view method() const override { return kMethod; }
    EngineFactory optimizer() const override;
};

/// Particle swarm, registered as "SKO-PSO".
class SKOPSO : public SKOOptimizerOf<SKOPSOResult> {
public:
    static constexpr const char* kClassName = "SKOPSO";
    static constexpr const char* kMethod = "PSO";
    using OptionsType = SKOPSOOptions;

    explicit SKOPSO(OptimizerArguments arguments) : SKOOptimizerOf(std::move(arguments), classOptions()) {}
    static const Options& classOptions();
    /// The options of its engine, those that setup() and optimize() set marked fixed, and the
    /// limits of a calibration's run.
    static const OptionSchema& optionSchema();
    const char* className() const override { return kClassName; }
    std::string_view method() const override { return kMethod; }
    EngineFactory optimizer() const override;
};

/// Simulated annealing, registered as "SKO-SA". The only adapter whose engine gets the start
/// point (option "x0") instead of the number of parameters.
class SKOSA : public SKOOptimizerOf<SKOSAResult> {
public:
    static constexpr const char* kClassName = "SKOSA";
    static constexpr const char* kMethod = "SA";
    using OptionsType = SKOSAOptions;

    explicit SKOSA(OptimizerArguments arguments) : SKOOptimizerOf(std::move(arguments), classOptions()) {}
    static const Options& classOptions();
    /// The options of its engine, those that setup() and optimize() set marked fixed, and the
    /// limits of a calibration's run.
    static const OptionSchema& optionSchema();
    const char* className() const override { return kClassName; }
    std::string_view method() const override { return kMethod; }
    EngineFactory optimizer() const override;
};

/// Artificial fish swarm, registered as "SKO-AFSA". Its engine never receives the bounds: its
/// search is not confined to them.
class SKOAFSA : public SKOOptimizerOf<SKOAFSAResult> {
public:
    static constexpr const char* kClassName = "SKOAFSA";
    static constexpr const char* kMethod = "AFSA";
    using OptionsType = SKOAFSAOptions;

    explicit SKOAFSA(OptimizerArguments arguments) : SKOOptimizerOf(std::move(arguments), classOptions()) {}
    static const Options& classOptions();
    /// The options of its engine, those that setup() and optimize() set marked fixed, and the
    /// limits of a calibration's run.
    static const OptionSchema& optionSchema();
    const char* className() const override { return kClassName; }
    std::string_view method() const override { return kMethod; }
    EngineFactory optimizer() const override;
};

/// Registers the five adapters in registry() under "SKO-DE", "SKO-GA", "SKO-PSO", "SKO-SA" and
/// "SKO-AFSA", in that order, each through a deferred registrar. Runs once per process; later
/// and concurrent calls wait for the first and then do nothing.
void loadHarvet();

}  // namespace vorla::models::optimize
