#pragma once
// The stages of KOVRA's long computations, as they are reported through vorla::reportProgress
// to the run that calls them (a user interface names them in its own language).

#include <string_view>

namespace vorla::models {

/// The calibration of z of one model variable: subject the model variable, step its column's
/// place among the columns of the model-variable table (from 1), steps their number. Reported
/// in column order when the column's turn comes, also when columns run in parallel.
inline constexpr std::string_view kCalibrationStage = "calibration";

/// The bootstrap estimate of the correlation matrix of the normal scores; no subject, no count.
inline constexpr std::string_view kBootstrapStage = "bootstrap";

}  // namespace vorla::models
