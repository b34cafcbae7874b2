// The evaluation contract all nine models share, once for each: an unfitted
// model refuses single and batch evaluation in its order of checks, a batch
// with lengths that differ or no queries, a batch equal to the single
// evaluation where the model promises it, and a refused fit that changes
// nothing. What is particular to a model lives in its own file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_traits.hpp"
#include "test_support.hpp"

namespace kestrava {
namespace {

using test::bits_any_nan;
using test::expect_error;
using test::Traits;
using test::Vec;

constexpr double kSentinel = -12345.0;

std::string mismatch_text(std::size_t in, std::size_t out) {
  return "input and output must have the same length (" + std::to_string(in) + " vs " + std::to_string(out) + ")";
}

template <class M>
class SharedContract : public ::testing::Test {};

using Models = ::testing::Types<LinearCore, NewtonCore, HermiteCore, LagrangeCore, ChebyshevCore, QuadraticCore,
                                CubicSplineCore, LeastSquaresCore, RBFCore>;

struct ModelName {
  template <class M>
  static std::string GetName(int) {
    return Traits<M>::name;
  }
};

TYPED_TEST_SUITE(SharedContract, Models, ModelName);

TYPED_TEST(SharedContract, UnfittedModelRefusesInItsOrderOfChecks) {
  using T = Traits<TypeParam>;
  const std::string not_fitted = "Interpolator not fitted. " + std::string(T::hint);
  const TypeParam m = T::unfitted();
  ASSERT_FALSE(m.fitted);
  for (double q : {0.3, test::kNaN}) expect_error(m.evaluate_single(q), not_fitted);

  struct Case {
    std::size_t in, out;
    bool mismatched;
  };
  for (const Case& c : {Case{0, 0, false}, Case{3, 3, false}, Case{2, 3, true}, Case{0, 2, true}}) {
    SCOPED_TRACE(::testing::Message() << c.in << " queries into " << c.out);
    const Vec xs(c.in, 0.3);
    Vec out(c.out, kSentinel);
    expect_error(m.fill_many(xs, out),
                 T::lengths_before_fitted && c.mismatched ? mismatch_text(c.in, c.out) : not_fitted);
    EXPECT_EQ(out, Vec(c.out, kSentinel));
  }
}

TYPED_TEST(SharedContract, BatchOfOtherLengthWritesNothing) {
  for (const auto& f : Traits<TypeParam>::fitted()) {
    SCOPED_TRACE(f.label);
    for (std::size_t in : {0u, 2u, 3u, 9u}) {
      for (std::size_t out_len : {0u, 3u, 8u}) {
        if (in == out_len) continue;
        const Vec xs(f.queries.begin(), f.queries.begin() + static_cast<std::ptrdiff_t>(in));
        Vec out(out_len, kSentinel);
        expect_error(f.model.fill_many(xs, out), mismatch_text(in, out_len));
        EXPECT_EQ(out, Vec(out_len, kSentinel));
      }
    }
  }
}

TYPED_TEST(SharedContract, EmptyBatchSucceeds) {
  for (const auto& f : Traits<TypeParam>::fitted()) {
    Vec none;
    EXPECT_TRUE(f.model.fill_many(none, none).has_value()) << f.label;
  }
}

// Every prefix up to 20 (block widths and their remainders) and the whole
// query list: knots, their neighbouring doubles, both sides of the data,
// zeros, subnormals, huge, infinite and NaN queries. Which NaN comes out
// (propagated from an operand or made anew) no rule fixes, so NaN results are
// compared only as NaN.
TYPED_TEST(SharedContract, BatchEqualsSingleBitForBitWherePromised) {
  for (const auto& f : Traits<TypeParam>::fitted()) {
    if (f.batch == test::SameAsSingle::never) continue;
    SCOPED_TRACE(f.label);
    for (std::size_t count = 0; count <= std::min<std::size_t>(20, f.queries.size()); ++count) {
      const Vec xs(f.queries.begin(), f.queries.begin() + static_cast<std::ptrdiff_t>(count));
      if (f.batch == test::SameAsSingle::unsorted && test::is_sorted_batch(xs)) continue;
      EXPECT_EQ(bits_any_nan(test::batch(f.model, xs)), bits_any_nan(test::singles(f.model, xs))) << "count " << count;
    }
    ASSERT_FALSE(test::is_sorted_batch(f.queries));
    EXPECT_EQ(bits_any_nan(test::batch(f.model, f.queries)), bits_any_nan(test::singles(f.model, f.queries)));
  }
}

TYPED_TEST(SharedContract, RefusedFitLeavesTheModelAsItWas) {
  using T = Traits<TypeParam>;
  test::expect_refused(T::unfitted(), T::refused_fit, T::refused_text);
  for (const auto& f : T::fitted()) {
    SCOPED_TRACE(f.label);
    test::expect_refused(f.model, T::refused_fit, T::refused_text);
  }
}

}  // namespace
}  // namespace kestrava
