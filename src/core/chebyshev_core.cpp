// Chebyshev model: node layout, discrete transform, single and batch evaluation.
#include "core/chebyshev_core.hpp"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <numbers>
#include <string>
#include <utility>

#include "core/core_trait.hpp"
#include "core/number_format.hpp"
#include "core/vector_kernels.hpp"

namespace kestrava {

namespace {

// cos((2k + 1)π / (2n)), formed as (((k + k) + 1) * π) / (n + n) in doubles.
// Construction and fit both call this, so the fit's t_k is the very cosine
// the node k was built from.
double unit_cosine(std::size_t k, std::size_t n) {
  const double kd = static_cast<double>(k);
  const double nd = static_cast<double>(n);
  return std::cos((((kd + kd) + 1.0) * std::numbers::pi) / (nd + nd));
}

std::string outside_message(double x, double x_min, double x_max) {
  return "x value " + format_fixed(x, 4) + " is outside interpolation range " + format_interval(x_min, x_max, 4);
}

// Ordered comparisons: the ends belong to the interval, NaN is never outside.
bool outside(double x, double x_min, double x_max) { return x < x_min || x > x_max; }

// Index of the first point of x[0..W) outside [lo, hi], or W. The common case
// of a block wholly inside is decided without a branch per point.
template <std::size_t W>
inline std::size_t first_outside(const double* x, double lo, double hi) {
  bool any = false;
  for (std::size_t j = 0; j < W; ++j) any |= (x[j] < lo) | (x[j] > hi);
  if (!any) return W;
  std::size_t j = 0;
  while (!outside(x[j], lo, hi)) ++j;
  return j;
}

}  // namespace

double chebyshev_clenshaw(std::span<const double> coefficients, double t) {
  const double two_t = t + t;
  double b1 = 0.0, b2 = 0.0;  // b_{k+1}, b_{k+2}
  std::size_t k = coefficients.size();
  // Two steps a turn, b1 and b2 trading roles instead of being moved: the
  // same operations, fewer instructions, so consecutive calls overlap more.
  for (; k >= 2; k -= 2) {
    b2 = (two_t * b1 + coefficients[k - 1]) - b2;
    b1 = (two_t * b2 + coefficients[k - 2]) - b1;
  }
  if (k == 1) {
    const double b0 = (two_t * b1 + coefficients[0]) - b2;
    b2 = b1;
    b1 = b0;
  }
  return b1 - t * b2;
}

double chebyshev_direct(std::span<const double> coefficients, double t) {
  const double two_t = t + t;
  double sum = 0.0;
  for (std::size_t j = 0; j < coefficients.size(); ++j) {
    double tj = j == 0 ? 1.0 : t;
    double prev = 1.0;
    for (std::size_t i = 2; i <= j; ++i) {
      const double next = two_t * tj - prev;
      prev = tj;
      tj = next;
    }
    sum = sum + tj * coefficients[j];
  }
  return sum;
}

void chebyshev_evaluate_clenshaw32(std::span<double, 32> out, std::span<const double> coefficients,
                                   std::span<const double, 32> t) {
  detail::vector_kernels().clenshaw(out.data(), coefficients.data(), coefficients.size(), t.data(), 32);
}

void chebyshev_evaluate_clenshaw16(std::span<double, 16> out, std::span<const double> coefficients,
                                   std::span<const double, 16> t) {
  detail::vector_kernels().clenshaw(out.data(), coefficients.data(), coefficients.size(), t.data(), 16);
}

void chebyshev_evaluate_clenshaw8(std::span<double, 8> out, std::span<const double> coefficients,
                                  std::span<const double, 8> t) {
  detail::vector_kernels().clenshaw(out.data(), coefficients.data(), coefficients.size(), t.data(), 8);
}

void chebyshev_evaluate_clenshaw4(std::span<double, 4> out, std::span<const double> coefficients,
                                  std::span<const double, 4> t) {
  detail::vector_kernels().clenshaw(out.data(), coefficients.data(), coefficients.size(), t.data(), 4);
}

Result<ChebyshevCore> ChebyshevCore::create(std::uint64_t n_points, double x_min, double x_max, bool use_clenshaw) {
  if (n_points == 0) return fail(std::string("n_points must be positive"));
  if (x_min >= x_max) return fail(std::string("x_min must be less than x_max"));

  // A node array whose byte count exceeds the largest object the address
  // space can hold is a typo, not an exhaustion of memory: refused with a
  // text. A count that can be sized but not had stays memory exhaustion.
  if (n_points > kMaxNodes) return fail("n_points must be at most " + std::to_string(kMaxNodes));
  ChebyshevCore model;
  const auto n = static_cast<std::size_t>(n_points);
  model.nodes.resize(n);
  const double mid = (x_min + x_max) * 0.5;
  const double half = (x_max - x_min) * 0.5;
  for (std::size_t i = 0; i < n / 2; ++i) {
    const double v = unit_cosine(i, n) * half;
    model.nodes[i] = mid + v;
    model.nodes[n - 1 - i] = mid - v;
  }
  // The middle node of an odd count is mid itself, not mid + half * cos(~π/2).
  if (n % 2 == 1) model.nodes[n / 2] = mid;
  model.x_min = x_min;
  model.x_max = x_max;
  model.n_points = n_points;
  model.use_clenshaw = use_clenshaw;
  model.fitted = false;
  return model;
}

Result<void> ChebyshevCore::fit(std::span<const double> y) {
  if (y.size() != n_points) {
    return fail("Expected " + std::to_string(n_points) + " y values (one for each Chebyshev node), got " +
                std::to_string(y.size()));
  }
  const std::size_t n = y.size();
  std::vector<double> c(n, 0.0);

  // A node and its mirror have unit cosines t and -t: the even degrees see
  // their sum s, the odd degrees their difference d. The two parities advance
  // two degrees at a time by T_{j+2} = 2 T_2 T_j - T_{j-2}.
  for (std::size_t k = 0; k < n / 2; ++k) {
    const double t = unit_cosine(k, n);
    const double s = y[k] + y[n - 1 - k];
    const double d = y[k] - y[n - 1 - k];
    c[0] = c[0] + s;
    c[1] = c[1] + t * d;
    if (n < 3) continue;
    const double t2 = t * (t + t) - 1.0;
    c[2] = c[2] + t2 * s;
    if (n < 4) continue;
    const double t3 = (t + t) * t2 - t;
    c[3] = c[3] + t3 * d;
    const double two_t2 = t2 + t2;
    double even_prev = 1.0, even = t2;  // T_{j-4}, T_{j-2} for even j
    double odd_prev = t, odd = t3;      // the same for odd j
    for (std::size_t j = 4; j < n; ++j) {
      if (j % 2 == 0) {
        const double tj = two_t2 * even - even_prev;
        even_prev = even;
        even = tj;
        c[j] = c[j] + tj * s;
      } else {
        const double tj = two_t2 * odd - odd_prev;
        odd_prev = odd;
        odd = tj;
        c[j] = c[j] + tj * d;
      }
    }
  }

  // The middle node of an odd count, weighed with its computed cosine of
  // (nearly) π/2: tiny, not zero, so the odd degrees get a trace of it.
  if (n % 2 == 1) {
    const std::size_t m = n / 2;
    const double w = y[m];
    c[0] = c[0] + w;
    if (n > 1) {
      const double tm = unit_cosine(m, n);
      c[1] = c[1] + tm * w;
      double prev = tm;
      double tj = tm * (tm + tm) - 1.0;
      c[2] = c[2] + tj * w;
      for (std::size_t j = 3; j < n; ++j) {
        const double next = (tm + tm) * tj - prev;
        prev = tj;
        tj = next;
        c[j] = c[j] + w * tj;
      }
    }
  }

  if (n > 0) {
    const double nd = static_cast<double>(n);
    c[0] = c[0] / nd;
    const double f = 2.0 / nd;
    for (std::size_t j = 1; j < n; ++j) c[j] = c[j] * f;
  }

  coefficients = std::move(c);
  fitted = true;
  return {};
}

// The two failures of a single evaluation, out of line, so that the
// evaluation keeps no frame for their texts.
[[gnu::cold, gnu::noinline]] static Result<double> not_fitted() { return fail(CoreError::NotFitted{kHintFitY}); }
[[gnu::cold, gnu::noinline]] static Result<double> refuse_outside(double x, double x_min, double x_max) {
  return fail(outside_message(x, x_min, x_max));
}

Result<double> ChebyshevCore::evaluate_single(double x) const {
  if (!fitted) [[unlikely]]
    return not_fitted();
  if (outside(x, x_min, x_max)) [[unlikely]]
    return refuse_outside(x, x_min, x_max);
  const double dx = x - x_min;
  const double t = (dx + dx) / (x_max - x_min) + (-1.0);
  return use_clenshaw ? chebyshev_clenshaw(coefficients, t) : chebyshev_direct(coefficients, t);
}

Result<void> ChebyshevCore::fill_many(std::span<const double> xs, std::span<double> out) const {
  if (auto checked = check_batch(fitted, kHintFitY, xs.size(), out.size()); !checked) return checked;
  const bool clenshaw = use_clenshaw;
  const std::size_t count = xs.size();
  const double lo = x_min;
  const double hi = x_max;
  const std::span<const double> c = coefficients;

  if (!clenshaw) {
    for (std::size_t i = 0; i < count; ++i) {
      const double x = xs[i];
      if (outside(x, lo, hi)) return fail(outside_message(x, lo, hi));
      const double dx = x - lo;
      out[i] = chebyshev_direct(c, (dx + dx) / (hi - lo) + (-1.0));
    }
    return {};
  }

  double t[32];
  double values[32];
  std::size_t i = 0;

  // On [-1, 1] the map is the identity: the points go in as they are.
  if (lo == -1.0 && hi == 1.0) {
    for (; count - i >= 32; i += 32) {
      const double* x = xs.data() + i;
      bool any = false;
      for (std::size_t j = 0; j < 32; ++j) any |= std::fabs(x[j]) > 1.0;
      if (any) {
        std::size_t j = 0;
        while (!(std::fabs(x[j]) > 1.0)) ++j;
        return fail(outside_message(x[j], lo, hi));
      }
      chebyshev_evaluate_clenshaw32(values, c, std::span<const double, 32>(x, 32));
      std::memcpy(out.data() + i, values, sizeof values);
    }
  }

  const double scale = 2.0 / (hi - lo);
  const double offset = -1.0 - lo * scale;

  // One block of W points: checked in full, then mapped, evaluated, written.
  auto block = [&]<std::size_t W>(void (*evaluate)(std::span<double, W>, std::span<const double>,
                                                   std::span<const double, W>)) -> Result<void> {
    const double* x = xs.data() + i;
    if (const std::size_t j = first_outside<W>(x, lo, hi); j < W) return fail(outside_message(x[j], lo, hi));
    for (std::size_t j = 0; j < W; ++j) t[j] = x[j] * scale + offset;
    evaluate(std::span<double, W>(values, W), c, std::span<const double, W>(t, W));
    std::memcpy(out.data() + i, values, W * sizeof(double));
    i += W;
    return {};
  };

  for (; count - i >= 32;) {
    if (auto r = block(chebyshev_evaluate_clenshaw32); !r) return r;
  }
  if (count - i >= 16) {
    if (auto r = block(chebyshev_evaluate_clenshaw16); !r) return r;
  }
  if (count - i >= 8) {
    if (auto r = block(chebyshev_evaluate_clenshaw8); !r) return r;
  }
  if (count - i >= 4) {
    if (auto r = block(chebyshev_evaluate_clenshaw4); !r) return r;
  }
  for (; i < count; ++i) {
    const double x = xs[i];
    if (outside(x, lo, hi)) return fail(outside_message(x, lo, hi));
    out[i] = chebyshev_clenshaw(c, x * scale + offset);
  }
  return {};
}

}  // namespace kestrava
