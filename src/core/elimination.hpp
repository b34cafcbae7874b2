// Dense Gaussian elimination with partial pivoting and back substitution, on
// one row-major block holding the system A·x = b; every fit that solves a
// square system (least squares, RBF) runs it. Algorithm, blocking and cost are
// described in elimination.cpp.
//
// Literature: G. H. Golub and C. F. Van Loan, Matrix Computations, 4th ed.,
// Johns Hopkins University Press, 2013, ch. 3 (elimination with partial
// pivoting); S. Toledo, Locality of reference in LU decomposition with partial
// pivoting, SIAM J. Matrix Anal. Appl. 18 (1997) 1065-1081 (the recursive
// split of the columns).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/core_error.hpp"

namespace kestrava::detail {

// A square system of n equations in one block: row i holds A[i][0..n) and then
// b[i], so b is the block's column n. Rows lie stride() doubles apart (stride()
// > n, padded so rows start on cache lines and columns do not crowd one cache
// set). The cells are left unset; the caller sets all n * (n + 1) of them.
// A block that cannot be had is memory exhaustion (std::bad_alloc).
class DenseSystem {
 public:
  explicit DenseSystem(std::size_t n);

  [[nodiscard]] std::size_t size() const { return n_; }
  [[nodiscard]] std::size_t stride() const { return stride_; }
  double* row(std::size_t i) { return cells_.get() + i * stride_; }
  const double* row(std::size_t i) const { return cells_.get() + i * stride_; }

 private:
  struct Release {
    void operator()(double* p) const;
  };
  std::size_t n_;
  std::size_t stride_;
  std::unique_ptr<double[], Release> cells_;
};

// Solves the system in place: returns x, or "Singular matrix near pivot {k}"
// at the first column k whose pivot has a magnitude below 1e-12 (a NaN pivot
// passes). The block's contents are spent either way.
[[nodiscard]] Result<std::vector<double>> eliminate(DenseSystem& system);

}  // namespace kestrava::detail
