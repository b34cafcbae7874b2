// Barycentric Lagrange model against a reference written from its rules, bit
// for bit: weights and weighted values, the evaluation with exact hits, pairs
// of queries, value updates and point insertions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bit_reference.hpp"
#include "core/lagrange_core.hpp"

namespace kestrava {
namespace {

using test::Data;
using test::kInf;
using test::kNaN;
using test::SameBits;
using test::Vec;

struct Reference {
  Vec x, y, weights, weighted_y;
};

Vec products(const Vec& w, const Vec& y) {
  Vec wy;
  for (std::size_t k = 0; k < w.size(); ++k) wy.push_back(w[k] * y[k]);
  return wy;
}

// Each pair i < j forms d = x_i - x_j once: w_i takes d, w_j takes -d (so a
// repeated abscissa gives its later copy a factor of -0.0); then every weight
// is inverted once.
Reference reference_fit(const Vec& x, const Vec& y) {
  const std::size_t n = x.size();
  Reference m{x, y, Vec(n, 1.0), {}};
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const double d = x[i] - x[j];
      m.weights[i] = m.weights[i] * d;
      m.weights[j] = m.weights[j] * (-d);
    }
  }
  for (double& w : m.weights) w = 1.0 / w;
  m.weighted_y = products(m.weights, y);
  return m;
}

void reference_add(Reference& m, double x_new, double y_new) {
  double p = 1.0;
  for (std::size_t i = 0; i < m.x.size(); ++i) {
    m.weights[i] = m.weights[i] / (m.x[i] - x_new);
    p = p * (x_new - m.x[i]);
  }
  m.x.push_back(x_new);
  m.y.push_back(y_new);
  m.weights.push_back(1.0 / p);
  m.weighted_y = products(m.weights, m.y);
}

double reference_value(const Reference& m, double x) {
  double num = 0.0, den = 0.0;
  for (std::size_t j = 0; j < m.x.size(); ++j) {
    const double d = x - m.x[j];
    if (d == 0.0) return m.y[j];
    num = num + m.weighted_y[j] / d;
    den = den + m.weights[j] / d;
  }
  return num / den;
}

void expect_model(const Reference& want, const LagrangeCore& got) {
  EXPECT_TRUE(SameBits(want.x, got.x_values));
  EXPECT_TRUE(SameBits(want.y, got.y_values));
  EXPECT_TRUE(SameBits(want.weights, got.weights));
  EXPECT_TRUE(SameBits(want.weighted_y, got.weighted_y));
}

void expect_evaluations(const Reference& want, const LagrangeCore& got, const Vec& queries) {
  Vec values, singles;
  for (double q : queries) {
    values.push_back(reference_value(want, q));
    singles.push_back(test::eval(got, q));
  }
  EXPECT_TRUE(SameBits(values, singles)) << "single";
  for (std::size_t len = 0; len <= 5 && len <= queries.size(); ++len) {
    const Vec xs(queries.begin(), queries.begin() + static_cast<std::ptrdiff_t>(len));
    EXPECT_TRUE(SameBits(Vec(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(len)), test::batch(got, xs)));
  }
  EXPECT_TRUE(SameBits(values, test::batch(got, queries))) << "pairs";
}

// Queries that hit data abscissae sit next to queries that do not, in both
// orders, so each member of a pair meets a hit while the other does not.
Vec pair_probes(const Vec& x, Data& data) {
  Vec q;
  for (double v : x) {
    q.push_back(v);
    q.push_back(v + 0.37);
    q.push_back(v - 0.21);
    q.push_back(v == 0.0 ? -v : v);
  }
  for (double v : test::probes(x, data, 9)) q.push_back(v);
  return q;
}

TEST(LagrangeBits, FitAndEvaluationsEqualTheReference) {
  Data data(19);
  struct DataSet {
    std::string name;
    Vec x, y;
  };
  std::vector<DataSet> sets;
  for (std::size_t n : {1, 2, 3, 5, 9})
    sets.push_back({std::to_string(n) + " points", data.shuffled(data.knots(n)), data.values(n)});
  // A -0.0 query hits 0.0; a repeated abscissa gives infinite weights and its first copy wins a hit.
  sets.push_back({"zero-abscissa", {0.0, 0.4, -0.7, 1.3}, data.values(4)});
  sets.push_back({"repeated", {0.2, 0.9, 0.9, 1.4, -0.3}, data.values(5)});
  sets.push_back({"nasty-y", {0.1, 0.5, 0.9, 1.7, 2.2}, {kNaN, 1e300, -0.0, 4.9e-324, -kInf}});
  for (const DataSet& s : sets) {
    SCOPED_TRACE(s.name);
    const LagrangeCore got = test::fitted_xy<LagrangeCore>(s.x, s.y);
    const Reference want = reference_fit(s.x, s.y);
    expect_model(want, got);
    expect_evaluations(want, got, pair_probes(s.x, data));
  }
}

TEST(LagrangeBits, UpdatesAndInsertionsEqualTheReference) {
  Data data(23);
  const Vec x = data.shuffled(data.knots(6));
  LagrangeCore got = test::fitted_xy<LagrangeCore>(x, data.values(6));
  Reference want = reference_fit(x, got.y_values);
  const Vec y2 = data.values(6, 3.1);
  ASSERT_TRUE(got.update_y(y2).has_value());
  want.y = y2;
  want.weighted_y = products(want.weights, y2);
  expect_model(want, got);

  for (double x_new : {x[0] + 0.123, -7.77, 19.3, 1e-3}) {
    const double y_new = data.between(-1, 1);
    ASSERT_TRUE(got.add_point(x_new, y_new).has_value());
    reference_add(want, x_new, y_new);
    expect_model(want, got);
  }
  expect_evaluations(want, got, pair_probes(want.x, data));
}

// The refusal is strict: an abscissa exactly the double epsilon away is added.
TEST(LagrangeBits, InsertionAtExactlyEpsilonIsAdded) {
  const double eps = 2.220446049250313e-16;
  LagrangeCore got = test::fitted_xy<LagrangeCore>({0.0, 0.3}, {0.5, 0.7});
  Reference want = reference_fit({0.0, 0.3}, {0.5, 0.7});
  ASSERT_TRUE(got.add_point(eps, 0.9).has_value());
  reference_add(want, eps, 0.9);
  expect_model(want, got);
  EXPECT_FALSE(got.add_point(std::nextafter(eps, 0.0), 1.0).has_value());
  expect_model(want, got);
}

}  // namespace
}  // namespace kestrava
