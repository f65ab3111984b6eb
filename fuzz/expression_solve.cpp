// Solving a system of model variables for their columns, as the database record does: the
// first line of the input holds values for Y1, Y2, ...; each further line (up to three) a
// model-variable text over the keys a, b, c, which are declared. Equation i is its text minus
// the symbol Yi; the keys solved for are the first as many of a, b, c as there are equations.
//
// Checks: solve() fails only with a ValueError or a NotImplementedError; each solution holds
// no key, only model-variable symbols and other names of the texts; each compiles and
// evaluates over an array without failing, and element by element as over numbers.

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "expression_input.h"
#include "vorla/core/errors.h"
#include "vorla/core/scalar_or_array.h"
#include "vorla/symbolic/numeric_function.h"
#include "vorla/symbolic/parse.h"
#include "vorla/symbolic/solve.h"

namespace {

using vorla::fuzz::fault;
using namespace vorla::symbolic;

bool same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > vorla::fuzz::kMaxInput) return 0;
    const vorla::fuzz::ExpressionInput in = vorla::fuzz::readInput(data, size);
    if (in.lines.empty() || in.lines.size() > 3) return 0;
    const std::vector<std::string> all = {"a", "b", "c"};
    const std::vector<std::string> keys(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(in.lines.size()));
    std::vector<Expression> equations;
    std::vector<std::string> models;
    try {
        for (std::size_t i = 0; i < in.lines.size(); ++i) {
            models.push_back("Y" + std::to_string(i + 1));
            equations.push_back(parse(in.lines[i], keys) - symbol(models.back()));
        }
    } catch (const vorla::ValueError&) {
        return 0;
    }

    std::vector<Expression> solution;
    try {
        solution = solve(equations, keys);
    } catch (const vorla::ValueError&) {
        return 0;
    } catch (const vorla::NotImplementedError&) {
        return 0;
    }
    if (solution.size() != keys.size()) fault("solve gave " + std::to_string(solution.size()) + " solutions");

    std::set<std::string> allowed(models.begin(), models.end());
    for (const Expression& e : equations)
        for (const std::string& name : e.freeSymbols())
            if (std::find(keys.begin(), keys.end(), name) == keys.end()) allowed.insert(name);
    for (const Expression& s : solution) {
        const std::vector<std::string> names = s.freeSymbols();
        for (const std::string& name : names)
            if (!allowed.contains(name)) fault("a solution holds " + name + ": " + s.str());
        const NumericFunction f(s, names);
        // Each symbol gets an array: the input's numbers, shifted per symbol.
        std::map<std::string, vorla::ScalarOrArray> arrays;
        for (std::size_t k = 0; k < names.size(); ++k) {
            std::vector<double> column;
            for (std::size_t i = 0; i < in.numbers.size(); ++i) column.push_back(in.numbers[(i + k) % in.numbers.size()]);
            arrays[names[k]] = column;
        }
        if (names.empty()) continue;
        const auto out = std::get<std::vector<double>>(f(arrays));
        for (std::size_t i = 0; i < out.size(); ++i) {
            std::vector<double> row;
            for (const std::string& name : names) row.push_back(std::get<std::vector<double>>(arrays.at(name))[i]);
            if (!same(f.evaluate(row), out[i])) fault(s.str() + ": an array and its elements evaluate differently");
        }
    }
    return 0;
}
