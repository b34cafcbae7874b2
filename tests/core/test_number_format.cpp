// Shortest round-trip and fixed-precision printing of doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/number_format.hpp"

namespace kestrava {
namespace {

// Each case pairs a double with its exact expected text: plain positional notation with no
// exponent, the sign kept on negative zero but dropped from NaN, and infinities spelled "inf" or
// "-inf".
TEST(FormatShortest, PositionalRoundTripDigits) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {2.0, "2"},
      {-0.0, "-0"},
      {0.0, "0"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e21, "1000000000000000000000"},
      {1.5e-7, "0.00000015"},
      {123456789012345680.0, "123456789012345680"},
      {123.456, "123.456"},
      // Large integers: the shortest digits padded with zeros, not the exact
      // binary value (1e23 is 99999999999999991611392 in binary).
      {1e23, "100000000000000000000000"},
      {1152921504606846976.0, "1152921504606847000"},
      {NAN, "NaN"},
      {-NAN, "NaN"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
  };
  // Streaming the expected text names the failing case, because a NaN value would print the same
  // for both signs.
  for (const Case& c : cases) EXPECT_EQ(format_shortest(c.value), c.text) << c.text;
}

TEST(FormatShortest, PowersOfTenPrintAsOneAndZeros) {
  // The shortest digits of 1e300 are "1", so the output is that digit followed by 300 zeros, not
  // the longer binary expansion.
  EXPECT_EQ(format_shortest(1e300), "1" + std::string(300, '0'));
  // For 1e-300, the single digit 1 sits in the 300th decimal place, so 299 zeros come before it.
  EXPECT_EQ(format_shortest(-1e-300), "-0." + std::string(299, '0') + "1");
}

TEST(FormatShortest, ExtremesReadBackExactly) {
  const double values[] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(), 0.1 + 0.2};
  for (double v : values) {
    const std::string text = format_shortest(v);
    // Even the largest value and denorm_min, which need hundreds of digits, must stay in
    // positional form.
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    // Reading the text back with strtod must give the identical double, which proves the digits
    // round-trip.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
}

// Rounding works on the stored binary value. Ties go to even only when that value is exactly
// halfway, as 0.125 is, so 1.005, stored slightly below the tie, rounds down.
TEST(FormatFixed, RoundsTheExactBinaryValueTiesToEven) {
  struct Case {
    double value;
    int precision;
    const char* text;
  };
  const Case cases[] = {
      {0.0, 2, "0.00"},
      {2.0, 2, "2.00"},
      {0.125, 2, "0.12"},  // exact tie, to even
      {0.375, 2, "0.38"},  // exact tie, to even
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {1.005, 2, "1.00"},  // binary value lies below the decimal tie
      {2.675, 2, "2.67"},
      {0.3, 4, "0.3000"},
      {-1.25, 1, "-1.2"},
      {-0.0, 2, "-0.00"},
      {1e20, 2, "100000000000000000000.00"},
      {NAN, 2, "NaN"},
      {INFINITY, 2, "inf"},
      {-INFINITY, 4, "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_fixed(c.value, c.precision), c.text) << c.text;
}

}  // namespace
}  // namespace kestrava
