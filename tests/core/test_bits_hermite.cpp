// The Hermite model against references written from its rules, bit for bit:
// the divided differences from the full table over the doubled nodes, the
// nested evaluation, and the batch in blocks of 8 and 4 with every remainder.
#include <gtest/gtest.h>

#include <vector>

#include "core/hermite_core.hpp"
#include "newton_form_bits.hpp"

namespace kestrava {
namespace {

using test::Data;
using test::NewtonData;
using test::SameBits;
using test::Vec;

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
  q[1][1] = dy[0];
  for (std::size_t i = 1; i < n; ++i) {
    q[2 * i + 1][1] = dy[i];
    q[2 * i][1] = (q[2 * i][0] - q[2 * i - 1][0]) / (z[2 * i] - z[2 * i - 1]);
  }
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

TEST(HermiteBits, CoefficientsAndEvaluationsEqualTheReference) {
  Data data(6);
  for (const NewtonData& s : test::newton_data_sets()) {
    SCOPED_TRACE(s.name);
    const Vec dy = data.values(s.x.size(), -0.3);
    HermiteCore got;
    ASSERT_TRUE(got.fit(s.x, s.y, dy).has_value());
    const HermiteReference want = reference_hermite(s.x, s.y, dy);
    EXPECT_TRUE(SameBits(want.nodes, got.doubled_nodes));
    EXPECT_TRUE(SameBits(want.coefficients, got.coefficients));
    test::expect_evaluations(got, want.coefficients, want.nodes, data.shuffled(test::probes(s.x, data, 6)));
  }
}

}  // namespace
}  // namespace kestrava
