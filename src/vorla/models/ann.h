#pragma once
// Artificial Neural Network (ANN) model: the equation model. For every output the
// database holds a closed-form equation of named inputs; `predict` evaluates each one
// whose inputs are all given.

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "vorla/core/memo.h"
#include "vorla/core/ordered_map.h"
#include "vorla/models/base.h"

namespace vorla::models {

/// Input values by name (database key), and predicted values by output name.
using ANNInputs = OrderedMap<std::string, double>;
using ANNPrediction = OrderedMap<std::string, double>;

/// Artificial Neural Network (ANN) model.
struct ANN : PredictionBase {
    /// Evaluates, in the order of the database's equations, every equation whose output is
    /// not given and whose declared inputs all are. An equation is read with its inputs and
    /// DatabaseIO::keysToDeclare() declared, so that a column key is always a variable.
    /// Every given value is substituted. A text that cannot be parsed is a ValueError; a
    /// result that is not a real number (a name neither declared nor given) a TypeError; each
    /// message starts with the output and its equation ("su = 0.22*sv*OCR^0.8: ..."). A model
    /// without a database record (`io` none) is a ValueError; a failed call stores nothing.
    /// Memoised in `cache()` by model content and inputs (whatever their order), and timed.
    std::shared_ptr<const ANNPrediction> predict(const ANNInputs& inputs) const;

    /// The memo cache of `predict`, shared by all instances.
    static MemoCache<ANNPrediction>& cache();

    static constexpr auto fields() { return PredictionBase::fields(); }
};

}  // namespace vorla::models
