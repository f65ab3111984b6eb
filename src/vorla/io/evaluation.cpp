// Numeric evaluation of the model-variable transforms and the model-variable table.

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

#include "vorla/io.h"
#include "vorla/io/compiled_tables.h"

namespace vorla {

namespace {

bool allGiven(const std::vector<std::string>& names, const std::map<std::string, ScalarOrArray>& given) {
    return std::all_of(names.begin(), names.end(), [&](const auto& n) { return given.contains(n); });
}

// Evaluates, in table order, every entry whose names are all given.
OrderedMap<std::string, ScalarOrArray> evaluateGiven(const detail::CompiledTable& t,
                                                     const std::map<std::string, ScalarOrArray>& given) {
    OrderedMap<std::string, ScalarOrArray> out;
    std::size_t i = 0;
    for (const auto& [name, entry] : t.table) {
        const auto& f = t.functions[i++];
        if (allGiven(entry.second, given)) out.insert_or_assign(name, f(given));
    }
    return out;
}

}  // namespace

OrderedMap<std::string, ScalarOrArray> DatabaseIO::Ys(const OrderedMap<std::string, ScalarOrArray>& xs) const {
    const std::map<std::string, ScalarOrArray> given(xs.begin(), xs.end());
    return evaluateGiven(*detail::compiledYX(*this), given);
}

OrderedMap<std::string, ScalarOrArray> DatabaseIO::Xs(const OrderedMap<std::string, ScalarOrArray>& ys) const {
    // The first position of each model variable, found once: a search per value would make
    // back-transforming every column take time in the square of their number.
    std::unordered_map<std::string_view, std::size_t> position;
    for (std::size_t i = 0; i < kovra.inputs.size(); ++i) position.emplace(kovra.inputs[i], i);
    std::map<std::string, ScalarOrArray> given;
    for (const auto& [text, value] : ys) {
        const auto it = position.find(text);
        if (it == position.end()) throw ValueError("'" + text + "' is not in list");
        given.insert_or_assign("Y" + std::to_string(it->second + 1), value);
    }
    return evaluateGiven(*detail::compiledXY(*this), given);
}

DataFrame DatabaseIO::df_kovra() const {
    const DataFrame table = df();
    const auto forward = detail::compiledYX(*this);
    DataFrame out;
    std::size_t i = 0;
    for (const auto& [text, entry] : forward->table) {
        const symbolic::NumericFunction& f = forward->functions[i++];
        std::vector<std::span<const double>> columns;
        columns.reserve(entry.second.size());
        for (const auto& name : entry.second) columns.emplace_back(table.column(name));
        std::vector<double> values(table.rows());
        if (columns.empty()) {
            std::fill(values.begin(), values.end(), f.evaluate({}));  // a constant model variable
        } else {
            f.evaluateColumns(columns, values);
        }
        out.setColumn(text, std::move(values));
    }
    return out;
}

}  // namespace vorla
