// Linear model against a reference written from its rules, bit for bit: the
// fit (order, slopes, inverse step), the single query on both index paths, the
// sorted walk, the unsorted batch, value updates and insertions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bit_reference.hpp"
#include "core/linear_core.hpp"

namespace kestrava {
namespace {

using test::Data;
using test::kInf;
using test::kNaN;
using test::SameBits;
using test::Vec;

struct Reference {
  std::optional<double> inv_spacing;
  Vec x, y, slopes;
};

// Inputs with NaN x are given only in ascending order apart from the NaN,
// where the rules keep them as given.
Reference reference_fit(Vec x, Vec y) {
  const std::size_t n = x.size();
  bool out_of_order = false;
  for (std::size_t i = 1; i < n; ++i) out_of_order = out_of_order || x[i - 1] >= x[i];
  if (out_of_order) {
    std::vector<std::size_t> index(n);
    std::iota(index.begin(), index.end(), std::size_t{0});
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    Vec xs, ys;
    for (std::size_t k : index) {
      xs.push_back(x[k]);
      ys.push_back(y[k]);
    }
    x = xs;
    y = ys;
  }
  Reference m{std::nullopt, x, y, {}};
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double dy = y[i + 1] - y[i];
    const double dx = x[i + 1] - x[i];
    m.slopes.push_back(dy / dx);
  }
  if (auto h = detail::uniform_grid_step_reference(x)) m.inv_spacing = 1.0 / *h;
  return m;
}

double segment_value(const Reference& m, std::size_t k, double q) {
  const double dq = q - m.x[k];
  const double product = dq * m.slopes[k];
  return product + m.y[k];
}

double reference_single(const Reference& m, double q) {
  const std::size_t n = m.x.size();
  if (n == 1) return m.y[0];
  if (m.x[0] >= q) return m.y[0];
  if (q >= m.x[n - 1]) return m.y[n - 1];
  std::size_t k = 0;
  if (m.inv_spacing) {
    k = detail::uniform_index_reference(m.x[0], *m.inv_spacing, q, n - 2);
  } else {
    while (k + 1 < n && m.x[k + 1] <= q) ++k;  // the largest k with x[k] <= q
  }
  return segment_value(m, k, q);
}

Vec reference_batch(const Reference& m, const Vec& xs) {
  const std::size_t n = m.x.size();
  bool sorted = true;
  for (std::size_t i = 1; i < xs.size(); ++i) sorted = sorted && xs[i] >= xs[i - 1];
  Vec out;
  if (!sorted || n == 1) {
    for (double q : xs) out.push_back(reference_single(m, q));
    return out;
  }
  std::size_t k = 0;
  for (double q : xs) {
    if (m.x[0] >= q) {
      out.push_back(m.y[0]);
    } else if (q >= m.x[n - 1]) {
      out.push_back(m.y[n - 1]);
    } else {
      std::size_t j = k + 1;
      while (j < n - 1 && q > m.x[j]) ++j;
      k = j - 1;
      out.push_back(segment_value(m, k, q));
    }
  }
  return out;
}

void expect_model(const Reference& want, const LinearCore& got) {
  EXPECT_TRUE(SameBits(want.x, got.x_values));
  EXPECT_TRUE(SameBits(want.y, got.y_values));
  EXPECT_TRUE(SameBits(want.slopes, got.slopes));
  ASSERT_EQ(want.inv_spacing.has_value(), got.inv_spacing.has_value());
  if (want.inv_spacing) {
    EXPECT_TRUE(SameBits(*want.inv_spacing, *got.inv_spacing));
  }
}

void expect_queries(const Reference& want, const LinearCore& got, const Vec& queries) {
  Vec singles;
  for (double q : queries) singles.push_back(test::eval(got, q));
  Vec want_singles;
  for (double q : queries) want_singles.push_back(reference_single(want, q));
  EXPECT_TRUE(SameBits(want_singles, singles)) << "single";
  EXPECT_TRUE(SameBits(reference_batch(want, queries), test::batch(got, queries))) << "unsorted batch";
  const Vec sorted = test::sorted_with_ties(queries);
  EXPECT_TRUE(SameBits(reference_batch(want, sorted), test::batch(got, sorted))) << "sorted batch";
}

struct DataSet {
  std::string name;
  Vec x, y;
  bool uniform;
};

std::vector<DataSet> data_sets() {
  Data data(103);
  std::vector<DataSet> sets;
  for (std::size_t n : {1, 2, 3, 5, 17}) {
    sets.push_back({"knots" + std::to_string(n), data.knots(n), data.values(n), false});
    sets.push_back({"shuffled" + std::to_string(n), data.shuffled(data.knots(n, 0.3)), data.values(n), false});
  }
  for (std::size_t n : {3, 8, 25}) {
    sets.push_back({"tenths" + std::to_string(n), test::grid(n, -0.5, 0.1), data.values(n), true});
    sets.push_back({"grid" + std::to_string(n), data.shuffled(test::grid(n, 2.3, 0.37)), data.values(n, 1e3), true});
  }
  // Flat segments: zero slopes, and their sign shows with -0.0 values.
  sets.push_back({"flat-y", data.knots(6), {0.3, 0.3, -0.0, -0.0, 0.0, 1.2}, false});
  sets.push_back({"nasty-y", data.knots(9), {kNaN, 1e308, -1e308, kInf, -0.0, 4.9e-324, 0.3, -kInf, 1e-300}, false});
  // Steps within the absolute tolerance: uniform, and 1/h is infinite.
  sets.push_back({"subnormal-x", {-1e-310, 0.0, 3e-310, 1e-309}, data.values(4), true});
  sets.push_back({"huge-x", {-1e308, 1e300, 1e308}, data.values(3), false});
  sets.push_back({"nan-x-in-order", {0.1, kNaN, 0.7, 1.3}, data.values(4), false});
  return sets;
}

TEST(LinearBits, FitQueriesAndBatchesEqualTheReference) {
  Data data(7);
  for (const DataSet& s : data_sets()) {
    SCOPED_TRACE(s.name);
    const Reference want = reference_fit(s.x, s.y);
    ASSERT_EQ(want.inv_spacing.has_value(), s.uniform);
    const LinearCore got = test::fitted_xy<LinearCore>(s.x, s.y);
    expect_model(want, got);
    // Which segment a search finds between NaN knots is the implementation's
    // own choice; such a model is pinned by its fit alone.
    if (std::none_of(want.x.begin(), want.x.end(), [](double d) { return std::isnan(d); })) {
      expect_queries(want, got, test::probes(want.x, data));
    }
  }
}

// The order check around NaN and the sort that places NaN last, as stated:
// the reference for x that descends somewhere apart from its NaNs.
Reference reference_fit_around_nan(const Vec& x, const Vec& y) {
  bool in_order = true;
  double last = kNaN;
  for (double v : x) {
    if (std::isnan(v)) continue;
    in_order = in_order && !(last >= v);
    last = v;
  }
  if (in_order) return reference_fit(x, y);
  std::vector<std::size_t> index(x.size());
  std::iota(index.begin(), index.end(), std::size_t{0});
  std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
    return std::isnan(x[a]) ? false : std::isnan(x[b]) || x[a] < x[b];
  });
  Vec xs, ys;
  for (std::size_t k : index) {
    xs.push_back(x[k]);
    ys.push_back(y[k]);
  }
  return reference_fit(xs, ys);
}

// The fit from the caller's arrays (the C face's), fresh and as a refit of
// models of other sizes (whose storage it reuses or replaces), on lengths
// around the lane width, grids missing the uniform test at every step, NaN
// at every place, ascending or not around it, and repeated x anywhere.
TEST(LinearBits, FitFromArraysEqualsTheReferenceFreshAndAsARefit) {
  Data data(31);
  std::vector<DataSet> sets = data_sets();
  for (std::size_t n = 2; n <= 11; ++n) {
    sets.push_back({"uniform" + std::to_string(n), test::grid(n, 0.25, 0.5), data.values(n), n >= 3});
    for (std::size_t j = 1; j + 1 < n; ++j) {
      Vec x = test::grid(n, 0.25, 0.5);
      x[j + 1] += 1e-7;  // step j misses the tolerance
      sets.push_back({"step-miss" + std::to_string(n) + "-" + std::to_string(j), x, data.values(n), false});
    }
    for (std::size_t j = 0; j < n; ++j) {
      Vec x = data.knots(n);
      x[j] = kNaN;
      sets.push_back({"nan-at" + std::to_string(n) + "-" + std::to_string(j), x, data.values(n), false});
      Vec back = x;
      std::reverse(back.begin(), back.end());
      sets.push_back({"nan-descending" + std::to_string(n) + "-" + std::to_string(j), back, data.values(n), false});
    }
  }
  const Vec previous_x = data.knots(40), previous_y = data.values(40);
  for (const DataSet& s : sets) {
    SCOPED_TRACE(s.name);
    const Reference want = reference_fit_around_nan(s.x, s.y);
    for (std::size_t before : {0, 5, 12, 40}) {
      SCOPED_TRACE("refit of " + std::to_string(before) + " points");
      LinearCore m;
      if (before > 0) {
        ASSERT_TRUE(m.fit_from(std::span(previous_x).first(before), std::span(previous_y).first(before)));
      }
      ASSERT_TRUE(m.fit_from(s.x, s.y).has_value());
      expect_model(want, m);
      EXPECT_EQ(m.search_guess.has_value(), test::fitted_xy<LinearCore>(s.x, s.y).search_guess.has_value());
    }
  }
  // Repeated x in any order fails, and the model keeps its previous fit.
  for (const Vec& x : std::vector<Vec>{{0.0, 1.0, 1.0}, {1.0, 0.0, 1.0}, {-0.0, 0.0}, {2.0, kNaN, 2.0}}) {
    LinearCore m;
    ASSERT_TRUE(m.fit_from(previous_x, previous_y).has_value());
    const Vec y(x.size(), 1.0);
    const Result<void> refused = m.fit_from(x, y);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "x values must be distinct");
    expect_model(reference_fit(previous_x, previous_y), m);
  }
}

// Fits on both sides of the size from which the model's arrays are mappings
// of their own (x and y from 262144 points, the slopes from one more), whose
// storage is not zeroed before the fit writes it: fresh, reordered, and as
// refits that replace such storage or reuse it over an older fit's values.
TEST(LinearBits, FitsAcrossTheLargePageSizeEqualTheReference) {
  const std::size_t per_page = detail::kLargePage / sizeof(double);
  Data data(41);
  LinearCore refit;
  for (std::size_t n : {per_page, per_page + 1, std::size_t{7}, per_page * 3 / 2, per_page + 1}) {
    const Vec sorted = data.knots(n);
    for (const auto& [kind, x] :
         {std::pair{"sorted", sorted}, std::pair{"reversed", Vec(sorted.rbegin(), sorted.rend())},
          std::pair{"uniform", test::grid(n, -3.0, 0.25)}}) {
      SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
      const Vec y = data.values(n);
      const Reference want = reference_fit(x, y);
      LinearCore fresh;
      ASSERT_TRUE(fresh.fit_from(x, y).has_value());
      expect_model(want, fresh);
      ASSERT_TRUE(refit.fit(x, y).has_value());
      expect_model(want, refit);
      for (const LinearValues* v : {&refit.x_values, &refit.y_values, &refit.slopes}) {
        if (detail::LargePageAllocator<double>::mapped(v->capacity())) {
          EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v->data()) % detail::kLargePage, 0u);
        }
      }
    }
  }
}

TEST(LinearBits, UpdatesAndInsertionsEqualTheReferenceFit) {
  Data data(8);
  for (bool uniform : {false, true}) {
    const Vec x = uniform ? test::grid(7, 0.2, 0.3) : data.knots(7);
    const Vec y = data.values(7);
    LinearCore m = test::fitted_xy<LinearCore>(x, y);
    // Flat segments: their slopes' signs show the order of the differences.
    const Vec flat = {0.3, 0.3, -0.0, -0.0, 0.0, 1.2, 1.2};
    ASSERT_TRUE(m.update_y(flat).has_value());
    expect_model(reference_fit(x, flat), m);
    const Vec y2 = data.values(7);
    ASSERT_TRUE(m.update_y(y2).has_value());
    expect_model(reference_fit(x, y2), m);

    Vec xs = x, ys = y2;
    const double h = x[1] - x[0];
    for (double x_new : {x[0] - 0.77, x[2] + 0.31 * h, x[6] + h, x[6] + 0.45}) {
      const double y_new = data.between(-2, 2);
      ASSERT_TRUE(m.add_point(x_new, y_new).has_value());
      xs.push_back(x_new);
      ys.push_back(y_new);
      expect_model(reference_fit(xs, ys), m);
    }
    // Insertions making flat segments: first, last and between two knots.
    const double x_front = m.x_values.front() - 0.5, x_back = m.x_values.back() + 0.5;
    const double x_mid = (m.x_values[3] + m.x_values[4]) * 0.5;
    for (const auto& [x_new, y_new] : {std::pair{x_front, m.y_values.front()}, std::pair{x_back, m.y_values.back()},
                                       std::pair{x_mid, m.y_values[3]}}) {
      ASSERT_TRUE(m.add_point(x_new, y_new).has_value());
      xs.push_back(x_new);
      ys.push_back(y_new);
      expect_model(reference_fit(xs, ys), m);
    }
    expect_queries(reference_fit(xs, ys), m, test::probes(m.x_values, data, 8));
  }
}

// A NaN knot on a uniform grid: the grid test lets its steps pass, and a
// sorted batch is the walk, which stops at the NaN knot where the grid's
// index would pass it. Batches that cross it, start on it and end beyond it,
// against the reference walk bit for bit, after an update of y and after an
// insertion in front, which keep the grid uniform, too.
TEST(LinearBits, SortedBatchesOnAGridWithANaNKnotWalk) {
  const LinearCore example = test::fitted_xy<LinearCore>({0, 1, kNaN, 3, 4}, {0, 1, 2, 3, 4});
  EXPECT_TRUE(SameBits(Vec{kNaN, kNaN}, test::batch(example, Vec{2.5, 3.5})));
  EXPECT_TRUE(SameBits(Vec{3.5, kNaN}, test::batch(example, Vec{3.5, 2.5})));
  Data data(53);
  for (std::size_t n : {5, 9, 30}) {
    const double h = 0.25;
    const Vec grid = test::grid(n, -0.7, h);
    for (std::size_t j = 2; j < n; ++j) {
      SCOPED_TRACE("NaN knot " + std::to_string(j) + " of " + std::to_string(n));
      Vec x = grid;
      x[j] = kNaN;
      const Vec y = data.values(n);
      LinearCore m = test::fitted_xy<LinearCore>(x, y);
      const Reference fitted = reference_fit(x, y);
      ASSERT_TRUE(fitted.inv_spacing.has_value());
      expect_model(fitted, m);
      const Vec y2 = data.values(n);
      ASSERT_TRUE(m.update_y(y2).has_value());
      const Reference updated = reference_fit(x, y2);
      expect_model(updated, m);
      const std::vector<Vec> batches = test::batches_from_knot(grid, j, data);
      for (const Vec& b : batches) EXPECT_TRUE(SameBits(reference_batch(updated, b), test::batch(m, b)));
      const double x_new = grid[0] - h, y_new = data.between(-2, 2);
      ASSERT_TRUE(m.add_point(x_new, y_new).has_value());
      Vec xs = x, ys = y2;
      xs.insert(xs.begin(), x_new);
      ys.insert(ys.begin(), y_new);
      const Reference inserted = reference_fit(xs, ys);
      ASSERT_TRUE(inserted.inv_spacing.has_value());
      expect_model(inserted, m);
      for (const Vec& b : batches) EXPECT_TRUE(SameBits(reference_batch(inserted, b), test::batch(m, b)));
    }
  }
}

}  // namespace
}  // namespace kestrava
