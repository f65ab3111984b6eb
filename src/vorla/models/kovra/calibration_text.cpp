#include "vorla/models/kovra/calibration_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "vorla/core/number_text.h"

namespace vorla::models::kovra_detail {

namespace {

constexpr std::string_view kIndent = "            ";  // B: twelve blanks
// The start value and bounds of every calibration in numpy's array text: each number of a row
// padded to the width of the widest, so "1." is followed by two blanks.
constexpr std::string_view kInitialsText = "[0.43]";
constexpr std::string_view kBoundsText = "[[0.01 1.  ]]";
constexpr std::size_t kRuleBase = 91;

// The four decimals of the messages, with a full stop whatever the locale.
std::string fixed4(double value) {
    return fixedText(value, 4);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Python's str.expandtabs(8): the column counts from the last line break.
std::string expandTabs(std::string_view text) {
    std::string out;
    std::size_t column = 0;
    for (char c : text) {
        if (c == '\t') {
            const std::size_t spaces = 8 - column % 8;
            out.append(spaces, ' ');
            column += spaces;
        } else {
            out.push_back(c);
            column = c == '\n' ? 0 : column + 1;
        }
    }
    return out;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

std::size_t leadingBlanks(const std::string& line) {
    std::size_t n = 0;
    while (n < line.size() && isBlank(line[n])) ++n;
    return n;
}

// Python's repr of a text: single quotes unless the text holds one and no double quote.
std::string pythonQuoted(const std::string& s) {
    const bool useDouble = s.find('\'') != std::string::npos && s.find('"') == std::string::npos;
    const char quote = useDouble ? '"' : '\'';
    std::string out(1, quote);
    for (char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c == quote) out.push_back('\\');
                out.push_back(c);
        }
    }
    out.push_back(quote);
    return out;
}

std::string pythonRepr(const Value& value) {
    return value.is_string() ? pythonQuoted(value.get<std::string>()) : pythonText(value);
}

}  // namespace

std::size_t characterCount(std::string_view text) noexcept {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;  // continuation bytes add nothing
    return n;
}

std::string pythonFloatText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
    // The shortest round-trip digits d1[.d2...] and the decimal exponent, as repr finds them.
    const std::size_t ePos = sci.find('e');
    const int exponent = std::stoi(std::string(sci.substr(ePos + 1)));
    // repr switches to scientific notation below 1e-4 and from 1e16 on.
    if (exponent < -4 || exponent >= 16) return std::string(sci);
    const bool negative = sci.front() == '-';
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0)))
        if (c != '.') digits.push_back(c);
    std::string out = negative ? "-" : "";
    if (exponent < 0) {
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits + std::string(whole - digits.size(), '0') + ".0";
        } else {
            out += digits.substr(0, whole) + "." + digits.substr(whole);
        }
    }
    return out;
}

std::string pythonText(const Value& value) {
    switch (value.type()) {
        case Value::value_t::null:
            return "None";
        case Value::value_t::boolean:
            return value.get<bool>() ? "True" : "False";
        case Value::value_t::string:
            return value.get<std::string>();
        case Value::value_t::number_float:
            return pythonFloatText(value.get<double>());
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned:
            return value.dump();
        case Value::value_t::array: {
            std::string out = "[";
            for (std::size_t i = 0; i < value.size(); ++i) out += (i ? ", " : "") + pythonRepr(value[i]);
            return out + "]";
        }
        case Value::value_t::object: {
            std::string out = "{";
            bool first = true;
            for (const auto& [k, v] : value.items()) {
                out += (first ? "" : ", ") + pythonQuoted(k) + ": " + pythonRepr(v);
                first = false;
            }
            return out + "}";
        }
        default:
            return value.dump();
    }
}

std::string dedentBlock(std::string_view text) {
    std::vector<std::string> lines = splitLines(expandTabs(text));
    std::size_t margin = std::string::npos;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t lead = leadingBlanks(lines[i]);
        if (lead < lines[i].size()) margin = std::min(margin, lead);
    }
    if (margin == std::string::npos) margin = 0;
    if (!lines.empty()) lines.front().erase(0, leadingBlanks(lines.front()));
    for (std::size_t i = 1; i < lines.size(); ++i) lines[i].erase(0, std::min(margin, lines[i].size()));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::size_t first = 0;
    while (first < lines.size() && lines[first].empty()) ++first;
    std::string out;
    for (std::size_t i = first; i < lines.size(); ++i) out += (i > first ? "\n" : "") + lines[i];
    return out;
}

std::string calibrationBlock(std::string_view col, std::string_view method, double f0,
                             const optimize::Options& options) {
    const std::string rule(kRuleBase + characterCount(col), '=');
    std::string optionsText;
    for (const auto& [key, value] : options) {
        if (!optionsText.empty()) optionsText += ", ";
        optionsText += key + "=" + pythonText(value);
    }
    const std::string B(kIndent);
    std::string text = B + rule;
    text += "\n" + B + "Calibrating the z-value of the Johnson distribution for variable ";
    text += col;
    text += ", this may take a while...\n" + B + rule;
    text += "\n" + B + "Method: " + std::string(method);
    text += "\n" + B + "Initials: " + std::string(kInitialsText);
    text += "\n" + B + "Bounds: " + std::string(kBoundsText);
    text += "\n" + B + "Initial objective: " + fixed4(f0);
    text += "\n" + B + "Options: " + optionsText;
    text += "\n" + B;
    return dedentBlock(text);
}

std::string resultLine(std::string_view col, double z, double objective, double statistic, double pvalue,
                       double seconds) {
    return "Optimized z-value = " + fixed4(z) + " for " + std::string(col) +
           ", objective = " + fixed4(objective) + ", statistic = " + fixed4(statistic) +
           ", p = " + fixed4(pvalue) + ", took " + fixed4(seconds) + " seconds.\n";
}

std::string startCheckFailure(std::string_view col, std::span<const double> sorted) {
    // The percentile fit needs its four percentiles to differ, so two different values at least;
    // with those the start value 0.43 always fits.
    constexpr const char* kNeeded = ", and at least 2 different values are needed";
    std::string message = "Initial guess is not a valid Johnson distribution for " + std::string(col);
    if (sorted.size() < 2) {
        message += ": it has " + std::to_string(sorted.size()) + (sorted.size() == 1 ? " value" : " values") +
                   " (missing ones and those outside the domain of the transform do not count)" + kNeeded;
    } else if (sorted.front() == sorted.back()) {
        message += ": all of its " + std::to_string(sorted.size()) + " values are equal" + kNeeded;
    }
    return message;
}

}  // namespace vorla::models::kovra_detail
