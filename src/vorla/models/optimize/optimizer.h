#pragma once
// The optimizer contract and the registry of named optimizer classes.
//
// An optimizer is constructed from an objective, a start point and keyword arguments
// (OptimizerArguments); its `options` map is its class's defaults updated with the
// keyword options given, and belongs to the instance alone. `optimize()` runs it once.
// Optimizer classes are found by name in `registry()`; `register_` adds them. Each class publishes
// the keyword options it takes (OptionSchema), so that options read from a file can be checked
// before any optimizer is built (OptimizerClass::findOptionFault).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorla/core/errors.h"
#include "vorla/core/ordered_map.h"
#include "vorla/core/record.h"
#include "vorla/core/scalar_or_array.h"
#include "vorla/core/value.h"
#include "vorla/models/optimize/option_rules.h"

namespace vorla::models::optimize {

/// Optimizer-specific options, in insertion order.
using Options = OrderedMap<std::string, Value>;
/// Extra arguments of every objective evaluation, passed after the point.
using ObjectiveArgs = std::vector<ScalarOrArray>;
/// The function to minimise: called with the candidate point, then `args`.
using ObjectiveFunction = std::function<double(std::span<const double> x, const ObjectiveArgs& args)>;
/// Progress callback, called with the current point.
using UserCallback = std::function<void(std::span<const double> x)>;
/// One row per parameter: (lower bound, upper bound).
using Bounds = std::vector<std::pair<double, double>>;

/// Names an optimizer's option set. It has no fields.
struct OptimizerOptions : HashableBaseModelIO {
    static constexpr auto fields() { return std::tuple{}; }
};

/// The result of one optimization: the best point found and the objective value there.
struct OptimizerResult : HashableBaseModelIO {
    std::vector<double> x;
    double y = 0;

    static constexpr auto fields() {
        return std::tuple{requiredField("x", &OptimizerResult::x), requiredField("y", &OptimizerResult::y)};
    }
};

/// The constructor's arguments: the two required ones, then the keyword ones.
struct OptimizerArguments {
    ObjectiveFunction objective_function;
    std::vector<double> x0;
    ObjectiveArgs args;
    std::optional<Bounds> bounds;
    UserCallback callback;
    std::int64_t maxiter = 1000;
    std::int64_t maxfun = 10000;
    Options options;  ///< any further keyword options, in the order given
};

/// A limit on the size of a run that no single option shows, such as the objective evaluations
/// that a population size and an iteration limit ask for together.
struct RunLimit {
    std::string measure;               ///< how the size is reckoned, in words: "size_pop × (maxiter + 1)"
    std::vector<std::string> options;  ///< the options the size grows with, in the order messages name them
    /// The size of a run with these settings: the class defaults updated with the keyword options,
    /// and "maxiter" and "maxfun" (given or the contract's defaults).
    std::function<double(const Options& settings)> size;
    double maximum = 0;
};

/// The keyword options an optimizer class takes: a rule for every option it reads (the contract's
/// maxiter, maxfun and callback included; rules with a `fixedBy` name options that it sets itself),
/// and the limits on the size of a run. Ranges and limits are those that keep a calibration of z on
/// the built-in database within about a minute and 1 GB (docs/database-format.md).
struct OptionSchema {
    std::vector<OptionRule> rules;
    std::vector<RunLimit> limits;

    /// The rule of option `name`, or null.
    const OptionRule* find(std::string_view name) const;
};

/// The first thing wrong with keyword options for a class, found before anything is built.
struct OptionFault {
    enum class Kind {
        SetByCaller,  ///< a name the calibration gives itself (see callerArguments())
        Unknown,      ///< the class takes no option of that name
        Fixed,        ///< an option the class sets itself: `rule->fixedBy` says from what
        WrongKind,    ///< the value is not of `rule->kind`
        OutOfRange,   ///< the number lies outside `rule->range`
        RunTooLarge,  ///< the run's size `size` exceeds `limit->maximum`
        Refused,      ///< the optimizer's own check refused the options: `message`
    };
    Kind kind = Kind::Refused;
    std::string option;  ///< the option to point at; empty when a Refused message names none
    const OptionRule* rule = nullptr;
    const RunLimit* limit = nullptr;
    double size = 0;
    /// RunTooLarge, for an integer option: the largest value of `option` that keeps the run within
    /// the limit, the other settings unchanged (none when even its smallest value exceeds it).
    std::optional<double> largestAllowed;
    std::string message;
};

/// The names that the calibration of z gives every optimizer itself, so that they cannot be keyword
/// options: the construction arguments objective_function, x0, bounds and args, and method, the
/// registry name under which it looks the class up.
inline const std::vector<std::string>& callerArguments() {
    static const std::vector<std::string> names{"objective_function", "x0", "bounds", "args", "method"};
    return names;
}

/// Base of every optimizer. Construct through an OptimizerClass (or `construct<T>`), which
/// calls `setup()` once the object is complete.
class OptimizerBase {
public:
    static constexpr int n_obj = 1;

    virtual ~OptimizerBase() = default;
    OptimizerBase(const OptimizerBase&) = delete;
    OptimizerBase& operator=(const OptimizerBase&) = delete;

    ObjectiveFunction objective_function;
    std::vector<double> x0;
    std::optional<Bounds> bounds;
    std::int64_t maxiter = 1000;
    std::int64_t maxfun = 10000;
    UserCallback user_callback;
    ObjectiveArgs args;
    /// This instance's options: the class defaults updated with the keyword options.
    Options options;

    /// Completes the options from the stored fields. Called once, as the last step of construction.
    virtual void setup() {}
    /// Calls the user callback with `x`, when there is one.
    virtual void callback(std::span<const double> x) const;
    /// Runs the optimizer. The base raises NotImplementedError.
    virtual std::shared_ptr<const OptimizerResult> optimize();
    /// Checks the options as optimize() would read them, without running; throws what optimize()
    /// would throw for them (OptionTypeError, OptionValueError). The base checks nothing.
    virtual void validate() {}

    /// The class's default options. Empty on the base.
    static const Options& classOptions();
    /// The class's options: on the base, the contract's keywords maxiter and maxfun (whole
    /// numbers) and callback (a function, so none when options are data).
    static const OptionSchema& optionSchema();
    /// The rules of the contract's keywords, for the schemas of derived classes.
    static OptionRule maxiterRule(OptionRange range = {});
    static OptionRule maxfunRule(OptionRange range = {});
    static OptionRule callbackRule();
    /// Text form used in messages, e.g. "<SKODE object at 0x...>".
    virtual std::string repr() const;
    virtual const char* className() const { return "OptimizerBase"; }

protected:
    OptimizerBase(OptimizerArguments arguments, const Options& classDefaults);
};

/// An optimizer class as the registry holds it: it constructs instances (running
/// `setup()` last), knows its default options, and tells whether an object is an
/// instance of it or of a class derived from it.
class OptimizerClass {
public:
    using Factory = std::function<std::unique_ptr<OptimizerBase>(OptimizerArguments)>;
    using InstanceTest = std::function<bool(const OptimizerBase&)>;
    /// An extra method: called with the instance and positional arguments.
    using Method = std::function<Value(OptimizerBase&, const std::vector<Value>&)>;

    OptimizerClass(std::string name, const Options& defaults, const OptionSchema& schema, Factory factory,
                   InstanceTest isInstance);
    OptimizerClass(const OptimizerClass&) = delete;
    OptimizerClass& operator=(const OptimizerClass&) = delete;

    const std::string& name() const noexcept { return name_; }
    const Options& options() const noexcept { return defaults_; }
    const OptionSchema& schema() const noexcept { return schema_; }

    /// The first fault of `keywords` as the keyword options of a construction like the calibration
    /// of z makes it (one parameter within bounds, maxiter, maxfun and callback among the keywords),
    /// in this order: per option in the given order a caller's argument, an unknown or fixed
    /// option, a wrong kind, a number out of range; then the run limits; then the optimizer's own
    /// check of a construction with these options (setup() and validate(), nothing run). None when
    /// such a construction takes the options.
    std::optional<OptionFault> findOptionFault(const Options& keywords) const;

    /// Constructs an instance; `setup()` has run when it returns. Errors of setup pass through.
    std::unique_ptr<OptimizerBase> operator()(OptimizerArguments arguments) const;
    /// Constructs an instance and returns what its `optimize()` returns.
    std::shared_ptr<const OptimizerResult> fmin(OptimizerArguments arguments) const;
    bool isInstance(const OptimizerBase& model) const { return isInstance_(model); }

    /// Extra methods attached at registration, callable on every instance.
    void attachMethod(const std::string& name, Method method) { methods_.insert_or_assign(name, std::move(method)); }
    const OrderedMap<std::string, Method>& methods() const noexcept { return methods_; }
    Value callMethod(const std::string& name, OptimizerBase& instance, const std::vector<Value>& arguments = {}) const;

private:
    std::string name_;
    const Options& defaults_;
    const OptionSchema& schema_;
    Factory factory_;
    InstanceTest isInstance_;
    OrderedMap<std::string, Method> methods_;
};

/// The class object of optimizer class T (constructible from OptimizerArguments, with
/// static `classOptions()`, `optionSchema()` (the base's unless T has its own) and a
/// `kClassName`). One per T for the life of the process.
template <class T>
OptimizerClass& classOf() {
    static OptimizerClass cls(
        T::kClassName, T::classOptions(), T::optionSchema(),
        [](OptimizerArguments a) -> std::unique_ptr<OptimizerBase> {
            return std::make_unique<T>(std::move(a));
        },
        [](const OptimizerBase& o) { return dynamic_cast<const T*>(&o) != nullptr; });
    return cls;
}

/// A registry: name -> optimizer class, in insertion order. Replacing keeps the position.
class Registry : public OrderedMap<std::string, OptimizerClass*> {
public:
    /// The first name, in insertion order, whose class `model` is an instance of; a
    /// ValueError "Model <model> is not registered" when none is.
    std::string getName(const OptimizerBase& model) const;
};

/// The system's registry, created empty; the default target of `register_`.
Registry& registry();

/// Registration settings besides the class and the name.
struct RegisterOptions {
    bool jitclass = false;       ///< compile the class just in time (not available: NotImplementedError)
    std::optional<Value> spec;   ///< field names and types for `jitclass`
    Registry* saveto = nullptr;  ///< target registry; null means `registry()`
    OrderedMap<std::string, OptimizerClass::Method> methods;  ///< extra methods to attach
};

/// Applies a held registration to a class: see `register_(name)`.
class DeferredRegistrar {
public:
    DeferredRegistrar(std::string name, RegisterOptions options) : name_(std::move(name)), options_(std::move(options)) {}
    OptimizerClass* operator()(OptimizerClass& cls) const;
    const std::string& name() const noexcept { return name_; }

private:
    std::string name_;
    RegisterOptions options_;
};

/// Registers `cls` under `name` at once and returns the value now stored under the name.
/// No name: AssertionError "name of the model is required", and nothing is stored.
OptimizerClass* register_(OptimizerClass& cls, const std::optional<std::string>& name, RegisterOptions options = {});

/// Returns a registrar that registers the class it is applied to under `name`. The
/// target registry is chosen now. No name: AssertionError "name of the model is required".
DeferredRegistrar register_(const std::optional<std::string>& name, RegisterOptions options = {});

/// Constructs T from `arguments` and runs its `setup()`.
template <class T>
std::unique_ptr<T> construct(OptimizerArguments arguments) {
    auto instance = std::make_unique<T>(std::move(arguments));
    instance->setup();
    return instance;
}

}  // namespace vorla::models::optimize
