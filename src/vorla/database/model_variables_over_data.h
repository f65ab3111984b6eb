#pragma once
// The model variables checked over the data they transform, when a database is opened. The fit
// and every prediction work on the model variable of each data value and map results back with
// the solved inverse; a value whose model variable is not a finite number, or that the inverse
// does not give back, would be dropped or moved without a word, and the predictions built on
// the rest would look right and be wrong.

#include "vorla/io.h"

namespace vorla {

/// How closely the solved inverse must give a data value x back from its model variable y:
///   |x' − x| ≤ kBackRelative·|x| + min(kBackMost·m, kBackRoundings·ε·|y| / |dy/dx|),
/// m being the largest magnitude of a value in x's column. The first term covers the rounding of
/// any well-conditioned round trip. The second is the rounding of y (a few units in its last
/// place) carried back through the slope of the transform, so that a transform that is flat over
/// the data (x + 1e10, the far end of atan or tanh, log(x + 2) at x = 0) may cost a value its last
/// digits: never more than a millionth of the column's magnitude, which no display or figure of
/// the column shows, while 2% of it (1 - exp(-x/3) at 112) has not come back. The slope is a
/// central difference over 2^-20 of x, or over 2^-10 or 2^-4 of x where the transform does not
/// change over the smaller step; where it changes over none (a constant stretch such as sign's)
/// nothing is carried back. A wrong branch misses by far more than that, and near a fold the slope
/// is steep enough that its allowance is tiny.
inline constexpr double kBackRelative = 1e-9;
inline constexpr double kBackMost = 1e-6;
inline constexpr double kBackRoundings = 16;

/// Refuses, with a ValidationError at database.kovra.inputs[i], a data value (null skipped) of
/// the i-th column whose model variable is not finite, and one that the solved inverse does not
/// give back within the bound above; the message names the row, the value and what came back.
/// Expects a database that passed checkDatabaseRules' model-variable rules. One pass over whole
/// columns: the model-variable table, then the inverse of all of it.
void checkModelVariablesOverData(const DatabaseIO& db);

}  // namespace vorla
