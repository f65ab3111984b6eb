#include "vorla/models/optimize/heuristics/format.h"

#include <cmath>

#include "vorla/core/number_text.h"

namespace vorla::models::optimize::heuristics {

std::string formatNumber(double value) {
    std::string text = shortestText(value);
    // Keep a float recognisable as one, as "50.0" rather than "50".
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string formatValue(const nlohmann::ordered_json& value) {
    if (value.is_number_float()) return formatNumber(value.get<double>());
    return value.dump();
}

}  // namespace vorla::models::optimize::heuristics
