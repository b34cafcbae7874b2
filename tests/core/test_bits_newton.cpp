// The Newton model against references written from its rules, bit for bit:
// the divided differences, the nested evaluation, and the batch in blocks of 8
// and 4 with every remainder.
#include <gtest/gtest.h>

#include <vector>

#include "core/newton_core.hpp"
#include "newton_form_bits.hpp"

namespace kestrava {
namespace {

using test::Data;
using test::NewtonData;
using test::SameBits;
using test::Vec;

// c[i] = (c[i] - c[i-1]) / (x[i] - x[i-j]), columns ascending, rows from the bottom.
Vec reference_newton(const Vec& x, const Vec& y) {
  Vec c = y;
  const std::size_t n = x.size();
  for (std::size_t j = 1; j < n; ++j) {
    for (std::size_t i = n - 1; i >= j; --i) {
      const double num = c[i] - c[i - 1];
      const double den = x[i] - x[i - j];
      c[i] = num / den;
    }
  }
  return c;
}

TEST(NewtonBits, CoefficientsAndEvaluationsEqualTheReference) {
  Data data(5);
  for (const NewtonData& s : test::newton_data_sets()) {
    SCOPED_TRACE(s.name);
    const NewtonCore got = test::fitted_xy<NewtonCore>(s.x, s.y);
    const Vec c = reference_newton(s.x, s.y);
    EXPECT_TRUE(SameBits(c, got.coefficients));
    EXPECT_TRUE(SameBits(s.x, got.x_values));
    test::expect_evaluations(got, c, s.x, data.shuffled(test::probes(s.x, data, 6)));
  }
}

}  // namespace
}  // namespace kestrava
