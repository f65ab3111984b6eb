// Evaluation of the HSS parameter equations of a soil type.

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vorla/core/hashkey.h"
#include "vorla/core/memo.h"
#include "vorla/io.h"
#include "vorla/symbolic/parse.h"

namespace vorla {

namespace {

std::string displayText(const std::string& output, const symbolic::Expression& e) {
    const auto names = e.freeSymbols();
    if (names.empty()) return output + " = " + e.str();
    std::string text = output + "(";
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
    return text + ") = " + e.str();
}

// The memo key: the receiver, then the inputs by name and value (their order does not
// change the result).
template <class... Args>
Key128 hssKey(const HSSInputs& inputs, const Args&... args) {
    Hasher h;
    h.tag('(');
    (hashAppend(h, args), ...);
    hashAppendKeywords(h, inputs);
    h.tag(')');
    return h.digest();
}

/// An equation of a set as the HSS tab shows it, read once: every change of an input
/// evaluates the whole set again, and reading and printing cost more than evaluating.
struct ParsedEquation {
    symbolic::Expression expression;
    std::string text;
};

std::shared_ptr<const ParsedEquation> parsedEquation(const std::string& output, const std::string& equation,
                                                     const std::vector<std::string>& declared) {
    static MemoCache<ParsedEquation> cache;
    return memoize(cache, hashkey(output, equation, declared), [&] {
        symbolic::Expression e = symbolic::parse(equation, declared);
        std::string text = displayText(output, e);
        return ParsedEquation{std::move(e), std::move(text)};
    });
}

HSSPrediction evaluateSet(const HSSParametersIO& set, const HSSInputs& inputs,
                          const std::vector<std::string>& alsoDeclared) {
    HSSPrediction result;
    for (const auto& name : set.inputs)
        if (!inputs.contains(name)) return result;  // a set yields all of its outputs or none
    std::vector<std::string> declared = set.inputs;
    declared.insert(declared.end(), alsoDeclared.begin(), alsoDeclared.end());
    // Every given input is substituted, not only the declared ones.
    const std::map<std::string, double> values(inputs.begin(), inputs.end());
    for (const auto& [output, equation] : set.outputs) {
        const auto parsed = parsedEquation(output, equation, declared);
        result.first.insert_or_assign(output, parsed->text);
        double value = -1.0;  // stands for a value that is not a real number
        try {
            value = parsed->expression.evaluate(values);
        } catch (const TypeError&) {
        }
        result.second.insert_or_assign(output, value);
    }
    return result;
}

}  // namespace

MemoCache<HSSPrediction>& HSSParametersIO::cache() {
    static MemoCache<HSSPrediction> instance;
    return instance;
}

std::shared_ptr<const HSSPrediction> HSSParametersIO::predict(
    const HSSInputs& inputs, const std::vector<std::string>& alsoDeclared) const {
    return memoize(cache(), hssKey(inputs, *this, alsoDeclared),
                   [&] { return evaluateSet(*this, inputs, alsoDeclared); });
}

MemoCache<HSSPrediction>& HSSIO::cache() {
    static MemoCache<HSSPrediction> instance;
    return instance;
}

std::shared_ptr<const HSSPrediction> HSSIO::predict(const std::string& soilType, const HSSInputs& inputs) const {
    return memoize(cache(), hssKey(inputs, *this, soilType), [&] {
        const SoilParametersIO& soil = parameters.at(soilType);
        const std::vector<std::string> declared = namesToDeclare();
        HSSPrediction merged;
        auto merge = [&](const std::vector<HSSParametersIO>& sets) {
            for (const auto& set : sets) {
                const auto part = set.predict(inputs, declared);
                // A later set replaces an output in place; a new output is appended.
                for (const auto& [k, v] : part->first) merged.first.insert_or_assign(k, v);
                for (const auto& [k, v] : part->second) merged.second.insert_or_assign(k, v);
            }
        };
        merge(soil.parameters);
        merge(soil.updates);
        return merged;
    });
}

std::vector<std::string> HSSIO::namesToDeclare() const {
    std::set<std::string, std::less<>> names;
    auto add = [&](const std::string& name) {
        if (symbolic::isKnownName(name)) names.insert(name);
    };
    for (const auto& input : inputs) add(input.name);
    for (const auto& output : outputs) add(output.name);
    for (const auto& [soil, sets] : parameters)
        for (const auto* list : {&sets.parameters, &sets.updates})
            for (const auto& set : *list)
                for (const auto& [name, text] : set.outputs) add(name);
    return {names.begin(), names.end()};
}

std::vector<std::vector<std::string>> SoilParametersIO::missingInputs(const std::string& output,
                                                                    const HSSInputs& given) const {
    std::vector<std::vector<std::string>> groups;
    for (const auto* sets : {&parameters, &updates}) {
        for (const HSSParametersIO& set : *sets) {
            if (!set.outputs.contains(output)) continue;
            std::vector<std::string> missing;
            for (const std::string& name : set.inputs)
                if (!given.contains(name) && std::find(missing.begin(), missing.end(), name) == missing.end())
                    missing.push_back(name);
            if (!missing.empty()) groups.push_back(std::move(missing));
        }
    }
    const auto covers = [](const std::vector<std::string>& larger, const std::vector<std::string>& smaller) {
        return std::all_of(smaller.begin(), smaller.end(), [&](const std::string& name) {
            return std::find(larger.begin(), larger.end(), name) != larger.end();
        });
    };
    std::vector<std::vector<std::string>> kept;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        bool redundant = false;
        for (std::size_t j = 0; j < groups.size() && !redundant; ++j) {
            if (i == j || !covers(groups[i], groups[j])) continue;
            // Of two equal groups the first is kept.
            redundant = groups[i].size() > groups[j].size() || j < i;
        }
        if (!redundant) kept.push_back(groups[i]);
    }
    return kept;
}

}  // namespace vorla
