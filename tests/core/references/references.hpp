// The straightforward forms of the rules whose fast paths live in src/core,
// each written from its rule and sharing no code with the path it checks.
// They are test code: the files of this folder that define them are compiled
// into the core tests only, never into the shipped library.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/core_error.hpp"
#include "core/cubic_spline_core.hpp"
#include "core/elimination.hpp"

namespace kestrava::detail {

// Which row a tie of pivot magnitudes goes to. The rule keeps the first; the
// later one lets a test show that its fixture's tie decides bits.
enum class PivotTies { first_row, later_row };

// The right-looking elimination with partial pivoting, one column after
// another over the whole remaining matrix, then back substitution: the
// contract of eliminate, whose blocked order is tested against it. The block's
// contents are spent.
[[nodiscard]] Result<std::vector<double>> eliminate_reference(DenseSystem& system,
                                                              PivotTies ties = PivotTies::first_row);

// The spline fit's pieces step by step (steps, slopes, the four kinds of rows
// of the not-a-knot system, the sweep and the c values each in an array of its
// own), for n >= 2 strictly increasing x and as many y.
[[nodiscard]] std::vector<SplineSegment> spline_pieces_reference(std::span<const double> x, std::span<const double> y);

// The gaussian kernel's sum at q over centres x0 + k h by the grid
// recurrence, every centre's term formed; nothing when a per-call constant is
// not finite (the model then takes the direct sums).
[[nodiscard]] std::optional<double> gaussian_grid_sum_reference(std::span<const double> centres,
                                                                std::span<const double> weights, double epsilon,
                                                                double h, double q);

// The increase check as stated, stopping at the first pair out of order.
[[nodiscard]] bool strictly_increasing_reference(std::span<const double> x);

// The uniform-grid test as stated: the step h when x (as stored) is a
// uniform grid.
[[nodiscard]] std::optional<double> uniform_grid_step_reference(std::span<const double> x);

// The uniform index as stated: floor, then saturation to an unsigned 64-bit
// index, then the cap.
[[nodiscard]] std::size_t uniform_index_reference(double x0, double inv_spacing, double q, std::size_t cap);

// The halving search as stated, on indices.
[[nodiscard]] std::size_t halving_search_reference(std::span<const double> x, double q);

}  // namespace kestrava::detail
