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
