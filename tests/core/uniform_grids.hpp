// Shared by the linear and cubic-spline bit tests: grids that pass the
// uniform-grid test and corner the batches' paths on such grids (the grid's
// index confirmed or not, several queries side by side, the last block
// padded), with batches of every length around the vector widths.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bit_reference.hpp"
#include "core/vector_kernels.hpp"

namespace kestrava::test {

struct UniformGrid {
  std::string name;
  Vec x, y;
};

inline std::vector<UniformGrid> adversarial_uniform_grids() {
  Data data(613);
  std::vector<UniformGrid> grids;
  auto add = [&](std::string name, Vec x) {
    const std::size_t n = x.size();
    grids.push_back({std::move(name), std::move(x), data.values(n)});
  };
  // Rounded steps: queries near knots take the index one off either way.
  // Enough knots for unsorted batches to take the steps too (the smaller
  // grids below take them for sorted batches only).
  add("tenths", grid(5000, -0.3, 0.1));
  // Exact steps: a query on a knot gets the knot's own index, where the walk
  // takes the piece below.
  add("integers", grid(300, 0.0, 1.0));
  Vec from_negative_zero = grid(40, 0.0, 0.25);
  from_negative_zero[0] = -0.0;
  add("from-negative-zero", from_negative_zero);
  // A subnormal step: 1/h is infinite, so the index is 0 or the last.
  add("subnormal-step", grid(41, 0.0, 1e-310));
  // Steps within the absolute tolerance of a tiny first step: the index is
  // far below the walk's piece, or far above it.
  Vec widening{0.0, 1e-20}, narrowing{0.0, 2e-16};
  for (int k = 0; k < 60; ++k) widening.push_back(widening.back() + (1e-20 + data.between(0.0, 2e-16)));
  for (int k = 0; k < 60; ++k) narrowing.push_back(narrowing.back() + data.between(1e-20, 4e-16));
  add("widening", widening);
  add("narrowing", narrowing);
  add("huge-span", grid(64, -1e300, 3e298));
  // Short last steps (within the absolute tolerance): queries beyond the
  // last knot have an index below the last piece.
  Vec short_end = grid(40, 0.0, 1e-17);
  for (std::size_t k = 37; k < 40; ++k) short_end[k] = short_end[k - 1] + 1e-20;
  add("short-last-steps", short_end);
  // A NaN knot passes the grid test; the sorted batch then walks.
  Vec with_nan = grid(60, 1.9, 0.37);
  with_nan[29] = kNaN;
  add("nan-knot", with_nan);
  UniformGrid infinite_ends{"infinite-end-values", grid(33, -2.0, 0.5), data.values(33)};
  infinite_ends.y.front() = kInf;
  infinite_ends.y.back() = -kInf;
  infinite_ends.y[5] = kNaN;
  infinite_ends.y[6] = -0.0;
  grids.push_back(infinite_ends);
  return grids;
}

// Unsorted and sorted batches over the grid x: the probes, sorted with ties,
// every knot twice, random points inside and across the ends, prefixes of every length up to 19 (the
// padded last block), a lone NaN and a lone -0.0.
inline std::vector<Vec> uniform_batches(const Vec& x, Data& data) {
  const Vec probe = probes(x, data);
  const Vec sorted = sorted_with_ties(probe);
  std::vector<Vec> batches{probe, sorted, {kNaN}, {-0.0}};
  Vec twice;
  for (double v : x) twice.insert(twice.end(), {v, v});
  batches.push_back(twice);
  Vec inside = data.uniform(997, x.front(), x.back());
  batches.push_back(inside);
  std::sort(inside.begin(), inside.end());
  batches.push_back(inside);
  // Blocks across both ends, their queries inside the data off the knots.
  const double reach = (x.back() - x.front()) * 0.25;
  Vec across = data.uniform(997, x.front() - reach, x.back() + reach);
  std::sort(across.begin(), across.end());
  batches.push_back(across);
  for (std::size_t m = 1; m <= 19 && m <= sorted.size(); ++m) {
    const std::size_t from = sorted.size() / 2 - m / 2;
    batches.emplace_back(sorted.begin() + static_cast<std::ptrdiff_t>(from),
                         sorted.begin() + static_cast<std::ptrdiff_t>(from + m));
    batches.emplace_back(probe.begin(), probe.begin() + static_cast<std::ptrdiff_t>(m));
  }
  return batches;
}

// fn(name) under every vector-kernel table this processor runs, so that one
// run checks the baseline's scalar path and each level's steps; the table
// active before is active again after.
template <class Fn>
void under_each_table(Fn&& fn) {
  const detail::VectorKernels& before = detail::vector_kernels();
  const detail::BuiltKernels built = detail::built_vector_kernels();
  for (std::size_t i = 0; i < built.count; ++i) {
    if (!detail::use_vector_kernels(*built.tables[i])) continue;
    SCOPED_TRACE(built.tables[i]->name);
    fn();
  }
  (void)detail::use_vector_kernels(before);
}

}  // namespace kestrava::test
