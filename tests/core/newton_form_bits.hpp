// Shared by the Newton and Hermite bit tests: the nested evaluation of a
// Newton form written from its rule, the check of a model's single values and
// batches against it, and the data sets both fit.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bit_reference.hpp"

namespace kestrava::test {

inline double reference_nested(const Vec& c, const Vec& z, double x) {
  double p = c.back();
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
  EXPECT_TRUE(SameBits(want, test::batch(got, queries))) << "whole batch";
}

struct NewtonData {
  std::string name;
  Vec x, y;
};

inline std::vector<NewtonData> newton_data_sets() {
  Data data(211);
  std::vector<NewtonData> sets;
  for (std::size_t n : {1, 2, 3, 6, 11}) {
    sets.push_back({"shuffled" + std::to_string(n), data.shuffled(data.knots(n)), data.values(n)});
  }
  sets.push_back({"repeated", {0.3, 1.1, 1.1, -0.4}, {0.7, 0.1, 0.2, 0.9}});
  sets.push_back({"nasty-y", {0.1, 0.5, 0.9, 1.7, 2.2}, {kNaN, 1e300, -0.0, 4.9e-324, kInf}});
  sets.push_back({"huge-and-tiny-x", {1e-300, -1e-310, 1e150, -1e150, 0.3}, data.values(5)});
  return sets;
}

}  // namespace kestrava::test
