// Printing doubles in messages and repr texts.
//
// A bare placeholder prints the shortest decimal that reads back to the same
// double, always in positional notation (1e300 prints a 1 and 300 zeros, 2.0
// prints "2"); a placeholder with a precision prints exactly that many
// decimals, rounded from the exact binary value with ties to even. NaN and the
// infinities print as "NaN", "inf" and "-inf" in both forms, negative zero
// keeps its sign. An interval prints as "[low, high]" with both ends fixed.
#pragma once

#include <string>

namespace kestrava {

[[nodiscard]] std::string format_shortest(double value);
[[nodiscard]] std::string format_fixed(double value, int precision);
[[nodiscard]] std::string format_interval(double low, double high, int precision);

}  // namespace kestrava
