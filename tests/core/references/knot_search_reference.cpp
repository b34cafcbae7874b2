// The knot module's rules as stated: the increase check (knot_order is its
// branch-free form), the uniform-grid test, the uniform index and the
// halving search.
#include <cmath>
#include <cstdint>
#include <limits>

#include "references.hpp"

namespace kestrava::detail {

// Returns true for zero or one point; any pair whose earlier value is not below the later one ends
// the scan.
bool strictly_increasing_reference(std::span<const double> x) {
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] >= x[i]) return false;
  }
  return true;
}

std::optional<double> uniform_grid_step_reference(std::span<const double> x) {
  if (x.size() < 3) return std::nullopt;
  const double h = x[1] - x[0];
  // The negated test also turns away a NaN step.
  if (!(h > 0.0) || !std::isfinite(h)) return std::nullopt;
  // Tolerance is relative to the first step plus a small absolute term; h = 0.1 allows a step to
  // differ by about 1e-11.
  const double tol = std::fabs(h) * 1e-10 + 2.220446049250313e-16;
  for (std::size_t i = 1; i + 1 < x.size(); ++i) {
    const double step = x[i + 1] - x[i];
    const double d = std::fabs(step - h);
    if (d > tol) return std::nullopt;
  }
  return h;
}

std::size_t uniform_index_reference(double x0, double inv_spacing, double q, std::size_t cap) {
  const double k = std::floor((q - x0) * inv_spacing);
  // A NaN, zero or negative floor maps to index 0.
  if (!(k > 0.0)) return 0;
  // Saturating at 2^64 keeps the cast in range.
  const std::uint64_t index = k >= 0x1p64 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(k);
  return index < cap ? static_cast<std::size_t>(index) : cap;
}

// Returns the last index whose knot is at most q, or 0 below x[1]; x = {0, 1, 2, 3}, q = 2.5 gives
// 2.
std::size_t halving_search_reference(std::span<const double> x, double q) {
  std::size_t base = 0;
  std::size_t size = x.size();
  while (size > 1) {
    const std::size_t half = size / 2;
    const std::size_t mid = base + half;
    if (q >= x[mid]) base = mid;
    size -= half;
  }
  return base;
}

}  // namespace kestrava::detail
