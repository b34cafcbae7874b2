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
// Where oneMKL's headers and runtime were found (KESTRAVA_MKL_ROOT, which
// make bench fills from a venv of its own), the spline and linear batches
// and the spline fit against its Data Fitting tasks, MKL on one thread, and
// eight host threads sharing one handle against MKL on eight threads.
//
// Each row runs its two sides in turn, kRounds times (the MKL fits 9); a
// round's ratio is the peer's time over kestrava's (above 1: kestrava is
// faster) and the row prints the median ratio with its quartiles and the
// median times. The MKL batch rows run 3 rounds on each of 5 fresh sets of
// arrays; their eight-thread rows take each side's best round of a set.
//
// Built by the project when GSL is found (make bench, or cmake with
// -DKESTRAVA_BUILD_BENCH=ON), run as build/bench/bench_c_hosts.
#include <gsl/gsl_chebyshev.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_poly.h>
#include <gsl/gsl_spline.h>

#include <algorithm>
#include <barrier>
#include <boost/math/interpolators/makima.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "kestrava.h"

#if defined(KESTRAVA_BENCH_MKL)
#include <mkl_df.h>
#include <mkl_service.h>
#endif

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

// A row's line: the median times per operation (per: operations in one
// run) and the median ratio with its quartiles.
void print_row(const char* label, const char* peer, std::size_t per, const std::vector<double>& t_ours,
               const std::vector<double>& t_theirs, const std::vector<double>& ratio) {
  const double scale = 1e9 / static_cast<double>(per);
  std::printf("%-58s %-26s %8.2f ns %8.2f ns  %5.2fx [%.2f-%.2f]\n", label, peer, median(t_ours) * scale,
              median(t_theirs) * scale, median(ratio), median(ratio, 0.25), median(ratio, 0.75));
}

void row(const char* label, const char* peer, std::size_t per, const std::function<void()>& ours,
         const std::function<void()>& theirs, int rounds = kRounds) {
  ours();
  theirs();  // warm both
  std::vector<double> ratio, t_ours, t_theirs;
  for (int r = 0; r < rounds; ++r) {
    const double a = seconds_of(ours);
    const double b = seconds_of(theirs);
    t_ours.push_back(a);
    t_theirs.push_back(b);
    ratio.push_back(b / a);
  }
  print_row(label, peer, per, t_ours, t_theirs, ratio);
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

#if defined(KESTRAVA_BENCH_MKL)

constexpr int kMklRounds = 9;
constexpr unsigned kHostThreads = 8;

// A Data Fitting task of (x, y) and its coefficients: the not-a-knot cubic
// or the linear spline, built at once. On a uniform grid the task gets the
// end knots and DF_UNIFORM_PARTITION, as a host that knows its grid would
// pass it.
struct MklSpline {
  DFTaskPtr task = nullptr;
  std::vector<double> coefficients;
  MKL_INT order;
  double ends[2];  // the task keeps pointers to its knots, not copies

  MklSpline(const std::vector<double>& x, const std::vector<double>& y, bool cubic, bool uniform)
      : order(cubic ? DF_PP_CUBIC : DF_PP_LINEAR) {
    const auto n = static_cast<MKL_INT>(x.size());
    ends[0] = x.front();
    ends[1] = x.back();
    coefficients.resize(static_cast<std::size_t>(order) * (x.size() - 1));
    check(dfdNewTask1D(&task, n, uniform ? ends : x.data(), uniform ? DF_UNIFORM_PARTITION : DF_NON_UNIFORM_PARTITION,
                       1, y.data(), DF_NO_HINT));
    check(dfdEditPPSpline1D(task, order, cubic ? DF_PP_NATURAL : DF_PP_DEFAULT, cubic ? DF_BC_NOT_A_KNOT : DF_NO_BC,
                            nullptr, DF_NO_IC, nullptr, coefficients.data(), DF_NO_HINT));
    check(dfdConstruct1D(task, DF_PP_SPLINE, DF_METHOD_STD));
  }
  MklSpline(const MklSpline&) = delete;
  MklSpline& operator=(const MklSpline&) = delete;
  ~MklSpline() { dfDeleteTask(&task); }

  void eval(const double* q, std::size_t count, double* out, bool sorted) const {
    const MKL_INT derivative = 1;  // the value only
    check(dfdInterpolate1D(task, DF_INTERP, DF_METHOD_PP, static_cast<MKL_INT>(count), q,
                           sorted ? DF_SORTED_DATA : DF_NO_HINT, 1, &derivative, nullptr, out, DF_MATRIX_STORAGE_ROWS,
                           nullptr));
  }

  static void check(int status) {
    if (status != DF_STATUS_OK) {
      std::fprintf(stderr, "MKL Data Fitting failed with status %d\n", status);
      std::exit(1);
    }
  }
};

// Largest |a - b| over the batch, relative to the largest |b|: the two
// sides must compute the same spline, up to rounding.
double disagreement(const std::vector<double>& a, const std::vector<double>& b) {
  double diff = 0.0, scale = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff = std::max(diff, std::fabs(a[i] - b[i]));
    scale = std::max(scale, std::fabs(b[i]));
  }
  return diff / scale;
}

constexpr double kAgreement = 1e-9;

void report_agreement(const char* label, double d) {
  std::printf("   values agree to %.1e%s\n", d, d <= kAgreement ? "" : "  <-- DISAGREE");
  if (!(d <= kAgreement)) std::fprintf(stderr, "%s: kestrava and MKL disagree (%.3e)\n", label, d);
}

// Host threads that stay up between runs: each run hands every thread its
// share, the calling thread taking the first, and returns when all are done,
// so that no run pays for starting threads (MKL keeps its own pool too).
class HostThreads {
 public:
  HostThreads() : start_(kHostThreads), done_(kHostThreads) {
    for (unsigned t = 1; t < kHostThreads; ++t) {
      workers_.emplace_back([this, t] {
        for (;;) {
          start_.arrive_and_wait();
          if (stop_) return;
          job_(t);
          done_.arrive_and_wait();
        }
      });
    }
  }
  HostThreads(const HostThreads&) = delete;
  HostThreads& operator=(const HostThreads&) = delete;
  ~HostThreads() {
    stop_ = true;
    start_.arrive_and_wait();
    for (std::thread& w : workers_) w.join();
  }

  void run(const std::function<void(unsigned)>& job) {
    job_ = job;
    start_.arrive_and_wait();
    job_(0);
    done_.arrive_and_wait();
  }

 private:
  std::barrier<> start_, done_;
  std::function<void(unsigned)> job_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

// Thread t's share [begin, end) of count queries.
std::pair<std::size_t, std::size_t> share(unsigned t, std::size_t count) {
  return {count * t / kHostThreads, count * (t + 1) / kHostThreads};
}

// MKL's OpenMP threads spin for its block time after each call before they
// sleep; a kestrava run started inside that window shares the cores with
// them. The block time is set (main) and waited out before each of our
// eight-thread runs; MKL's timed run follows an untimed one, so that its
// threads are awake, while ours start from their barrier.
constexpr const char* kMklBlockTime = "20";  // milliseconds
constexpr auto kMklSpinOut = std::chrono::milliseconds(40);

struct BatchCase {
  bool cubic;
  Grid grid;
  std::size_t knots;
  bool sorted;
};

const char* model_name(bool cubic) { return cubic ? "kestrava_cubic_spline_eval_many" : "kestrava_linear_eval_many"; }

// One case's model through kestrava's C face, one handle; eval takes any
// share of the batch, so that host threads may split it.
struct KestravaBatch {
  kestrava_cubic_spline* spline = nullptr;
  kestrava_linear* linear = nullptr;

  KestravaBatch(const std::vector<double>& x, const std::vector<double>& y, bool cubic) {
    if (cubic) {
      spline = kestrava_cubic_spline_create();
      (void)kestrava_cubic_spline_fit(spline, x.data(), x.size(), y.data(), y.size());
    } else {
      linear = kestrava_linear_create();
      (void)kestrava_linear_fit(linear, x.data(), x.size(), y.data(), y.size());
    }
  }
  KestravaBatch(const KestravaBatch&) = delete;
  KestravaBatch& operator=(const KestravaBatch&) = delete;
  ~KestravaBatch() {
    kestrava_cubic_spline_destroy(spline);
    kestrava_linear_destroy(linear);
  }
  void eval(const double* q, std::size_t count, double* out) const {
    if (spline) {
      (void)kestrava_cubic_spline_eval_many(spline, q, count, out);
    } else {
      (void)kestrava_linear_eval_many(linear, q, count, out);
    }
  }
};

// A memory-bound batch's time changes from one set of arrays to the next
// and over time: on the machine this was written on, a sorted batch on
// 10^6 knots took from 7 to 12 ns a query, for either library. Each batch
// row therefore times its two sides on kPlacements fresh sets of arrays
// (the models, the queries, the results), kPlacementRounds rounds on each.
constexpr int kPlacements = 5;
constexpr int kPlacementRounds = 3;

// A row's times over its placements: one thread, the median of every
// round, with the quartiles of the rounds' ratios; eight threads, the
// median over the placements of each side's best round.
struct Timings {
  std::vector<double> ours, theirs, ratio;
};

void mkl_batch_row(const BatchCase& c, std::mt19937_64& gen, HostThreads* pool) {
  const std::vector<double> x0 = knots(c.knots, c.grid, gen), y0 = values_at(x0);
  const std::vector<double> q0 = queries(x0.front(), x0.back(), c.sorted, gen);
  char label[128];
  std::snprintf(label, sizeof label, "%s, %s %s, %s", model_name(c.cubic), c.knots == 1000 ? "10^3" : "10^6",
                grid_name(c.grid), c.sorted ? "sorted" : "shuffled");
  mkl_set_num_threads(pool ? static_cast<int>(kHostThreads) : 1);
  Timings t;
  double agreement = 0.0;
  for (int p = 0; p < kPlacements; ++p) {
    const std::vector<double> x = x0, y = y0, q = q0;
    std::vector<double> ours(kQueries), theirs(kQueries);
    const KestravaBatch k(x, y, c.cubic);
    const MklSpline mkl(x, y, c.cubic, c.grid == Grid::uniform);
    const auto run_ours = [&] {
      if (!pool) return k.eval(q.data(), kQueries, ours.data());
      pool->run([&](unsigned thread) {
        const auto [begin, end] = share(thread, kQueries);
        k.eval(q.data() + begin, end - begin, ours.data() + begin);
      });
    };
    const auto run_theirs = [&] { mkl.eval(q.data(), kQueries, theirs.data(), c.sorted); };
    run_ours();
    run_theirs();
    double best_ours = 1e300, best_theirs = 1e300;
    for (int r = 0; r < kPlacementRounds; ++r) {
      if (pool) std::this_thread::sleep_for(kMklSpinOut);
      const double a = seconds_of(run_ours);
      if (pool) run_theirs();
      const double b = seconds_of(run_theirs);
      if (!pool) {
        t.ours.push_back(a);
        t.theirs.push_back(b);
        t.ratio.push_back(b / a);
      }
      best_ours = std::min(best_ours, a);
      best_theirs = std::min(best_theirs, b);
    }
    if (pool) {
      t.ours.push_back(best_ours);
      t.theirs.push_back(best_theirs);
      t.ratio.push_back(best_theirs / best_ours);
    }
    agreement = std::max(agreement, disagreement(ours, theirs));
  }
  print_row(label, c.sorted ? "dfdInterpolate1D, sorted" : "dfdInterpolate1D", kQueries, t.ours, t.theirs, t.ratio);
  report_agreement(label, agreement);
}

// create, fit and destroy, reps times, on both sides.
void mkl_fit_row(Grid grid, std::size_t n, std::size_t reps, std::mt19937_64& gen) {
  const std::vector<double> x = knots(n, grid, gen), y = values_at(x);
  mkl_set_num_threads(1);
  char label[128];
  std::snprintf(label, sizeof label, "kestrava_cubic_spline create+fit+destroy, %s %s", n == 1000 ? "10^3" : "10^6",
                grid_name(grid));
  row(
      label, "dfdNewTask1D+Construct+Delete", n * reps,
      [&] {
        for (std::size_t r = 0; r < reps; ++r) {
          kestrava_cubic_spline* h = kestrava_cubic_spline_create();
          (void)kestrava_cubic_spline_fit(h, x.data(), n, y.data(), n);
          kestrava_cubic_spline_destroy(h);
        }
      },
      [&] {
        for (std::size_t r = 0; r < reps; ++r) {
          const MklSpline mkl(x, y, true, grid == Grid::uniform);
          sink = mkl.coefficients[0];
        }
      },
      kMklRounds);
}

void mkl_rows(std::mt19937_64& gen) {
  std::puts("-- against oneMKL Data Fitting, MKL on one thread (per query, per knot for fits)");
  const BatchCase one_thread[] = {
      {true, Grid::uniform, 1000000, true},  {true, Grid::uniform, 1000000, false},
      {false, Grid::uniform, 1000000, true}, {true, Grid::random, 1000000, true},
      {true, Grid::random, 1000000, false},  {false, Grid::random, 1000000, false},
      {true, Grid::random, 1000, false},
  };
  for (const BatchCase& c : one_thread) mkl_batch_row(c, gen, nullptr);
  mkl_fit_row(Grid::uniform, 1000, 1000, gen);
  mkl_fit_row(Grid::random, 1000000, 1, gen);
  std::puts(
      "-- eight host threads on one handle, an eighth of the batch each, against MKL on eight threads (per query)");
  HostThreads pool;
  for (const bool cubic : {true, false}) {
    for (const Grid g : {Grid::uniform, Grid::random}) {
      for (const bool sorted : {true, false}) mkl_batch_row({cubic, g, 1000000, sorted}, gen, &pool);
    }
  }
}

#else

void mkl_rows(std::mt19937_64&) {
  std::puts(
      "-- oneMKL rows skipped: this build found no mkl_df.h and libmkl_rt (KESTRAVA_MKL_ROOT; make bench "
      "installs mkl-devel into .venv/bench-mkl)");
}

#endif

}  // namespace

// Arguments, if any, name the groups to run: single, fit, batch, sorted, mkl.
int main(int argc, char** argv) {
  const auto wanted = [&](const char* group) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], group) == 0) return true;
    }
    return false;
  };
  gsl_set_error_handler_off();
#if defined(KESTRAVA_BENCH_MKL)
  setenv("KMP_BLOCKTIME", kMklBlockTime, 1);  // before MKL starts its threads
#endif
  std::mt19937_64 gen(2024);
  std::printf("median of %d interleaved rounds; ratio = peer time / kestrava time (quartiles)\n", kRounds);
  std::printf("%-58s %-26s %11s %11s  %s\n", "row", "peer", "kestrava", "peer", "ratio");
  if (wanted("single")) single_value_rows(gen);
  if (wanted("fit")) fit_rows(gen);
  if (wanted("batch")) batch_rows(gen);
  if (wanted("sorted")) sorted_grid_rows(gen);
  if (wanted("mkl")) mkl_rows(gen);
  return 0;
}
