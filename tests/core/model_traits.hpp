// What the tests of the shared evaluation contract need to know of each of the
// nine models: how to build one unfitted and fitted, its not-fitted hint, the
// order of its batch checks, where its batch promises the single evaluation's
// bits, one refused fit, and its whole state as bits.
//
// Per-model tests use the same state to check that a refused call leaves a
// model exactly as it was (expect_refused).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bit_reference.hpp"
#include "core/chebyshev_core.hpp"
#include "core/cubic_spline_core.hpp"
#include "core/hermite_core.hpp"
#include "core/lagrange_core.hpp"
#include "core/least_squares_core.hpp"
#include "core/linear_core.hpp"
#include "core/newton_core.hpp"
#include "core/quadratic_core.hpp"
#include "core/rbf_core.hpp"
#include "test_support.hpp"

namespace kestrava::test {

// A model's fields as bit patterns, lengths and flags included, so that two
// states compare equal only when every field is the same to the bit.
class State {
 public:
  State& number(double d) {
    b_.push_back(bits(d));
    return *this;
  }
  State& numbers(std::span<const double> v) {
    b_.push_back(v.size());
    for (double d : v) number(d);
    return *this;
  }
  State& maybe(const std::optional<double>& d) {
    b_.push_back(d.has_value());
    return d ? number(*d) : *this;
  }
  State& count(std::uint64_t n) {
    b_.push_back(n);
    return *this;
  }
  std::vector<std::uint64_t> done() const { return b_; }

 private:
  std::vector<std::uint64_t> b_;
};

// Where a model's batch promises the single evaluation's bits: on every
// batch, only on a batch that is not sorted (a sorted one walks the knots and
// may take a knot's value from the piece on its left), or nowhere.
enum class SameAsSingle { always, unsorted, never };

// A batch is sorted when each query is at most the next; a NaN makes it unsorted.
inline bool is_sorted_batch(const Vec& xs) {
  for (std::size_t i = 1; i < xs.size(); ++i) {
    if (!(xs[i - 1] <= xs[i])) return false;
  }
  return true;
}

// A fitted model with the queries a test sends it.
template <class M>
struct Fitted {
  std::string label;
  M model;
  Vec queries;
  SameAsSingle batch;
};

template <class M>
struct Traits;

// Knot-probing queries in no order: every model whose batch walks sorted
// queries takes each of these as the single evaluation does.
inline Vec unsorted_probes(const Vec& x, std::uint64_t seed) {
  Data data(seed);
  Vec knots = x;
  std::sort(knots.begin(), knots.end());
  return data.shuffled(probes(knots, data));
}

inline Vec finite_points(std::span<const double> x) {
  Vec q;
  for (double d : x) {
    if (std::isfinite(d)) q.insert(q.end(), {d, d + 0.37});
  }
  return q;
}

template <>
struct Traits<LinearCore> {
  static constexpr const char* name = "Linear";
  static constexpr std::string_view hint = "Call fit(x, y) first.";
  static constexpr bool lengths_before_fitted = false;
  static LinearCore unfitted() { return {}; }
  static std::vector<Fitted<LinearCore>> fitted() {
    Data data(101);
    const Vec ragged = data.shuffled(data.knots(9)), uniform = grid(9, -0.7, 0.1);
    return {
        {"ragged", fitted_xy<LinearCore>(ragged, data.values(9)), unsorted_probes(ragged, 1), SameAsSingle::unsorted},
        {"uniform", fitted_xy<LinearCore>(uniform, data.values(9)), unsorted_probes(uniform, 2),
         SameAsSingle::unsorted}};
  }
  static Result<void> refused_fit(LinearCore& m) { return m.fit({0.1, 0.2, 0.3}, {1, 2}); }
  static constexpr std::string_view refused_text = "x and y must have the same length (3 vs 2)";
  static std::vector<std::uint64_t> state(const LinearCore& m) {
    return State()
        .maybe(m.inv_spacing)
        .numbers(m.x_values)
        .numbers(m.y_values)
        .numbers(m.slopes)
        .count(m.fitted)
        .done();
  }
  static Vec points(const LinearCore& m) { return finite_points(m.x_values); }
};

template <>
struct Traits<NewtonCore> {
  static constexpr const char* name = "Newton";
  static constexpr std::string_view hint = "Call fit(x, y) first.";
  static constexpr bool lengths_before_fitted = false;
  static NewtonCore unfitted() { return {}; }
  static std::vector<Fitted<NewtonCore>> fitted() {
    Data data(102);
    const Vec x = data.shuffled(data.knots(7));
    return {{"random", fitted_xy<NewtonCore>(x, data.values(7)), unsorted_probes(x, 3), SameAsSingle::always}};
  }
  static Result<void> refused_fit(NewtonCore& m) { return m.fit({0.1, 0.2, 0.3}, {1, 2}); }
  static constexpr std::string_view refused_text = "x and y must have the same length (3 vs 2)";
  static std::vector<std::uint64_t> state(const NewtonCore& m) {
    return State().numbers(m.x_values).numbers(m.coefficients).count(m.fitted).done();
  }
  static Vec points(const NewtonCore& m) { return finite_points(m.x_values); }
};

template <>
struct Traits<HermiteCore> {
  static constexpr const char* name = "Hermite";
  static constexpr std::string_view hint = "Call fit(x, y, dy) first.";
  static constexpr bool lengths_before_fitted = false;
  static HermiteCore unfitted() { return {}; }
  static std::vector<Fitted<HermiteCore>> fitted() {
    Data data(103);
    const Vec x = data.shuffled(data.knots(6));
    HermiteCore m;
    EXPECT_TRUE(m.fit(x, data.values(6), data.values(6, 3.0)).has_value());
    return {{"random", m, unsorted_probes(x, 4), SameAsSingle::always}};
  }
  static Result<void> refused_fit(HermiteCore& m) { return m.fit({0.1, 0.2, 0.3}, {1, 2}, {1, 2, 3}); }
  static constexpr std::string_view refused_text = "x and y/dy must have the same length (3 vs 2)";
  static std::vector<std::uint64_t> state(const HermiteCore& m) {
    return State()
        .numbers(m.x_values)
        .numbers(m.y_values)
        .numbers(m.dy_values)
        .numbers(m.doubled_nodes)
        .numbers(m.coefficients)
        .count(m.fitted)
        .done();
  }
  static Vec points(const HermiteCore& m) { return finite_points(m.x_values); }
};

template <>
struct Traits<LagrangeCore> {
  static constexpr const char* name = "Lagrange";
  static constexpr std::string_view hint = "Call fit(x, y) first.";
  static constexpr bool lengths_before_fitted = false;
  static LagrangeCore unfitted() { return {}; }
  static std::vector<Fitted<LagrangeCore>> fitted() {
    Data data(104);
    const Vec x = data.shuffled(data.knots(8));
    return {{"random", fitted_xy<LagrangeCore>(x, data.values(8)), unsorted_probes(x, 5), SameAsSingle::always}};
  }
  static Result<void> refused_fit(LagrangeCore& m) { return m.fit({0.1, 0.2, 0.3}, {1, 2}); }
  static constexpr std::string_view refused_text = "x and y must have the same length (3 vs 2)";
  static std::vector<std::uint64_t> state(const LagrangeCore& m) {
    return State()
        .numbers(m.x_values)
        .numbers(m.y_values)
        .numbers(m.weights)
        .numbers(m.weighted_y)
        .count(m.fitted)
        .done();
  }
  static Vec points(const LagrangeCore& m) { return finite_points(m.x_values); }
};

template <>
struct Traits<ChebyshevCore> {
  static constexpr const char* name = "Chebyshev";
  static constexpr std::string_view hint = "Call fit(y) first.";
  static constexpr bool lengths_before_fitted = false;
  static ChebyshevCore unfitted() { return ChebyshevCore::create(9, -1.3, 2.1, true).value(); }
  // Queries inside the interval (the batch refuses any other) and NaN, which
  // passes the range check.
  static Vec inside(const ChebyshevCore& m) {
    Data data(6);
    Vec nodes = m.nodes;
    std::sort(nodes.begin(), nodes.end());
    Vec q = {m.x_min, m.x_max};
    for (double d : probes(nodes, data)) {
      if (std::isnan(d) || (d >= m.x_min && d <= m.x_max)) q.push_back(d);
    }
    return data.shuffled(q);
  }
  // The Clenshaw batch maps queries by scale and offset, not as the single
  // evaluation does; the direct batch promises its bits.
  static std::vector<Fitted<ChebyshevCore>> fitted() {
    Data data(105);
    const Vec y = data.values(9);
    std::vector<Fitted<ChebyshevCore>> out;
    for (bool clenshaw : {true, false}) {
      ChebyshevCore m = ChebyshevCore::create(9, -1.3, 2.1, clenshaw).value();
      EXPECT_TRUE(m.fit(y).has_value());
      out.push_back(
          {clenshaw ? "clenshaw" : "direct", m, inside(m), clenshaw ? SameAsSingle::never : SameAsSingle::always});
    }
    return out;
  }
  static Result<void> refused_fit(ChebyshevCore& m) { return m.fit(Vec(8, 0.5)); }
  static constexpr std::string_view refused_text = "Expected 9 y values (one for each Chebyshev node), got 8";
  static std::vector<std::uint64_t> state(const ChebyshevCore& m) {
    return State()
        .numbers(m.nodes)
        .numbers(m.coefficients)
        .number(m.x_min)
        .number(m.x_max)
        .count(m.n_points)
        .count(m.use_clenshaw)
        .count(m.fitted)
        .done();
  }
  static Vec points(const ChebyshevCore& m) { return m.nodes; }
};

template <>
struct Traits<QuadraticCore> {
  static constexpr const char* name = "Quadratic";
  static constexpr std::string_view hint = "Call fit(x, y) first.";
  static constexpr bool lengths_before_fitted = false;
  static QuadraticCore unfitted() { return {}; }
  static std::vector<Fitted<QuadraticCore>> fitted() {
    Data data(106);
    const Vec ragged = data.knots(10), uniform = grid(10, 0.3, 0.37);
    return {{"ragged", fitted_xy<QuadraticCore>(ragged, data.values(10)), unsorted_probes(ragged, 7),
             SameAsSingle::unsorted},
            {"uniform", fitted_xy<QuadraticCore>(uniform, data.values(10)), unsorted_probes(uniform, 8),
             SameAsSingle::unsorted}};
  }
  static Result<void> refused_fit(QuadraticCore& m) { return m.fit({0.1, 0.2, 0.3}, {1, 2}); }
  static constexpr std::string_view refused_text = "x and y must have the same length (3 vs 2)";
  static std::vector<std::uint64_t> state(const QuadraticCore& m) {
    return State().maybe(m.inv_spacing).numbers(m.x_values).numbers(m.coefficients).count(m.fitted).done();
  }
  static Vec points(const QuadraticCore& m) { return finite_points(m.x_values); }
};

template <>
struct Traits<CubicSplineCore> {
  static constexpr const char* name = "CubicSpline";
  static constexpr std::string_view hint = "Call fit(x, y) first.";
  static constexpr bool lengths_before_fitted = false;
  static CubicSplineCore unfitted() { return {}; }
  static std::vector<Fitted<CubicSplineCore>> fitted() {
    Data data(107);
    const Vec ragged = data.knots(10), uniform = grid(10, -2.1, 0.3);
    return {{"ragged", fitted_xy<CubicSplineCore>(ragged, data.values(10)), unsorted_probes(ragged, 9),
             SameAsSingle::unsorted},
            {"uniform", fitted_xy<CubicSplineCore>(uniform, data.values(10)), unsorted_probes(uniform, 10),
             SameAsSingle::unsorted}};
  }
  static Result<void> refused_fit(CubicSplineCore& m) { return m.fit({0.1, 0.2, 0.3}, {1, 2}); }
  static constexpr std::string_view refused_text = "x and y must have the same length (3 vs 2)";
  static std::vector<std::uint64_t> state(const CubicSplineCore& m) {
    State s;
    s.maybe(m.inv_spacing).numbers(m.x_values).count(m.segments.size());
    for (const SplineSegment& p : m.segments) s.number(p.a).number(p.b).number(p.c).number(p.d).number(p.x_start);
    return s.count(m.fitted).done();
  }
  static Vec points(const CubicSplineCore& m) { return finite_points(m.x_values); }
};

template <>
struct Traits<LeastSquaresCore> {
  static constexpr const char* name = "LeastSquares";
  static constexpr std::string_view hint = "Call fit(x, y) first.";
  static constexpr bool lengths_before_fitted = false;
  static LeastSquaresCore unfitted() { return LeastSquaresCore(3); }
  static std::vector<Fitted<LeastSquaresCore>> fitted() {
    Data data(108);
    const Vec x = data.shuffled(data.knots(12));
    std::vector<Fitted<LeastSquaresCore>> out;
    for (std::uint64_t degree : {0u, 3u}) {
      LeastSquaresCore m(degree);
      EXPECT_TRUE(m.fit(x, data.values(12)).has_value());
      out.push_back({"degree " + std::to_string(degree), m, unsorted_probes(x, 11 + degree), SameAsSingle::always});
    }
    return out;
  }
  static Result<void> refused_fit(LeastSquaresCore& m) { return m.fit({0.1, 0.2, 0.3}, {1, 2}); }
  static constexpr std::string_view refused_text = "x and y must have the same length (3 vs 2)";
  static std::vector<std::uint64_t> state(const LeastSquaresCore& m) {
    return State()
        .numbers(m.x_values)
        .numbers(m.y_values)
        .numbers(m.coefficients)
        .count(m.degree)
        .count(m.fitted)
        .done();
  }
  static Vec points(const LeastSquaresCore& m) { return finite_points(m.x_values); }
};

template <>
struct Traits<RBFCore> {
  static constexpr const char* name = "RBF";
  static constexpr std::string_view hint = "Call fit(x, y) first.";
  static constexpr bool lengths_before_fitted = true;
  static RBFCore unfitted() { return RBFCore(RBFKernel::multiquadric, 0.7); }
  // Every kernel on scattered centres takes the direct sum, as the single
  // evaluation does; the gaussian grid path sums by a recurrence.
  static std::vector<Fitted<RBFCore>> fitted() {
    Data data(109);
    const Vec x = data.shuffled(data.knots(8)), y = data.values(8);
    std::vector<Fitted<RBFCore>> out;
    for (std::uint32_t id = 0; id < kRBFKernelCount; ++id) {
      RBFCore m(static_cast<RBFKernel>(id), 0.7);
      EXPECT_TRUE(m.fit(x, y).has_value()) << kRBFKernelNames[id];
      out.push_back({kRBFKernelNames[id], m, unsorted_probes(x, 20 + id), SameAsSingle::always});
    }
    RBFCore on_grid(RBFKernel::gaussian, 0.7);
    const Vec uniform = grid(8, -0.4, 0.3);
    EXPECT_TRUE(on_grid.fit(uniform, y).has_value());
    out.push_back({"gaussian grid", on_grid, unsorted_probes(uniform, 30), SameAsSingle::never});
    return out;
  }
  static Result<void> refused_fit(RBFCore& m) { return m.fit(Vec{0.1, 0.2, 0.3}, Vec{1, 2}); }
  static constexpr std::string_view refused_text = "x and y must have the same length (3 vs 2)";
  static std::vector<std::uint64_t> state(const RBFCore& m) {
    return State()
        .maybe(m.spacing)
        .numbers(m.x_values)
        .numbers(m.weights)
        .number(m.epsilon)
        .count(static_cast<std::uint64_t>(m.kernel))
        .count(m.fitted)
        .done();
  }
  static Vec points(const RBFCore& m) { return finite_points(m.x_values); }
};

// What a model gives at its sample points, single and batch; nothing when unfitted.
template <class M>
Vec values_of(const M& m) {
  if (!m.fitted) return {};
  const Vec q = Traits<M>::points(m);
  Vec v = singles(m, q);
  const Vec b = batch(m, q);
  v.insert(v.end(), b.begin(), b.end());
  return v;
}

// `call` fails with `text` and leaves the model exactly as it was: the bits
// of every field and of every value it gives.
template <class M, class Call>
void expect_refused(M m, Call call, std::string_view text,
                    std::source_location where = std::source_location::current()) {
  ::testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()), "refused call");
  const std::vector<std::uint64_t> state = Traits<M>::state(m);
  const Vec values = values_of(m);
  expect_error(call(m), text, where);
  EXPECT_EQ(Traits<M>::state(m), state);
  EXPECT_EQ(bits(values_of(m)), bits(values));
}

// The same refusal of a fresh model and of a fitted one.
template <class M, class Call>
void expect_refused_both(const M& fresh, const M& fitted, Call call, std::string_view text,
                         std::source_location where = std::source_location::current()) {
  expect_refused(fresh, call, text, where);
  expect_refused(fitted, call, text, where);
}

template <class M>
::testing::AssertionResult SameModel(const M& a, const M& b) {
  if (Traits<M>::state(a) == Traits<M>::state(b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the two models' fields differ";
}

}  // namespace kestrava::test
