// Newton and Hermite models against references written from their rules, bit
// for bit: the divided differences (Hermite's from the full table), the nested
// evaluation, and the batch in blocks of 8 and 4 with every remainder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bit_reference.hpp"
#include "core/hermite_core.hpp"
#include "core/newton_core.hpp"

namespace kestrava {
namespace {

using test::Data;
using test::kInf;
using test::kNaN;
using test::SameBits;
using test::Vec;

// c[i] = (c[i] - c[i-1]) / (x[i] - x[i-j]), columns ascending, rows from the bottom.
Vec reference_newton(const Vec& x, const Vec& y) {
  Vec c = y;
  const std::size_t n = x.size();
  for (std::size_t j = 1; j < n; ++j) {
    // Rows run from the bottom so that c[i - 1] still holds the previous column when c[i] is
    // overwritten; the inner loop stops at i == j, so i - 1 never wraps.
    for (std::size_t i = n - 1; i >= j; --i) {
      const double num = c[i] - c[i - 1];
      const double den = x[i] - x[i - j];
      c[i] = num / den;
    }
  }
  return c;
}

// The doubled nodes z and the diagonal of the Hermite table, which are the Newton coefficients on
// those nodes.
struct HermiteReference {
  Vec nodes, coefficients;
};

// The full table Q of 2n rows and columns, zero-filled, then its diagonal.
HermiteReference reference_hermite(const Vec& x, const Vec& y, const Vec& dy) {
  const std::size_t n = x.size(), m = 2 * n;
  Vec z;
  for (double v : x) {
    z.push_back(v);
    z.push_back(v);
  }
  std::vector<Vec> q(m, Vec(m, 0.0));
  for (std::size_t i = 0; i < n; ++i) q[2 * i][0] = q[2 * i + 1][0] = y[i];
  // Row 1 repeats node 0, so its first difference is the derivative; q[0][1] stays 0.0 and is
  // never read, since column 2 starts at row 2.
  q[1][1] = dy[0];
  // Odd rows repeat a node and take its derivative, where a quotient would be 0/0; even rows join
  // node i - 1 to node i, so their divisor is x[i] - x[i - 1].
  for (std::size_t i = 1; i < n; ++i) {
    q[2 * i + 1][1] = dy[i];
    q[2 * i][1] = (q[2 * i][0] - q[2 * i - 1][0]) / (z[2 * i] - z[2 * i - 1]);
  }
  // For x = {0, 1}, y = {1, 3}, dy = {2, 4}: z = {0, 0, 1, 1}, column 1 holds 2, 2, 4 in rows 1 to
  // 3, column 2 holds 0, 2 and column 3 holds 2, so the diagonal is {1, 2, 0, 2}, giving p(1) = 3
  // and p'(1) = 4.
  for (std::size_t j = 2; j < m; ++j) {
    for (std::size_t i = j; i < m; ++i) {
      const double num = q[i][j - 1] - q[i - 1][j - 1];
      const double den = z[i] - z[i - j];
      q[i][j] = num / den;
    }
  }
  HermiteReference r{z, {}};
  for (std::size_t k = 0; k < m; ++k) r.coefficients.push_back(q[k][k]);
  return r;
}

double reference_nested(const Vec& c, const Vec& z, double x) {
  double p = c.back();
  // Horner from the top coefficient down: k runs from c.size() - 2 to 0, so the last node is never
  // used, and c must not be empty.
  for (std::size_t k = c.size() - 1; k-- > 0;) {
    const double d = x - z[k];
    const double product = p * d;
    p = product + c[k];
  }
  return p;
}

template <class Model>
void expect_evaluations(const Model& got, const Vec& c, const Vec& z, const Vec& queries) {
  Vec want, singles;
  for (double q : queries) {
    want.push_back(reference_nested(c, z, q));
    singles.push_back(test::eval(got, q));
  }
  EXPECT_TRUE(SameBits(want, singles)) << "single";
  // Every batch length up to 21 covers each mix of blocks of 8, one of 4 and singles.
  for (std::size_t len = 0; len <= 21 && len <= queries.size(); ++len) {
    const Vec xs(queries.begin(), queries.begin() + static_cast<std::ptrdiff_t>(len));
    EXPECT_TRUE(SameBits(Vec(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(len)), test::batch(got, xs)))
        << "batch of " << len;
  }
  // The whole batch also covers lengths above 21.
  EXPECT_TRUE(SameBits(want, test::batch(got, queries))) << "whole batch";
}

struct DataSet {
  std::string name;
  Vec x, y;
};

// The shuffled sets give unsorted nodes of 1 to 11 points; "repeated" puts 1.1 twice, so some
// differences divide by zero, and the last two sets carry non-finite, subnormal and extreme
// values, all compared bit for bit.
std::vector<DataSet> data_sets() {
  Data data(211);
  std::vector<DataSet> sets;
  for (std::size_t n : {1, 2, 3, 6, 11}) {
    sets.push_back({"shuffled" + std::to_string(n), data.shuffled(data.knots(n)), data.values(n)});
  }
  sets.push_back({"repeated", {0.3, 1.1, 1.1, -0.4}, {0.7, 0.1, 0.2, 0.9}});
  sets.push_back({"nasty-y", {0.1, 0.5, 0.9, 1.7, 2.2}, {kNaN, 1e300, -0.0, 4.9e-324, kInf}});
  sets.push_back({"huge-and-tiny-x", {1e-300, -1e-310, 1e150, -1e150, 0.3}, data.values(5)});
  return sets;
}

// Newton coefficients live over the given nodes, so x_values must equal s.x bit for bit and the
// nested reference uses s.x as its nodes.
TEST(NewtonBits, CoefficientsAndEvaluationsEqualTheReference) {
  Data data(5);
  for (const DataSet& s : data_sets()) {
    SCOPED_TRACE(s.name);
    const NewtonCore got = test::fitted_xy<NewtonCore>(s.x, s.y);
    const Vec c = reference_newton(s.x, s.y);
    EXPECT_TRUE(SameBits(c, got.coefficients));
    EXPECT_TRUE(SameBits(s.x, got.x_values));
    expect_evaluations(got, c, s.x, data.shuffled(test::probes(s.x, data, 6)));
  }
}

TEST(HermiteBits, CoefficientsAndEvaluationsEqualTheReference) {
  Data data(6);
  for (const DataSet& s : data_sets()) {
    SCOPED_TRACE(s.name);
    const Vec dy = data.values(s.x.size(), -0.3);
    HermiteCore got;
    // ASSERT returns from the whole test body, so a failed fit ends every remaining data set too.
    ASSERT_TRUE(got.fit(s.x, s.y, dy).has_value());
    const HermiteReference want = reference_hermite(s.x, s.y, dy);
    EXPECT_TRUE(SameBits(want.nodes, got.doubled_nodes));
    EXPECT_TRUE(SameBits(want.coefficients, got.coefficients));
    // Hermite evaluation nests over the doubled nodes, while the probes are still drawn around the
    // original x.
    expect_evaluations(got, want.coefficients, want.nodes, data.shuffled(test::probes(s.x, data, 6)));
  }
}

}  // namespace
}  // namespace kestrava
