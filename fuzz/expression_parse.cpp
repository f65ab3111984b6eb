// Reading, printing and evaluating an expression: the first line of the input holds values, the
// second the text, the third (optional) the declared names, separated by blanks.
//
// Checks: parse() fails only with a ValueError in its documented form; the printed text reads
// back and prints the same; evaluation gives a finite double or a TypeError, the same from the
// printed text, and the compiled evaluator gives the same double; substituting the values
// fails only with a TypeError.

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "expression_input.h"
#include "vorla/core/errors.h"
#include "vorla/core/short_text.h"
#include "vorla/symbolic/numeric_function.h"
#include "vorla/symbolic/parse.h"

namespace {

using vorla::fuzz::fault;
using namespace vorla::symbolic;

std::optional<double> evaluated(const Expression& e, const std::map<std::string, double>& values) {
    try {
        const double v = e.evaluate(values);
        if (!std::isfinite(v)) fault("evaluate gave " + std::to_string(v) + " for " + e.str());
        return v;
    } catch (const vorla::TypeError&) {
        return std::nullopt;
    }
}

std::string show(const std::optional<double>& v) {
    if (!v) return "no value";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", *v);
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > vorla::fuzz::kMaxInput) return 0;
    const vorla::fuzz::ExpressionInput in = vorla::fuzz::readInput(data, size);
    if (in.lines.empty()) return 0;
    const std::string& text = in.lines[0];
    std::vector<std::string> declared;
    if (in.lines.size() > 1)
        for (std::string_view name : vorla::fuzz::split(in.lines[1], ' '))
            if (!name.empty()) declared.emplace_back(name);

    Expression e;
    try {
        e = parse(text, declared);
    } catch (const vorla::ValueError& error) {
        const std::string prefix = "invalid expression '" + vorla::shortText(text) + "' at position ";
        if (std::strncmp(error.what(), prefix.c_str(), prefix.size()) != 0)
            fault(std::string("parse error not in its form: ") + error.what());
        return 0;
    }

    const std::string printed = e.str();
    Expression again;
    try {
        again = parse(printed, declared);
    } catch (const vorla::ValueError& error) {
        fault("the printed text does not read back: " + printed + ": " + error.what());
    }
    if (again.str() != printed) fault("printing is not stable: " + printed + " reads back as " + again.str());

    const std::vector<std::string> names = e.freeSymbols();
    if (again.freeSymbols() != names) fault("the printed text has other free symbols: " + printed);
    const std::map<std::string, double> values = vorla::fuzz::valuesFor(names, in.numbers);
    const std::optional<double> value = evaluated(e, values);
    const std::optional<double> reread = evaluated(again, values);
    if (value != reread)
        fault(printed + " evaluates to " + show(value) + ", reread to " + show(reread));

    std::vector<double> row;
    for (const std::string& name : names) row.push_back(values.at(name));
    const double compiled = NumericFunction(e, names).evaluate(row);
    if (value && compiled != *value)
        fault(printed + " evaluates to " + show(value) + ", compiled to " + show(compiled));

    // Substituting the numbers folds them as they meet (exactly where they are exact, so the
    // double may differ in its last bits): only its failures are checked.
    try {
        (void)e.subs(values).toDouble();
    } catch (const vorla::TypeError&) {
    }
    return 0;
}
