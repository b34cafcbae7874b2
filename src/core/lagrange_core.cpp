// Barycentric Lagrange model: weights, value updates, point insertion, and the
// single and paired evaluation of the barycentric formula.
#include "core/lagrange_core.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

#include "core/core_trait.hpp"
#include "core/number_format.hpp"

namespace kestrava {

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

std::vector<double> products(const std::vector<double>& w, const std::vector<double>& y) {
  std::vector<double> wy(w.size());
  for (std::size_t k = 0; k < w.size(); ++k) wy[k] = w[k] * y[k];
  return wy;
}

// One query's share of a pass over the points: its two sums, or the value of
// its first exact hit, after which its sums stop.
struct Accumulator {
  double num = 0.0;
  double den = 0.0;
  double hit_value = 0.0;
  bool hit = false;

  // Both terms divide by d: a reciprocal formed once would round differently.
  void take(double d, double y, double w, double wy) {
    if (hit) return;
    if (d == 0.0) {  // -0.0 counts as a hit too
      hit = true;
      hit_value = y;
      return;
    }
    num = num + wy / d;
    den = den + w / d;
  }

  double value() const { return hit ? hit_value : num / den; }
};

double barycentric_single(const LagrangeCore& m, double x) {
  const double* X = m.x_values.data();
  const double* Y = m.y_values.data();
  const double* W = m.weights.data();
  const double* WY = m.weighted_y.data();
  const std::size_t n = m.x_values.size();
  Accumulator a;
  for (std::size_t j = 0; j < n && !a.hit; ++j) a.take(x - X[j], Y[j], W[j], WY[j]);
  return a.value();
}

// Two queries per pass, each with exactly the single evaluation's operations
// in the same order, so both results match it bit for bit. Both queries are
// read before either output is written.
void barycentric_pair(const LagrangeCore& m, const double* xs, double* out) {
  const double xa = xs[0];
  const double xb = xs[1];
  const double* X = m.x_values.data();
  const double* Y = m.y_values.data();
  const double* W = m.weights.data();
  const double* WY = m.weighted_y.data();
  const std::size_t n = m.x_values.size();
  Accumulator a, b;
  for (std::size_t j = 0; j < n && !(a.hit && b.hit); ++j) {
    const double xj = X[j];
    a.take(xa - xj, Y[j], W[j], WY[j]);
    b.take(xb - xj, Y[j], W[j], WY[j]);
  }
  out[0] = a.value();
  out[1] = b.value();
}

}  // namespace

Result<void> LagrangeCore::fit(std::vector<double> x, std::vector<double> y) {
  if (x.size() != y.size()) return fail(CoreError::LengthMismatch{x.size(), y.size(), "x", "y"});
  const std::size_t n = x.size();
  if (auto checked = check_xy_not_empty(n); !checked) return checked;

  // Each difference is formed once and serves both of its points, so every
  // w_k collects its factors in ascending order of the other index.
  std::vector<double> w(n, 1.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const double d = x[i] - x[j];
      w[i] = w[i] * d;
      w[j] = w[j] * -d;
    }
  }
  for (double& wk : w) wk = 1.0 / wk;

  weighted_y = products(w, y);
  weights = std::move(w);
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
  for (std::size_t i = 0; i < n; ++i) weights[i] = weights[i] / (x_values[i] - x_new);
  double p = 1.0;
  for (std::size_t i = 0; i < n; ++i) p = p * (x_new - x_values[i]);
  x_values.push_back(x_new);
  y_values.push_back(y_new);
  weights.push_back(1.0 / p);
  weighted_y = products(weights, y_values);
  return {};
}

Result<double> LagrangeCore::evaluate_single(double x) const {
  if (!fitted) return fail(CoreError::NotFitted{kHintFitXY});
  return barycentric_single(*this, x);
}

Result<void> LagrangeCore::fill_many(std::span<const double> xs, std::span<double> out) const {
  if (auto checked = check_batch(fitted, kHintFitXY, xs.size(), out.size()); !checked) return checked;
  const std::size_t m = xs.size();
  std::size_t i = 0;
  for (; m - i >= 2; i += 2) barycentric_pair(*this, xs.data() + i, out.data() + i);
  if (i < m) out[i] = barycentric_single(*this, xs[i]);
  return {};
}

}  // namespace kestrava
