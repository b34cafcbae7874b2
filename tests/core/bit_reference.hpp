// Shared by the tests that pin every model's bits to a reference written in
// the test from the model's rules: a bit comparison, the math library calls,
// seeded non-dyadic data with probe points, and the dense solver's reference
// on rows. The references of the core's shared rules (the uniform-grid test,
// the uniform index, the solver) are in references/.
//
// The references are plain loops in the order and grouping the rules give, one
// rounding per operation; the build forbids contraction, so each line below is
// exactly the arithmetic it shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "references/references.hpp"
#include "test_support.hpp"

namespace kestrava::test {

// The same double, or both NaN: which NaN comes out of an operation on two
// NaNs depends on the operand order the compiler picks, which no rule fixes.
inline bool same_bits(double a, double b) { return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b)); }

inline std::string hex(double d) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%a", d);
  return buf;
}

inline ::testing::AssertionResult SameBits(std::span<const double> want, std::span<const double> got) {
  if (want.size() != got.size()) {
    return ::testing::AssertionFailure() << "lengths differ: " << want.size() << " vs " << got.size();
  }
  std::size_t differ = 0, first = 0;
  for (std::size_t i = want.size(); i-- > 0;) {
    if (!same_bits(want[i], got[i])) {
      ++differ;
      first = i;
    }
  }
  if (differ == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differ << " of " << want.size() << " differ; first at [" << first
                                       << "]: want " << hex(want[first]) << ", got " << hex(got[first]);
}

inline ::testing::AssertionResult SameBits(double want, double got) {
  if (same_bits(want, got)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "want " << hex(want) << ", got " << hex(got);
}

// Out of reach of interprocedural analysis, so a call with arguments the
// compiler knows is never folded at compile time: folding rounds correctly,
// the math library the models call need not.
[[gnu::noipa]] inline double libm_exp(double x) { return std::exp(x); }
[[gnu::noipa]] inline double libm_log(double x) { return std::log(x); }
[[gnu::noipa]] inline double libm_cos(double x) { return std::cos(x); }
[[gnu::noipa]] inline double libm_sqrt(double x) { return std::sqrt(x); }

// Seeded data whose values are never dyadic fractions, so no grouping of an
// operation comes out exact by accident.
class Data {
 public:
  explicit Data(std::uint64_t seed) : rng_(seed) {}

  double unit() { return static_cast<double>(rng_() >> 11) * 0x1p-53; }  // [0, 1)
  double between(double lo, double hi) { return lo + (hi - lo) * unit(); }

  // n increasing knots from x0, steps drawn from [min_step, max_step).
  Vec knots(std::size_t n, double x0 = -1.3, double min_step = 0.2, double max_step = 1.1) {
    Vec x(n);
    double v = x0;
    for (std::size_t k = 0; k < n; ++k) {
      x[k] = v;
      v = v + between(min_step, max_step);
    }
    return x;
  }

  // 0.1 k plus noise, scaled.
  Vec values(std::size_t n, double scale = 1.0) {
    Vec y(n);
    for (std::size_t k = 0; k < n; ++k) y[k] = (0.1 * static_cast<double>(k) + between(-1.7, 1.9)) * scale;
    return y;
  }

  Vec uniform(std::size_t n, double lo, double hi) {
    Vec v(n);
    for (double& d : v) d = between(lo, hi);
    return v;
  }

  template <class T>
  std::vector<T> shuffled(std::vector<T> v) {
    for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[rng_() % i]);
    return v;
  }

 private:
  std::mt19937_64 rng_;
};

// x0 + k h for k = 0 ... n - 1: passes the grid test though the steps differ
// from h in the last bits.
inline Vec grid(std::size_t n, double x0, double h) {
  Vec x(n);
  for (std::size_t k = 0; k < n; ++k) x[k] = x0 + static_cast<double>(k) * h;
  return x;
}

// Queries that probe knots and their neighbourhoods, both sides of the data,
// and the special values: every knot, its two neighbouring doubles, points a
// third and a half of the way to the next knot, random points, and far,
// infinite, zero, subnormal and NaN queries.
inline Vec probes(std::span<const double> knots, Data& data, std::size_t random_count = 24) {
  Vec q;
  for (std::size_t i = 0; i < knots.size(); ++i) {
    const double k = knots[i];
    q.push_back(k);
    q.push_back(std::nextafter(k, -kInf));
    q.push_back(std::nextafter(k, kInf));
    if (i + 1 < knots.size()) {
      q.push_back(k + (knots[i + 1] - k) / 3.0);
      q.push_back((k + knots[i + 1]) * 0.5);
    }
  }
  if (!knots.empty()) {
    const double lo = knots.front(), hi = knots.back();
    for (double d : data.uniform(random_count, lo - 1.3, hi + 1.7)) q.push_back(d);
    for (double d : {lo - 2.9, hi + 3.1, lo - 1e6, hi + 1e6}) q.push_back(d);
  }
  for (double d : {0.0, -0.0, 4.9e-324, -1e-310, 1e300, -1e300, kInf, -kInf, kNaN}) q.push_back(d);
  return q;
}

// The queries of v that are not NaN, ascending, each repeated once: a sorted
// batch that holds ties.
inline Vec sorted_with_ties(const Vec& v) {
  Vec s;
  for (double d : v) {
    if (!std::isnan(d)) s.push_back(d);
  }
  std::sort(s.begin(), s.end());
  Vec out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    out.push_back(s[i]);
    if (i % 3 == 0) out.push_back(s[i]);
  }
  return out;
}

// Sorted batches of the probes of knots, each ending beyond the last: all of
// them, those from knot j on, and those from halfway between knots j - 1
// and j on (j >= 1).
inline std::vector<Vec> batches_from_knot(const Vec& knots, std::size_t j, Data& data) {
  const Vec all = sorted_with_ties(probes(knots, data, 8));
  std::vector<Vec> batches = {all, {}, {}};
  for (double q : all) {
    if (q >= knots[j]) batches[1].push_back(q);
    if (q > (knots[j - 1] + knots[j]) * 0.5) batches[2].push_back(q);
  }
  return batches;
}

// The dense solver's reference (references/references.hpp) on a system given as rows
// and a right side: the solution, or the singular message.
inline Result<Vec> reference_solve(const std::vector<Vec>& a, const Vec& b,
                                   detail::PivotTies ties = detail::PivotTies::first_row) {
  const std::size_t n = b.size();
  detail::DenseSystem system(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::copy(a[i].begin(), a[i].end(), system.row(i));
    system.row(i)[n] = b[i];
  }
  return detail::eliminate_reference(system, ties);
}

}  // namespace kestrava::test
