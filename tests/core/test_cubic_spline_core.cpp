// Cubic spline model: the worked examples, the spline's defining conditions
// on random data, piece choice on every path, NaN queries, batch checks,
// refits, and the fused fit against its step-by-step reference.
#include <gtest/gtest.h>

#include "bit_reference.hpp"
#include "model_traits.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/cubic_spline_core.hpp"

namespace kestrava {
namespace {

using test::batch;
using test::bits;
using test::Data;
using test::eval;
using test::kInf;
using test::kNaN;
using test::SameBits;
using test::Vec;

CubicSplineCore fitted(Vec x, Vec y) { return test::fitted_xy<CubicSplineCore>(std::move(x), std::move(y)); }

Vec segment_fields(const CubicSplineCore& m) {
  Vec f;
  for (const SplineSegment& s : m.segments) f.insert(f.end(), {s.a, s.b, s.c, s.d, s.x_start});
  return f;
}

TEST(CubicSplineFit, RefusesBadInputInOrderAndKeepsThePreviousModel) {
  struct Case {
    Vec x, y;
    const char* text;
  };
  const Case cases[] = {
      {{0, 1, 2}, {0, 1, 2, 3}, "x and y must have the same length (3 vs 4)"},
      {{1}, {}, "x and y must have the same length (1 vs 0)"},
      {{1}, {2}, "Cubic spline interpolation requires at least 2 data points"},
      {{}, {}, "Cubic spline interpolation requires at least 2 data points"},
      {{0, 2, 1}, {1, 2, 3}, "x values must be strictly increasing"},
      {{3, 3}, {1, 2}, "x values must be strictly increasing"},
      {{0, 1, 2, 3, 2.5}, {1, 2, 3, 4, 5}, "x values must be strictly increasing"},
  };
  const CubicSplineCore m = fitted({0, 1, 2, 3}, {0, 1, 8, 27});
  for (const Case& c : cases) {
    test::expect_refused_both(
        CubicSplineCore{}, m, [&](CubicSplineCore& q) { return q.fit(c.x, c.y); }, c.text);
  }
  EXPECT_NEAR(eval(m, 0.5), 0.125, 1e-14);
}

TEST(CubicSplineFit, TwoPointsGiveTheLine) {
  CubicSplineCore m = fitted({0, 1}, {1, 3});
  EXPECT_EQ(segment_fields(m), (Vec{1, 2, 0, 0, 0}));
  EXPECT_FALSE(m.inv_spacing.has_value());
  for (auto [q, v] : {std::pair{-1.0, -1.0}, {0.5, 2.0}, {6.0, 13.0}}) {
    EXPECT_EQ(eval(m, q), v) << q;
    EXPECT_EQ(batch(m, {q}), Vec{v}) << q;
  }
}

TEST(CubicSplineFit, ThreePointsGiveOneParabola) {
  CubicSplineCore m = fitted({0, 1, 2}, {0, 1, 4});
  for (const SplineSegment& s : m.segments) {
    EXPECT_EQ(s.c, 1.0);
    EXPECT_EQ(s.d, 0.0);
  }
  EXPECT_EQ(eval(m, 2.5), 6.25);
  EXPECT_EQ(eval(m, -1), 1.0);
  EXPECT_EQ(batch(m, {-1, 2.5}), (Vec{1, 6.25}));

  // Off a uniform grid: still the parabola through the three points.
  CubicSplineCore r = fitted({-1, 0.5, 4}, {2, -1, 3});
  auto p = [](double q) {
    return 2 * (q - 0.5) * (q - 4) / (1.5 * 5) - 1 * (q + 1) * (q - 4) / (1.5 * -3.5) +
           3 * (q + 1) * (q - 0.5) / (5 * 3.5);
  };
  for (double q : {-3.0, 0.0, 1.0, 3.9, 7.0}) EXPECT_NEAR(eval(r, q), p(q), 1e-12) << q;
}

// Not-a-knot: data from any cubic is reproduced, extrapolation included.
TEST(CubicSplineFit, ReproducesCubicsAndParabolas) {
  struct Case {
    Vec x;
    double c3, c2, c1, c0;
  };
  const Case cases[] = {
      {{0, 1, 2, 3}, 1, 0, 0, 0},
      {{0, 1, 2, 3, 4, 5}, 1, 0, 0, 0},
      {{0, 1, 2, 3}, 0, 1, 0, 0},
      {{-2, -1.5, 0.25, 1, 3.5, 4, 7}, -0.5, 2, -1, 3},
      {{0.1, 0.2, 0.4, 0.7, 1.1}, 3, -2, 0.5, -1},
  };
  for (const Case& c : cases) {
    auto f = [&](double q) { return ((c.c3 * q + c.c2) * q + c.c1) * q + c.c0; };
    Vec y;
    for (double v : c.x) y.push_back(f(v));
    CubicSplineCore m = fitted(c.x, y);
    Vec xs;
    for (double q = c.x.front() - 3; q <= c.x.back() + 3; q += 0.125) xs.push_back(q);
    const Vec out = batch(m, xs);
    for (std::size_t k = 0; k < xs.size(); ++k) {
      const double tol = 1e-11 * (1 + std::fabs(f(xs[k])));
      EXPECT_NEAR(eval(m, xs[k]), f(xs[k]), tol) << xs[k];
      EXPECT_NEAR(out[k], f(xs[k]), tol) << xs[k];
    }
  }
  EXPECT_NEAR(eval(fitted({0, 1, 2, 3}, {0, 1, 8, 27}), 4), 64.0, 1e-12);
  // A parabola keeps its curvature at the first knot: c_0 = 1, not 0.
  EXPECT_NEAR(fitted({0, 1, 2, 3}, {0, 1, 4, 9}).segments[0].c, 1.0, 1e-14);
}

// The conditions that define the spline, checked from its pieces on random
// non-uniform data: each piece meets both its knots, first and second
// derivatives are continuous, and (n >= 4) the third derivative is too at the
// second and second-to-last knot.
TEST(CubicSplineFit, PiecesSatisfyTheSplineConditions) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> step(0.1, 3.0), val(-4, 4);
  for (std::size_t n = 4; n <= 14; ++n) {
    Vec x{val(rng)}, y;
    for (std::size_t i = 1; i < n; ++i) x.push_back(x.back() + step(rng));
    for (std::size_t i = 0; i < n; ++i) y.push_back(val(rng));
    CubicSplineCore m = fitted(x, y);
    ASSERT_EQ(m.segments.size(), n - 1);
    const double tol = 1e-9;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const SplineSegment& s = m.segments[i];
      const double h = x[i + 1] - x[i];
      EXPECT_EQ(s.a, y[i]);
      EXPECT_EQ(s.x_start, x[i]);
      EXPECT_NEAR(((s.d * h + s.c) * h + s.b) * h + s.a, y[i + 1], tol) << n << " " << i;
      if (i + 2 < n) {
        const SplineSegment& t = m.segments[i + 1];
        EXPECT_NEAR((3 * s.d * h + 2 * s.c) * h + s.b, t.b, tol) << n << " " << i;
        EXPECT_NEAR(3 * s.d * h + s.c, t.c, tol) << n << " " << i;
      }
    }
    EXPECT_NEAR(m.segments[0].d, m.segments[1].d, tol) << n;
    EXPECT_NEAR(m.segments[n - 3].d, m.segments[n - 2].d, tol) << n;
  }
}

// Four knots off a uniform grid: one cubic, and its values on both paths to
// the last bit. The single query at an interior knot starts the next piece
// (t = 0, the stored y); a sorted batch ends the piece on its left there.
TEST(CubicSplineQuery, WorkedExampleAtAnInteriorKnot) {
  CubicSplineCore m = fitted({2, 3, 8, 18}, {6, 5, 6, 3});
  EXPECT_FALSE(m.inv_spacing.has_value());
  EXPECT_EQ(bits(eval(m, 8.0)), bits(6.0));
  EXPECT_EQ(bits(batch(m, {8.0})[0]), bits(6.000000000000001));
  for (const SplineSegment& s : m.segments) EXPECT_NEAR(s.d, -0.0145833, 1e-7);
  for (double knot : {2.0, 3.0, 18.0}) EXPECT_NEAR(batch(m, {knot})[0], eval(m, knot), 1e-14);
  EXPECT_EQ(eval(m, 2.0), 6.0);
  EXPECT_EQ(eval(m, 3.0), 5.0);
}

// Piece choice, seen through pieces that differ: y alternates, so every
// piece is a different cubic and its neighbours miss a query on it.
TEST(CubicSplineQuery, TakesThePieceStartingAtTheKnotBelow) {
  struct Case {
    double q;
    std::size_t piece;
  };
  const Case cases[] = {
      {-5, 0}, {0.0, 0}, {0.4, 0}, {1.0, 1}, {1.3, 1}, {2.7, 2}, {3.2, 3}, {4.0, 4}, {4.9, 4}, {5.0, 4}, {9.0, 4},
  };
  const Vec y{0, 1, -1, 2, 0, 1};
  for (const Vec& x : {Vec{0, 1, 2, 3, 4, 5}, Vec{0, 1, 2, 3, 4, 5.25}}) {
    CubicSplineCore m = fitted(x, y);
    EXPECT_EQ(m.inv_spacing.has_value(), x.back() == 5);
    for (const Case& c : cases) {
      const double q = c.q == 5.0 ? x.back() : c.q;
      const SplineSegment& s = m.segments[c.piece];
      const double t = q - s.x_start;
      const double expected = ((s.d * t + s.c) * t + s.b) * t + s.a;
      EXPECT_EQ(bits(eval(m, q)), bits(expected)) << q << " on " << x.back();
    }
  }
}

TEST(CubicSplineQuery, InteriorKnotsReturnTheirValuesExactly) {
  const Vec x{-1.5, -0.3, 0.1, 0.75, 2.2, 2.3, 5};
  const Vec y{0.3, 1.0 / 3.0, -2.7, 1e-3, 4.4, 4.1, -0.9};
  CubicSplineCore m = fitted(x, y);
  for (std::size_t i = 0; i + 1 < x.size(); ++i) EXPECT_EQ(bits(eval(m, x[i])), bits(y[i])) << i;
}

TEST(CubicSplineQuery, NaNQueryGivesNaNOnEveryPath) {
  for (const Vec& x : {Vec{0, 1, 2, 3, 4}, Vec{0, 1, 2.5, 3, 4}, Vec{0, 1}, Vec{0, 1, 3}}) {
    Vec y(x.size());
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = std::sin(3.0 * i);
    CubicSplineCore m = fitted(x, y);
    EXPECT_TRUE(std::isnan(eval(m, NAN))) << x.size();
    EXPECT_TRUE(std::isnan(batch(m, {NAN})[0])) << x.size();
    const Vec out = batch(m, {0.5, NAN, 2.7, -1});  // NaN makes the batch unsorted
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_EQ(bits(Vec{out[0], out[2], out[3]}), bits(Vec{eval(m, 0.5), eval(m, 2.7), eval(m, -1)}));
  }
}

// A NaN abscissa passes the increase check; queries on every path still end.
TEST(CubicSplineQuery, NaNKnotsNeverHangOrCrash) {
  for (const Vec& x : {Vec{0, 1, NAN, 3}, Vec{0, NAN, 2, 3, 4}, Vec{0, 1, 2, NAN}}) {
    const Vec y(x.size(), 1.0);
    CubicSplineCore m = fitted(x, y);
    for (double q : Vec{-1, 0.5, 1.5, 2.5, 3.5, 9, NAN}) (void)eval(m, q);
    (void)batch(m, {-1, 0.5, 1.5, 2.5, 3.5, 9});
    (void)batch(m, {2.5, 0.5, NAN, 9, -1});
  }
}

TEST(CubicSplineFit, RefitReplacesEverything) {
  Vec x10, y10;
  for (int i = 0; i < 10; ++i) {
    x10.push_back(i);
    y10.push_back(i * i * i);
  }
  CubicSplineCore m = fitted(x10, y10);
  EXPECT_EQ(m.segments.size(), 9u);
  EXPECT_EQ(m.inv_spacing, 1.0);
  ASSERT_TRUE(m.fit({0, 1, 3, 4, 6}, {5, 5, 5, 5, 5}).has_value());
  EXPECT_EQ(m.segments.size(), 4u);
  EXPECT_EQ(m.x_values, (Vec{0, 1, 3, 4, 6}));
  EXPECT_FALSE(m.inv_spacing.has_value());
  EXPECT_NEAR(eval(m, 100), 5.0, 1e-9);
}

// The fit's passes fused into the pieces' storage against the step-by-step
// reference.

Vec flat(std::span<const SplineSegment> pieces) {
  Vec f;
  for (const SplineSegment& p : pieces) f.insert(f.end(), {p.a, p.b, p.c, p.d, p.x_start});
  return f;
}

// Two fitted splines hold the same model, bit for bit.
void expect_same_spline(const CubicSplineCore& want, const CubicSplineCore& got) {
  EXPECT_TRUE(SameBits(flat(want.segments), flat(got.segments)));
  EXPECT_TRUE(SameBits(want.x_values, got.x_values));
  EXPECT_EQ(want.fitted, got.fitted);
  ASSERT_EQ(want.inv_spacing.has_value(), got.inv_spacing.has_value());
  if (want.inv_spacing) {
    EXPECT_TRUE(SameBits(*want.inv_spacing, *got.inv_spacing));
  }
  ASSERT_EQ(want.search_guess.has_value(), got.search_guess.has_value());
  if (want.search_guess) {
    EXPECT_TRUE(SameBits(want.search_guess->x0, got.search_guess->x0));
    EXPECT_TRUE(SameBits(want.search_guess->scale, got.search_guess->scale));
  }
}

// Sizes around the special rows (2, 3 and 4 points have no general row),
// steps from uniform to 12 decades apart, values with NaN, infinities,
// signed zeros and subnormals, knots with NaN and infinite ends, steps whose
// squares overflow or vanish: the fit's pieces equal the step-by-step ones.
TEST(SplineFitPasses, PiecesEqualTheStepByStepReference) {
  Data data(131);
  struct Case {
    std::string name;
    Vec x, y;
  };
  std::vector<Case> cases;
  for (std::size_t n : {2, 3, 4, 5, 6, 7, 40, 1001}) {
    cases.push_back({"random " + std::to_string(n), data.knots(n), data.values(n)});
  }
  Vec wide(30), grid = test::grid(30, -1.0, 0.1);
  double v = -3.0;
  for (double& w : wide) {
    w = v;
    v = v + std::pow(10.0, data.between(-6.0, 6.0));
  }
  cases.push_back({"steps 12 decades apart", wide, data.values(30)});
  cases.push_back({"grid", grid, data.values(30)});
  cases.push_back({"near grid", test::grid(600, 1e6, 1.0 / 599.0), data.values(600)});
  cases.push_back({"nasty y", data.knots(9), {kNaN, 1e300, -0.0, 4.9e-324, -kInf, 0.0, kInf, -1e-310, 2.0}});
  cases.push_back({"NaN knot", {0.0, 0.5, kNaN, 1.5, 2.0, 2.5}, data.values(6)});
  cases.push_back({"infinite ends", {-kInf, 0.0, 1.0, 2.0, kInf}, data.values(5)});
  cases.push_back({"huge steps", {-1e300, -1e299, 0.0, 1e299, 1e300}, data.values(5)});
  cases.push_back({"tiny steps", {0.0, 1e-170, 2e-170, 4e-170, 5e-170}, data.values(5)});
  cases.push_back({"subnormal steps", {0.0, 4.9e-324, 1e-323, 2e-323, 1e-322}, data.values(5)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec want = flat(detail::spline_pieces_reference(c.x, c.y));
    CubicSplineCore m = test::fitted_xy<CubicSplineCore>(c.x, c.y);
    EXPECT_TRUE(SameBits(want, flat(m.segments)));
    CubicSplineCore from;
    ASSERT_TRUE(from.fit_from(c.x, c.y).has_value());
    expect_same_spline(m, from);
  }
}

// A refit writes over the storage of the pieces before it where the sizes
// allow: every size after every other, and a failed fit in between; sizes
// on both sides of the large-page block (52429 pieces and up), whose
// storage is not zeroed before the fit writes it. The fit of the caller's
// arrays writes the knots over the old ones too.
TEST(SplineFitPasses, RefitsOverOldPiecesEqualFreshFits) {
  Data data(137);
  CubicSplineCore m, from;
  for (std::size_t n : {9, 5, 9, 2, 4, 100, 60, 3, 1001, 7, 1000, 60001, 52430, 52429, 200000, 9, 52430}) {
    const Vec x = data.knots(n), y = data.values(n);
    SCOPED_TRACE(n);
    EXPECT_EQ(m.fit(Vec{0.0, 1.0, 0.5}, Vec{1.0, 2.0, 3.0}).error(), "x values must be strictly increasing");
    ASSERT_TRUE(m.fit(x, y).has_value());
    EXPECT_TRUE(SameBits(flat(detail::spline_pieces_reference(x, y)), flat(m.segments)));
    if (detail::LargePageAllocator<SplineSegment>::mapped(m.segments.capacity())) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m.segments.data()) % detail::kLargePage, 0u);
    }
    if (n % 2 == 0) from = CubicSplineCore{};  // fresh storage now and then
    ASSERT_TRUE(from.fit_from(x, y).has_value());
    expect_same_spline(m, from);
  }
}

// The fit of the caller's arrays refuses what the fit refuses, with its
// text, in its order of checks, and leaves the model as it was.
TEST(SplineFitPasses, FitOfTheCallersArraysRefusesAsTheFit) {
  const Vec nan_pair = {0.0, kNaN, 0.0};  // each pair holds the NaN, so both pass
  const std::vector<std::pair<Vec, Vec>> refused = {
      {{0.0, 1.0, 2.0}, {1.0, 2.0}},       // lengths before the count
      {{1.0}, {1.0, 2.0}},                 // lengths before the count
      {{3.0}, {1.0}},                      // the count before the order
      {{}, {}},                            // no points
      {{0.0, 1.0, 1.0}, {1.0, 2.0, 3.0}},  // equal neighbours
      {{-0.0, 0.0}, {1.0, 2.0}},           // signed zeros are equal
      {{0.0, 2.0, 1.0, kNaN}, {1.0, 2.0, 3.0, 4.0}},
  };
  Data data(151);
  const Vec x = data.knots(40), y = data.values(40);
  const CubicSplineCore fitted = test::fitted_xy<CubicSplineCore>(x, y);
  for (const auto& [rx, ry] : refused) {
    SCOPED_TRACE(::testing::PrintToString(rx));
    CubicSplineCore by_copy = fitted, from = fitted;
    const Result<void> want = by_copy.fit(rx, ry), got = from.fit_from(rx, ry);
    ASSERT_FALSE(want.has_value());
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(want.error(), got.error());
    expect_same_spline(fitted, from);
  }
  CubicSplineCore from;
  EXPECT_TRUE(from.fit_from(nan_pair, Vec{1.0, 2.0, 3.0}).has_value());
}

}  // namespace
}  // namespace kestrava
