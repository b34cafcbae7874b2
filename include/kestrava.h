/*
 * kestrava: one-dimensional interpolation, C interface.
 *
 * Each method is a model behind an opaque handle type of its own:
 * kestrava_<method>_create makes one, _fit fits it, _eval and _eval_many
 * evaluate it at one point or at many, _destroy frees it. What every function
 * does in the same way is stated here once; the comment of each function
 * says only what is its own.
 *
 * Status: a function that returns int32_t returns 0 on success and -1 on
 * failure. A create returns a new unfitted model, which the caller owns and
 * frees with the method's destroy; only the Chebyshev and RBF creates can
 * refuse their parameters, and return null then. A destroy frees the model
 * and ignores a null handle.
 *
 * Last error: each thread has one last-error message, read with
 * kestrava_last_error. A create empties it on entry and sets it when it
 * refuses; a status function sets it on failure and empties it on success,
 * so after either the message is empty exactly when the call succeeded. The
 * destroys, kestrava_rbf_count and the readers leave it as it is.
 *
 * Failures: a function's messages are listed in the order of its checks; the
 * first check that fails decides (N, M, K, X stand for the numbers the
 * message prints). Each group's null handle has a message of its own, named
 * with the group. A failed call leaves the model as it was (a failed fit
 * keeps the previous fit) and writes nothing through its output pointers,
 * unless its comment says otherwise.
 *
 * Evaluation: _eval writes the value at x to *out_value; it fails with the
 * null-handle message, "out_value must be non-null" or the not-fitted text
 * "Interpolator not fitted. Call fit(x, y) first." (the Hermite and
 * Chebyshev groups name their own fit). _eval_many writes the values at the n
 * points of x_ptr to out_ptr; it fails with the null-handle message, "x_ptr
 * and out_ptr must be non-null" or the not-fitted text, and succeeds at once
 * for n = 0 without looking at the model. The Chebyshev group differs in
 * both, as its comments say.
 *
 * Bits: every value is the same bits whichever of the library's vector
 * widths runs, and on every machine, except what goes through the C
 * library's exp, log and cos (the gaussian and thin_plate_spline kernels,
 * the Chebyshev nodes): those are that machine's C library's, which glibc
 * picks by processor feature. Masking AVX2 with GLIBC_TUNABLES changed
 * gaussian and thin-plate values by up to 2 and 4 ulps on values of order 1,
 * and by more where a fit is ill-conditioned (the RBF group says how much).
 * _eval_many gives _eval's bits for the same query unless the group's
 * comments say otherwise; where they do, they give the differences that
 * bench/bench_differences.py measures.
 *
 * Ownership: the caller owns every handle from create to destroy. No function
 * keeps a pointer to the caller's arrays after it returns: fits copy them,
 * evaluations read and write them only during the call.
 *
 * Threads: the library takes no locks. Different handles may be used on
 * different threads at once; several threads may evaluate one handle at once;
 * a fit or destroy must not overlap any other call on that handle. Each
 * thread sees only its own last-error message, which is freed when the
 * thread ends, also when the thread's calls come from its own
 * thread-specific-data destructors; a call made after that cleanup stores
 * nothing and reads an empty message. A thread whose first call finds a
 * pthread key younger than the library's holds one key of its own until it
 * ends, so that its cleanup runs after that key's destructor.
 *
 * Memory exhaustion ends the process (abort) after the line "kestrava: out
 * of memory, aborting" on standard error; no function reports it as a
 * status, returns, or unwinds into the caller.
 */
#ifndef KESTRAVA_H
#define KESTRAVA_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(KESTRAVA_BUILDING) && defined(__GNUC__)
#define KESTRAVA_API __attribute__((visibility("default")))
#else
#define KESTRAVA_API
#endif

/* noexcept exists from C++11 on; C and older C++ see plain declarations. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define KESTRAVA_NOEXCEPT noexcept
#else
#define KESTRAVA_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Last error --------------------------------------------------------- */

/*
 * Copies the calling thread's last-error message into buf: at most
 * buf_len - 1 bytes and a terminating 0 byte (bytes after it are untouched).
 * Nothing is written when buf is null or buf_len is 0. Returns the message's
 * length plus one in every case, so a first call with a null buf tells the
 * size needed. The message is not changed; the per-method names below are
 * this same function and return the same message.
 */
KESTRAVA_API size_t kestrava_last_error(char *buf, size_t buf_len) KESTRAVA_NOEXCEPT;
KESTRAVA_API size_t kestrava_linear_last_error(char *buf, size_t buf_len) KESTRAVA_NOEXCEPT;
KESTRAVA_API size_t kestrava_newton_last_error(char *buf, size_t buf_len) KESTRAVA_NOEXCEPT;
KESTRAVA_API size_t kestrava_hermite_last_error(char *buf, size_t buf_len) KESTRAVA_NOEXCEPT;
KESTRAVA_API size_t kestrava_lagrange_last_error(char *buf, size_t buf_len) KESTRAVA_NOEXCEPT;
KESTRAVA_API size_t kestrava_chebyshev_last_error(char *buf, size_t buf_len) KESTRAVA_NOEXCEPT;
KESTRAVA_API size_t kestrava_quadratic_last_error(char *buf, size_t buf_len) KESTRAVA_NOEXCEPT;
KESTRAVA_API size_t kestrava_cubic_spline_last_error(char *buf, size_t buf_len) KESTRAVA_NOEXCEPT;
KESTRAVA_API size_t kestrava_least_squares_last_error(char *buf, size_t buf_len) KESTRAVA_NOEXCEPT;
KESTRAVA_API size_t kestrava_rbf_last_error(char *buf, size_t buf_len) KESTRAVA_NOEXCEPT;

/* ---- Piecewise linear --------------------------------------------------- */

/*
 * A piecewise-linear model; outside the data range it holds the end values.
 * Null handle: "linear handle is null".
 */
typedef struct kestrava_linear kestrava_linear;

KESTRAVA_API kestrava_linear *kestrava_linear_create(void) KESTRAVA_NOEXCEPT;

KESTRAVA_API void kestrava_linear_destroy(kestrava_linear *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the model to x_len points (x_ptr[i], y_ptr[i]); unsorted x values are
 * sorted together with their y values. Messages: "linear handle is null",
 * "x_ptr and y_ptr must be non-null", "x and y must have the same length",
 * "x and y cannot be empty", "x values must be distinct". x values whose
 * numbers ascend, NaN aside, are kept in the order given, NaN where it
 * stands; otherwise the sort places NaN after every number.
 */
KESTRAVA_API int32_t kestrava_linear_fit(kestrava_linear *handle, const double *x_ptr, size_t x_len,
                                         const double *y_ptr, size_t y_len) KESTRAVA_NOEXCEPT;

/* A NaN x gives NaN. */
KESTRAVA_API int32_t kestrava_linear_eval(kestrava_linear *handle, double x, double *out_value) KESTRAVA_NOEXCEPT;

/*
 * Sorted queries are served by one walk over the segments, which takes a
 * query at an interior knot from the segment on its left and, on a uniform
 * grid, may take a query next to a knot from the neighbouring segment: there
 * it may differ from kestrava_linear_eval by an ulp (measured: 1 ulp,
 * 3.6e-15 on values up to 20, 31 knots 0.1 apart). Unsorted queries give
 * its very bits.
 */
KESTRAVA_API int32_t kestrava_linear_eval_many(kestrava_linear *handle, const double *x_ptr, size_t n,
                                               double *out_ptr) KESTRAVA_NOEXCEPT;

/* ---- Newton divided differences ---------------------------------------- */

/*
 * The polynomial of degree at most n - 1 through n points, in Newton form
 * over the abscissae in the caller's order. Outside the data it extrapolates
 * by the same polynomial. Repeated x values are accepted and give infinite or
 * NaN coefficients, which every evaluation then returns as its value.
 * Null handle: "newton handle is null". _eval and _eval_many give the same
 * bits for the same query.
 */
typedef struct kestrava_newton kestrava_newton;

KESTRAVA_API kestrava_newton *kestrava_newton_create(void) KESTRAVA_NOEXCEPT;

KESTRAVA_API void kestrava_newton_destroy(kestrava_newton *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the model to x_len points (x_ptr[i], y_ptr[i]) in the order given.
 * Messages: "newton handle is null", "x_ptr and y_ptr must be non-null",
 * "x and y must have the same length", "x and y cannot be empty".
 */
KESTRAVA_API int32_t kestrava_newton_fit(kestrava_newton *handle, const double *x_ptr, size_t x_len,
                                         const double *y_ptr, size_t y_len) KESTRAVA_NOEXCEPT;

KESTRAVA_API int32_t kestrava_newton_eval(kestrava_newton *handle, double x, double *out_value) KESTRAVA_NOEXCEPT;

KESTRAVA_API int32_t kestrava_newton_eval_many(kestrava_newton *handle, const double *x_ptr, size_t n,
                                               double *out_ptr) KESTRAVA_NOEXCEPT;

/* ---- Hermite (values and first derivatives) ----------------------------- */

/*
 * The polynomial of degree at most 2n - 1 that takes the value y_i and the
 * slope dy_i at each of n abscissae x_i, in Newton form over the doubled
 * nodes. Outside the data it extrapolates by the same polynomial. Repeated x
 * values are accepted and give infinite or NaN coefficients, which every
 * evaluation then returns as its value. Null handle: "hermite handle is
 * null"; not fitted: "Interpolator not fitted. Call fit(x, y, dy) first.".
 * _eval and _eval_many give the same bits for the same query.
 */
typedef struct kestrava_hermite kestrava_hermite;

KESTRAVA_API kestrava_hermite *kestrava_hermite_create(void) KESTRAVA_NOEXCEPT;

KESTRAVA_API void kestrava_hermite_destroy(kestrava_hermite *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the model to x_len points with values y_ptr[i] and first derivatives
 * dy_ptr[i] at x_ptr[i], in the order given; O(x_len^2) time, O(x_len)
 * memory. Messages: "hermite handle is null", "x_ptr, y_ptr, and dy_ptr must
 * be non-null", "x, y, and dy must all have the same length", "x, y, and dy
 * cannot be empty".
 */
KESTRAVA_API int32_t kestrava_hermite_fit(kestrava_hermite *handle, const double *x_ptr, size_t x_len,
                                          const double *y_ptr, size_t y_len, const double *dy_ptr,
                                          size_t dy_len) KESTRAVA_NOEXCEPT;

KESTRAVA_API int32_t kestrava_hermite_eval(kestrava_hermite *handle, double x, double *out_value) KESTRAVA_NOEXCEPT;

KESTRAVA_API int32_t kestrava_hermite_eval_many(kestrava_hermite *handle, const double *x_ptr, size_t n,
                                                double *out_ptr) KESTRAVA_NOEXCEPT;

/* ---- Barycentric Lagrange ----------------------------------------------- */

/*
 * The polynomial of degree at most n - 1 through n points, in barycentric
 * form over the abscissae in the caller's order (insertion order after
 * kestrava_lagrange_add_point). Outside the data it extrapolates by the same
 * polynomial; at a stored abscissa the value is its y exactly. Repeated x
 * values are accepted: a query then returns a y value on an exact hit and
 * NaN elsewhere. Null handle: "lagrange handle is null". _eval and
 * _eval_many give the same bits for the same query.
 */
typedef struct kestrava_lagrange kestrava_lagrange;

KESTRAVA_API kestrava_lagrange *kestrava_lagrange_create(void) KESTRAVA_NOEXCEPT;

KESTRAVA_API void kestrava_lagrange_destroy(kestrava_lagrange *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the model to x_len points (x_ptr[i], y_ptr[i]) in the order given;
 * O(x_len^2) time. Messages: "lagrange handle is null", "x_ptr and y_ptr
 * must be non-null", "x and y must have the same length", "x and y cannot be
 * empty".
 */
KESTRAVA_API int32_t kestrava_lagrange_fit(kestrava_lagrange *handle, const double *x_ptr, size_t x_len,
                                           const double *y_ptr, size_t y_len) KESTRAVA_NOEXCEPT;

KESTRAVA_API int32_t kestrava_lagrange_eval(kestrava_lagrange *handle, double x, double *out_value) KESTRAVA_NOEXCEPT;

KESTRAVA_API int32_t kestrava_lagrange_eval_many(kestrava_lagrange *handle, const double *x_ptr, size_t n,
                                                 double *out_ptr) KESTRAVA_NOEXCEPT;

/*
 * Replaces the y values of a fitted model with the y_len values at y_ptr
 * (copied), keeping its abscissae and weights; O(y_len). Messages: "lagrange
 * handle is null", "y_ptr must be non-null", "y cannot be empty", the
 * not-fitted text, "New y must have the same length as x".
 */
KESTRAVA_API int32_t kestrava_lagrange_update_y(kestrava_lagrange *handle, const double *y_ptr,
                                                size_t y_len) KESTRAVA_NOEXCEPT;

/*
 * Appends the point (x_new, y_new) to a fitted model and updates its weights;
 * O(n). Messages: "lagrange handle is null", the not-fitted text, "x_new X
 * already exists" (X the shortest text of x_new) when a stored abscissa lies
 * within 2.220446049250313e-16 of x_new. NaN and infinite values are passed
 * on as they are (a NaN x_new is never found among the stored abscissae, so
 * it is added).
 */
KESTRAVA_API int32_t kestrava_lagrange_add_point(kestrava_lagrange *handle, double x_new,
                                                 double y_new) KESTRAVA_NOEXCEPT;

/* ---- Chebyshev ---------------------------------------------------------- */

/*
 * Interpolation on the closed interval [x_min, x_max] from the function's
 * values at the model's own n_points nodes, the Chebyshev points of the first
 * kind in descending order: node k is
 * (x_min + x_max) / 2 + (x_max - x_min) / 2 * cos((2k + 1) * pi / (2 n_points)).
 * A query outside the interval is an error, not an extrapolation: "x value X
 * is outside interpolation range [A, B]" (numbers with four decimals). Null
 * handle: "chebyshev handle is null"; not fitted: "Interpolator not fitted.
 * Call fit(y) first.".
 */
typedef struct kestrava_chebyshev kestrava_chebyshev;

/*
 * A model with its nodes placed, evaluated by Clenshaw's recurrence when
 * use_clenshaw is true and by the direct sum of the series otherwise (fixed
 * for the handle's life). Refused with "n_points must be positive", "x_min
 * must be less than x_max" (a NaN bound is accepted), or, when the node array
 * cannot even be sized (its byte count exceeds PTRDIFF_MAX), "n_points must be
 * at most N" with N = PTRDIFF_MAX / 8 (1152921504606846975 on 64-bit hosts);
 * a node array that can be sized but not had ends the process as any memory
 * exhaustion does.
 */
KESTRAVA_API kestrava_chebyshev *kestrava_chebyshev_create(size_t n_points, double x_min, double x_max,
                                                           bool use_clenshaw) KESTRAVA_NOEXCEPT;

KESTRAVA_API void kestrava_chebyshev_destroy(kestrava_chebyshev *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the model to the y_len values at y_ptr, y_ptr[k] being the value at
 * node k; the array is read during the call and not kept. O(n_points^2).
 * Messages: "chebyshev handle is null", "pointer must not be null",
 * "Expected N y values (one for each Chebyshev node), got M".
 */
KESTRAVA_API int32_t kestrava_chebyshev_fit(kestrava_chebyshev *handle, const double *y_ptr,
                                            size_t y_len) KESTRAVA_NOEXCEPT;

/*
 * Messages: "out_value must be non-null" (tested before the handle),
 * "chebyshev handle is null", the not-fitted text, the range text.
 */
KESTRAVA_API int32_t kestrava_chebyshev_eval(kestrava_chebyshev *handle, double x, double *out_value) KESTRAVA_NOEXCEPT;

/*
 * Messages: "chebyshev handle is null", "pointer must not be null" (either
 * array), the not-fitted text, the range text. There is no shortcut for
 * n = 0: an unfitted model fails also then. After a query out of range, the
 * values of earlier queries may already be written.
 *
 * With the direct sum the values are kestrava_chebyshev_eval's bits. With
 * Clenshaw's method each query is mapped to the series' variable by one
 * multiplication and one addition (on [-1, 1] not at all), which differs
 * from eval's map in the last bits, and so do the values: measured up to
 * 7.2e-16 on [-1, 1] and 1.8e-15 on [0, 3] on values of order 1 (6 and 16
 * ulps; more ulps near a zero of the function), 1.4e-14 on values up to 15
 * on [-2, 3].
 */
KESTRAVA_API int32_t kestrava_chebyshev_eval_many(kestrava_chebyshev *handle, const double *x_ptr, size_t n,
                                                  double *out_ptr) KESTRAVA_NOEXCEPT;

/* ---- Piecewise quadratic ------------------------------------------------ */

/*
 * One parabola per overlapping window of three consecutive points; a query
 * takes the window centred on the largest knot at or below it. Outside the
 * data the first or last window extrapolates. A window whose points are too
 * close for a stable parabola (Vandermonde determinant below 1e-12) is the
 * line through its first two points. x values must be strictly increasing.
 * Null handle: "quadratic handle is null".
 */
typedef struct kestrava_quadratic kestrava_quadratic;

KESTRAVA_API kestrava_quadratic *kestrava_quadratic_create(void) KESTRAVA_NOEXCEPT;

KESTRAVA_API void kestrava_quadratic_destroy(kestrava_quadratic *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the model to x_len points (x_ptr[i], y_ptr[i]); the points are not
 * sorted. Messages: "quadratic handle is null", "x_ptr and y_ptr must be
 * non-null", "x and y must have the same length", "Quadratic interpolation
 * requires at least 3 data points" (also for 0 points), "x values must be
 * strictly increasing".
 */
KESTRAVA_API int32_t kestrava_quadratic_fit(kestrava_quadratic *handle, const double *x_ptr, size_t x_len,
                                            const double *y_ptr, size_t y_len) KESTRAVA_NOEXCEPT;

/* A NaN x gives NaN. */
KESTRAVA_API int32_t kestrava_quadratic_eval(kestrava_quadratic *handle, double x, double *out_value) KESTRAVA_NOEXCEPT;

/*
 * Sorted queries are served by one walk over the knots; at or next to a knot
 * of a uniform grid it may take the neighbouring parabola, which agrees
 * there only up to its own rounding in absolute x, often far more than an
 * ulp of the value (measured: 2.4e-11 on values up to 20, 31 knots 0.1
 * apart). Unsorted queries give kestrava_quadratic_eval's very bits.
 */
KESTRAVA_API int32_t kestrava_quadratic_eval_many(kestrava_quadratic *handle, const double *x_ptr, size_t n,
                                                  double *out_ptr) KESTRAVA_NOEXCEPT;

/* ---- Cubic spline ------------------------------------------------------- */

/*
 * A cubic spline, twice continuously differentiable, with the not-a-knot end
 * conditions from four points on (so any cubic is reproduced); three points
 * give one parabola and two a straight line. Outside the data the first or
 * last piece extrapolates. x values must be strictly increasing. Null
 * handle: "cubic_spline handle is null".
 */
typedef struct kestrava_cubic_spline kestrava_cubic_spline;

KESTRAVA_API kestrava_cubic_spline *kestrava_cubic_spline_create(void) KESTRAVA_NOEXCEPT;

KESTRAVA_API void kestrava_cubic_spline_destroy(kestrava_cubic_spline *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the spline to x_len points (x_ptr[i], y_ptr[i]); the points are not
 * sorted. Messages: "cubic_spline handle is null", "x_ptr and y_ptr must be
 * non-null", "x and y must have the same length", "Cubic spline
 * interpolation requires at least 2 data points" (also for 0 points),
 * "x values must be strictly increasing".
 */
KESTRAVA_API int32_t kestrava_cubic_spline_fit(kestrava_cubic_spline *handle, const double *x_ptr, size_t x_len,
                                               const double *y_ptr, size_t y_len) KESTRAVA_NOEXCEPT;

/*
 * At the first knot, and at every knot of a non-uniform grid, gives that
 * knot's y exactly; on a uniform grid the piece comes from the scaled
 * distance and a query at a knot may be served by the neighbouring piece. A
 * NaN x gives NaN.
 */
KESTRAVA_API int32_t kestrava_cubic_spline_eval(kestrava_cubic_spline *handle, double x,
                                                double *out_value) KESTRAVA_NOEXCEPT;

/*
 * Sorted queries are served by one walk over the pieces, which takes a query
 * at an interior knot from the piece on its left and, on a uniform grid, may
 * take a query next to a knot from the neighbouring piece: there it may
 * differ from kestrava_cubic_spline_eval in the last bits (measured: 1 ulp,
 * 3.6e-15 on values up to 20, 31 knots 0.1 apart). Unsorted queries give
 * its very bits.
 */
KESTRAVA_API int32_t kestrava_cubic_spline_eval_many(kestrava_cubic_spline *handle, const double *x_ptr, size_t n,
                                                     double *out_ptr) KESTRAVA_NOEXCEPT;

/* ---- Least-squares polynomial ------------------------------------------- */

/*
 * The polynomial of a fixed degree that fits all points best in the least-
 * squares sense, from the normal equations over the raw powers of x. It is
 * evaluated everywhere by nested multiplication from 0, so an infinite or
 * NaN x gives NaN. Null handle: "least squares handle is null". _eval and
 * _eval_many give the same bits for the same query.
 */
typedef struct kestrava_least_squares kestrava_least_squares;

/* Every degree is accepted; a fit with too few points for it fails. */
KESTRAVA_API kestrava_least_squares *kestrava_least_squares_create(size_t degree) KESTRAVA_NOEXCEPT;

KESTRAVA_API void kestrava_least_squares_destroy(kestrava_least_squares *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the model to x_len points (x_ptr[i], y_ptr[i]). Messages: "least
 * squares handle is null"; "pointer is null" (either array, whatever its
 * length); "x and y must have the same length (N vs M)"; "x and y cannot be
 * empty"; "Need at least D+1 points for degree D polynomial" (D+1 written
 * out); "Singular matrix near pivot K".
 */
KESTRAVA_API int32_t kestrava_least_squares_fit(kestrava_least_squares *handle, const double *x_ptr, size_t x_len,
                                                const double *y_ptr, size_t y_len) KESTRAVA_NOEXCEPT;

KESTRAVA_API int32_t kestrava_least_squares_eval(kestrava_least_squares *handle, double x,
                                                 double *out_value) KESTRAVA_NOEXCEPT;

KESTRAVA_API int32_t kestrava_least_squares_eval_many(kestrava_least_squares *handle, const double *x_ptr, size_t n,
                                                      double *out_ptr) KESTRAVA_NOEXCEPT;

/* ---- Radial basis functions --------------------------------------------- */

/*
 * s(x) = sum of w_i * phi(|x - c_i|) over the centres c_i (the fit's x
 * values, in the caller's order), with weights solved so that s passes
 * through every point; no polynomial tail. The kernel is chosen by id:
 *   0 gaussian              exp(-(epsilon * r)^2)
 *   1 multiquadric          sqrt((epsilon * r)^2 + 1)
 *   2 inverse_multiquadric  1 / sqrt((epsilon * r)^2 + 1)
 *   3 thin_plate_spline     r^2 * log(r), 0 at r = 0
 *   4 linear                r
 * Every query on the real line is answered by the same sum. The fit is
 * O(n^3) in the number of points, a query O(n). Null handle: "rbf handle is
 * null".
 *
 * The gaussian and thin_plate_spline values go through the C library's exp
 * and log, which glibc without AVX2 computes in other variants: the change
 * of an ulp there reaches the values through the fit's conditioning
 * (measured: 2 ulps with 10 or 40 gaussian centres 1 apart and epsilon 1,
 * 1.4e-14 with 30 thin-plate centres, 4.7e-10 with 30 random gaussian
 * centres in [0, 10], whose weights reach 2.7e6). The other kernels give the
 * same bits everywhere.
 */
typedef struct kestrava_rbf kestrava_rbf;

/*
 * A model with kernel kernel_id (0 to 4, above) and shape parameter epsilon.
 * Refused with "Unknown kernel id" for an id of 5 or more and, after that,
 * "epsilon must be positive" for an epsilon <= 0, negative zero included; a
 * NaN or infinite positive epsilon is accepted.
 */
KESTRAVA_API kestrava_rbf *kestrava_rbf_create(uint32_t kernel_id, double epsilon) KESTRAVA_NOEXCEPT;

KESTRAVA_API void kestrava_rbf_destroy(kestrava_rbf *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the model to the points (x_ptr[i], y_ptr[i]); the model keeps its own
 * copy of the x values. Messages: "rbf handle is null", "pointer must not be
 * null" (either array), "x and y must have the same length (N vs M)", "x and
 * y cannot be empty", "x values must be distinct", "Singular matrix near
 * pivot K" (K the 0-based column where the kernel system could not be
 * solved). A failed fit leaves the count in place too.
 */
KESTRAVA_API int32_t kestrava_rbf_fit(kestrava_rbf *handle, const double *x_ptr, size_t x_len, const double *y_ptr,
                                      size_t y_len) KESTRAVA_NOEXCEPT;

KESTRAVA_API int32_t kestrava_rbf_eval(kestrava_rbf *handle, double x, double *out_value) KESTRAVA_NOEXCEPT;

/*
 * The values equal those of kestrava_rbf_eval bit for bit, except for the
 * gaussian kernel on uniformly spaced centres, where a recurrence over the
 * grid replaces most exponentials; the difference is of the order of 1e-16
 * times the largest weight (measured: 6.7e-16 on values of order 1 with 10
 * or 40 centres 1 apart and epsilon 1, weights below 1; 5e-12 with 100
 * centres 0.1 apart and epsilon 3, weights 1e3).
 */
KESTRAVA_API int32_t kestrava_rbf_eval_many(kestrava_rbf *handle, const double *x_ptr, size_t n,
                                            double *out_ptr) KESTRAVA_NOEXCEPT;

/*
 * Returns the number of centres (one weight each): 0 for a null handle and
 * before the first successful fit. Never touches the last error.
 */
KESTRAVA_API size_t kestrava_rbf_count(kestrava_rbf *handle) KESTRAVA_NOEXCEPT;

/*
 * Copies the solved weights, in the order of the centres, to the out_len
 * doubles at out_ptr (size it with kestrava_rbf_count). Messages: "rbf
 * handle is null", "out_ptr must be non-null", the not-fitted text, and,
 * when out_len is not the number of weights, "weights and output must have
 * the same length (N vs M)" (the count, then out_len).
 */
KESTRAVA_API int32_t kestrava_rbf_weights(kestrava_rbf *handle, double *out_ptr, size_t out_len) KESTRAVA_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* KESTRAVA_H */
