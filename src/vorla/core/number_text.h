#pragma once
// Numbers as the system's fixed texts write them (calibration messages, band labels, tool
// tips, terminal reports): always a full stop, never digit grouping, whatever the C or C++
// locale of the process. printf and iostreams follow the process locale, which a Qt
// application takes from the environment (de_DE writes 0,0362).

#include <string>

namespace vorla {

/// `value` in fixed-point notation with exactly `decimals` (at least 0) digits after the
/// full stop, rounded to nearest (exact ties to even, as printf's "%.*f"), never with an
/// exponent; "nan" (without sign), "inf", "-inf".
std::string fixedText(double value, int decimals);

/// `value` with `significant` (at least 1) significant digits as printf's "%.*g" writes it
/// (and an iostream by default, with 6): fixed or scientific by the exponent, trailing
/// zeros dropped; "nan" (without sign), "inf", "-inf".
std::string generalText(double value, int significant = 6);

/// The shortest text that reads back as the same `value`, fixed or scientific, whichever is
/// shorter ("0.5", "50", "-1e+12", "1e-07"); "nan" (without sign), "inf", "-inf".
std::string shortestText(double value);

/// A whole `value` below 10^15 in magnitude in full ("100000", not "1e+05"), any other value as
/// shortestText writes it.
std::string wholeOrShortestText(double value);

}  // namespace vorla
