#pragma once
// What a database must hold beyond its structure, checked when it is opened: a database that
// breaks one of these rules would start and then fail, or hang, the first time the user asks
// for a prediction. Each rule is listed in docs/database-format.md.

#include <cstdint>
#include <limits>

#include "vorla/io.h"

namespace vorla {

/// The most bootstrap resamples `kovra.bootstraps` may ask for. KOVRA.dist of the built-in
/// database takes 15 to 20 s with this many on two cores (BM_KovraDist/most-bootstraps), within
/// a minute on a slow machine; every further resample adds time and nothing useful.
inline constexpr std::int64_t kMaxBootstraps = 1'000'000;

/// The most decimals a spin box shows (the limit of QDoubleSpinBox::setDecimals).
inline constexpr std::int64_t kMaxDecimals =
    std::numeric_limits<double>::max_exponent10 + std::numeric_limits<double>::digits10;

/// Refuses, with a ValidationError whose message starts with the path of the offending entry
/// (database.kovra.inputs[1], database.hss.inputs[0].minimum, ...):
/// - rows of `data` and a `kovra.inputs` list whose lengths differ from the number of column keys;
/// - column keys that are not names of the expression grammar, or that are the name of a model
///   variable in solving (Y1 to Yn for n columns), and decimals outside 0..kMaxDecimals;
/// - a negative or non-finite `kovra.tolerance`, `kovra.bootstraps` outside 1..kMaxBootstraps, an
///   optimizer that is not registered, and optimizer options that it would not take
///   (checkOptimizerOptions);
/// - a model variable that does not parse, that is not an expression over its own column key
///   alone (the i-th over the i-th key), or that cannot be solved for that key;
/// - a data value whose model variable is not finite, or that its inverse does not give back
///   (model_variables_over_data.h);
/// - an equation of the equation model whose output is not a name, that does not parse, or that
///   names anything that is no column key (in its `inputs` or its text) or its own output;
/// - an HSS input whose minimum is above its maximum or whose single step is not positive; an HSS
///   equation that does not parse, or a set that names anything that is no HSS input (in its
///   `inputs`) or neither an HSS input nor an HSS output (in its equations).
void checkDatabaseRules(const DatabaseIO& db);

}  // namespace vorla
