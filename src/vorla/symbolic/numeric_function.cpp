/*
 * Turns an expression into a compiled program once, in the constructor, and then runs that program
 * on numbers, arrays or columns. Construction works on GiNaC objects and so holds the GiNaC lock;
 * the evaluating methods touch only the parameter names and the constant program. Each of them
 * first matches its arguments to the parameters, since the program knows its inputs by position
 * alone. Most then describe every input as a pointer with a step and let the program write its
 * results into a buffer they supply. The inputs point into the caller's data, which must stay
 * alive and unchanged until the run ends.
 */
#include "vorla/symbolic/numeric_function.h"

#include <optional>
#include <set>

#include "vorla/core/errors.h"
#include "vorla/symbolic/detail/foreign_errors.h"
#include "vorla/symbolic/detail/ginac_bridge.h"
#include "vorla/symbolic/detail/program.h"
#include "vorla/symbolic/detail/program_compiler.h"
#include "vorla/symbolic/detail/quoting.h"

namespace vorla::symbolic {

namespace {

std::string elements(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " element" : " elements");
}

/// Runs `program` on arguments given in parameter order, broadcasting numbers over arrays.
ScalarOrArray call(const detail::Program& program, const std::vector<std::string>& names,
                   const std::vector<const ScalarOrArray*>& arguments) {
    std::vector<detail::Input> inputs;
    // Unset means that no array has been seen, which differs from a length of 0: an empty array
    // gives an empty array, not a number.
    std::optional<std::size_t> length;
    std::size_t lengthOwner = 0;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        if (const double* d = std::get_if<double>(arguments[k])) {
            // Step 0 rereads the same number for every element, step 1 below moves along the
            // array. With 2.0 and {1, 2, 3} the inputs step by 0 and 1, and the result has 3
            // elements.
            inputs.push_back({d, 0});
            continue;
        }
        const auto& v = std::get<std::vector<double>>(*arguments[k]);
        // The first array fixes the length, and its index is kept so that the error can name both
        // arrays that disagree.
        if (!length) {
            length = v.size();
            lengthOwner = k;
        } else if (v.size() != *length) {
            throw ValueError("arrays of different lengths: " + detail::quotedText(names[lengthOwner]) + " has " +
                             elements(*length) + ", " + detail::quotedText(names[k]) + " has " +
                             elements(v.size()));
        }
        inputs.push_back({v.data(), 1});
    }
    if (!length) {
        double out = 0.0;
        program.run(inputs, &out, 1);
        return out;
    }
    std::vector<double> out(*length);
    program.run(inputs, out.data(), out.size());
    return out;
}

/// Runs an evaluation: nothing in it throws but the allocation of its arrays.
template <class Work>
decltype(auto) evaluated(Work&& work) {
    return detail::translateForeign<ValueError>([] { return std::string("cannot evaluate the expression"); },
                                                std::forward<Work>(work));
}

}  // namespace

NumericFunction::NumericFunction(const Expression& e, std::vector<std::string> parameters)
    : parameters_(std::move(parameters)) {
    std::set<std::string> seen;
    for (const std::string& name : parameters_)
        if (!seen.insert(name).second)
            throw ValueError("the parameter " + detail::quotedText(name) + " is listed twice");
    // The lock is declared before the symbols, so these are destroyed while it is still held;
    // GiNaC's reference counts are not safe to change from several threads.
    program_ = detail::translateForeign<ValueError>([] { return std::string("cannot compile the expression"); }, [&] {
        detail::GinacLock lock;
        std::vector<GiNaC::ex> symbols;
        for (const std::string& name : parameters_) {
            // A name never made into a symbol cannot occur in `e`; a fresh symbol keeps its place.
            const GiNaC::symbol* s = detail::findNamedSymbol(name);
            // GiNaC tells symbols apart by identity, not by name, so a fresh one matches nothing
            // in the expression but keeps later parameters at their index.
            symbols.push_back(s != nullptr ? GiNaC::ex(*s) : GiNaC::ex(GiNaC::symbol(name)));
        }
        return std::make_shared<const detail::Program>(detail::compileProgram(detail::exOf(e), symbols));
    });
}

ScalarOrArray NumericFunction::operator()(const std::map<std::string, ScalarOrArray>& arguments) const {
    std::vector<const ScalarOrArray*> ordered;
    for (const std::string& name : parameters_) {
        const auto it = arguments.find(name);
        // Thrown outside evaluated(), before any input is built.
        if (it == arguments.end()) throw KeyError(name);
        ordered.push_back(&it->second);
    }
    return evaluated([&] { return call(*program_, parameters_, ordered); });
}

ScalarOrArray NumericFunction::operator()(std::span<const ScalarOrArray> arguments) const {
    // call() indexes the names by argument position, so the counts must agree before it runs.
    if (arguments.size() != parameters_.size())
        throw ValueError("expected " + std::to_string(parameters_.size()) + " arguments, found " +
                         std::to_string(arguments.size()));
    std::vector<const ScalarOrArray*> ordered;
    for (const ScalarOrArray& a : arguments) ordered.push_back(&a);
    return evaluated([&] { return call(*program_, parameters_, ordered); });
}

double NumericFunction::evaluate(std::span<const double> values) const {
    if (values.size() != parameters_.size())
        throw ValueError("expected " + std::to_string(parameters_.size()) + " values, found " +
                         std::to_string(values.size()));
    return evaluated([&] {
        std::vector<detail::Input> inputs;
        // The loop variable must be a reference: the address stored is that of the caller's
        // element, where a copy would be gone before the run.
        for (const double& v : values) inputs.push_back({&v, 0});
        double out = 0.0;
        program_->run(inputs, &out, 1);
        return out;
    });
}

BoundedValue NumericFunction::evaluateWithErrorBound(std::span<const double> values) const {
    if (values.size() != parameters_.size())
        throw ValueError("expected " + std::to_string(parameters_.size()) + " values, found " +
                         std::to_string(values.size()));
    return evaluated([&] {
        // Only a bare pointer is passed, so the count check above is what keeps the reads within
        // the values.
        const detail::Estimate e = program_->runBounded(values.data());
        return BoundedValue{e.value, e.error};
    });
}

void NumericFunction::evaluateColumns(std::span<const std::span<const double>> columns,
                                      std::span<double> out) const {
    if (columns.size() != parameters_.size())
        throw ValueError("expected " + std::to_string(parameters_.size()) + " columns, found " +
                         std::to_string(columns.size()));
    std::vector<detail::Input> inputs;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        // Every column advances by one per element of the output, so a shorter one would be read
        // past its end. Numbers are not repeated here: a constant input needs a full column.
        if (columns[k].size() != out.size())
            throw ValueError("the column of " + detail::quotedText(parameters_[k]) + " has " +
                             elements(columns[k].size()) + ", expected " + std::to_string(out.size()));
        inputs.push_back({columns[k].data(), 1});
    }
    evaluated([&] {
        program_->run(inputs, out.data(), out.size());
        return 0;
    });
}

std::vector<double> NumericFunction::evaluateColumns(std::span<const std::span<const double>> columns) const {
    // The first column sets the size and the call below checks the rest: columns of 3 and 2
    // elements allocate 3, then the second is refused. Testing for no columns first avoids front()
    // on an empty span.
    std::vector<double> out = evaluated([&] { return std::vector<double>(columns.empty() ? 1 : columns.front().size()); });
    evaluateColumns(columns, out);
    return out;
}

NumericFunction compile(const Expression& e, std::vector<std::string> parameters) {
    return NumericFunction(e, std::move(parameters));
}

}  // namespace vorla::symbolic
