#include "vorla/core/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vorla {

namespace {

// std::to_chars ignores every locale and rounds the exact binary value, as printf does.
std::string written(double value, std::chars_format format, int precision) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The largest double has 309 digits before the point.
    std::string text(std::size_t(std::numeric_limits<double>::max_exponent10) + 16 + std::size_t(precision), '\0');
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value, format, precision).ptr;
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}

}  // namespace

std::string fixedText(double value, int decimals) {
    return written(value, std::chars_format::fixed, std::max(decimals, 0));
}

std::string generalText(double value, int significant) {
    return written(value, std::chars_format::general, std::max(significant, 1));
}

}  // namespace vorla
