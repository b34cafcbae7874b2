// RBF model: fit (distinctness test, kernel matrix, elimination), the direct
// single sum, and the three batch paths.
#include "core/rbf_core.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "core/core_trait.hpp"
#include "core/elimination.hpp"
#include "core/knot_search.hpp"

namespace kestrava {

namespace {

bool has_equal_neighbours(std::span<const double> x) {
  for (std::size_t i = 0; i + 1 < x.size(); ++i) {
    if (x[i] == x[i + 1]) return true;  // numeric: 0.0 equals -0.0, NaN equals nothing
  }
  return false;
}

// Duplicates among x without reordering x: already non-decreasing data is
// checked in place, anything else on a sorted copy.
bool has_duplicates(std::span<const double> x) {
  if (detail::is_non_decreasing(x)) return has_equal_neighbours(x);
  std::vector<double> sorted(x.begin(), x.end());
  std::sort(sorted.begin(), sorted.end(), detail::orders_before);
  return has_equal_neighbours(sorted);
}

double diagonal_value(RBFKernel kernel, double epsilon) {
  // exp(-0) is 1 only for a finite epsilon; the gaussian diagonal is 1 regardless.
  return kernel == RBFKernel::gaussian ? 1.0 : rbf_kernel_value(kernel, epsilon, 0.0);
}

// An entry of the fit's matrix, rbf_kernel_value bit for bit. glibc's exp
// returns +0.0 for every argument at or below -1024 (an explicit underflow
// branch of its own, not a rounding), so on glibc the gaussian's far entries,
// most of a large matrix, skip the call.
double matrix_entry(RBFKernel kernel, double epsilon, double r) {
#if defined(__GLIBC__)
  if (kernel == RBFKernel::gaussian) {
    const double a = ((-(epsilon * epsilon)) * r) * r;
    return a <= -1024.0 ? 0.0 : std::exp(a);  // NaN goes to exp
  }
#endif
  return rbf_kernel_value(kernel, epsilon, r);
}

// The kernel matrix with y as its last column, in the one block the
// elimination works on; every kernel value off the diagonal is formed once
// for both symmetric entries.
[[nodiscard]] Result<std::vector<double>> solve_kernel_system(std::span<const double> x, std::span<const double> y,
                                                              RBFKernel kernel, double epsilon) {
  const std::size_t n = x.size();
  const double diag = diagonal_value(kernel, epsilon);
  detail::DenseSystem system(n);
  for (std::size_t i = 0; i < n; ++i) {
    double* row = system.row(i);
    row[i] = diag;
    for (std::size_t j = i + 1; j < n; ++j) {
      const double v = matrix_entry(kernel, epsilon, std::fabs(x[i] - x[j]));
      row[j] = v;
      system.row(j)[i] = v;
    }
    row[n] = y[i];
  }
  return detail::eliminate(system);
}

// The direct sum at q, centres in index order. With the kernel a constant the
// kernel switch folds away inside the loop.
template <RBFKernel K>
double direct_sum(std::span<const double> centres, std::span<const double> w, double epsilon, double q) {
  double s = 0.0;
  for (std::size_t j = 0; j < centres.size(); ++j) {
    s = s + w[j] * rbf_kernel_value(K, epsilon, std::fabs(q - centres[j]));
  }
  return s;
}

// Calls f with the kernel as a compile-time constant (an integral_constant),
// so that the kernel switch folds away inside the loops; an id outside the
// five calls nothing and gives false.
template <class F>
bool with_kernel(RBFKernel kernel, F&& f) {
  switch (kernel) {
    case RBFKernel::gaussian: f(std::integral_constant<RBFKernel, RBFKernel::gaussian>{}); return true;
    case RBFKernel::multiquadric: f(std::integral_constant<RBFKernel, RBFKernel::multiquadric>{}); return true;
    case RBFKernel::inverse_multiquadric:
      f(std::integral_constant<RBFKernel, RBFKernel::inverse_multiquadric>{});
      return true;
    case RBFKernel::thin_plate_spline:
      f(std::integral_constant<RBFKernel, RBFKernel::thin_plate_spline>{});
      return true;
    case RBFKernel::linear: f(std::integral_constant<RBFKernel, RBFKernel::linear>{}); return true;
  }
  return false;
}

template <RBFKernel K>
void direct_fill(std::span<const double> centres, std::span<const double> w, double epsilon, std::span<const double> xs,
                 std::span<double> out) {
  for (std::size_t i = 0; i < xs.size(); ++i) out[i] = direct_sum<K>(centres, w, epsilon, xs[i]);
}

// Gaussian sums four queries per pass over the centres. Each lane forms the
// single evaluation's terms (exp((-d)*(e2*d)) equals exp(((-e2)*r)*r), since
// rounding is symmetric in sign) and adds them in ascending centre order.
void gaussian_direct_fill(std::span<const double> centres, std::span<const double> w, double epsilon,
                          std::span<const double> xs, std::span<double> out) {
  const double e2 = epsilon * epsilon;
  const std::size_t n = centres.size();
  const std::size_t m = xs.size();
  std::size_t i = 0;
  for (; m - i >= 4; i += 4) {
    double q[4], s[4];
    for (std::size_t l = 0; l < 4; ++l) {
      q[l] = xs[i + l];
      s[l] = 0.0;
    }
    for (std::size_t j = 0; j < n; ++j) {
      const double c = centres[j];
      const double wj = w[j];
      for (std::size_t l = 0; l < 4; ++l) {
        const double d = q[l] - c;
        const double g = std::exp((-d) * (e2 * d));
        s[l] = s[l] + wj * g;
      }
    }
    for (std::size_t l = 0; l < 4; ++l) out[i + l] = s[l];
  }
  for (; i < m; ++i) out[i] = direct_sum<RBFKernel::gaussian>(centres, w, epsilon, xs[i]);
}

// Gaussian on a uniform grid: starting at the nearest centre k, the terms to
// either side follow from phi(d - (m+1)h) / phi(d - mh) = exp(2e2*h*d - e2*h^2) * q^m,
// q = exp(-2*e2*h^2), so a query needs at most three exponentials. Centre j
// is taken to lie at x_k + (j - k)h. The per-call constants; `usable` is
// false when one is not finite (e*h too large, h too small, or a NaN
// epsilon): the recurrence would give NaN where the direct sum does not.
struct GaussianGrid {
  double e2, c, q, invh, b, x0, last;
  bool usable;
};

GaussianGrid gaussian_grid(std::span<const double> centres, double epsilon, double h) {
  GaussianGrid g;
  g.e2 = epsilon * epsilon;
  g.c = (h * g.e2) * h;
  g.q = std::exp(-2.0 * g.c);
  g.invh = 1.0 / h;
  g.b = (g.e2 + g.e2) * h;
  g.x0 = centres[0];
  g.last = static_cast<double>(centres.size() - 1);
  g.usable = std::isfinite(g.c) && std::isfinite(g.b) && std::isfinite(g.invh);
  return g;
}

// Index of the centre nearest to xq, clamped to the grid.
std::size_t nearest_centre(const GaussianGrid& g, double xq, std::size_t n) {
  const double u = (xq - g.x0) * g.invh;
  // Round half away from zero; adding the largest double below 0.5 keeps
  // u = 0.49999999999999994 from rounding up.
  const double kf = std::trunc(u + std::copysign(0.49999999999999994, u));
  if (!(kf > 0.0)) return 0;  // also a NaN u
  if (kf >= g.last) return n - 1;
  return static_cast<std::size_t>(kf);
}

// Whether the terms that remain on a side can no longer change the sum s,
// given the side's running factor p, its ratio r (the factor p was last
// multiplied by), the largest weight magnitude max_w (infinite when some
// weight is not finite) and whether every weight still to come is finite.
//  - A NaN sum stays NaN whatever follows.
//  - Once r <= 1 every later ratio is too (q <= 1), so no later factor
//    exceeds |p| and no later term exceeds max_w*|p| in magnitude (rounding
//    is monotonic). A term below half the gap between |s| and its nearer
//    neighbour leaves s exactly as it is; |s| * 2^-55 is below that half gap
//    (2^(e-54) for 2^e <= |s|), also where |s| is a power of two, and rounds
//    to zero where the gaps are subnormal. An infinite s absorbs any finite
//    term.
//  - Once p is exactly zero its ratio is finite (a zero product with an
//    infinite ratio is NaN), so every later factor is the same zero and every
//    later term a signed zero while its weight is finite. Adding a zero
//    leaves every sum but -0.0 as it is (-0.0 + +0.0 is +0.0).
bool rest_is_void(double s, double p, double r, double max_w, bool finite) {
  if (s != s) return true;
  if (r <= 1.0 && max_w * std::fabs(p) < std::fabs(s) * 0x1p-55) return true;
  return p == 0.0 && finite && !(s == 0.0 && std::signbit(s));
}

// Where the weights stop being all finite: the lowest index of a non-finite
// weight (n when none), one past the highest (0 when none), and the largest
// magnitude (infinite when some weight is not finite).
struct WeightBounds {
  std::size_t first_bad, after_bad;
  double max_w;
};

WeightBounds weight_bounds(std::span<const double> w) {
  const std::size_t n = w.size();
  WeightBounds wb{n, 0, 0.0};
  for (std::size_t j = 0; j < n; ++j) {
    const double a = std::fabs(w[j]);
    if (!(a <= std::numeric_limits<double>::max())) {
      if (wb.first_bad == n) wb.first_bad = j;
      wb.after_bad = j + 1;
      wb.max_w = std::numeric_limits<double>::infinity();
    } else if (a > wb.max_w) {
      wb.max_w = a;
    }
  }
  return wb;
}

// The recurrence at xq. Each side ends where rest_is_void says its
// remaining terms cannot change the sum, which gives the bits of the rule's
// every-term sum without the long tails of negligible, subnormal and zero
// products.
double grid_sum(const GaussianGrid& g, std::span<const double> centres, std::span<const double> w, double xq,
                const WeightBounds& wb) {
  const std::size_t n = centres.size();
  const std::size_t k = nearest_centre(g, xq, n);
  const double d = xq - centres[k];
  const double gk = std::exp((-d) * (g.e2 * d));
  double s = w[k] * gk;
  if (k < n - 1) {
    double rho = std::exp(g.b * d - g.c);
    double p = gk * rho;
    s = s + w[k + 1] * p;
    for (std::size_t j = k + 2; j < n; ++j) {
      if (rest_is_void(s, p, rho, wb.max_w, j >= wb.after_bad)) break;
      rho = rho * g.q;
      p = p * rho;
      s = s + w[j] * p;
    }
  }
  if (k > 0) {
    double lambda = std::exp(d * (-g.b) - g.c);
    double p = gk;
    for (std::size_t j = k; j-- > 0;) {
      p = p * lambda;
      s = s + w[j] * p;
      if (rest_is_void(s, p, lambda, wb.max_w, wb.first_bad >= j)) break;
      lambda = lambda * g.q;
    }
  }
  return s;
}

bool gaussian_grid_fill(std::span<const double> centres, std::span<const double> w, double epsilon, double h,
                        std::span<const double> xs, std::span<double> out) {
  const GaussianGrid g = gaussian_grid(centres, epsilon, h);
  if (!g.usable) return false;
  const WeightBounds wb = weight_bounds(w);
  for (std::size_t i = 0; i < xs.size(); ++i) out[i] = grid_sum(g, centres, w, xs[i], wb);
  return true;
}

}  // namespace

Result<void> RBFCore::fit(std::span<const double> x, std::span<const double> y) {
  if (auto checked = check_xy_lengths(x.size(), y.size()); !checked) return checked;
  if (auto checked = check_xy_not_empty(x.size()); !checked) return checked;
  if (has_duplicates(x)) return fail(CoreError::NotDistinct{"x values"});

  auto solved = solve_kernel_system(x, y, kernel, epsilon);
  if (!solved) return fail(std::move(solved.error()));
  const std::optional<double> step = detail::uniform_grid_step(x);
  std::vector<double> centres(x.begin(), x.end());

  spacing = step;
  x_values = std::move(centres);
  weights = std::move(*solved);
  fitted = true;
  return {};
}

Result<double> RBFCore::evaluate_single(double x) const {
  if (!fitted) return fail(CoreError::NotFitted{kHintFitXY});
  // An id outside the five: every kernel value would be NaN.
  double value = std::numeric_limits<double>::quiet_NaN();
  with_kernel(kernel, [&](auto k) { value = direct_sum<decltype(k)::value>(x_values, weights, epsilon, x); });
  return value;
}

Result<void> RBFCore::fill_many(std::span<const double> xs, std::span<double> out) const {
  if (auto checked = check_io_lengths(xs.size(), out.size()); !checked) return checked;
  if (!fitted) return fail(CoreError::NotFitted{kHintFitXY});
  if (kernel == RBFKernel::gaussian) {
    if (spacing && gaussian_grid_fill(x_values, weights, epsilon, *spacing, xs, out)) return {};
    gaussian_direct_fill(x_values, weights, epsilon, xs, out);
    return {};
  }
  const bool known =
      with_kernel(kernel, [&](auto k) { direct_fill<decltype(k)::value>(x_values, weights, epsilon, xs, out); });
  if (!known) std::fill(out.begin(), out.end(), std::numeric_limits<double>::quiet_NaN());
  return {};
}

}  // namespace kestrava
