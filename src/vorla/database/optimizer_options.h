#pragma once
// The rule of a database file's optimizer options: each is an option that the chosen optimizer
// takes, of its kind, within its range, and together they ask for a run of bounded size. The
// optimizer class describes its options (optimize::OptionSchema); this file words its verdict.

#include "vorla/io.h"
#include "vorla/models/optimize/optimizer.h"

namespace vorla {

/// Refuses, with a ValidationError at database.kovra.optimizer_options.<option> (the option's
/// name when it is a plain name, else database.kovra.optimizer_options), the first entry of
/// `kovra.optimizer_options` that a calibration with `optimizer`, the registered class of
/// `kovra.optimizer`, would not take: a name the calibration sets itself (method, x0, bounds, args,
/// objective_function), an option the optimizer does not have or sets itself, a value of the
/// wrong kind or outside its range (the message names the allowed range), options that together
/// ask for a run beyond the optimizer's limit, and options the optimizer's own check refuses.
void checkOptimizerOptions(const KOVRAIO& kovra, const models::optimize::OptimizerClass& optimizer);

}  // namespace vorla
