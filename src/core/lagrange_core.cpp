// Barycentric Lagrange model: weights, value updates, point insertion, and the
// single and paired evaluation of the barycentric formula.
#include "core/lagrange_core.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/core_trait.hpp"
#include "core/number_format.hpp"
#include "core/vector_kernels.hpp"

namespace kestrava {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// A number as m * 2^e with 0.5 <= |m| < 1, or m = 0: the exponent has the
// range of an integer, and a product or quotient of two mantissas is always a
// normal double, rounded exactly as the same operation on the numbers
// themselves is wherever that result is normal. frexp and ldexp are exact.
struct Wide {
  double m;
  std::int64_t e;
};

Wide wide(double v) {
  int e = 0;
  const double m = std::frexp(v, &e);
  return {m, e};
}

Wide times(Wide a, double d) {
  const Wide b = wide(d);
  Wide p = wide(a.m * b.m);
  p.e += a.e + b.e;
  return p;
}

Wide over(Wide a, double d) {
  const Wide b = wide(d);
  Wide q = wide(a.m / b.m);
  q.e += a.e - b.e;
  return q;
}

Wide reciprocal(Wide a) {
  Wide r = wide(1.0 / a.m);
  r.e -= a.e;
  return r;
}

bool all_normal(const std::vector<double>& w) {
  return std::all_of(w.begin(), w.end(), [](double v) { return std::isnormal(v); });
}

// The exponent s that brings the largest magnitude to [0.5, 1): every
// weight times 2^s is then finite, and normal unless it is more than 2^1021
// times smaller than the largest.
std::int64_t common_scale(const std::vector<Wide>& w) {
  std::int64_t top = std::numeric_limits<std::int64_t>::min();
  for (const Wide& v : w) {
    if (v.m != 0.0) top = std::max(top, v.e);
  }
  return top == std::numeric_limits<std::int64_t>::min() ? 0 : -top;
}

std::vector<double> scaled(const std::vector<Wide>& w, std::int64_t scale) {
  std::vector<double> out(w.size());
  for (std::size_t k = 0; k < w.size(); ++k) {
    // Clamped so that ldexp's int never overflows; beyond -1100 it gives 0.
    const std::int64_t e = std::clamp<std::int64_t>(w[k].e + scale, -1100, 1100);
    out[k] = std::ldexp(w[k].m, static_cast<int>(e));
  }
  return out;
}

// The formula's weights: w_k is the product of its n - 1 differences in
// ascending order of the other index, then inverted by one division. Each
// difference is formed once and serves both of its points. `scalable` tells
// whether every difference was finite and non-zero, so that only the range
// of the products can have gone wrong.
std::vector<double> formula_weights(const std::vector<double>& x, bool& scalable) {
  const std::size_t n = x.size();
  std::vector<double> w(n, 1.0);
  scalable = true;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const double d = x[i] - x[j];
      scalable = scalable && std::isfinite(d) && d != 0.0;
      w[i] = w[i] * d;
      w[j] = w[j] * -d;
    }
  }
  for (double& wk : w) wk = 1.0 / wk;
  return w;
}

// The same products and divisions with unbounded exponents.
std::vector<Wide> wide_weights(const std::vector<double>& x) {
  const std::size_t n = x.size();
  std::vector<Wide> w(n, wide(1.0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const double d = x[i] - x[j];
      w[i] = times(w[i], d);
      w[j] = times(w[j], -d);
    }
  }
  for (Wide& wk : w) wk = reciprocal(wk);
  return w;
}

std::vector<double> products(const std::vector<double>& w, const std::vector<double>& y) {
  std::vector<double> wy(w.size());
  for (std::size_t k = 0; k < w.size(); ++k) wy[k] = w[k] * y[k];
  return wy;
}

// The formula at x, points in index order; the first exact hit returns its y
// (-0.0 counts as a hit too). Both terms divide by d: a reciprocal formed
// once would round differently.
double barycentric_single(const LagrangeCore& m, double x) {
  const double* X = m.x_values.data();
  const double* W = m.weights.data();
  const double* WY = m.weighted_y.data();
  const std::size_t n = m.x_values.size();
  double num = 0.0, den = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    const double d = x - X[j];
    if (d == 0.0) return m.y_values[j];
    num = num + WY[j] / d;
    den = den + W[j] / d;
  }
  return num / den;
}

}  // namespace

Result<void> LagrangeCore::fit(std::vector<double> x, std::vector<double> y) {
  if (auto checked = check_xy_lengths(x.size(), y.size()); !checked) return checked;
  const std::size_t n = x.size();
  if (auto checked = check_xy_not_empty(n); !checked) return checked;

  bool scalable = false;
  std::vector<double> w = formula_weights(x, scalable);
  std::int64_t scale = 0;
  // Repeated, infinite or NaN abscissae keep the formula's infinite, zero or
  // NaN weights: no scale can mend those.
  if (scalable && !all_normal(w)) {
    const std::vector<Wide> exact = wide_weights(x);
    scale = common_scale(exact);
    w = scaled(exact, scale);
  }

  weighted_y = products(w, y);
  weights = std::move(w);
  weight_scale = scale;
  x_values = std::move(x);
  y_values = std::move(y);
  fitted = true;
  return {};
}

Result<void> LagrangeCore::update_y(std::vector<double> y) {
  if (!fitted) return fail(CoreError::NotFitted{kHintFitXY});
  if (y.size() != x_values.size()) return fail("New y must have the same length as x");
  weighted_y = products(weights, y);
  y_values = std::move(y);
  return {};
}

Result<void> LagrangeCore::add_point(double x_new, double y_new) {
  if (!fitted) return fail(CoreError::NotFitted{kHintFitXY});
  for (double xi : x_values) {
    // NaN never compares below the bound, so a NaN x_new is always added.
    if (std::fabs(xi - x_new) < kEpsilon) return fail("x_new " + format_shortest(x_new) + " already exists");
  }

  const std::size_t n = x_values.size();
  std::vector<double> w(n + 1);
  bool scalable = true;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = x_values[i] - x_new;
    // At scale 0 a weight that is not normal comes from degenerate data.
    scalable = scalable && std::isfinite(d) && d != 0.0 && std::isfinite(weights[i]) &&
               (weight_scale != 0 || std::isnormal(weights[i]));
    w[i] = weights[i] / d;
  }
  double p = 1.0;
  for (std::size_t i = 0; i < n; ++i) p = p * (x_new - x_values[i]);
  w[n] = 1.0 / p;

  // The formula's new weight 1 / p carries no scale, so under an active
  // scale, or where a weight has left the normal range, the same divisions
  // and products run with unbounded exponents on the unscaled weights and a
  // new common scale is chosen. A scaled weight of 0 (one far below the
  // largest) stays 0. Where a difference is infinite or NaN the formula's
  // 0 or NaN weights stand, under any scale.
  std::int64_t scale = weight_scale;
  if (scalable && (weight_scale != 0 || !all_normal(w))) {
    std::vector<Wide> exact(n + 1);
    Wide q = wide(1.0);
    for (std::size_t i = 0; i < n; ++i) {
      Wide old = wide(weights[i]);
      old.e -= weight_scale;
      exact[i] = old.m == 0.0 ? old : over(old, x_values[i] - x_new);
      q = times(q, x_new - x_values[i]);
    }
    exact[n] = reciprocal(q);
    scale = common_scale(exact);
    w = scaled(exact, scale);
  }

  x_values.push_back(x_new);
  y_values.push_back(y_new);
  weights = std::move(w);
  weight_scale = scale;
  weighted_y = products(weights, y_values);
  return {};
}

Result<double> LagrangeCore::evaluate_single(double x) const {
  if (!fitted) return fail(CoreError::NotFitted{kHintFitXY});
  return barycentric_single(*this, x);
}

Result<void> LagrangeCore::fill_many(std::span<const double> xs, std::span<double> out) const {
  if (auto checked = check_batch(fitted, kHintFitXY, xs.size(), out.size()); !checked) return checked;
  // Pairs of queries with the single evaluation's operations in its order,
  // each division rounded on its own lane, so every value matches it bit for
  // bit; then the last query alone.
  const std::size_t m = xs.size();
  const std::size_t i = detail::vector_kernels().barycentric_pairs(
      x_values.data(), y_values.data(), weights.data(), weighted_y.data(), x_values.size(), xs.data(), out.data(), m);
  if (i < m) out[i] = barycentric_single(*this, xs[i]);
  return {};
}

}  // namespace kestrava
