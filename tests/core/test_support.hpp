// Helpers shared by the core tests: bit patterns for exact comparisons and
// the fit / single / batch calls every model test makes.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace kestrava::test {

using Vec = std::vector<double>;

inline std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

inline std::vector<std::uint64_t> bits(const Vec& v) {
  std::vector<std::uint64_t> b;
  b.reserve(v.size());
  for (double d : v) b.push_back(bits(d));
  return b;
}

// Bit patterns with every NaN as one pattern. Where two NaN operands meet,
// which one's sign and payload the result carries is fixed neither by IEEE
// 754 nor by C++ (the compiler may swap the operands of + and *), so two
// evaluations of one formula agree there only in giving NaN; every other
// value is compared to the bit.
inline std::vector<std::uint64_t> bits_any_nan(const Vec& v) {
  std::vector<std::uint64_t> b = bits(v);
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != v[i]) b[i] = 0x7ff8000000000000u;
  }
  return b;
}

// A model fitted from x and y; the fit is expected to succeed.
template <class Model>
Model fitted_xy(Vec x, Vec y) {
  Model m;
  auto r = m.fit(std::move(x), std::move(y));
  EXPECT_TRUE(r.has_value()) << r.error();
  return m;
}

template <class Model>
double eval(const Model& m, double q) {
  return m.evaluate_single(q).value();
}

// The batch over xs into a fresh output; the call is expected to succeed.
template <class Model>
Vec batch(const Model& m, const Vec& xs) {
  Vec out(xs.size(), -12345.0);
  auto r = m.fill_many(xs, out);
  EXPECT_TRUE(r.has_value()) << r.error();
  return out;
}

}  // namespace kestrava::test
