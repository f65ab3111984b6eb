#include "vorla/core/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vorla {

namespace {

// std::to_chars ignores every locale; with a precision it rounds the exact binary value, as
// printf does. `convert(first, last)` is one of its overloads.
template <class Convert>
std::string written(double value, std::size_t digits, Convert&& convert) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The largest double has 309 digits before the point.
    std::string text(std::size_t(std::numeric_limits<double>::max_exponent10) + 16 + digits, '\0');
    const auto end = convert(text.data(), text.data() + text.size()).ptr;
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}

}  // namespace

std::string fixedText(double value, int decimals) {
    decimals = std::max(decimals, 0);
    return written(value, std::size_t(decimals), [&](char* first, char* last) {
        return std::to_chars(first, last, value, std::chars_format::fixed, decimals);
    });
}

std::string generalText(double value, int significant) {
    significant = std::max(significant, 1);
    return written(value, std::size_t(significant), [&](char* first, char* last) {
        return std::to_chars(first, last, value, std::chars_format::general, significant);
    });
}

std::string shortestText(double value) {
    return written(value, 0, [&](char* first, char* last) { return std::to_chars(first, last, value); });
}

std::string wholeOrShortestText(double value) {
    if (std::abs(value) < 1e15 && value == std::trunc(value)) return std::to_string(static_cast<long long>(value));
    return shortestText(value);
}

}  // namespace vorla
