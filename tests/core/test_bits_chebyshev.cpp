// Chebyshev model against a reference written from its rules, bit for bit:
// nodes, the transform, the single evaluation by both methods, and the batch:
// the direct method point by point, the Clenshaw pipeline with its unit-interval
// shortcut, scale and offset, blocks of 32, 16, 8 and 4, and what a failing
// block leaves written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bit_reference.hpp"
#include "core/chebyshev_core.hpp"

namespace kestrava {
namespace {

using test::Data;
using test::kInf;
using test::kNaN;
using test::libm_cos;
using test::SameBits;
using test::Vec;

constexpr double kPi = 3.141592653589793;

double unit_cosine(std::size_t k, std::size_t n) {
  const double angle = (static_cast<double>(2 * k + 1) * kPi) / static_cast<double>(2 * n);
  return libm_cos(angle);
}

Vec reference_nodes(std::size_t n, double lo, double hi) {
  Vec nodes(n);
  const double mid = (lo + hi) * 0.5;
  const double half = (hi - lo) * 0.5;
  for (std::size_t i = 0; i < n / 2; ++i) {
    const double v = unit_cosine(i, n) * half;
    nodes[i] = mid + v;
    nodes[n - 1 - i] = mid - v;
  }
  if (n % 2 == 1) nodes[n / 2] = mid;
  return nodes;
}

Vec reference_coefficients(const Vec& y) {
  const std::size_t n = y.size();
  Vec c(n, 0.0);
  for (std::size_t k = 0; k < n / 2; ++k) {
    const double t = unit_cosine(k, n);
    const double s = y[k] + y[n - 1 - k];
    const double d = y[k] - y[n - 1 - k];
    // T_0 ... T_{n-1} at t: T_0, T_1 and the even and odd degrees each two
    // degrees at a time by T_{j+2} = 2 T_2 T_j - T_{j-2}.
    Vec tj(n + 4, 0.0);
    tj[0] = 1.0;
    tj[1] = t;
    tj[2] = t * (t + t) - 1.0;
    tj[3] = (t + t) * tj[2] - t;
    for (std::size_t j = 4; j < n; ++j) tj[j] = (tj[2] + tj[2]) * tj[j - 2] - tj[j - 4];
    c[0] = c[0] + s;
    for (std::size_t j = 1; j < n; ++j) c[j] = c[j] + tj[j] * (j % 2 == 0 ? s : d);
  }
  if (n % 2 == 1) {
    const std::size_t m = n / 2;
    const double w = y[m];
    c[0] = c[0] + w;
    if (n > 1) {
      const double tm = unit_cosine(m, n);
      Vec tj(n + 1, 0.0);
      tj[1] = tm;
      tj[2] = tm * (tm + tm) - 1.0;
      for (std::size_t j = 3; j < n; ++j) tj[j] = (tm + tm) * tj[j - 1] - tj[j - 2];
      for (std::size_t j = 1; j < n; ++j) c[j] = c[j] + tj[j] * w;
    }
  }
  c[0] = c[0] / static_cast<double>(n);
  const double f = 2.0 / static_cast<double>(n);
  for (std::size_t j = 1; j < n; ++j) c[j] = c[j] * f;
  return c;
}

double clenshaw(const Vec& c, double t) {
  double b1 = 0.0, b2 = 0.0;  // b_{k+1}, b_{k+2}
  for (std::size_t k = c.size(); k-- > 0;) {
    const double b0 = ((t + t) * b1 + c[k]) - b2;
    b2 = b1;
    b1 = b0;
  }
  return b1 - t * b2;
}

double direct(const Vec& c, double t) {
  double sum = 0.0;
  for (std::size_t j = 0; j < c.size(); ++j) {
    double prev = 1.0, cur = t;  // T_{i-1}, T_i, rebuilt for every j
    double tj = j == 0 ? 1.0 : t;
    for (std::size_t i = 2; i <= j; ++i) {
      tj = (t + t) * cur - prev;
      prev = cur;
      cur = tj;
    }
    sum = sum + tj * c[j];
  }
  return sum;
}

std::string fixed4(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

std::string outside_text(double x, double lo, double hi) {
  return "x value " + fixed4(x) + " is outside interpolation range [" + fixed4(lo) + ", " + fixed4(hi) + "]";
}

double single_t(double x, double lo, double hi) {
  const double dx = x - lo;
  return (dx + dx) / (hi - lo) + (-1.0);
}

struct Model {
  Vec c;
  double lo, hi;
};

double reference_single(const Model& m, double x, bool use_clenshaw) {
  const double t = single_t(x, m.lo, m.hi);
  return use_clenshaw ? clenshaw(m.c, t) : direct(m.c, t);
}

// The batch into out, which holds what the caller put there; the error text
// of the first failing block or point, if any.
std::optional<std::string> reference_batch(const Model& m, bool use_clenshaw, const Vec& xs, Vec& out) {
  const double lo = m.lo, hi = m.hi;
  auto outside = [&](double x) { return x < lo || x > hi; };
  const std::size_t count = xs.size();
  if (!use_clenshaw) {
    for (std::size_t i = 0; i < count; ++i) {
      if (outside(xs[i])) return outside_text(xs[i], lo, hi);
      out[i] = direct(m.c, single_t(xs[i], lo, hi));
    }
    return std::nullopt;
  }
  std::size_t i = 0;
  if (lo == -1.0 && hi == 1.0) {
    for (; count - i >= 32; i += 32) {
      for (std::size_t j = i; j < i + 32; ++j) {
        if (std::fabs(xs[j]) > 1.0) return outside_text(xs[j], lo, hi);
      }
      for (std::size_t j = i; j < i + 32; ++j) out[j] = clenshaw(m.c, xs[j]);
    }
  }
  const double scale = 2.0 / (hi - lo);
  const double offset = -1.0 - lo * scale;
  auto block = [&](std::size_t width) -> std::optional<std::string> {
    for (std::size_t j = i; j < i + width; ++j) {
      if (outside(xs[j])) return outside_text(xs[j], lo, hi);
    }
    for (std::size_t j = i; j < i + width; ++j) out[j] = clenshaw(m.c, xs[j] * scale + offset);
    i += width;
    return std::nullopt;
  };
  while (count - i >= 32) {
    if (auto e = block(32)) return e;
  }
  for (std::size_t width : {16, 8, 4}) {
    if (count - i >= width) {
      if (auto e = block(width)) return e;
    }
  }
  while (i < count) {
    if (auto e = block(1)) return e;
  }
  return std::nullopt;
}

// The library's batch against the reference over out arrays that start with a
// sentinel, so what a failure leaves untouched is compared too.
void expect_batch(const ChebyshevCore& got, const Model& m, bool use_clenshaw, const Vec& xs) {
  Vec want(xs.size(), -12345.0), out(xs.size(), -12345.0);
  const std::optional<std::string> error = reference_batch(m, use_clenshaw, xs, want);
  ChebyshevCore model = got;
  model.use_clenshaw = use_clenshaw;
  const auto r = model.fill_many(xs, out);
  if (error) {
    ASSERT_FALSE(r.has_value()) << "batch of " << xs.size();
    test::expect_error(r, *error);
  } else {
    ASSERT_TRUE(r.has_value()) << r.error();
  }
  EXPECT_TRUE(SameBits(want, out)) << "batch of " << xs.size() << (use_clenshaw ? " by Clenshaw" : " direct");
}

struct Interval {
  double lo, hi;
};
constexpr Interval kIntervals[] = {{-1.0, 1.0}, {0.0, 3.0}, {-2.7, 0.3}, {0.1, 0.7}, {1e-3, 1e-3 + 1e-7}};

// Points inside [lo, hi]: both ends, random points, NaN, and for intervals
// holding zero the two zeros.
Vec inside_points(Data& data, Interval iv, std::size_t count) {
  Vec x = data.uniform(count, iv.lo, iv.hi);
  const double fixed[] = {iv.lo, iv.hi, std::nextafter(iv.lo, kInf), std::nextafter(iv.hi, -kInf), kNaN};
  for (std::size_t k = 0; k < std::size(fixed) && k < count; ++k) x[(k * 7 + 3) % count] = fixed[k];
  if (iv.lo <= 0.0 && iv.hi >= 0.0 && count > 12) {
    x[11] = -0.0;
    x[12] = 0.0;
  }
  return x;
}

TEST(ChebyshevBits, NodesCoefficientsAndSingleValuesEqualTheReference) {
  Data data(29);
  for (Interval iv : kIntervals) {
    for (std::size_t n : {1, 2, 3, 4, 5, 6, 7, 10, 16, 33}) {
      SCOPED_TRACE("n " + std::to_string(n) + " on [" + std::to_string(iv.lo) + ", " + std::to_string(iv.hi) +
                   "]");
      auto created = ChebyshevCore::create(n, iv.lo, iv.hi, true);
      ASSERT_TRUE(created.has_value());
      ChebyshevCore got = *created;
      EXPECT_TRUE(SameBits(reference_nodes(n, iv.lo, iv.hi), got.nodes));
      Vec y = data.values(n);
      if (n == 7) y = {kNaN, 0.3, -0.0, 1e300, 4.9e-324, -kInf, 0.7};
      ASSERT_TRUE(got.fit(y).has_value());
      const Model m{reference_coefficients(y), iv.lo, iv.hi};
      EXPECT_TRUE(SameBits(m.c, got.coefficients));
      for (bool use_clenshaw : {true, false}) {
        got.use_clenshaw = use_clenshaw;
        Vec want, singles;
        for (double x : inside_points(data, iv, 20)) {
          want.push_back(reference_single(m, x, use_clenshaw));
          singles.push_back(test::eval(got, x));
        }
        EXPECT_TRUE(SameBits(want, singles)) << (use_clenshaw ? "Clenshaw" : "direct");
      }
    }
  }
}

TEST(ChebyshevBits, BatchesOfEveryShapeEqualTheReference) {
  Data data(31);
  for (Interval iv : kIntervals) {
    for (std::size_t n : {1, 2, 9, 12, 21}) {
      auto created = ChebyshevCore::create(n, iv.lo, iv.hi, true);
      ASSERT_TRUE(created.has_value());
      ChebyshevCore got = *created;
      const Vec y = data.values(n);
      ASSERT_TRUE(got.fit(y).has_value());
      const Model m{reference_coefficients(y), iv.lo, iv.hi};
      for (std::size_t count :
           {0, 1, 3, 4, 5, 7, 8, 12, 15, 16, 17, 24, 28, 31, 32, 33, 36, 45, 47, 48, 63, 64, 65, 100}) {
        const Vec xs = inside_points(data, iv, count);
        for (bool use_clenshaw : {true, false}) expect_batch(got, m, use_clenshaw, xs);
      }
    }
  }
}

// A point outside fails its whole block: earlier blocks stay written, the
// failing block and everything after it are untouched. Points are put outside
// in each stage of the pipeline: the shortcut, a block of 32, 16, 8 or 4, and
// the tail; two at once report the first.
TEST(ChebyshevBits, FailingBlocksLeaveWhatTheReferenceLeaves) {
  Data data(37);
  for (Interval iv : kIntervals) {
    auto created = ChebyshevCore::create(11, iv.lo, iv.hi, true);
    ASSERT_TRUE(created.has_value());
    ChebyshevCore got = *created;
    const Vec y = data.values(11);
    ASSERT_TRUE(got.fit(y).has_value());
    const Model m{reference_coefficients(y), iv.lo, iv.hi};
    const double below = iv.lo - 0.25, above = iv.hi + 3.25;
    for (std::size_t count : {7, 15, 45, 48, 60, 100}) {
      for (std::size_t bad : {0, 5, 31, 32, 39, 40, 44, 47, 52, 56, 59, 70, 99}) {
        if (bad >= count) continue;
        Vec xs = inside_points(data, iv, count);
        xs[bad] = bad % 2 ? above : below;
        for (bool use_clenshaw : {true, false}) expect_batch(got, m, use_clenshaw, xs);
        if (bad + 2 < count) {
          xs[bad + 2] = -kInf;
          expect_batch(got, m, true, xs);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestrava
