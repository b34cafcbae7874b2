// Message texts of the error kinds, and the batch checks' order.
#include <gtest/gtest.h>

#include "core/core_error.hpp"
#include "core/core_trait.hpp"
#include "test_support.hpp"

namespace kestrava {
namespace {

// Each error kind is turned into its exact user-facing text, including the fit hints and both
// names in a length mismatch.
TEST(CoreError, EveryKindFormsItsText) {
  struct Case {
    CoreError error;
    const char* text;
  };
  // The largest 64-bit size prints in full, with no wrap or sign.
  Case cases[] = {
      {CoreError::NotFitted{kHintFitXY}, "Interpolator not fitted. Call fit(x, y) first."},
      {CoreError::NotFitted{kHintFitXYDy}, "Interpolator not fitted. Call fit(x, y, dy) first."},
      {CoreError::NotFitted{kHintFitY}, "Interpolator not fitted. Call fit(y) first."},
      {CoreError::LengthMismatch{3, 2, "x", "y"}, "x and y must have the same length (3 vs 2)"},
      {CoreError::LengthMismatch{18446744073709551615u, 0, "input", "output"},
       "input and output must have the same length (18446744073709551615 vs 0)"},
      {CoreError::EmptyInput{"x, y, and dy"}, "x, y, and dy cannot be empty"},
      {CoreError::NotDistinct{"x values"}, "x values must be distinct"},
      {CoreError::Custom{"epsilon must be positive"}, "epsilon must be positive"},
  };
  for (Case& c : cases) EXPECT_EQ(CoreError::message(std::move(c.error)), c.text);
}

TEST(CheckBatch, NotFittedComesBeforeLengths) {
  // Fitted state and lengths are both wrong here, and the not-fitted text wins.
  test::expect_error(check_batch(false, kHintFitXY, 2, 3), "Interpolator not fitted. Call fit(x, y) first.");
  // Once fitted, the same lengths 2 and 3 report the mismatch in input-then-output order.
  test::expect_error(check_batch(true, kHintFitXY, 2, 3), "input and output must have the same length (2 vs 3)");
  // An empty input with an empty output passes, so an empty batch is not an error.
  EXPECT_TRUE(check_batch(true, kHintFitXY, 0, 0).has_value());
}

}  // namespace
}  // namespace kestrava
