#pragma once
// What the expression harnesses read from a fuzz input, and how they report a fault.
//
// An input is text: its first line holds numbers (values for the free symbols, given in the
// order of the symbols' names and repeated as needed; "inf", "nan", "1e308", "-0" and the like
// included), each further line an expression or a list of names. Readable seeds and findings.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vorla::fuzz {

// Longer inputs are skipped: every step of the expression layer takes time in proportion to the
// text, and a kilobyte holds any equation of a database many times over.
constexpr std::size_t kMaxInput = 1024;
constexpr std::size_t kMaxNumbers = 8;

struct ExpressionInput {
    std::vector<double> numbers;     ///< at least one
    std::vector<std::string> lines;  ///< the lines after the first
};

inline std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

inline ExpressionInput readInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> lines = split(all, '\n');
    ExpressionInput in;
    for (std::string_view word : split(lines.front(), ' ')) {
        double value = 0.0;
        const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
        if (result.ec == std::errc() && in.numbers.size() < kMaxNumbers) in.numbers.push_back(value);
    }
    if (in.numbers.empty()) in.numbers.push_back(1.0);
    for (std::size_t i = 1; i < lines.size(); ++i) in.lines.emplace_back(lines[i]);
    return in;
}

/// Values for `names`, taken from the input's numbers in turn.
inline std::map<std::string, double> valuesFor(const std::vector<std::string>& names,
                                               const std::vector<double>& numbers) {
    std::map<std::string, double> values;
    for (std::size_t i = 0; i < names.size(); ++i) values[names[i]] = numbers[i % numbers.size()];
    return values;
}

/// Stops the run: the harness found a fault.
[[noreturn]] inline void fault(const std::string& what) {
    std::fprintf(stderr, "fault: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace vorla::fuzz
