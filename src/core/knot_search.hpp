// Everything about knots: the order check of the fits' x values, the
// uniform-grid test, and the searches and indices of the models over ordered
// knots (linear, quadratic, cubic spline), with one contract for all of them.
//
// Knots are the x values as a fit stored them: ascending, except that the
// fits' order tests let NaN through, so a NaN may stand among them. Queries
// are any double. Nothing here fails, allocates or loops on a comparison's
// outcome, so NaN, in a query or among the knots, never hangs a search and
// never takes an index out of its bounds.
//
//  - knot_order: one O(n) pass over a fit's x values that finds whether they
//    increase strictly and whether a NaN stands among them.
//  - uniform_grid_step: the step h when the stored x values form a uniform
//    grid, else nothing. O(n).
//  - is_non_decreasing: whether a batch counts as sorted (every query >= the
//    one before it, as ordered doubles: a NaN anywhere after the first query
//    makes it unsorted). O(m), stops at the first descent.
//  - inverse_grid_step: 1/h of a uniform grid (uniform_grid_step), which the
//    three models keep as inv_spacing; nothing otherwise.
//  - uniform_index: the cell of q on a uniform grid, floor((q - x0) * inv)
//    converted to an unsigned 64-bit index with saturation (a negative, zero
//    or NaN value gives 0; 2^64 and above give 2^64 - 1), then at most cap
//    (below 2^63, as every array index is). Always in [0, cap]. O(1).
//  - halving_search: over n >= 1 knots, exactly ceil(log2 n) halvings whatever
//    the comparisons say; a step moves to its probe when x[probe] <= q, an
//    ordered comparison that is false for NaN. Always in [0, n - 1]; on knots
//    without NaN it is the largest k with x[k] <= q, or 0 when q is below
//    x[0] or NaN. O(log n).
//  - halving_search_group / grouped_halving_search: halving_search for
//    groups of queries in lock step, with each next probe prefetched; same
//    index for every query. For shuffled batches on knots beyond the caches.
//  - confirmed_count: a sorted walk's count of knots below q on a uniform
//    grid without NaN, from the grid's index and at most six comparisons.
//  - knot_guess / guessed_search: on knots that failed the uniform test but
//    lie close to a straight line through the first and the last (as
//    linspace grids do, whose rounded steps miss the uniform tolerance), the
//    knot at or below q is guessed from (q - x0) * scale and confirmed by the
//    comparisons halving_search makes. On knots without NaN these alone fix
//    its answer, since the knots are then monotone; a NaN knot lets the
//    halving path decide, so knot_guess gives nothing for such knots. Same
//    index as halving_search for every q, in O(1) where the guess holds.
//    confirmed_guess is the confirmation alone, over knots read through a
//    function, for a model that reads them from its pieces.
//  - search_batch: the batch ladder of the three models, one query after
//    another: sorted queries walk, from the grid's index, confirmed, where
//    the knots are a uniform grid without NaN; unsorted ones take the
//    uniform index (fetching ahead on grids beyond the second level
//    cache), else the guess, else the lock-step search on knots
//    beyond the caches, else the halving. Each model gives it its cells
//    and values (see BatchCells below); O(n + m) sorted, O(1) or O(log n)
//    a query unsorted.
//  - orders_before: the strict weak order of the sorts and insertions that
//    must place NaN: ascending, NaN after every number.
//
// uniform_index and halving_search are the models' fast forms; the
// straightforward forms of the same rules are the references the tests
// compare them with, bit for bit (tests/core/references).
//
// Literature: Y. Perl, A. Itai and H. Avni, Interpolation search - a log log N
// search, Comm. ACM 21 (1978) 550-553 (the guess from the position); P.-V.
// Khuong and P. Morin, Array layouts for comparison-based searching, ACM J.
// Exp. Algorithmics 22 (2017) (the branch-free halving).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace kestrava::detail {

// What one pass over a fit's x values finds: whether every x[i-1] < x[i] as
// ordered doubles (so a pair holding a NaN passes), and whether a NaN stands
// among them (which the knot search must know; complete only when the
// values are increasing, since a descent ends the pass).
struct KnotOrder {
  bool increasing;
  bool has_nan;
};

// Branch-free over blocks, so that it vectorizes; a descent still ends the
// pass within a block of where it stands.
[[nodiscard]] KnotOrder knot_order(std::span<const double> x);

// The step h when the (stored, ordered) x values form a uniform grid, else
// nothing. Needs at least 3 values and a positive finite first step; a later
// step may differ from h by at most |h|*1e-10 + machine epsilon. A NaN
// difference does not count as a miss.
[[nodiscard]] std::optional<double> uniform_grid_step(std::span<const double> x);

[[nodiscard]] inline bool is_non_decreasing(std::span<const double> xs) {
  bool sorted = true;
  for (std::size_t i = 1; i < xs.size() && sorted; ++i) sorted = xs[i] >= xs[i - 1];
  return sorted;
}

[[nodiscard]] inline std::optional<double> inverse_grid_step(std::span<const double> x) {
  if (const std::optional<double> h = uniform_grid_step(x)) return 1.0 / *h;
  return std::nullopt;
}

// Without floor and without the saturation: for t > 0 truncation is floor,
// and every t from 2^63 on (infinity included) lies beyond any cap that
// indexes an array, so it gives cap as the saturated floor would; below 2^63
// the conversion through int64 is defined and exact. Needs cap < 2^63.
[[nodiscard]] inline std::size_t uniform_index(double x0, double inv_spacing, double q, std::size_t cap) {
  const double t = (q - x0) * inv_spacing;
  if (!(t > 0.0)) return 0;
  if (!(t < 0x1p63)) return cap;
  const auto index = static_cast<std::size_t>(static_cast<std::int64_t>(t));
  return index < cap ? index : cap;
}

// Branch-free: the comparison becomes a conditional move, so shuffled
// queries pay no mispredictions.
[[nodiscard]] inline std::size_t halving_search(std::span<const double> x, double q) {
  const double* base = x.data();
  std::size_t len = x.size();
  while (len > 1) {
    const std::size_t half = len / 2;
    base = base[half] <= q ? base + half : base;
    len -= half;
  }
  return static_cast<std::size_t>(base - x.data());
}

// halving_search for a group of at most kSearchGroup queries in lock step:
// every query makes exactly the comparisons halving_search makes for it
// alone (the halvings' lengths depend on n only), so index[g] is its index.
// At each halving the group's probes are issued together and each query's
// next probe is prefetched as soon as it is known: on knots beyond the
// caches the misses of the group overlap instead of queueing one by one.
inline constexpr std::size_t kSearchGroup = 16;
// Below this many knots (the first level cache's worth) the knots stay
// cached and the single searches are as fast.
inline constexpr std::size_t kGroupSearchKnots = std::size_t{1} << 12;

inline void halving_search_group(std::span<const double> x, const double* q, std::size_t count, std::size_t* index) {
  const double* base[kSearchGroup];
  for (std::size_t g = 0; g < count; ++g) base[g] = x.data();
  std::size_t len = x.size();
  while (len > 1) {
    const std::size_t half = len / 2;
    const std::size_t next_half = (len - half) / 2;
    for (std::size_t g = 0; g < count; ++g) {
      const double* b = base[g];
      b = b[half] <= q[g] ? b + half : b;
      __builtin_prefetch(b + next_half);
      base[g] = b;
    }
    len -= half;
  }
  for (std::size_t g = 0; g < count; ++g) index[g] = static_cast<std::size_t>(base[g] - x.data());
}

// The queries qs in groups: for each group the halving indices, then
// ahead(i, k) for each of its queries (to prefetch what its value reads),
// then value(i, k), in index order.
template <class Ahead, class Value>
inline void grouped_halving_search(std::span<const double> x, std::span<const double> qs, Ahead&& ahead,
                                   Value&& value) {
  std::size_t index[kSearchGroup];
  for (std::size_t i = 0; i < qs.size(); i += kSearchGroup) {
    const std::size_t count = qs.size() - i < kSearchGroup ? qs.size() - i : kSearchGroup;
    halving_search_group(x, qs.data() + i, count, index);
    for (std::size_t g = 0; g < count; ++g) ahead(i + g, index[g]);
    for (std::size_t g = 0; g < count; ++g) value(i + g, index[g]);
  }
}

// The number c of knots for which below(knot) holds, where it holds for a
// prefix of them (x[i] < q, or x[i] <= q, on increasing knots without NaN):
// the c with below(x[c - 1]) (or c = 0) and not below(x[c]) (or c = n),
// tried at a guess and its two neighbours; nothing when all three fail. A
// sorted batch's walk on a uniform grid, which finds the same count by
// stepping knot by knot, takes it from the grid's index this way.
template <class Below>
[[nodiscard]] inline std::optional<std::size_t> confirmed_count(std::span<const double> x, std::size_t guess,
                                                                Below&& below) {
  const std::size_t n = x.size();
  const auto holds = [&](std::size_t c) { return (c == 0 || below(x[c - 1])) && (c == n || !below(x[c])); };
  if (guess <= n && holds(guess)) return guess;
  if (guess > 0 && guess - 1 <= n && holds(guess - 1)) return guess - 1;
  if (guess < n && holds(guess + 1)) return guess + 1;
  return std::nullopt;
}

// Knot i of a near-uniform grid lies near (x[i] - x0) * scale = i.
struct KnotGuess {
  double x0;
  double scale;
};

inline constexpr std::size_t kGuessSteps = 4;  // neighbours tried before the halving
inline constexpr std::size_t kGuessSamples = 64;

// A guess for n >= 2 knots without NaN whose span is finite and positive, and
// only where it holds: at evenly spaced sample knots the guess must be within
// a piece, so that random grids, where it would miss, keep the halving alone.
// For knots known to hold no NaN.
[[nodiscard]] inline std::optional<KnotGuess> nan_free_knot_guess(std::span<const double> x) {
  const std::size_t n = x.size();
  if (n < 2) return std::nullopt;
  const double scale = static_cast<double>(n - 1) / (x[n - 1] - x[0]);
  if (!(scale > 0.0 && scale < std::numeric_limits<double>::infinity())) return std::nullopt;
  const KnotGuess guess{x[0], scale};
  for (std::size_t j = 0; j < kGuessSamples; ++j) {
    const std::size_t i = j * (n - 1) / (kGuessSamples - 1);
    if (!(std::fabs((x[i] - guess.x0) * guess.scale - static_cast<double>(i)) <= 1.0)) return std::nullopt;
  }
  return guess;
}

// The NaN scan has no early exit, so that it vectorizes.
[[nodiscard]] inline std::optional<KnotGuess> knot_guess(std::span<const double> x) {
  bool nan = false;
  for (const double v : x) nan |= v != v;
  if (nan) return std::nullopt;
  return nan_free_knot_guess(x);
}

// From this many knots on (a model of a few megabytes, beyond the second
// level cache) an unsorted batch on a uniform grid fetches the cells of
// later queries; below, the fetches cost more than they save.
inline constexpr std::size_t kUniformAheadKnots = std::size_t{1} << 17;

// How many queries ahead an unsorted batch on a grid fetches the
// knots of a later query, whose piece is a cache miss of its own on a large
// grid (linear and cubic spline).
inline constexpr std::size_t kQueryAhead = 32;

// The guessed knot of q, in [0, last]; where a search starts, and what a
// batch prefetches ahead of its queries.
[[nodiscard]] inline std::size_t guessed_knot(const KnotGuess& guess, double q, std::size_t last) {
  const double t = (q - guess.x0) * guess.scale;
  if (!(t > 0.0)) return 0;
  return t < static_cast<double>(last) ? static_cast<std::size_t>(t) : last;
}

// halving_search's index over knots without NaN (those of a knot_guess), read
// as knot(0) ... knot(last), so that a model may search a copy of its knots
// that it keeps beside its pieces. The guess k is confirmed when
// knot(k) <= q and k is the last knot or knot(k + 1) <= q fails; for
// monotone knots that is the largest k with knot(k) <= q. When
// knot(0) <= q fails, q is below every knot or NaN, which the halving
// answers with 0 too. Nothing when unconfirmed after kGuessSteps moves.
template <class Knot>
[[nodiscard]] inline std::optional<std::size_t> confirmed_guess(Knot&& knot, std::size_t last, const KnotGuess& guess,
                                                                double q) {
  std::size_t k = guessed_knot(guess, q, last);
  for (std::size_t step = 0; step < kGuessSteps; ++step) {
    if (!(knot(k) <= q)) {
      if (k == 0) return 0;
      --k;
    } else if (k < last && knot(k + 1) <= q) {
      ++k;
    } else {
      return k;
    }
  }
  return std::nullopt;
}

// The same index for every q: confirmed, or else by the halving itself.
[[nodiscard]] inline std::size_t guessed_search(std::span<const double> x, const KnotGuess& guess, double q) {
  const auto knot = [&](std::size_t i) { return x[i]; };
  if (const std::optional<std::size_t> k = confirmed_guess(knot, x.size() - 1, guess, q)) return *k;
  return halving_search(x, q);
}

// The knot search of the models' non-uniform path: guessed where a guess is.
[[nodiscard]] inline std::size_t knot_search(std::span<const double> x, const std::optional<KnotGuess>& guess,
                                             double q) {
  return guess ? guessed_search(x, *guess, q) : halving_search(x, q);
}

// What a model keeps for its non-uniform path: a guess, where the grid is
// not uniform (a uniform one never searches) and the knots allow one.
[[nodiscard]] inline std::optional<KnotGuess> guess_unless_uniform(std::span<const double> x,
                                                                   const std::optional<double>& inv_spacing) {
  return inv_spacing ? std::nullopt : knot_guess(x);
}

// The same for knots whose NaN scan is done (knot_order).
[[nodiscard]] inline std::optional<KnotGuess> guess_unless_uniform(std::span<const double> x,
                                                                   const std::optional<double>& inv_spacing,
                                                                   bool has_nan) {
  return inv_spacing || has_nan ? std::nullopt : nan_free_knot_guess(x);
}

// The batch ladder.
//
// A model gives search_batch its knots (BatchKnots) and its cells, an object
// with these members, each the model's own rule (which cell a count or an
// index names, what the ends do, what a value reads):
//
//   sorted queries, a walk over the count of knots below a query:
//     low(q), at_low(q)    low holds for the run of first queries that the
//                          model holds or extends from its first cell, and
//                          at_low is their value (a model without such a
//                          run says false for every q)
//     high(q), at_high(q)  the same for the run of last queries; low is
//                          tested first, high then ends the queries inside
//     below(knot, q)       the count's rule: the walk counts the knots for
//                          which it holds (x < q or x <= q)
//     first_count          the count before the first query inside; the
//                          walk never goes below it
//     count_cap            the largest count a grid index may name
//     walk(c, q)           the walk's count for q, from the count c of the
//                          query before
//     counted(q, c)        the value of q from its count
//   unsorted queries, each exactly as the model's single evaluation:
//     uniform(q, inv)      on a uniform grid of inverse step inv
//     uniform_ahead(k)     prefetch of what a later query on a large
//                          uniform grid reads, from its grid index k in
//                          [0, ahead_last]
//     guessed(q, guess)    on knots with a guess
//     ahead(k), ahead_last prefetch of what a later query on knots with a
//                          guess reads, from its guessed knot k in
//                          [0, ahead_last]
//     group_ahead(q, k)    the same on knots beyond the caches, from q's
//     grouped(q, k)        halving index k, and the value from it
//     halved(q)            otherwise
//
// Every choice of the ladder is made here, once for the batch; the cells
// decide nothing but their own rules.
struct BatchKnots {
  std::span<const double> x;
  std::optional<double> inv_spacing;  // of a uniform grid (inverse_grid_step)
  std::optional<KnotGuess> guess;     // of knots close to evenly spaced (guess_unless_uniform)
  bool nan_free;                      // no NaN among x
};

// The queries inside of a sorted batch on a uniform grid without NaN, from
// query i on, until the first for which cells.high holds; gives the index
// of that query. The walk's count is the number of knots below q, which on
// such a grid is the grid's index plus one, confirmed (the walk's varying
// steps cost a misprediction a query); where it is not, the walk takes it
// from count. A query whose confirmed count lies below the walk's start is
// a NaN query (one alone counts as sorted), which the walk keeps at count.
template <class Cells>
[[nodiscard]] inline std::size_t grid_indexed_run(std::span<const double> x, double inv_spacing, const Cells& cells,
                                                  std::span<const double> xs, std::span<double> out, std::size_t i,
                                                  std::size_t& count) {
  const double x0 = x[0];
  const std::size_t index_cap = cells.count_cap - 1;
  const std::size_t n = x.size();
  // A guess is at least 1, so never below the walk's start.
  static_assert(Cells::first_count <= 1);
  for (; i < xs.size() && !cells.high(xs[i]); ++i) {
    const double q = xs[i];
    const std::size_t guess = uniform_index(x0, inv_spacing, q, index_cap) + 1;
    // The guess nearly always holds: its two knots in one test, and none of
    // the ends' tests, which a guess below n never needs.
    bool holds = false;
    if (guess < n) [[likely]] {
      const bool from_below = cells.below(x[guess - 1], q);
      const bool to_above = !cells.below(x[guess], q);
      holds = from_below & to_above;
    }
    if (holds) [[likely]] {
      count = guess;
    } else if (const std::optional<std::size_t> c =
                   confirmed_count(x, guess, [&](double knot) { return cells.below(knot, q); });
               c && *c >= cells.first_count) {
      count = *c;
    } else {
      count = cells.walk(count, q);
    }
    out[i] = cells.counted(q, count);
  }
  return i;
}

// Sorted queries fall into three runs: held at (or extended from) the first
// cell, inside, held at (or extended from) the last. Inside, the count only
// grows.
template <class Cells>
inline void sorted_batch(const BatchKnots& knots, const Cells& cells, std::span<const double> xs,
                         std::span<double> out) {
  const std::size_t m = xs.size();
  std::size_t i = 0;
  for (; i < m && cells.low(xs[i]); ++i) out[i] = cells.at_low(xs[i]);
  std::size_t count = cells.first_count;
  // A NaN knot stops the walk where the grid's index would pass it, so a
  // grid with a NaN among its knots walks. (On the spline the guard cannot
  // change a value: a NaN knot makes every piece NaN, since the sweep
  // carries it into every c value.)
  if (knots.inv_spacing && knots.nan_free) i = grid_indexed_run(knots.x, *knots.inv_spacing, cells, xs, out, i, count);
  for (; i < m && !cells.high(xs[i]); ++i) {
    count = cells.walk(count, xs[i]);
    out[i] = cells.counted(xs[i], count);
  }
  for (; i < m; ++i) out[i] = cells.at_high(xs[i]);
}

// One loop per kind of search, so that no query chooses again.
template <class Cells>
inline void unsorted_batch(const BatchKnots& knots, const Cells& cells, std::span<const double> xs,
                           std::span<double> out) {
  const std::size_t m = xs.size();
  if (knots.inv_spacing) {
    const double inv = *knots.inv_spacing;
    if (knots.x.size() < kUniformAheadKnots) {
      for (std::size_t i = 0; i < m; ++i) out[i] = cells.uniform(xs[i], inv);
    } else {
      // Each query's cell is a miss of its own: that of a later query is
      // fetched while this one waits.
      const double x0 = knots.x[0];
      for (std::size_t i = 0; i < m; ++i) {
        if (i + kQueryAhead < m) cells.uniform_ahead(uniform_index(x0, inv, xs[i + kQueryAhead], cells.ahead_last));
        out[i] = cells.uniform(xs[i], inv);
      }
    }
  } else if (knots.guess) {
    // Large near-uniform grids: each query's cell is a miss of its own, so
    // that of a later query is fetched while this one waits.
    const KnotGuess guess = *knots.guess;
    for (std::size_t i = 0; i < m; ++i) {
      if (i + kQueryAhead < m) cells.ahead(guessed_knot(guess, xs[i + kQueryAhead], cells.ahead_last));
      out[i] = cells.guessed(xs[i], guess);
    }
  } else if (knots.x.size() >= kGroupSearchKnots) {
    // Knots beyond the caches: the searches of a group of queries overlap
    // their misses, and so do the reads of their cells.
    grouped_halving_search(
        knots.x, xs, [&](std::size_t i, std::size_t k) { cells.group_ahead(xs[i], k); },
        [&](std::size_t i, std::size_t k) { out[i] = cells.grouped(xs[i], k); });
  } else {
    for (std::size_t i = 0; i < m; ++i) out[i] = cells.halved(xs[i]);
  }
}

// out[i] for every query xs[i] (as many of each), by the ladder.
template <class Cells>
inline void search_batch(const BatchKnots& knots, const Cells& cells, std::span<const double> xs,
                         std::span<double> out) {
  if (is_non_decreasing(xs)) {
    sorted_batch(knots, cells, xs, out);
  } else {
    unsorted_batch(knots, cells, xs, out);
  }
}

// Plain < is no strict weak order once NaN is present, and std::sort may then
// run past the ends of its range.
[[nodiscard]] inline bool orders_before(double a, double b) { return a < b || (std::isnan(b) && !std::isnan(a)); }

}  // namespace kestrava::detail
