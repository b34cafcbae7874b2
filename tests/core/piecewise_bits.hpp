// Shared by the quadratic and cubic-spline bit tests: the grid inverse, the
// data sets both fit, and the check of a model's grid inverse, single values,
// unsorted and sorted batches against its reference (whose reference_single
// and reference_batch each test defines).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bit_reference.hpp"
#include "model_traits.hpp"

namespace kestrava::test {

inline std::optional<double> inverse_step(const Vec& x) {
  if (auto h = detail::uniform_grid_step_reference(x)) return 1.0 / *h;
  return std::nullopt;
}

struct PiecewiseData {
  std::string name;
  Vec x, y;
  bool uniform;
};

inline std::vector<PiecewiseData> piecewise_data_sets(std::size_t min_points) {
  Data data(307);
  std::vector<PiecewiseData> sets;
  for (std::size_t n : {2, 3, 4, 5, 8, 21}) {
    if (n < min_points) continue;
    sets.push_back({"knots" + std::to_string(n), data.knots(n), data.values(n), false});
    sets.push_back({"tenths" + std::to_string(n), grid(n, -0.3, 0.1), data.values(n), n >= 3});
    sets.push_back({"grid" + std::to_string(n), grid(n, 1.9, 0.37), data.values(n, 1e-3), n >= 3});
  }
  sets.push_back({"worked", {2, 3, 8, 18}, {6, 5, 6, 3}, false});
  sets.push_back({"close-knots", {0.0, 1e-5, 2e-5, 3.5e-5, 1.0}, data.values(5), false});
  sets.push_back({"nasty-y", data.knots(7), {kNaN, 1e300, -0.0, 4.9e-324, -kInf, 0.3, -1e-300}, false});
  sets.push_back({"wide-x", {-1e150, -3.0, 1e-300, 0.5, 2e150}, data.values(5), false});
  return sets;
}

inline Vec every_knot_twice(const Vec& x) {
  Vec q;
  for (double v : x) q.insert(q.end(), {v, v});
  return q;
}

// The grid inverse, single queries, the unsorted batch, and two sorted ones:
// with ties, and every knot twice.
template <class Reference, class Model>
void expect_evaluations(const Reference& want, const Model& got, Data& data) {
  ASSERT_EQ(want.inv_spacing.has_value(), got.inv_spacing.has_value());
  if (want.inv_spacing) {
    EXPECT_TRUE(SameBits(*want.inv_spacing, *got.inv_spacing));
  }
  const Vec queries = probes(want.x, data);
  Vec singles, want_singles;
  for (double q : queries) {
    singles.push_back(eval(got, q));
    want_singles.push_back(reference_single(want, q));
  }
  EXPECT_TRUE(SameBits(want_singles, singles)) << "single";
  EXPECT_TRUE(SameBits(reference_batch(want, queries), batch(got, queries))) << "unsorted";
  for (const Vec& sorted : {sorted_with_ties(queries), every_knot_twice(want.x)}) {
    EXPECT_TRUE(SameBits(reference_batch(want, sorted), batch(got, sorted))) << "sorted";
  }
}

}  // namespace kestrava::test
