// What a C host pays: kestrava's C face (libkestrava.so, called through its
// exports as any host would) against GSL and Boost.Math, side by side in one
// process. Rows: one query per call (linear on a sorted sweep against
// gsl_spline_eval with its accelerator, least squares of degree 3 against
// gsl_poly_eval, Chebyshev with 64 coefficients against gsl_cheb_eval), the
// linear fit against gsl_spline_init (at 10^6 knots against alloc+init+free,
// as the refit of a handle and as create+fit+destroy),
// shuffled batches on random knots against gsl_spline_eval without an
// accelerator (and Boost's makima for the spline), and a sorted batch on a
// uniform grid against the model's own single evaluation.
//
// Each row runs its two sides in turn, kRounds times; a round's ratio is the
// peer's time over kestrava's (above 1: kestrava is faster) and the row
// prints the median ratio with its quartiles and the median times.
//
// Built by the project when GSL is found (make bench, or cmake with
// -DKESTRAVA_BUILD_BENCH=ON), run as build/bench/bench_c_hosts.
#include <gsl/gsl_chebyshev.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_poly.h>
#include <gsl/gsl_spline.h>

#include <algorithm>
#include <boost/math/interpolators/makima.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "kestrava.h"

namespace {

constexpr int kRounds = 15;
constexpr std::size_t kQueries = 1000000;

double volatile sink;  // keeps every timed result alive

double seconds_of(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v, double at = 0.5) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(at * static_cast<double>(v.size() - 1) + 0.5)];
}

// per: operations in one run, so that times print per operation.
void row(const char* label, const char* peer, std::size_t per, const std::function<void()>& ours,
         const std::function<void()>& theirs) {
  ours();
  theirs();  // warm both
  std::vector<double> ratio, t_ours, t_theirs;
  for (int r = 0; r < kRounds; ++r) {
    const double a = seconds_of(ours);
    const double b = seconds_of(theirs);
    t_ours.push_back(a);
    t_theirs.push_back(b);
    ratio.push_back(b / a);
  }
  const double scale = 1e9 / static_cast<double>(per);
  std::printf("%-58s %-26s %8.2f ns %8.2f ns  %5.2fx [%.2f-%.2f]\n", label, peer, median(t_ours) * scale,
              median(t_theirs) * scale, median(ratio), median(ratio, 0.25), median(ratio, 0.75));
}

enum class Grid { uniform, linspace, random };

// uniform: integers; linspace: a + i * (b - a) / (n - 1) as numpy forms it;
// random: sorted uniform samples with the ends at 0 and 1000.
std::vector<double> knots(std::size_t n, Grid grid, std::mt19937_64& gen) {
  std::vector<double> x(n);
  if (grid == Grid::uniform) {
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<double>(i);
  } else if (grid == Grid::linspace) {
    const double step = 1000.0 / static_cast<double>(n - 1);
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<double>(i) * step;
    x[n - 1] = 1000.0;
  } else {
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    for (double& v : x) v = u(gen);
    std::sort(x.begin(), x.end());
    x[0] = 0.0;
    x[n - 1] = 1000.0;
  }
  return x;
}

std::vector<double> values_at(const std::vector<double>& x) {
  std::vector<double> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) y[i] = std::sin(x[i] / 37.0) * 10.0 + x[i] / 100.0;
  return y;
}

// Queries strictly inside [lo, hi], where every peer evaluates without error.
std::vector<double> queries(double lo, double hi, bool sorted, std::mt19937_64& gen) {
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<double> q(kQueries);
  for (double& v : q) v = u(gen);
  if (sorted) std::sort(q.begin(), q.end());
  return q;
}

const char* grid_name(Grid g) { return g == Grid::uniform ? "uniform" : g == Grid::linspace ? "linspace" : "random"; }

void single_value_rows(std::mt19937_64& gen) {
  std::puts("-- one query per call (per call)");
  {
    const std::vector<double> x = knots(1000, Grid::uniform, gen), y = values_at(x);
    const std::vector<double> q = queries(x.front(), x.back(), true, gen);
    kestrava_linear* h = kestrava_linear_create();
    (void)kestrava_linear_fit(h, x.data(), x.size(), y.data(), y.size());
    gsl_spline* s = gsl_spline_alloc(gsl_interp_linear, x.size());
    gsl_spline_init(s, x.data(), y.data(), x.size());
    gsl_interp_accel* acc = gsl_interp_accel_alloc();
    row(
        "kestrava_linear_eval, 10^3 uniform knots, sorted", "gsl_spline_eval + accel", kQueries,
        [&] {
          double sum = 0.0, v;
          for (const double t : q) sum += kestrava_linear_eval(h, t, &v) == 0 ? v : 0.0;
          sink = sum;
        },
        [&] {
          double sum = 0.0;
          gsl_interp_accel_reset(acc);
          for (const double t : q) sum += gsl_spline_eval(s, t, acc);
          sink = sum;
        });
    gsl_interp_accel_free(acc);
    gsl_spline_free(s);
    kestrava_linear_destroy(h);
  }
  {
    const std::vector<double> x = knots(200, Grid::linspace, gen), y = values_at(x);
    const std::vector<double> q = queries(0.0, 1000.0, false, gen);
    kestrava_least_squares* h = kestrava_least_squares_create(3);
    (void)kestrava_least_squares_fit(h, x.data(), x.size(), y.data(), y.size());
    const double c[4] = {0.5, -0.25, 1e-3, -2e-6};
    row(
        "kestrava_least_squares_eval, degree 3", "gsl_poly_eval", kQueries,
        [&] {
          double sum = 0.0, v;
          for (const double t : q) sum += kestrava_least_squares_eval(h, t, &v) == 0 ? v : 0.0;
          sink = sum;
        },
        [&] {
          double sum = 0.0;
          for (const double t : q) sum += gsl_poly_eval(c, 4, t);
          sink = sum;
        });
    kestrava_least_squares_destroy(h);
  }
  {
    constexpr std::size_t kCoefficients = 64;
    const double lo = -1.0, hi = 2.0;
    kestrava_chebyshev* h = kestrava_chebyshev_create(kCoefficients, lo, hi, true);
    std::vector<double> y(kCoefficients);
    for (std::size_t k = 0; k < kCoefficients; ++k) {
      const double node = (lo + hi) / 2.0 + (hi - lo) / 2.0 *
                                                std::cos((2.0 * static_cast<double>(k) + 1.0) * M_PI /
                                                         (2.0 * static_cast<double>(kCoefficients)));
      y[k] = std::exp(node) * std::sin(3.0 * node);
    }
    (void)kestrava_chebyshev_fit(h, y.data(), y.size());
    gsl_cheb_series* cs = gsl_cheb_alloc(kCoefficients - 1);
    gsl_function f;
    f.function = [](double t, void*) { return std::exp(t) * std::sin(3.0 * t); };
    f.params = nullptr;
    gsl_cheb_init(cs, &f, lo, hi);
    const std::vector<double> q = queries(lo, hi, false, gen);
    row(
        "kestrava_chebyshev_eval, 64 coefficients", "gsl_cheb_eval", kQueries,
        [&] {
          double sum = 0.0, v;
          for (const double t : q) sum += kestrava_chebyshev_eval(h, t, &v) == 0 ? v : 0.0;
          sink = sum;
        },
        [&] {
          double sum = 0.0;
          for (const double t : q) sum += gsl_cheb_eval(cs, t);
          sink = sum;
        });
    gsl_cheb_free(cs);
    kestrava_chebyshev_destroy(h);
  }
}

void fit_rows(std::mt19937_64& gen) {
  std::puts("-- linear fit (per knot)");
  for (const Grid g : {Grid::uniform, Grid::linspace, Grid::random}) {
    const std::size_t n = 1000, reps = 1000;
    const std::vector<double> x = knots(n, g, gen), y = values_at(x);
    kestrava_linear* h = kestrava_linear_create();
    gsl_spline* s = gsl_spline_alloc(gsl_interp_linear, n);
    char label[96];
    std::snprintf(label, sizeof label, "kestrava_linear_fit, 10^3 %s knots", grid_name(g));
    row(
        label, "gsl_spline_init", n * reps,
        [&] {
          for (std::size_t r = 0; r < reps; ++r) (void)kestrava_linear_fit(h, x.data(), n, y.data(), n);
        },
        [&] {
          for (std::size_t r = 0; r < reps; ++r) gsl_spline_init(s, x.data(), y.data(), n);
        });
    gsl_spline_free(s);
    kestrava_linear_destroy(h);
  }
  for (const Grid g : {Grid::uniform, Grid::linspace, Grid::random}) {
    const std::size_t n = 1000000;
    const std::vector<double> x = knots(n, g, gen), y = values_at(x);
    kestrava_linear* h = kestrava_linear_create();
    char label[96];
    std::snprintf(label, sizeof label, "kestrava_linear_fit, 10^6 %s knots", grid_name(g));
    row(
        label, "gsl alloc+init+free", n, [&] { (void)kestrava_linear_fit(h, x.data(), n, y.data(), n); },
        [&] {
          gsl_spline* s = gsl_spline_alloc(gsl_interp_linear, n);
          gsl_spline_init(s, x.data(), y.data(), n);
          gsl_spline_free(s);
        });
    std::snprintf(label, sizeof label, "kestrava_linear create+fit+destroy, 10^6 %s", grid_name(g));
    row(
        label, "gsl alloc+init+free", n,
        [&] {
          kestrava_linear* fresh = kestrava_linear_create();
          (void)kestrava_linear_fit(fresh, x.data(), n, y.data(), n);
          kestrava_linear_destroy(fresh);
        },
        [&] {
          gsl_spline* s = gsl_spline_alloc(gsl_interp_linear, n);
          gsl_spline_init(s, x.data(), y.data(), n);
          gsl_spline_free(s);
        });
    kestrava_linear_destroy(h);
  }
}

void batch_rows(std::mt19937_64& gen) {
  std::puts("-- shuffled batches on random knots (per query)");
  for (const std::size_t n : {std::size_t{1000}, std::size_t{1000000}}) {
    const std::vector<double> x = knots(n, Grid::random, gen), y = values_at(x);
    const std::vector<double> q = queries(x.front(), x.back(), false, gen);
    std::vector<double> out(kQueries);
    const char* size = n == 1000 ? "10^3" : "10^6";
    char label[96];

    kestrava_linear* lin = kestrava_linear_create();
    (void)kestrava_linear_fit(lin, x.data(), n, y.data(), n);
    gsl_spline* gl = gsl_spline_alloc(gsl_interp_linear, n);
    gsl_spline_init(gl, x.data(), y.data(), n);
    std::snprintf(label, sizeof label, "kestrava_linear_eval_many, %s random knots", size);
    row(
        label, "gsl_spline_eval (linear)", kQueries,
        [&] { (void)kestrava_linear_eval_many(lin, q.data(), kQueries, out.data()); },
        [&] {
          for (std::size_t i = 0; i < kQueries; ++i) out[i] = gsl_spline_eval(gl, q[i], nullptr);
        });
    gsl_spline_free(gl);
    kestrava_linear_destroy(lin);

    kestrava_cubic_spline* cs = kestrava_cubic_spline_create();
    (void)kestrava_cubic_spline_fit(cs, x.data(), n, y.data(), n);
    gsl_spline* gc = gsl_spline_alloc(gsl_interp_cspline, n);
    gsl_spline_init(gc, x.data(), y.data(), n);
    std::snprintf(label, sizeof label, "kestrava_cubic_spline_eval_many, %s random knots", size);
    row(
        label, "gsl_spline_eval (cspline)", kQueries,
        [&] { (void)kestrava_cubic_spline_eval_many(cs, q.data(), kQueries, out.data()); },
        [&] {
          for (std::size_t i = 0; i < kQueries; ++i) out[i] = gsl_spline_eval(gc, q[i], nullptr);
        });
    gsl_spline_free(gc);
    {
      auto mk = boost::math::interpolators::makima<std::vector<double>>(std::vector<double>(x), std::vector<double>(y));
      row(
          label, "boost makima", kQueries,
          [&] { (void)kestrava_cubic_spline_eval_many(cs, q.data(), kQueries, out.data()); },
          [&] {
            for (std::size_t i = 0; i < kQueries; ++i) out[i] = mk(q[i]);
          });
    }
    kestrava_cubic_spline_destroy(cs);
  }
}

void sorted_grid_rows(std::mt19937_64& gen) {
  std::puts("-- sorted batch on a uniform grid of 10^6 knots against its own single call (per query)");
  const std::vector<double> x = knots(1000000, Grid::uniform, gen), y = values_at(x);
  const std::size_t n = x.size();
  const std::vector<double> q = queries(x.front() - 5.0, x.back() + 5.0, true, gen);
  std::vector<double> out(kQueries);
  kestrava_linear* lin = kestrava_linear_create();
  (void)kestrava_linear_fit(lin, x.data(), n, y.data(), n);
  row(
      "kestrava_linear_eval_many, sorted", "kestrava_linear_eval", kQueries,
      [&] { (void)kestrava_linear_eval_many(lin, q.data(), kQueries, out.data()); },
      [&] {
        for (std::size_t i = 0; i < kQueries; ++i) (void)kestrava_linear_eval(lin, q[i], &out[i]);
      });
  kestrava_linear_destroy(lin);
  kestrava_quadratic* quad = kestrava_quadratic_create();
  (void)kestrava_quadratic_fit(quad, x.data(), n, y.data(), n);
  row(
      "kestrava_quadratic_eval_many, sorted", "kestrava_quadratic_eval", kQueries,
      [&] { (void)kestrava_quadratic_eval_many(quad, q.data(), kQueries, out.data()); },
      [&] {
        for (std::size_t i = 0; i < kQueries; ++i) (void)kestrava_quadratic_eval(quad, q[i], &out[i]);
      });
  kestrava_quadratic_destroy(quad);
  kestrava_cubic_spline* cs = kestrava_cubic_spline_create();
  (void)kestrava_cubic_spline_fit(cs, x.data(), n, y.data(), n);
  row(
      "kestrava_cubic_spline_eval_many, sorted", "kestrava_cubic_spline_eval", kQueries,
      [&] { (void)kestrava_cubic_spline_eval_many(cs, q.data(), kQueries, out.data()); },
      [&] {
        for (std::size_t i = 0; i < kQueries; ++i) (void)kestrava_cubic_spline_eval(cs, q[i], &out[i]);
      });
  kestrava_cubic_spline_destroy(cs);
}

}  // namespace

// Arguments, if any, name the groups to run: single, fit, batch, sorted.
int main(int argc, char** argv) {
  const auto wanted = [&](const char* group) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], group) == 0) return true;
    }
    return false;
  };
  gsl_set_error_handler_off();
  std::mt19937_64 gen(2024);
  std::printf("median of %d interleaved rounds; ratio = peer time / kestrava time (quartiles)\n", kRounds);
  std::printf("%-58s %-26s %11s %11s  %s\n", "row", "peer", "kestrava", "peer", "ratio");
  if (wanted("single")) single_value_rows(gen);
  if (wanted("fit")) fit_rows(gen);
  if (wanted("batch")) batch_rows(gen);
  if (wanted("sorted")) sorted_grid_rows(gen);
  return 0;
}
