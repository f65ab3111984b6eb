#include "vorla/models/optimize/optimizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>

namespace vorla::models::optimize {

OptimizerBase::OptimizerBase(OptimizerArguments a, const Options& classDefaults)
    : objective_function(std::move(a.objective_function)),
      x0(std::move(a.x0)),
      bounds(std::move(a.bounds)),
      maxiter(a.maxiter),
      maxfun(a.maxfun),
      user_callback(std::move(a.callback)),
      args(std::move(a.args)),
      options(classDefaults) {
    // Given options keep the place of a default of the same name; new ones go last.
    for (const auto& [key, value] : a.options) options.insert_or_assign(key, value);
}

void OptimizerBase::callback(std::span<const double> x) const {
    if (user_callback) user_callback(x);
}

std::shared_ptr<const OptimizerResult> OptimizerBase::optimize() { throw NotImplementedError(""); }

const Options& OptimizerBase::classOptions() {
    static const Options none;
    return none;
}

OptionRule OptimizerBase::maxiterRule(OptionRange range) {
    return {"maxiter", OptionKind::WholeNumber, range, ""};
}

OptionRule OptimizerBase::maxfunRule(OptionRange range) {
    return {"maxfun", OptionKind::WholeNumber, range, ""};
}

OptionRule OptimizerBase::callbackRule() {
    return {"callback", OptionKind::Null, {}, ""};
}

const OptionSchema& OptimizerBase::optionSchema() {
    static const OptionSchema schema{{maxiterRule(), maxfunRule(), callbackRule()}, {}};
    return schema;
}

const OptionRule* OptionSchema::find(std::string_view name) const {
    const auto it =
        std::find_if(rules.begin(), rules.end(), [&](const OptionRule& r) { return r.name == name; });
    return it == rules.end() ? nullptr : &*it;
}

std::string OptimizerBase::repr() const {
    std::ostringstream s;
    s << "<" << className() << " object at " << static_cast<const void*>(this) << ">";
    return s.str();
}

OptimizerClass::OptimizerClass(std::string name, const Options& defaults, const OptionSchema& schema,
                               Factory factory, InstanceTest isInstance)
    : name_(std::move(name)),
      defaults_(defaults),
      schema_(schema),
      factory_(std::move(factory)),
      isInstance_(std::move(isInstance)) {}

namespace {

bool isCallerArgument(const std::string& name) {
    const auto& names = callerArguments();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The fault of one keyword option by its rule alone.
std::optional<OptionFault> faultOf(const OptionSchema& schema, const std::string& name, const Value& value) {
    using Kind = OptionFault::Kind;
    if (isCallerArgument(name)) return OptionFault{.kind = Kind::SetByCaller, .option = name};
    const OptionRule* rule = schema.find(name);
    if (!rule) return OptionFault{.kind = Kind::Unknown, .option = name};
    if (!rule->fixedBy.empty()) return OptionFault{.kind = Kind::Fixed, .option = name, .rule = rule};
    if (!isOfKind(value, rule->kind))
        return OptionFault{.kind = Kind::WrongKind, .option = name, .rule = rule};
    const std::optional<double> number = numberOf(value, rule->kind);
    if (number && !rule->range.contains(*number))
        return OptionFault{.kind = Kind::OutOfRange, .option = name, .rule = rule};
    return std::nullopt;
}

// A construction of the shape the calibration makes: one parameter within bounds, the contract's
// keywords in their fields, every other keyword an option. Its objective is never to be called.
OptimizerArguments trialArguments(const Options& keywords) {
    OptimizerArguments a;
    a.objective_function = [](std::span<const double>, const ObjectiveArgs&) -> double {
        throw RuntimeError("a trial construction must not evaluate its objective");
    };
    a.x0 = {0.5};
    a.bounds = Bounds{{0.0, 1.0}};
    for (const auto& [name, value] : keywords) {
        if (name == "maxiter")
            a.maxiter = saturatedWhole(value);
        else if (name == "maxfun")
            a.maxfun = saturatedWhole(value);
        else if (name != "callback")
            a.options.insert_or_assign(name, value);
    }
    return a;
}

// The largest whole value of integer option `name`, from its rule's lower end up to `given`, that keeps
// `limit` within its maximum with the other settings unchanged; the size grows with the option.
std::optional<double> largestAllowed(const RunLimit& limit, const OptionRule& rule, Options settings,
                                     const std::string& name, double given) {
    const auto fits = [&](double v) {
        settings.insert_or_assign(name, v);
        return limit.size(settings) <= limit.maximum;
    };
    double low = std::isfinite(rule.range.lower) ? std::ceil(rule.range.lower) : 1.0;
    if (!rule.range.lowerIncluded && low == rule.range.lower) low += 1.0;
    if (!(low < given) || !fits(low)) return std::nullopt;
    double high = given;  // fits(low) holds and fits(high) does not
    while (high - low > 1.0) {
        const double middle = std::floor(low + (high - low) / 2.0);
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

}  // namespace

std::optional<OptionFault> OptimizerClass::findOptionFault(const Options& keywords) const {
    for (const auto& [name, value] : keywords)
        if (auto fault = faultOf(schema_, name, value)) return fault;

    Options settings = defaults_;
    settings.insert_or_assign("maxiter", OptimizerArguments{}.maxiter);
    settings.insert_or_assign("maxfun", OptimizerArguments{}.maxfun);
    for (const auto& [name, value] : keywords) settings.insert_or_assign(name, value);
    for (const RunLimit& limit : schema_.limits) {
        const double size = limit.size(settings);
        if (size <= limit.maximum) continue;
        // Point at the first option of the limit that the caller gave: the one to change.
        const auto given = std::find_if(limit.options.begin(), limit.options.end(),
                                        [&](const std::string& o) { return keywords.contains(o); });
        OptionFault fault{.kind = OptionFault::Kind::RunTooLarge,
                          .option = given == limit.options.end() ? limit.options.front() : *given,
                          .limit = &limit,
                          .size = size};
        const OptionRule* rule = schema_.find(fault.option);
        const Value* value = settings.find(fault.option);
        if (rule && isIntegerKind(rule->kind) && value && value->is_number())
            fault.largestAllowed = largestAllowed(limit, *rule, settings, fault.option, value->get<double>());
        return fault;
    }

    try {
        (*this)(trialArguments(keywords))->validate();
    } catch (const Error& e) {
        const auto* named = dynamic_cast<const OptionError*>(&e);
        return OptionFault{
            .kind = OptionFault::Kind::Refused, .option = named ? named->option() : "", .message = e.what()};
    }
    return std::nullopt;
}

std::unique_ptr<OptimizerBase> OptimizerClass::operator()(OptimizerArguments arguments) const {
    auto instance = factory_(std::move(arguments));
    instance->setup();
    return instance;
}

std::shared_ptr<const OptimizerResult> OptimizerClass::fmin(OptimizerArguments arguments) const {
    return (*this)(std::move(arguments))->optimize();
}

Value OptimizerClass::callMethod(const std::string& name, OptimizerBase& instance,
                                 const std::vector<Value>& arguments) const {
    if (!isInstance(instance)) throw TypeError("method " + name + " of " + name_ + " called on another class");
    const Method* m = methods_.find(name);
    if (!m) throw AttributeError("'" + name_ + "' object has no attribute '" + name + "'");
    return (*m)(instance, arguments);
}

std::string Registry::getName(const OptimizerBase& model) const {
    for (const auto& [name, cls] : *this)
        if (cls->isInstance(model)) return name;
    throw ValueError("Model " + model.repr() + " is not registered");
}

Registry& registry() {
    static Registry instance;
    return instance;
}

namespace {
void requireName(const std::optional<std::string>& name) {
    if (!name) throw AssertionError("name of the model is required");
}
}  // namespace

OptimizerClass* register_(OptimizerClass& cls, const std::optional<std::string>& name, RegisterOptions options) {
    requireName(name);
    Registry& target = options.saveto ? *options.saveto : registry();
    for (const auto& [methodName, method] : options.methods) cls.attachMethod(methodName, method);
    if (options.jitclass) {
        // Compiling a class just in time has no meaning for compiled C++ classes.
        throw NotImplementedError("jitclass registration is not available: optimizer classes are compiled C++ (" +
                                  *name + ")");
    }
    target.insert_or_assign(*name, &cls);
    return target.at(*name);
}

DeferredRegistrar register_(const std::optional<std::string>& name, RegisterOptions options) {
    requireName(name);
    if (!options.saveto) options.saveto = &registry();
    return DeferredRegistrar(*name, std::move(options));
}

OptimizerClass* DeferredRegistrar::operator()(OptimizerClass& cls) const { return register_(cls, name_, options_); }

}  // namespace vorla::models::optimize
