// What every model shares: the two evaluation operations, the batch checks
// that precede them, the fit checks that several models and the C face make,
// and the dense Gaussian solver. The knots' order check and uniform-grid test
// live with the knot searches (knot_search.hpp).
#pragma once

#include <concepts>
#include <cstddef>
#include <span>
#include <vector>

#include "core/core_error.hpp"

namespace kestrava {

namespace detail {
struct KnotOrder;  // knot_search.hpp
}  // namespace detail

// The evaluation contract of every model. Fitting is model-specific and not
// part of it; nothing dispatches over models at run time.
template <class M>
concept InterpolationCore = requires(const M& model, double x, std::span<const double> xs, std::span<double> out) {
  { model.evaluate_single(x) } -> std::same_as<Result<double>>;
  { model.fill_many(xs, out) } -> std::same_as<Result<void>>;
};

// Input and output of a batch have one length.
[[nodiscard]] inline Result<void> check_io_lengths(std::size_t n_in, std::size_t n_out) {
  if (n_in != n_out) return fail(CoreError::LengthMismatch{n_in, n_out, "input", "output"});
  return {};
}

// The two checks every batch evaluation makes first, in this order: the model
// is fitted, then input and output have one length. Nothing is written when
// either fails.
[[nodiscard]] inline Result<void> check_batch(bool fitted, const char* hint, std::size_t n_in, std::size_t n_out) {
  if (!fitted) return fail(CoreError::NotFitted{hint});
  return check_io_lengths(n_in, n_out);
}

// Checks of the fits that several models, or a face checking before the
// core, make: each text is formed here only.

// The first check of every fit from x and y: one length.
[[nodiscard]] inline Result<void> check_xy_lengths(std::size_t x_len, std::size_t y_len) {
  if (x_len != y_len) return fail(CoreError::LengthMismatch{x_len, y_len, "x", "y"});
  return {};
}

// The emptiness check of the fits from x and y, after their length check.
[[nodiscard]] inline Result<void> check_xy_not_empty(std::size_t n) {
  if (n == 0) return fail(CoreError::EmptyInput{"x and y"});
  return {};
}

// The fits' increase check on the outcome of knot_order (knot_search.hpp).
[[nodiscard]] Result<void> check_strictly_increasing(const detail::KnotOrder& order);

// Solves A·x = b by Gaussian elimination with partial pivoting (first row of
// largest magnitude wins) and back substitution. Only the leading n×n block
// of A takes part, n = len(b). Fails with "Singular matrix near pivot {k}"
// when a pivot's magnitude is below 1e-12; NaN pivots pass. The rows are
// copied into one block and solved by `detail::eliminate` (elimination.hpp).
[[nodiscard]] Result<std::vector<double>> solve_linear_system_gaussian(std::vector<std::vector<double>> a,
                                                                       std::vector<double> b);

}  // namespace kestrava
