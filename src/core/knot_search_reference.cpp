// The increase check as stated; knot_order (knot_search.cpp) is its
// branch-free form.
#include "core/references.hpp"

namespace kestrava::detail {

bool strictly_increasing_reference(std::span<const double> x) {
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] >= x[i]) return false;
  }
  return true;
}

}  // namespace kestrava::detail
