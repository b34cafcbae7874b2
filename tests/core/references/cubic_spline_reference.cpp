// The spline fit's rules one step after another, each in an array of its
// own; fill_pieces in cubic_spline_core.cpp fuses them and must give these
// bits.
#include <cstddef>

#include "references.hpp"

namespace kestrava::detail {

namespace {

// c_0 ... c_{n-1} of the not-a-knot spline, n >= 4. The tridiagonal system is
// the spline equations at knots 1 ... n-2 with c_0 and c_{n-1} eliminated;
// it is diagonally dominant for increasing finite x, so no pivoting.
std::vector<double> not_a_knot_c(const std::vector<double>& h, const std::vector<double>& s) {
  const std::size_t n = h.size() + 1;
  const std::size_t rows = n - 2;
  const std::size_t last = rows - 1;
  std::vector<double> lower(rows), diag(rows), upper(rows), right(rows);

  diag[0] = (((2.0 * h[1]) * h[1] + (3.0 * h[0]) * h[1]) + h[0] * h[0]) / h[1];
  upper[0] = (h[1] * h[1] - h[0] * h[0]) / h[1];
  right[0] = (s[1] - s[0]) * 3.0;
  for (std::size_t j = 1; j < last; ++j) {
    lower[j] = h[j];
    diag[j] = 2.0 * (h[j] + h[j + 1]);
    upper[j] = h[j + 1];
    right[j] = (s[j + 1] - s[j]) * 3.0;
  }
  const double hl = h[n - 3], hr = h[n - 2];
  lower[last] = (hl * hl - hr * hr) / hl;
  diag[last] = (((2.0 * hl) * hl + (3.0 * hl) * hr) + hr * hr) / hl;
  right[last] = (s[n - 2] - s[n - 3]) * 3.0;

  std::vector<double> cp(rows), dp(rows);
  cp[0] = upper[0] / diag[0];
  dp[0] = right[0] / diag[0];
  for (std::size_t j = 1; j <= last; ++j) {
    const double m = 1.0 / (diag[j] - lower[j] * cp[j - 1]);
    if (j < last) cp[j] = upper[j] * m;
    dp[j] = (right[j] - lower[j] * dp[j - 1]) * m;
  }

  std::vector<double> c(n);
  c[last + 1] = dp[last];  // c_{j+1} = sol_j
  for (std::size_t j = last; j-- > 0;) c[j + 1] = dp[j] - cp[j] * c[j + 2];
  // Not-a-knot: d_0 = d_1 and d_{n-3} = d_{n-2}.
  c[0] = ((h[1] + h[0]) * c[1] - h[0] * c[2]) / h[1];
  c[n - 1] = ((h[n - 2] + h[n - 3]) * c[n - 2] - h[n - 2] * c[n - 3]) / h[n - 3];
  return c;
}

}  // namespace

std::vector<SplineSegment> spline_pieces_reference(std::span<const double> x, std::span<const double> y) {
  const std::size_t n = x.size();
  std::vector<double> h(n - 1), s(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    h[i] = x[i + 1] - x[i];
    s[i] = (y[i + 1] - y[i]) / h[i];
  }

  std::vector<double> c;
  if (n == 2) {
    c.assign(2, 0.0);
  } else if (n == 3) {
    c.assign(3, (s[1] - s[0]) / (h[0] + h[1]));
  } else {
    c = not_a_knot_c(h, s);
  }

  std::vector<SplineSegment> pieces(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    pieces[i] = SplineSegment{
        .a = y[i],
        .b = s[i] - (((c[i] + c[i]) + c[i + 1]) * h[i]) / 3.0,
        .c = c[i],
        .d = (c[i + 1] - c[i]) / (h[i] * 3.0),
        .x_start = x[i],
    };
  }
  return pieces;
}

}  // namespace kestrava::detail
