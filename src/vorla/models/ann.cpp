#include "vorla/models/ann.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "vorla/core/errors.h"
#include "vorla/core/short_text.h"
#include "vorla/core/timing.h"
#include "vorla/symbolic/parse.h"

namespace vorla::models {

namespace {

// A failure of one output's equation, named: "su = 0.22*sv*OCR^0.8: <reason>", of the same kind
// so that callers catch and show it as before. Kinds the evaluation does not raise pass unchanged.
[[noreturn]] void failFor(const std::string& output, const EquationIO& equation, const Error& error) {
    const std::string message = output + " = " + shortText(equation.equation) + ": " + error.what();
    if (dynamic_cast<const TypeError*>(&error)) throw TypeError(message);
    if (dynamic_cast<const LinAlgError*>(&error)) throw LinAlgError(message);
    if (dynamic_cast<const ValueError*>(&error)) throw ValueError(message);
    if (dynamic_cast<const NotImplementedError*>(&error)) throw NotImplementedError(message);
    throw;
}

ANNPrediction evaluate(const DatabaseIO& db, const ANNInputs& inputs) {
    const std::map<std::string, double> values(inputs.begin(), inputs.end());
    const std::vector<std::string> keys = db.keysToDeclare();
    ANNPrediction result;
    for (const auto& [output, equation] : db.ann.equations) {
        if (inputs.contains(output)) continue;  // a given quantity is never computed
        const bool complete = std::all_of(equation.inputs.begin(), equation.inputs.end(),
                                          [&](const std::string& name) { return inputs.contains(name); });
        if (!complete) continue;
        // Declared names are plain variables even where the parser knows the name.
        std::vector<std::string> declared = equation.inputs;
        declared.insert(declared.end(), keys.begin(), keys.end());
        try {
            const symbolic::Expression e = symbolic::parse(equation.equation, declared);
            result.insert_or_assign(output, e.evaluate(values));
        } catch (const Error& error) {
            failFor(output, equation, error);
        }
    }
    return result;
}

}  // namespace

MemoCache<ANNPrediction>& ANN::cache() {
    static MemoCache<ANNPrediction> instance;
    return instance;
}

std::shared_ptr<const ANNPrediction> ANN::predict(const ANNInputs& inputs) const {
    return timing("ANN.predict", [&](TimingNote& note) {
        if (!io) throw ValueError("ANN has no database record (io is none)");
        Hasher h;
        hashAppend(h, *this);
        hashAppendKeywords(h, inputs);
        CacheOutcome outcome{};
        auto result = memoize(cache(), h.digest(), [&] { return evaluate(io->database, inputs); }, &outcome);
        note.outcome = outcome;
        return result;
    });
}

}  // namespace vorla::models
