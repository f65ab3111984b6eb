#include "vorla/models/ann.h"

#include <algorithm>
#include <map>

#include "vorla/core/errors.h"
#include "vorla/core/timing.h"
#include "vorla/symbolic/parse.h"

namespace vorla::models {

namespace {

ANNPrediction evaluate(const DatabaseIO& db, const ANNInputs& inputs) {
    const std::map<std::string, double> values(inputs.begin(), inputs.end());
    ANNPrediction result;
    for (const auto& [output, equation] : db.ann.equations) {
        if (inputs.contains(output)) continue;  // a given quantity is never computed
        const bool complete = std::all_of(equation.inputs.begin(), equation.inputs.end(),
                                          [&](const std::string& name) { return inputs.contains(name); });
        if (!complete) continue;
        // Declared inputs are plain variables even where the parser knows the name.
        const symbolic::Expression e = symbolic::parse(equation.equation, equation.inputs);
        result.insert_or_assign(output, e.evaluate(values));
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
