// Printing doubles for messages and reprs: the shortest round-trip form from
// the scientific digits of to_chars laid out positionally, the fixed form by
// to_chars with a precision (capped at 100 decimals), both O(digits).
#include "core/number_format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace kestrava {

namespace {

// Largest fixed-precision output: 309 integral digits of DBL_MAX plus sign,
// point and the capped precision.
constexpr std::size_t kBufferSize = 512;
constexpr int kMaxPrecision = 100;

const char* non_finite_text(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string format_shortest(double value) {
  if (!std::isfinite(value)) return non_finite_text(value);
  // Scientific form gives the fewest significant digits that read back; they
  // are laid out positionally here. (Fixed form without a precision would
  // print the exact binary value of a large integer, 1e23 as
  // 99999999999999991611392.)
  std::array<char, 32> buf;
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  std::string_view text(buf.data(), static_cast<std::size_t>(end - buf.data()));
  std::string out;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits(1, text[0]);
  if (e > 1) digits.append(text.substr(2, e - 2));
  const char* exponent_begin = text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0);
  int exponent = 0;
  std::from_chars(exponent_begin, text.data() + text.size(), exponent);
  // Digits before the decimal point (none or negative: leading zeros after it).
  const long point = exponent + 1L;
  const long count = static_cast<long>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

std::string format_fixed(double value, int precision) {
  if (!std::isfinite(value)) return non_finite_text(value);
  if (precision < 0) precision = 0;
  if (precision > kMaxPrecision) precision = kMaxPrecision;
  std::array<char, kBufferSize> buf;
  // to_chars with a precision rounds the exact binary value, ties to even.
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, precision);
  return std::string(buf.data(), end);
}

std::string format_interval(double low, double high, int precision) {
  std::string text = "[";
  text += format_fixed(low, precision);
  text += ", ";
  text += format_fixed(high, precision);
  text += ']';
  return text;
}

}  // namespace kestrava
