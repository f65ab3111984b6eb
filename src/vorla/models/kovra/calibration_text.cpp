/*
 * Builds the texts that calibration prints or throws; each function returns a string and prints
 * nothing itself. calibrationBlock writes indented lines, renders the optimizer options through
 * pythonText and passes the whole to dedentBlock, which takes the indentation off again.
 * resultLine gives the closing line of a column. startCheckFailure explains a refused start value:
 * it tests the cheap causes first (too few values, all equal) and only then repeats the fit with
 * traceFit, whose trace fitFailure turns into a sentence. The functions work on their arguments
 * and constants alone, so calibration's worker threads can call them at the same time.
 */
#include "vorla/models/kovra/calibration_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "vorla/core/number_text.h"
#include "vorla/core/short_text.h"
#include "vorla/models/johnson/percentile_fit.h"

namespace vorla::models::kovra_detail {

namespace {

constexpr std::string_view kIndent = "            ";  // B: twelve blanks
// The start value and bounds of every calibration in numpy's array text: each number of a row
// padded to the width of the widest, so "1." is followed by two blanks.
constexpr std::string_view kInitialsText = "[0.43]";
constexpr std::string_view kBoundsText = "[[0.01 1.  ]]";
// The length of the sentence in calibrationBlock without the column label: 65 characters before it
// and 26 after it. Change it together with that sentence, or the rules no longer match its width.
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
            // Runs to the next multiple of 8 and is never 0: a tab at column 3 gives 5 blanks, one
            // at column 8 gives 8.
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
    // The index runs one past the end so that the last line is stored without a closing line
    // break. "a\n" gives "a" and "", and an empty text gives one empty line.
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
    // Equals the line's length when the line holds nothing but blanks; dedentBlock recognises
    // blank lines by that.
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
                // Only the enclosing quote needs a backslash. It can occur here only when the text
                // holds both kinds, since then single quotes enclose it.
                if (c == quote) out.push_back('\\');
                out.push_back(c);
        }
    }
    out.push_back(quote);
    return out;
}

std::string pythonRepr(const Value& value) {
    // Strings get quotes here but not in pythonText, so an option prints as name=abc, while the
    // same string inside an array prints as 'abc'.
    return value.is_string() ? pythonQuoted(value.get<std::string>()) : pythonText(value);
}

}  // namespace

// Counts UTF-8 characters rather than bytes, so that the rules fit labels with non-ASCII letters:
// "é" is two bytes and counts 1.
std::size_t characterCount(std::string_view text) noexcept {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;  // continuation bytes add nothing
    return n;
}

std::string pythonFloatText(double value) {
    // NaN and the infinities must leave first, because their text has no exponent for the parsing
    // below.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double,
    // and it ignores the locale.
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
        // 0.0025 arrives as 2.5e-03: exponent -3 puts two zeros before the digits "25".
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            // 1500 arrives as 1.5e+03: the digits "15" are filled up to four places and ".0" marks
            // the number as a float.
            out += digits + std::string(whole - digits.size(), '0') + ".0";
        } else {
            // 123.45 arrives as 1.2345e+02, so the point goes after the third digit.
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
            // Elements go through pythonRepr, which calls back into pythonText, so nested arrays
            // and objects are rendered to any depth.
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
    // Tabs are expanded before the margin is measured, so a tab counts as the blanks it stands
    // for.
    std::vector<std::string> lines = splitLines(expandTabs(text));
    std::size_t margin = std::string::npos;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t lead = leadingBlanks(lines[i]);
        // Lines of blanks only do not count; a short one would otherwise shrink the margin of the
        // whole block.
        if (lead < lines[i].size()) margin = std::min(margin, lead);
    }
    if (margin == std::string::npos) margin = 0;
    // The first line took no part in the margin and loses all its leading blanks, however many it
    // has.
    if (!lines.empty()) lines.front().erase(0, leadingBlanks(lines.front()));
    // The minimum covers blank lines shorter than the margin. With a margin of 12, a line of
    // exactly 12 blanks becomes empty and can then be dropped at either end.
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
    // Measured in characters, as a byte count would make the rule too long for a label with
    // multi-byte letters.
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
    // This last line holds only the indentation, so dedentBlock drops it and the block ends
    // without a line break; the caller's print adds one.
    text += "\n" + B;
    return dedentBlock(text);
}

std::string resultLine(std::string_view col, double z, double objective, double statistic, double pvalue,
                       double seconds) {
    // The text ends with its own line break and print adds another, which leaves an empty line
    // after each result.
    return "Optimized z-value = " + fixed4(z) + " for " + std::string(col) +
           ", objective = " + fixed4(objective) + ", statistic = " + fixed4(statistic) +
           ", p = " + fixed4(pvalue) + ", took " + fixed4(seconds) + " seconds.\n";
}

namespace {

std::string g4(double value) {
    return generalText(value, 4);
}

std::string percentilesText(const johnson_detail::FitTrace& t) {
    std::vector<std::string> values, levels;
    for (std::size_t i = 0; i < 4; ++i) {
        values.push_back(g4(t.percentiles[i]));
        levels.push_back(g4(t.levels[i]) + "%");
    }
    return "the percentiles at " + joinedAsSentence(levels) + " of its values are " + joinedAsSentence(values);
}

std::string spacingsText(const johnson_detail::FitTrace& t) {
    return "m = yd − yc = " + g4(t.m) + ", n = yb − ya = " + g4(t.n) + ", p = yc − yb = " + g4(t.p);
}

std::string familyName(std::string_view family) {
    if (family == "su") return "SU (unbounded)";
    if (family == "sb") return "SB (bounded)";
    // Every other name lands here, so callers must deal with an empty family first, as fitFailure
    // does.
    return "SL (log-normal)";
}

// The different values of a sorted column when there are at most `most` of them.
std::optional<std::vector<double>> fewDifferentValues(std::span<const double> sorted, std::size_t most) {
    std::vector<double> different;
    for (const double v : sorted) {
        // Comparing with the last stored value is enough because equal values are neighbours in a
        // sorted column.
        if (!different.empty() && different.back() == v) continue;
        // Gives up at the first value beyond the limit: with `most` 3, the column 1, 1, 2, 3, 4
        // ends at the 4, without reading further.
        if (different.size() == most) return std::nullopt;
        different.push_back(v);
    }
    return different;
}

// Why the fit at the start value failed, from its trace.
std::string fitFailure(const johnson_detail::FitTrace& t, std::span<const double> sorted, double z,
                       double tolerance) {
    const std::string at = "at z = " + shortestText(z) + " ";
    if (t.family.empty()) {
        // The fit tests m, n and p in this order.
        const char* name = !(t.m > 0.0) ? "m = yd − yc" : !(t.n > 0.0) ? "n = yb − ya" : "p = yc − yb";
        // The negated comparisons also hold for NaN, so a NaN spacing is named as the culprit too.
        // p is the remaining case and is not tested itself.
        const double value = !(t.m > 0.0) ? t.m : !(t.n > 0.0) ? t.n : t.p;
        std::string text =
            at + percentilesText(t) + ", so " + name + " = " + g4(value) +
            "; the fit needs four different percentiles (m, n and p above 0) and chose no family";
        // Four or more different values can still give equal percentiles when one value is
        // repeated often; the text then ends with the percentiles.
        if (const auto few = fewDifferentValues(sorted, 3)) {
            std::vector<std::string> items;
            for (const double v : *few) items.push_back(g4(v));
            text += ". Its " + std::to_string(sorted.size()) + " values take only " +
                    std::to_string(few->size()) + " different values (" + joinedAsSentence(items) + ")";
        }
        return text;
    }
    // Read only after the return for an empty family: D is relied on only once the trace names a
    // family.
    const double D = *t.D;
    // With a tolerance of 0.05, D = 1.2 lies above the band (SU), 0.8 below it (SB) and 1.03
    // within it (SL).
    const char* where = t.family == "su" ? "above" : t.family == "sb" ? "below" : "within";
    std::string text = at + "the fit chose " + familyName(t.family) + " because D = mn/p² = " + g4(D) +
                       " lies " + where + " the tolerance band 1 ± " + shortestText(tolerance) +
                       " (D − 1 = " + g4(D - 1.0) + ")";
    const std::string data = " (" + percentilesText(t) + "; " + spacingsText(t) + ")";
    if (t.family == "sl" && t.error == johnson_detail::kSlFailure) {
        text += "; SL needs m/p > 1, and m/p = " + g4(t.m / t.p) + " here" + data;
        // Outside the band the fit takes SB below 1 and SU above it, whose formulas hold there.
        if (D != 1.0) {
            // For D = 0.97 the text names SB with a tolerance below 0.03. At exactly D = 1 no
            // tolerance moves D out of the band, so the hint is left out.
            text += ". With a tolerance below " + g4(std::abs(D - 1.0)) + " the fit would choose " +
                    (D < 1.0 ? "SB" : "SU") + " there";
        }
        return text;
    }
    return text + ", and its formulas failed: " + t.error + data;
}

}  // namespace

std::string startCheckFailure(std::string_view col, std::span<const double> sorted, double z,
                              double tolerance) {
    // The percentile fit needs its four percentiles to differ, so two different values at least.
    constexpr const char* kNeeded = ", and at least 2 different values are needed";
    std::string message = "Initial guess is not a valid Johnson distribution for " + std::string(col);
    // Must come before the comparison of front and back, which an empty column does not have.
    if (sorted.size() < 2) {
        return message + ": it has " + std::to_string(sorted.size()) +
               (sorted.size() == 1 ? " value" : " values") +
               " (missing ones and those outside the domain of the transform do not count)" + kNeeded;
    }
    // Equal ends mean that all values are equal, which holds only because the column is sorted and
    // free of NaN.
    if (sorted.front() == sorted.back())
        return message + ": all of its " + std::to_string(sorted.size()) + " values are equal" + kNeeded;
    // Repeats the fit to learn which step failed. calibrateColumn comes here only after the start
    // check has failed, so a successful calibration does not pay for it.
    const johnson_detail::FitTrace trace = johnson_detail::traceFit(sorted, z, tolerance);
    if (trace.error.empty()) return message;  // the fit holds; the statistic itself was 1
    return message + ": " + fitFailure(trace, sorted, z, tolerance);
}

}  // namespace vorla::models::kovra_detail
