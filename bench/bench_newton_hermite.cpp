// Per-query cost of the Newton and Hermite batch evaluation (blocks of 8, then
// 4, then singles) against a loop of single evaluations over the same queries,
// for Newton with 10, 50, 200 points and Hermite with 5, 25, 100 points
// (10, 50, 200 nodes), 10^5 queries each. Reports the best of several runs and
// checks that both ways give the same bits.
//
// Built by the project with the library's own flags (make bench, or cmake
// with -DKESTRAVA_BUILD_BENCH=ON), run as build/bench/bench_newton_hermite.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "core/hermite_core.hpp"
#include "core/nested_newton.hpp"
#include "core/newton_core.hpp"
#include "timing.hpp"

namespace {

constexpr std::size_t kQueries = 100000;
constexpr int kRuns = 15;

std::vector<double> uniform(std::size_t n, double lo, double hi, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> dist(lo, hi);
  std::vector<double> v(n);
  for (double& d : v) d = dist(gen);
  return v;
}

// Chebyshev points on [-1, 1]: the values stay finite at every query.
std::vector<double> chebyshev_points(std::size_t n) {
  std::vector<double> x(n);
  const double nd = static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = std::cos((2.0 * static_cast<double>(i) + 1.0) * std::numbers::pi / (2.0 * nd));
  }
  return x;
}

template <class Fn>
double best_ns_per_query(Fn&& fn) {
  return bench::best_ns_per_query(fn, kRuns, kQueries);
}

template <class Model>
void report(const char* name, std::size_t points, const Model& model, std::span<const double> coeffs,
            std::span<const double> nodes, const std::vector<double>& xs) {
  std::vector<double> batch(xs.size()), single(xs.size()), bare(xs.size());
  const double t_batch = best_ns_per_query([&] { (void)model.fill_many(xs, batch); });
  const double t_single = best_ns_per_query([&] {
    for (std::size_t i = 0; i < xs.size(); ++i) single[i] = *model.evaluate_single(xs[i]);
  });
  const double t_bare = best_ns_per_query([&] {
    for (std::size_t i = 0; i < xs.size(); ++i) bare[i] = kestrava::detail::nested_eval(coeffs, nodes, xs[i]);
  });
  const bool same = std::memcmp(batch.data(), single.data(), xs.size() * sizeof(double)) == 0 &&
                    std::memcmp(batch.data(), bare.data(), xs.size() * sizeof(double)) == 0;
  std::printf(
      "%-8s %4zu points %4zu nodes | batch %8.2f ns | singles %8.2f ns (%.2fx) | bare loop %8.2f ns (%.2fx) | %s\n",
      name, points, nodes.size(), t_batch, t_single, t_single / t_batch, t_bare, t_bare / t_batch,
      same ? "bits equal" : "BITS DIFFER");
}

}  // namespace

int main() {
  const std::vector<double> xs = uniform(kQueries, -1.0, 1.0, 1);
  std::printf("per query, best of %d runs over %zu queries; (Nx) = time of the loop / time of the batch\n", kRuns,
              kQueries);
  for (std::size_t n : {10u, 50u, 200u}) {
    kestrava::NewtonCore m;
    (void)m.fit(chebyshev_points(n), uniform(n, -1.0, 1.0, static_cast<unsigned>(n)));
    report("newton", n, m, m.coefficients, m.x_values, xs);
  }
  for (std::size_t n : {5u, 25u, 100u}) {
    kestrava::HermiteCore m;
    (void)m.fit(chebyshev_points(n), uniform(n, -1.0, 1.0, static_cast<unsigned>(n)),
                uniform(n, -1.0, 1.0, static_cast<unsigned>(n + 1)));
    report("hermite", n, m, m.coefficients, m.doubled_nodes, xs);
  }
  return 0;
}
