// Gaussian elimination with partial pivoting, cache-blocked, with the bits of
// the straightforward elimination.
//
// The straightforward way: for each column k ascending, choose the pivot row
// p >= k of largest |A[p][k]| (only a strictly greater magnitude replaces the
// current choice: the lowest row wins ties, NaN never wins), exchange rows k
// and p, fail with "Singular matrix near pivot {k}" when |A[k][k]| < 1e-12,
// then for each row i > k form f = A[i][k] / A[k][k] and subtract A[k][j] * f
// from every A[i][j] right of the pivot, b included. Back substitution from
// the last row up, each row's sum in ascending columns. Each step streams the
// whole remaining matrix through the cache: n^3/3 multiply-subtract pairs at
// memory speed.
//
// The blocked way gives every entry the same operations in the same order,
// only at other times. An entry A[i][j] receives, for k = 0, 1, ... below
// min(i, j), the subtraction of A[k][j] * f_ik, where A[k][j] is final and f_ik
// was formed from A[i][k] once that was brought up to column k; nothing else
// decides its bits. So the columns are eliminated in halves, recursively:
//  1. eliminate the left half's columns (its own columns only); each f_ik is
//     kept in A[i][k], where the straightforward way leaves a residue that
//     nothing reads again;
//  2. the left half's rows of the right half take the left half's updates,
//     row k those of the columns before k, in ascending order (a triangular
//     pass, split the same way);
//  3. every row below the left half takes them as one matrix product whose
//     entries each subtract their terms one at a time in ascending k, never
//     summed apart first;
//  4. eliminate the right half.
// Halves of at most kLeafColumns columns are eliminated column by column, with
// the pivot choice of the straightforward way: column k is complete when it
// is searched, as every earlier column's update of it has been made (within
// a half, the pass that updates the rows below column k also finds column
// k + 1's pivot, scanning rows in ascending order). A row exchange swaps
// whole rows, so the multipliers of columns whose updates are still pending
// move with their rows. b is column n of the block and rides in the rightmost
// half; the first failing pivot ends the work.
//
// The products (step 3 and inside step 2) and the column steps are vector
// kernels (vector_kernels.hpp, at the widest width the processor runs): tiles
// of rows x columns held in registers while a slice of the multipliers
// streams past, the upper rows' slice staying in cache; each slice leaves the
// tile in memory, entry by entry, before the next one starts, which keeps
// every entry's order. Cost: the straightforward count of operations (n^3/3
// pairs, n^2/2 divisions, n^2/2 pivot comparisons), all but O(n^2) of them in
// the tiles; memory n * stride doubles for the block and n for x.
#include "core/elimination.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "core/vector_kernels.hpp"

namespace kestrava::detail {

namespace {

constexpr double kPivotThreshold = 1e-12;
constexpr std::size_t kLeafColumns = 16;
constexpr std::size_t kAlignment = 64;

[[nodiscard]] Failure singular_at(std::size_t k) { return fail("Singular matrix near pivot " + std::to_string(k)); }

// A view of the block: entry (i, j) at a[i * ld + j], b at j = n.
struct Block {
  double* a;
  std::size_t n;
  std::size_t ld;
  double* at(std::size_t i, std::size_t j) const { return a + i * ld + j; }
};

// Column k's pivot row among rows k..n-1: only a strictly greater magnitude
// replaces the current choice, so the lowest index wins ties and NaN never wins.
std::size_t pivot_row_of(const Block& m, std::size_t k) {
  std::size_t p = k;
  double best = std::fabs(*m.at(k, k));
  for (std::size_t r = k + 1; r < m.n; ++r) {
    const double mag = std::fabs(*m.at(r, k));
    if (mag > best) {
      p = r;
      best = mag;
    }
  }
  return p;
}

// Exchanges rows k and p (whole rows) and tests the pivot against the
// threshold; false when it fails.
bool exchange_and_test(const Block& m, std::size_t k, std::size_t p) {
  if (p != k) std::swap_ranges(m.at(k, 0), m.at(k, m.n + 1), m.at(p, 0));
  return !(std::fabs(*m.at(k, k)) < kPivotThreshold);  // NaN passes
}

std::vector<double> back_substitute(const Block& m) {
  std::vector<double> x(m.n, 0.0);
  for (std::size_t i = m.n; i-- > 0;) {
    const double* row = m.at(i, 0);
    double s = row[m.n];
    for (std::size_t j = i + 1; j < m.n; ++j) s = s - row[j] * x[j];
    x[i] = s / row[i];
  }
  return x;
}

// Rows [r0, r1) in columns [c0, c1) take the updates of columns [k0, k1).
void update(const Block& m, std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1, std::size_t k0,
            std::size_t k1) {
  if (r0 >= r1 || c0 >= c1 || k0 >= k1) return;
  vector_kernels().subtract_products(m.at(r0, c0), m.at(r0, k0), m.at(k0, c0), r1 - r0, c1 - c0, k1 - k0, m.ld);
}

// Where a range of columns is split: the left part a multiple of 8 columns, so
// every part starts on a cache line.
std::size_t split(std::size_t k0, std::size_t k1) { return k0 + ((k1 - k0) / 2 + 7) / 8 * 8; }
// Only ranges wider than 8 columns are split, so the left part is never the whole.
static_assert(kLeafColumns >= 8);

// Rows [k0, k1) in columns [c0, c1) take the updates of the columns [k0, k1)
// left of the diagonal: row k those of k0 .. k - 1, ascending.
void update_upper_rows(const Block& m, std::size_t k0, std::size_t k1, std::size_t c0, std::size_t c1) {
  if (k1 - k0 <= kLeafColumns) {
    for (std::size_t k = k0 + 1; k < k1; ++k) update(m, k, k + 1, c0, c1, k0, k);
    return;
  }
  const std::size_t mid = split(k0, k1);
  update_upper_rows(m, k0, mid, c0, c1);
  update(m, mid, k1, c0, c1, k0, mid);
  update_upper_rows(m, mid, k1, c0, c1);
}

// Column by column: the pivots of columns [k0, min(k1, n)) and their updates
// of the rows below within columns below k1; f_ik stays in A[i][k]. Each
// step's pass over the rows also chooses the next column's pivot.
bool eliminate_leaf(const Block& m, std::size_t k0, std::size_t k1, std::size_t& failed) {
  const std::size_t end = std::min(k1, m.n);
  if (k0 >= end) return true;
  std::size_t p = pivot_row_of(m, k0);
  for (std::size_t k = k0; k < end; ++k) {
    if (!exchange_and_test(m, k, p)) {
      failed = k;
      return false;
    }
    p = k + 1 + vector_kernels().eliminate_rows(m.at(k + 1, k), m.at(k, k), m.n - k - 1, k1 - k, m.ld);
  }
  return true;
}

// Eliminates the columns [k0, min(k1, n)) over the rows below k0 and brings
// the columns [k0, k1) up to date with them; columns from k1 on wait.
bool eliminate_columns(const Block& m, std::size_t k0, std::size_t k1, std::size_t& failed) {
  if (k1 - k0 <= kLeafColumns) return eliminate_leaf(m, k0, k1, failed);
  const std::size_t mid = split(k0, k1);
  if (!eliminate_columns(m, k0, mid, failed)) return false;
  update_upper_rows(m, k0, mid, mid, k1);
  update(m, mid, m.n, mid, k1, k0, mid);
  return eliminate_columns(m, mid, k1, failed);
}

}  // namespace

void DenseSystem::Release::operator()(double* p) const { ::operator delete[](p, std::align_val_t{kAlignment}); }

DenseSystem::DenseSystem(std::size_t n) : n_(n) {
  constexpr std::size_t kLine = kAlignment / sizeof(double);
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max() / sizeof(double);
  if (n >= kMax - 2 * kLine) throw std::bad_alloc();
  stride_ = (n + 1 + kLine - 1) / kLine * kLine;
  // An odd number of cache lines per row spreads a column over all cache sets.
  if ((stride_ / kLine) % 2 == 0) stride_ += kLine;
  if (n != 0 && stride_ > kMax / n) throw std::bad_alloc();
  const std::size_t count = std::max<std::size_t>(n * stride_, 1);
  cells_.reset(static_cast<double*>(::operator new[](count * sizeof(double), std::align_val_t{kAlignment})));
}

Result<std::vector<double>> eliminate(DenseSystem& system) {
  const Block m{system.row(0), system.size(), system.stride()};
  std::size_t failed = 0;
  if (!eliminate_columns(m, 0, m.n + 1, failed)) return singular_at(failed);
  return back_substitute(m);
}

}  // namespace kestrava::detail
