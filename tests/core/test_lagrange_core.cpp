// Barycentric Lagrange model: weights, exact hits, updates, insertions, and
// the paired batch against the single evaluation.
#include <gtest/gtest.h>

#include "bit_reference.hpp"
#include "model_traits.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/lagrange_core.hpp"

namespace kestrava {
namespace {

using test::bits;
using test::Data;
using test::eval;
using test::expect_batch_is_single;
using test::expect_refused;
using test::kInf;
using test::kNaN;
using test::SameBits;
using test::Vec;

LagrangeCore fitted(Vec x, Vec y) { return test::fitted_xy<LagrangeCore>(std::move(x), std::move(y)); }

// The Lagrange form summed term by term in long double: independent of the
// barycentric weights and of their order of formation.
double lagrange_reference(const Vec& x, const Vec& y, double q) {
  long double sum = 0.0L;
  for (std::size_t k = 0; k < x.size(); ++k) {
    long double term = y[k];
    for (std::size_t j = 0; j < x.size(); ++j) {
      if (j != k) term *= (static_cast<long double>(q) - x[j]) / (static_cast<long double>(x[k]) - x[j]);
    }
    sum += term;
  }
  return static_cast<double>(sum);
}

TEST(LagrangeFit, WorkedExample) {
  const LagrangeCore m = fitted({0, 1, 2}, {1, 2, 3});
  EXPECT_TRUE(m.fitted);
  EXPECT_EQ(m.weights, (Vec{0.5, -1, 0.5}));
  EXPECT_EQ(m.weighted_y, (Vec{0.5, -2, 1.5}));
  struct Case {
    double query, value;
  };
  const Case cases[] = {
      {0.5, 1.5}, {3, 4.000000000000001},  // extrapolated; the index-order sums decide the last bit
      {1, 2},                              // exact hit
      {0, 1},     {-0.0, 1},               // -0.0 - 0.0 is a zero difference: a hit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bits(eval(m, c.query)), bits(c.value)) << c.query;
    Vec out(1);
    ASSERT_TRUE(m.fill_many(Vec{c.query}, out).has_value());
    EXPECT_EQ(bits(out[0]), bits(c.value)) << c.query;
  }
}

TEST(LagrangeFit, KeepsTheCallersOrderAndHitsReturnTheStoredValue) {
  // Values that no arithmetic would reproduce: a hit must return y itself.
  const Vec x{0.3, -1.7, 2.9, 0.1};
  const Vec y{1.0 / 3.0, -7.1, 1e-300, 0.7};
  const LagrangeCore m = fitted(x, y);
  EXPECT_EQ(m.x_values, x);
  EXPECT_EQ(m.y_values, y);
  for (std::size_t k = 0; k < x.size(); ++k) EXPECT_EQ(bits(eval(m, x[k])), bits(y[k])) << k;
}

TEST(LagrangeFit, OnePointIsAConstantFormedAsAQuotient) {
  const LagrangeCore m = fitted({0}, {0.1});
  EXPECT_EQ(m.weights, Vec{1});
  EXPECT_EQ(bits(eval(m, 0)), bits(0.1));
  EXPECT_EQ(bits(eval(m, 7)), bits(0.10000000000000002));  // (0.1/7) / (1/7)
  EXPECT_TRUE(std::isnan(eval(m, kInf)));
  EXPECT_TRUE(std::isnan(eval(m, kNaN)));
}

TEST(LagrangeFit, RefusesBadInputAndKeepsThePreviousModel) {
  struct Case {
    Vec x, y;
    const char* text;
  };
  const Case cases[] = {
      {{0, 1, 2}, {1, 2}, "x and y must have the same length (3 vs 2)"},
      {{}, {1}, "x and y must have the same length (0 vs 1)"},  // lengths before emptiness
      {{}, {}, "x and y cannot be empty"},
  };
  const LagrangeCore m = fitted({0, 1, 2}, {1, 2, 3});
  for (const Case& c : cases) {
    test::expect_refused_both(
        LagrangeCore{}, m, [&](LagrangeCore& l) { return l.fit(c.x, c.y); }, c.text);
  }
}

TEST(LagrangeFit, AgreesWithTheLagrangeFormInsideAndOutside) {
  Vec x, y;
  const int n = 12;
  for (int k = 0; k < n; ++k) {
    x.push_back(std::cos((2 * k + 1) * 3.141592653589793 / (2 * n)) * 2.5 + 1.0);
    y.push_back(std::sin(x.back()) + 0.1 * x.back() * x.back());
  }
  // Shuffled order: the weights must not depend on the nodes being sorted.
  std::mt19937_64 rng(3);
  for (std::size_t i = x.size(); i-- > 1;) {
    const std::size_t j = rng() % (i + 1);
    std::swap(x[i], x[j]);
    std::swap(y[i], y[j]);
  }
  const LagrangeCore m = fitted(x, y);
  for (double q = -1.75; q <= 3.8; q += 0.0625) {
    const double ref = lagrange_reference(x, y, q);
    EXPECT_NEAR(eval(m, q), ref, 1e-12 * (1.0 + std::fabs(ref))) << q;
  }
}

TEST(LagrangeFit, RepeatedAbscissaeHitOrGiveNaN) {
  const LagrangeCore m = fitted({0, 1, 1}, {0, 1, 2});
  EXPECT_EQ(bits(m.weights), bits(Vec{1, kInf, -kInf}));
  EXPECT_EQ(eval(m, 1), 1);  // the first point with that abscissa
  EXPECT_EQ(eval(m, 0), 0);
  EXPECT_TRUE(std::isnan(eval(m, 2)));
  expect_batch_is_single(m, {1, 2, 0, 1, 1, 0.5, 2, 1, 1});
}

TEST(LagrangeQuery, NaNAndInfiniteQueriesGiveNaN) {
  const LagrangeCore m = fitted({0, 1, 2}, {1, 2, 3});
  for (double q : {kNaN, kInf, -kInf}) {
    EXPECT_TRUE(std::isnan(eval(m, q))) << q;
    Vec out(3);
    ASSERT_TRUE(m.fill_many(Vec{q, 1, q}, out).has_value());
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_EQ(out[1], 2);
    EXPECT_TRUE(std::isnan(out[2]));
  }
}

TEST(LagrangeUpdate, UnfittedModelRefusesUpdatesAndInsertions) {
  const char* text = "Interpolator not fitted. Call fit(x, y) first.";
  expect_refused(
      LagrangeCore{},
      [](LagrangeCore& m) {
        return m.update_y({1, 2});
      },
      text);
  expect_refused(
      LagrangeCore{}, [](LagrangeCore& m) { return m.add_point(0.5, 1); }, text);
}

// Barycentric pairs: one vector division for both queries' quotients.

// Every query of xs as a member of a pair with every other kind of query:
// the batch takes xs in pairs, then in pairs shifted by one, then reversed.
void expect_pairs_equal_single(const LagrangeCore& m, const Vec& xs) {
  Vec singles;
  for (double q : xs) singles.push_back(test::eval(m, q));
  for (Vec order : {xs, Vec(xs.begin() + 1, xs.end()), Vec(xs.rbegin(), xs.rend())}) {
    Vec want;
    for (double q : order) want.push_back(test::eval(m, q));
    EXPECT_TRUE(SameBits(want, test::batch(m, order)));
  }
}

TEST(BarycentricPairs, EqualTheSingleEvaluation) {
  Data data(113);
  struct Model {
    std::string name;
    Vec x, y;
  };
  std::vector<Model> models;
  Vec cheb(100);
  for (std::size_t k = 0; k < cheb.size(); ++k) cheb[k] = std::cos((2.0 * k + 1.0) * M_PI / 200.0);
  models.push_back({"100 Chebyshev points", cheb, data.values(100)});
  models.push_back({"shuffled", data.shuffled(data.knots(11)), data.values(11)});
  // Repeats give infinite weights of both signs (a first copy wins a hit),
  // 0.0 is hit by -0.0, a NaN abscissa makes every weight NaN, subnormal
  // gaps give huge quotients, and values hold NaN, infinities and -0.0.
  models.push_back({"repeats and zero", {0.0, 0.9, 0.9, -0.3, 0.0, 1.4}, data.values(6)});
  models.push_back({"NaN abscissa", {0.2, kNaN, -0.6, 1.1}, data.values(4)});
  models.push_back({"subnormal gaps", {0.0, 4.9e-324, 1e-310, 0.5}, data.values(4)});
  models.push_back({"nasty y", {0.1, 0.5, 0.9, 1.7, 2.2}, {kNaN, 1e300, -0.0, 4.9e-324, -kInf}});
  models.push_back({"one point", {0.3}, {0.1}});
  for (const Model& spec : models) {
    SCOPED_TRACE(spec.name);
    const LagrangeCore m = test::fitted_xy<LagrangeCore>(spec.x, spec.y);
    Vec xs = test::probes(spec.x, data, 30);
    for (double v : spec.x) {
      for (double q : {v, -v, v + 0.25}) xs.push_back(q);
    }
    expect_pairs_equal_single(m, data.shuffled(xs));
  }
}

// Weights set directly, as no fit leaves them: infinite, NaN, zero and
// subnormal among ordinary ones, and num / den of +-0 and +-inf.
TEST(BarycentricPairs, EqualTheSingleEvaluationOnAnyWeights) {
  Data data(127);
  LagrangeCore m = test::fitted_xy<LagrangeCore>(data.knots(8), data.values(8));
  const Vec special = {kInf, -kInf, kNaN, 0.0, -0.0, 4.9e-324, -1e-310, 1e308};
  for (std::size_t at = 0; at < 8; ++at) {
    LagrangeCore changed = m;
    changed.weights[at] = special[at];
    changed.weighted_y[at] = special[(at + 3) % 8];
    SCOPED_TRACE("special at " + std::to_string(at));
    expect_pairs_equal_single(changed, data.shuffled(test::probes(m.x_values, data, 20)));
  }
  LagrangeCore zeros = m;
  std::fill(zeros.weights.begin(), zeros.weights.end(), -0.0);
  std::fill(zeros.weighted_y.begin(), zeros.weighted_y.end(), 0.0);
  expect_pairs_equal_single(zeros, test::probes(m.x_values, data, 20));
}

TEST(LagrangeUpdate, KeepsTheWeightsAndTakesTheNewValues) {
  LagrangeCore m = fitted({0, 1, 2}, {1, 2, 3});
  ASSERT_TRUE(m.update_y({3, 2, 1}).has_value());
  EXPECT_EQ(m.weights, (Vec{0.5, -1, 0.5}));
  EXPECT_EQ(m.weighted_y, (Vec{1.5, -2, 0.5}));
  EXPECT_EQ(m.y_values, (Vec{3, 2, 1}));
  EXPECT_EQ(bits(eval(m, 3)), bits(0.0));
  EXPECT_EQ(eval(m, 1), 2);

  for (const Vec& y : {Vec{1, 2}, Vec{1, 2, 3, 4}, Vec{}}) {
    expect_refused(
        m, [&](LagrangeCore& l) { return l.update_y(y); }, "New y must have the same length as x");
  }
}

TEST(LagrangeInsert, WorkedExample) {
  LagrangeCore m = fitted({0, 1, 2}, {1, 2, 3});
  ASSERT_TRUE(m.add_point(3, 4).has_value());
  EXPECT_EQ(m.x_values, (Vec{0, 1, 2, 3}));
  EXPECT_EQ(m.y_values, (Vec{1, 2, 3, 4}));
  EXPECT_EQ(m.weights, (Vec{-1.0 / 6.0, 0.5, -0.5, 1.0 / 6.0}));
  EXPECT_EQ(eval(m, 2.5), 3.5);
  EXPECT_EQ(eval(m, 3), 4);
  EXPECT_TRUE(m.fitted);
}

TEST(LagrangeInsert, AppendsInInsertionOrder) {
  LagrangeCore m = fitted({2, 0}, {5, 1});
  ASSERT_TRUE(m.add_point(1, 2).has_value());
  EXPECT_EQ(m.x_values, (Vec{2, 0, 1}));
  EXPECT_EQ(m.y_values, (Vec{5, 1, 2}));
  EXPECT_DOUBLE_EQ(eval(m, 3), 10);  // 1 + x^2 through the three points
}

TEST(LagrangeInsert, RefusesAnAbscissaWithinEpsilon) {
  struct Case {
    Vec x;
    double x_new;
    const char* text;  // nullptr: the point is added
  };
  const double below_one = std::nextafter(1.0, 0.0);  // 1.1e-16 away from 1
  const double above_one = std::nextafter(1.0, 2.0);  // exactly epsilon away: the bound is strict
  const Case cases[] = {
      {{0, 1, 2}, 1, "x_new 1 already exists"},
      {{0, 1, 2}, below_one, "x_new 0.9999999999999999 already exists"},
      {{0, 1, 2}, above_one, nullptr},
      {{0, 1}, 1e-17, "x_new 0.00000000000000001 already exists"},
      {{0, 1}, -0.0, "x_new -0 already exists"},
      {{0, 1}, 1e-15, nullptr},
      {{0, 1}, kInf, nullptr},
  };
  for (const Case& c : cases) {
    LagrangeCore m = fitted(c.x, Vec(c.x.size(), 1.0));
    if (c.text) {
      expect_refused(
          m, [&](LagrangeCore& l) { return l.add_point(c.x_new, 5); }, c.text);
    } else {
      ASSERT_TRUE(m.add_point(c.x_new, 5).has_value()) << c.x_new;
      EXPECT_EQ(bits(m.x_values.back()), bits(c.x_new));
      EXPECT_EQ(m.x_values.size(), c.x.size() + 1);
    }
  }
}

// Insertion divides each old weight once more, so it may differ from a refit
// in the last bits, but no further.
TEST(LagrangeInsert, AgreesWithARefitOfTheEnlargedData) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int trial = 0; trial < 50; ++trial) {
    Vec x, y;
    const int n = 1 + trial % 8;
    for (int i = 0; i < n; ++i) {
      x.push_back(i - 0.5 * n + 0.3 * u(rng) / 3.0);
      y.push_back(u(rng));
    }
    const double x_new = n * 0.5 + 0.25, y_new = u(rng);
    LagrangeCore m = fitted(x, y);
    ASSERT_TRUE(m.add_point(x_new, y_new).has_value());
    x.push_back(x_new);
    y.push_back(y_new);
    const LagrangeCore refit = fitted(x, y);
    ASSERT_EQ(m.weights.size(), refit.weights.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
      EXPECT_NEAR(m.weights[k], refit.weights[k], 1e-13 * std::fabs(refit.weights[k])) << trial;
      EXPECT_EQ(bits(m.weighted_y[k]), bits(m.weights[k] * m.y_values[k]));
    }
    for (double q = -0.5 * n - 1; q < 0.5 * n + 1; q += 0.37) {
      const double ref = eval(refit, q);
      EXPECT_NEAR(eval(m, q), ref, 1e-11 * (1.0 + std::fabs(ref))) << trial << " " << q;
    }
  }
}

TEST(LagrangeInsert, NaNIsAddedAndLeavesOnlyExactHits) {
  LagrangeCore m = fitted({0, 1, 2}, {1, 2, 3});
  ASSERT_TRUE(m.add_point(kNaN, 7).has_value());
  ASSERT_EQ(m.x_values.size(), 4u);
  for (double w : m.weights) EXPECT_TRUE(std::isnan(w));
  EXPECT_EQ(eval(m, 1), 2);
  EXPECT_TRUE(std::isnan(eval(m, 0.5)));
  EXPECT_TRUE(std::isnan(eval(m, kNaN)));
  expect_batch_is_single(m, {0, 0.5, 1, kNaN, 2, 2, 3});
  // A second NaN is no repeat either.
  ASSERT_TRUE(m.add_point(kNaN, 8).has_value());
  EXPECT_EQ(m.x_values.size(), 5u);
}

// The weights' scale. The formula's weights, w_k = 1 / prod (x_k - x_j) with
// the factors in ascending j, and the insertion's divisions, written out here
// as the reference the model must match bit for bit wherever they stay normal.
namespace scale {

Vec formula_weights(const Vec& x) {
  Vec w(x.size(), 1.0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (std::size_t j = i + 1; j < x.size(); ++j) {
      const double d = x[i] - x[j];
      w[i] = w[i] * d;
      w[j] = w[j] * -d;  // -d, not x[j] - x[i]: the sign of a zero or NaN counts
    }
  }
  for (double& v : w) v = 1.0 / v;
  return w;
}

// Some difference is zero or not finite: no scale could mend the weights.
bool degenerate(const Vec& x) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (std::size_t j = i + 1; j < x.size(); ++j) {
      const double d = x[i] - x[j];
      if (!std::isfinite(d) || d == 0.0) return true;
    }
  }
  return false;
}

Vec formula_insertion(const Vec& x, const Vec& w, double x_new) {
  Vec out(w.size() + 1);
  double p = 1.0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    out[i] = w[i] / (x[i] - x_new);
    p = p * (x_new - x[i]);
  }
  out.back() = 1.0 / p;
  return out;
}

bool all_normal(const Vec& w) {
  for (double v : w) {
    if (!std::isnormal(v)) return false;
  }
  return true;
}

// n Chebyshev points of the first kind on [a, b].
Vec chebyshev_points(int n, double a, double b) {
  Vec x;
  for (int k = 0; k < n; ++k) {
    x.push_back(0.5 * (a + b) + 0.5 * (b - a) * std::cos((2 * k + 1) * 3.141592653589793 / (2 * n)));
  }
  return x;
}

// n points on [0, b] as NumPy's linspace forms them: k * (b / (n - 1)), and
// b itself last.
Vec evenly_spaced(int n, double b) {
  Vec x;
  const double step = b / (n - 1);
  for (int k = 0; k + 1 < n; ++k) x.push_back(k * step);
  x.push_back(b);
  return x;
}

Vec times_power_of_two(Vec v, int e) {
  for (double& d : v) d = std::ldexp(d, e);
  return v;
}

// a[k] == b[k] * 2^c for one c and every k, bit for bit.
void expect_same_up_to_a_power_of_two(const Vec& a, const Vec& b) {
  ASSERT_EQ(a.size(), b.size());
  int ea = 0, eb = 0;
  std::frexp(a[0], &ea);
  std::frexp(b[0], &eb);
  EXPECT_EQ(bits(a), bits(times_power_of_two(b, ea - eb)));
}

}  // namespace scale

// Wherever the formula's weights are all normal the model holds them as they
// are, after a fit and after each insertion; so do degenerate data (repeats,
// infinities, NaN), whose infinite, zero or NaN weights no scale could mend.
TEST(LagrangeScale, FormulaWeightsKeepTheirBitsWhereverTheyAreNormal) {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<Vec> data = {
      {0, 1, 1},
      {0, kInf, 1},
      {0, kNaN, 1},
      {-1e308, 1e308, 0},
      {0, 5e-324, 1e-323},  // subnormal differences
      scale::chebyshev_points(40, -1, 1),
      scale::chebyshev_points(60, 1e3, 1e3 + 1e-3),
  };
  for (int trial = 0; trial < 60; ++trial) {
    Vec x;
    const double spread = std::ldexp(1.0, static_cast<int>(rng() % 200) - 100);
    for (int i = 0; i < 2 + trial % 30; ++i) x.push_back(u(rng) * spread + (trial % 3) * spread);
    data.push_back(x);
  }
  int kept = 0;
  for (const Vec& x : data) {
    const Vec ref = scale::formula_weights(x);
    LagrangeCore m = fitted(x, Vec(x.size(), 0.5));
    const bool degenerate = scale::degenerate(x);
    if (!scale::all_normal(ref) && !degenerate) continue;  // the scaled weights, tested below
    ++kept;
    EXPECT_EQ(bits(m.weights), bits(ref));
    EXPECT_EQ(m.weight_scale, 0);
    const double x_new = x[0] * 0.5 + 0.125;
    const Vec inserted = scale::formula_insertion(m.x_values, m.weights, x_new);
    if (!m.add_point(x_new, 1).has_value()) continue;
    if (scale::all_normal(inserted) || degenerate || !std::isfinite(x_new)) {
      EXPECT_EQ(bits(m.weights), bits(inserted));
      EXPECT_EQ(m.weight_scale, 0);
    }
  }
  EXPECT_GE(kept, 40);  // most of the data keep the formula's weights
}

// The scaled weights are the formula's operations with an unbounded exponent:
// points that a power of two keeps inside the range give the same
// significands, and the same values bit for bit at the same scaled queries.
TEST(LagrangeScale, OutOfRangeWeightsAreTheFormulasTimesAPowerOfTwo) {
  const Vec inside = scale::chebyshev_points(100, 0.0, 1.0);
  const Vec tiny = scale::times_power_of_two(inside, -10);  // 100 points on [0, 2^-10]
  ASSERT_TRUE(scale::all_normal(scale::formula_weights(inside)));
  ASSERT_FALSE(scale::all_normal(scale::formula_weights(tiny)));  // products below the smallest double
  Vec y;
  for (double v : inside) y.push_back(std::exp(v) * std::cos(3 * v));
  const LagrangeCore a = fitted(inside, y);
  const LagrangeCore b = fitted(tiny, y);
  EXPECT_EQ(a.weight_scale, 0);
  EXPECT_NE(b.weight_scale, 0);
  scale::expect_same_up_to_a_power_of_two(b.weights, a.weights);
  for (double w : b.weights) EXPECT_LT(std::fabs(w), 1.0);
  for (double q = -0.25; q <= 1.25; q += 1.0 / 64 + 1e-3) {
    EXPECT_EQ(bits(eval(b, std::ldexp(q, -10))), bits(eval(a, q))) << q;
  }
  for (std::size_t k = 0; k < tiny.size(); k += 7) EXPECT_EQ(bits(eval(b, tiny[k])), bits(y[k]));
  expect_batch_is_single(b, {std::ldexp(0.3, -10), tiny[4], 0.0, std::ldexp(1.5, -10), -1.0});
}

// Points far apart: the products exceed the largest double, so the
// formula's weights are 1 / inf = 0, or subnormal where a product stays just
// below it. Neither is infinite or NaN; the rescue must start all the same.
TEST(LagrangeScale, PointsFarApartAreRescuedToo) {
  struct Case {
    double b;          // 60 points spaced evenly on [0, b]
    int zero_weights;  // of the formula
    int subnormal_weights;
  };
  for (const Case& c : {Case{1e6, 60, 0}, Case{433000, 0, 2}}) {
    const Vec far = scale::evenly_spaced(60, c.b);
    const Vec near = scale::times_power_of_two(far, -20);
    const Vec formula = scale::formula_weights(far);
    EXPECT_EQ(std::count(formula.begin(), formula.end(), 0.0), c.zero_weights) << c.b;
    EXPECT_EQ(
        std::count_if(formula.begin(), formula.end(), [](double w) { return std::fpclassify(w) == FP_SUBNORMAL; }),
        c.subnormal_weights)
        << c.b;
    ASSERT_TRUE(scale::all_normal(scale::formula_weights(near)));
    Vec y;
    for (double v : far) y.push_back(std::sin(v / 1e5));
    const LagrangeCore a = fitted(near, y);
    const LagrangeCore b = fitted(far, y);
    EXPECT_EQ(a.weight_scale, 0);
    EXPECT_NE(b.weight_scale, 0) << c.b;
    scale::expect_same_up_to_a_power_of_two(b.weights, a.weights);
    for (double q = -0.1; q <= 1.1; q += 0.0123) {
      EXPECT_EQ(bits(eval(b, q * c.b)), bits(eval(a, std::ldexp(q * c.b, -20)))) << c.b << " " << q;
    }
    expect_batch_is_single(b, {0.25 * c.b, far[3], 0.5 * c.b, -c.b, 0.999 * c.b});
  }
  // A worked value: the formula's operations on these points moved into
  // range by 2^-20 give it; the exact interpolant of these data is
  // 0.5984721441039348, 50 units in the last place away.
  const Vec x = scale::evenly_spaced(60, 1e6);
  Vec y;
  for (double v : x) y.push_back(std::sin(v / 1e5));
  EXPECT_EQ(bits(eval(fitted(x, y), 250000)), bits(0.5984721441039403));
}

TEST(LagrangeScale, AThousandChebyshevPointsOnTheUnitInterval) {
  const Vec x = scale::chebyshev_points(1000, -1.0, 1.0);
  ASSERT_FALSE(scale::all_normal(scale::formula_weights(x)));
  Vec y;
  for (double v : x) y.push_back(1.0 / (1.0 + 25.0 * v * v));  // Runge's function
  const LagrangeCore m = fitted(x, y);
  for (double q : {-0.999, -0.5, -0.0123, 0.25, 0.7071, 0.99}) {
    const double truth = 1.0 / (1.0 + 25.0 * q * q);
    EXPECT_NEAR(eval(m, q), truth, 1e-13) << q;
  }
  // The weights against the products in long double, whose exponent range holds them.
  for (std::size_t k = 0; k < x.size(); k += 37) {
    long double p = 1.0L;
    for (std::size_t j = 0; j < x.size(); ++j) {
      if (j != k) p *= static_cast<long double>(x[k]) - x[j];
    }
    const long double expected = std::ldexp(1.0L / p, static_cast<int>(m.weight_scale));
    EXPECT_NEAR(m.weights[k] / static_cast<double>(expected), 1.0, 1e-12) << k;
  }
}

TEST(LagrangeScale, UpdateKeepsTheScaledWeights) {
  const Vec x = scale::chebyshev_points(1000, -1.0, 1.0);
  LagrangeCore m = fitted(x, Vec(x.size(), 1.0));
  const Vec weights = m.weights;
  const std::int64_t weight_scale = m.weight_scale;
  Vec y;
  for (double v : x) y.push_back(v * v * v - v);
  ASSERT_TRUE(m.update_y(y).has_value());
  EXPECT_EQ(bits(m.weights), bits(weights));
  EXPECT_EQ(m.weight_scale, weight_scale);
  for (double q : {-0.75, 0.1, 0.5}) EXPECT_NEAR(eval(m, q), q * q * q - q, 1e-13) << q;
}

// Insertions after a scaled fit, and insertions that push the weights of an
// unscaled fit out of range: each step equals, up to one power of two, the
// formula's insertion on the same points scaled into the range.
TEST(LagrangeScale, InsertionsFollowTheScale) {
  struct Case {
    int n;
    double b;  // points on [0, b], then the same times 2^shift
    int shift;
  };
  // 100 points scaled at once; 56 points whose fit is in range until the
  // second insertion pushes the largest weights past the largest double;
  // 56 points far apart, whose second insertion leaves subnormal weights
  // and one of 0.
  for (const Case& c : {Case{100, 1.0, -10}, Case{56, 1.0 / 64, -10}, Case{56, 1024.0, 10}}) {
    const Vec inside = scale::chebyshev_points(c.n, 0.0, c.b);
    const Vec moved = scale::times_power_of_two(inside, c.shift);
    LagrangeCore a = fitted(inside, Vec(inside.size(), 1.0));
    LagrangeCore b = fitted(moved, Vec(moved.size(), 1.0));
    bool scaled = b.weight_scale != 0;
    for (int step = 0; step < 6; ++step) {
      const double x_new = c.b * (0.0625 + 0.17 * step);
      ASSERT_TRUE(a.add_point(x_new, step).has_value());
      ASSERT_TRUE(b.add_point(std::ldexp(x_new, c.shift), step).has_value());
      ASSERT_EQ(a.weight_scale, 0);
      ASSERT_TRUE(scale::all_normal(a.weights));
      scaled = scaled || b.weight_scale != 0;
      scale::expect_same_up_to_a_power_of_two(b.weights, a.weights);
      // Unscaled weights near the largest double overflow the sums; scaled
      // ones stay below 1.
      if (b.weight_scale == 0) continue;
      for (double q : {0.01, 0.33, 0.5, 0.97}) {
        EXPECT_EQ(bits(eval(b, std::ldexp(q * c.b, c.shift))), bits(eval(a, q * c.b))) << step << " " << q;
      }
    }
    EXPECT_TRUE(scaled);
  }
}

}  // namespace
}  // namespace kestrava
