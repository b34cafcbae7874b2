// Per-query cost of the models that search their knots (linear, quadratic,
// cubic spline): the batch evaluation and a loop of single evaluations over
// 10^6 queries, sorted and shuffled, on 10^3 and 10^6 knots of a uniform and
// a non-uniform grid. The batch walks the knots once for sorted queries and
// takes the single evaluation's index (uniform grid) or binary search
// otherwise. Reports the best of several runs and checks that a shuffled
// batch gives the single evaluation's bits, as the models promise.
//
// Built by the project with the library's own flags (make bench, or cmake
// with -DKESTRAVA_BUILD_BENCH=ON), run as build/bench/bench_knot_search.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "core/cubic_spline_core.hpp"
#include "core/linear_core.hpp"
#include "core/quadratic_core.hpp"
#include "timing.hpp"

namespace {

constexpr std::size_t kQueries = 1000000;
constexpr int kRuns = 7;

std::vector<double> knots(std::size_t n, bool uniform, std::mt19937_64& gen) {
  std::vector<double> x(n);
  if (uniform) {
    for (std::size_t i = 0; i < n; ++i) x[i] = 1000.0 * static_cast<double>(i) / static_cast<double>(n - 1);
    return x;
  }
  std::uniform_real_distribution<double> step(0.2, 1.8);
  const double mean = 1000.0 / static_cast<double>(n - 1);
  x[0] = 0.0;
  for (std::size_t i = 1; i < n; ++i) x[i] = x[i - 1] + step(gen) * mean;
  return x;
}

template <class Fn>
double best_ns_per_query(Fn&& fn) {
  return bench::best_ns_per_query(fn, kRuns, kQueries);
}

template <class Model>
void report(const char* name, const char* grid, std::size_t n, const Model& model, const std::vector<double>& sorted,
            const std::vector<double>& shuffled) {
  std::vector<double> batch(kQueries), single(kQueries);
  const double t_sorted = best_ns_per_query([&] { (void)model.fill_many(sorted, batch); });
  const double t_shuffled = best_ns_per_query([&] { (void)model.fill_many(shuffled, batch); });
  const double t_single = best_ns_per_query([&] {
    for (std::size_t i = 0; i < kQueries; ++i) single[i] = *model.evaluate_single(shuffled[i]);
  });
  const bool same = std::memcmp(batch.data(), single.data(), kQueries * sizeof(double)) == 0;
  std::printf("%-10s %-11s 10^%d knots | batch sorted %6.2f ns | batch shuffled %6.2f ns | singles shuffled %6.2f ns | %s\n",
              name, grid, static_cast<int>(std::lround(std::log10(static_cast<double>(n)))), t_sorted, t_shuffled,
              t_single, same ? "bits equal" : "BITS DIFFER");
}

}  // namespace

int main() {
  std::mt19937_64 gen(2024);
  std::uniform_real_distribution<double> query(-5.0, 1005.0);
  std::vector<double> shuffled(kQueries);
  for (double& q : shuffled) q = query(gen);
  std::vector<double> sorted = shuffled;
  std::sort(sorted.begin(), sorted.end());

  std::printf("per query, best of %d runs over %zu queries in [-5, 1005]\n", kRuns, kQueries);
  for (std::size_t n : {std::size_t{1000}, std::size_t{1000000}}) {
    for (bool uniform : {true, false}) {
      const std::vector<double> x = knots(n, uniform, gen);
      std::vector<double> y(n);
      for (std::size_t i = 0; i < n; ++i) y[i] = std::cos(x[i] / 37.0) * 10.0 + x[i] / 100.0;
      const char* grid = uniform ? "uniform" : "non-uniform";

      kestrava::LinearCore linear;
      (void)linear.fit(x, y);
      report("linear", grid, n, linear, sorted, shuffled);
      kestrava::QuadraticCore quadratic;
      (void)quadratic.fit(x, y);
      report("quadratic", grid, n, quadratic, sorted, shuffled);
      kestrava::CubicSplineCore spline;
      (void)spline.fit(x, y);
      report("spline", grid, n, spline, sorted, shuffled);
    }
  }
  return 0;
}
