#include "core/number_format.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace kestrava {

namespace {

// Largest positional output: 309 integral digits of DBL_MAX, or 1074
// fractional digits of the smallest subnormal, plus sign and point; a
// precision is capped well below the buffer.
constexpr std::size_t kBufferSize = 1200;
constexpr int kMaxPrecision = 100;

const char* non_finite_text(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string format_shortest(double value) {
  if (!std::isfinite(value)) return non_finite_text(value);
  std::array<char, kBufferSize> buf;
  // Fixed format without a precision is the shortest round-trip digit string,
  // laid out positionally.
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  return std::string(buf.data(), end);
}

std::string format_fixed(double value, int precision) {
  if (!std::isfinite(value)) return non_finite_text(value);
  if (precision < 0) precision = 0;
  if (precision > kMaxPrecision) precision = kMaxPrecision;
  std::array<char, kBufferSize> buf;
  // to_chars with a precision rounds the exact binary value, ties to even.
  auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, precision);
  return std::string(buf.data(), end);
}

}  // namespace kestrava
