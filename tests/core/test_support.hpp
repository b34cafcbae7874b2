// Helpers shared by the core tests: bit patterns for exact comparisons, the
// check of an expected error, and the fit / single / batch calls every model
// test makes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <source_location>
#include <string_view>
#include <utility>
#include <vector>

#include "core/core_error.hpp"

namespace kestrava::test {

using Vec = std::vector<double>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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

// The call failed with exactly `text`. A call that succeeded fails the test
// at the caller's line without reading an error it does not have.
template <class T>
void expect_error(const Result<T>& r, std::string_view text,
                  std::source_location where = std::source_location::current()) {
  if (r.has_value()) {
    ADD_FAILURE_AT(where.file_name(), where.line()) << "the call succeeded; expected the error \"" << text << "\"";
  } else if (r.error() != text) {
    ADD_FAILURE_AT(where.file_name(), where.line()) << "error \"" << r.error() << "\"\n   expected \"" << text << "\"";
  }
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

template <class Model>
Vec singles(const Model& m, const Vec& xs) {
  Vec out;
  out.reserve(xs.size());
  for (double q : xs) out.push_back(eval(m, q));
  return out;
}

// The batch over xs into a fresh output; the call is expected to succeed.
template <class Model>
Vec batch(const Model& m, const Vec& xs) {
  Vec out(xs.size(), -12345.0);
  auto r = m.fill_many(xs, out);
  EXPECT_TRUE(r.has_value()) << r.error();
  return out;
}

// Every prefix of `queries` through fill_many gives the bits of
// evaluate_single: counts below, at and past each block width and remainder.
template <class Model>
void expect_batch_is_single(const Model& m, const Vec& queries) {
  for (std::size_t count = 0; count <= queries.size(); ++count) {
    const Vec xs(queries.begin(), queries.begin() + static_cast<std::ptrdiff_t>(count));
    EXPECT_EQ(bits(batch(m, xs)), bits(singles(m, xs))) << "count " << count;
  }
}

inline Vec random_values(std::size_t n, double lo, double hi, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> dist(lo, hi);
  Vec v(n);
  for (double& d : v) d = dist(gen);
  return v;
}

}  // namespace kestrava::test
