/*
 * kestrava: one-dimensional interpolation, C interface.
 *
 * Each method is a model behind an opaque handle: create it, fit it, evaluate
 * it at one or many points, destroy it. Functions that can fail return an
 * int32_t status, 0 on success and -1 on failure. On failure the calling
 * thread's last-error message holds the reason; on success it is emptied.
 * Read it with kestrava_last_error (or any of its per-method names).
 *
 * Ownership: the caller owns every handle from create to destroy. No function
 * keeps a pointer to the caller's arrays after it returns: fits copy them,
 * evaluations read and write them only during the call.
 *
 * Threads: the library takes no locks. Different handles may be used on
 * different threads at once; several threads may evaluate one handle at once;
 * a fit or destroy must not overlap any other call on that handle. Each
 * thread sees only its own last-error message.
 *
 * Memory exhaustion ends the process after a message on standard error; no
 * function reports it as a status and nothing unwinds into the caller.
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

/* A piecewise-linear model; outside the data range it holds the end values. */
typedef struct kestrava_linear kestrava_linear;

/*
 * Returns a new unfitted model, never null; the caller owns it and frees it
 * with kestrava_linear_destroy. Empties the last error.
 */
KESTRAVA_API kestrava_linear *kestrava_linear_create(void) KESTRAVA_NOEXCEPT;

/* Frees the model; null is ignored. Leaves the last error as it is. */
KESTRAVA_API void kestrava_linear_destroy(kestrava_linear *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the model to x_len points (x_ptr[i], y_ptr[i]), copying both arrays;
 * unsorted x values are sorted together with their y values. Returns 0 and
 * empties the last error, or -1 with the last error set to "linear handle is
 * null", "x_ptr and y_ptr must be non-null", "x and y must have the same
 * length", "x and y cannot be empty" or "x values must be distinct". A failed
 * fit leaves the previous model in place. x values whose numbers ascend,
 * NaN aside, are kept in the order given, NaN where it stands; otherwise the
 * sort places NaN after every number.
 */
KESTRAVA_API int32_t kestrava_linear_fit(kestrava_linear *handle, const double *x_ptr, size_t x_len,
                                         const double *y_ptr, size_t y_len) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's value at x to *out_value, returns 0 and empties the last
 * error; returns -1 with the last error set ("linear handle is null", "out_value must be non-null",
 * "Interpolator not fitted. Call fit(x, y) first.") and *out_value untouched.
 * A NaN x gives NaN.
 */
KESTRAVA_API int32_t kestrava_linear_eval(kestrava_linear *handle, double x,
                                          double *out_value) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's values at the n points of x_ptr to out_ptr, returns 0
 * and empties the last error; n = 0 succeeds at once, fitted or not. Returns
 * -1 with the last error set ("linear handle is null", "x_ptr and out_ptr
 * must be non-null", the not-fitted text). Sorted queries are served by one
 * walk over the segments.
 */
KESTRAVA_API int32_t kestrava_linear_eval_many(kestrava_linear *handle, const double *x_ptr, size_t n,
                                               double *out_ptr) KESTRAVA_NOEXCEPT;

/* ---- Newton divided differences ---------------------------------------- */

/*
 * The polynomial of degree at most n - 1 through n points, in Newton form
 * over the abscissae in the caller's order. Outside the data it extrapolates
 * by the same polynomial. Repeated x values are accepted and give infinite or
 * NaN coefficients, which every evaluation then returns as its value.
 */
typedef struct kestrava_newton kestrava_newton;

/*
 * Returns a new unfitted model, never null; the caller owns it and frees it
 * with kestrava_newton_destroy. Empties the last error.
 */
KESTRAVA_API kestrava_newton *kestrava_newton_create(void) KESTRAVA_NOEXCEPT;

/* Frees the model; null is ignored. Leaves the last error as it is. */
KESTRAVA_API void kestrava_newton_destroy(kestrava_newton *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the model to x_len points (x_ptr[i], y_ptr[i]) in the order given,
 * copying both arrays. Returns 0 and empties the last error, or -1 with the
 * last error set to "newton handle is null", "x_ptr and y_ptr must be
 * non-null", "x and y must have the same length" or "x and y cannot be empty"
 * (checked in that order). A failed fit leaves the previous model in place.
 */
KESTRAVA_API int32_t kestrava_newton_fit(kestrava_newton *handle, const double *x_ptr, size_t x_len,
                                         const double *y_ptr, size_t y_len) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's value at x to *out_value, returns 0 and empties the last
 * error; returns -1 with the last error set ("newton handle is null",
 * "out_value must be non-null", "Interpolator not fitted. Call fit(x, y)
 * first.") and *out_value untouched. Gives the same bits as
 * kestrava_newton_eval_many for the same query.
 */
KESTRAVA_API int32_t kestrava_newton_eval(kestrava_newton *handle, double x,
                                          double *out_value) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's values at the n points of x_ptr to out_ptr, returns 0
 * and empties the last error; n = 0 succeeds at once, fitted or not. Returns
 * -1 with the last error set ("newton handle is null", "x_ptr and out_ptr must
 * be non-null", "Interpolator not fitted. Call fit(x, y) first.") and out_ptr
 * untouched. x_ptr and out_ptr are only used during the call.
 */
KESTRAVA_API int32_t kestrava_newton_eval_many(kestrava_newton *handle, const double *x_ptr, size_t n,
                                               double *out_ptr) KESTRAVA_NOEXCEPT;

/* ---- Hermite (values and first derivatives) ----------------------------- */

/*
 * The polynomial of degree at most 2n - 1 that takes the value y_i and the
 * slope dy_i at each of n abscissae x_i, in Newton form over the doubled
 * nodes. Outside the data it extrapolates by the same polynomial. Repeated x
 * values are accepted and give infinite or NaN coefficients, which every
 * evaluation then returns as its value.
 */
typedef struct kestrava_hermite kestrava_hermite;

/*
 * Returns a new unfitted model, never null; the caller owns it and frees it
 * with kestrava_hermite_destroy. Empties the last error.
 */
KESTRAVA_API kestrava_hermite *kestrava_hermite_create(void) KESTRAVA_NOEXCEPT;

/* Frees the model; null is ignored. Leaves the last error as it is. */
KESTRAVA_API void kestrava_hermite_destroy(kestrava_hermite *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the model to x_len points with values y_ptr[i] and first derivatives
 * dy_ptr[i] at x_ptr[i], in the order given, copying the three arrays.
 * Returns 0 and empties the last error, or -1 with the last error set to
 * "hermite handle is null", "x_ptr, y_ptr, and dy_ptr must be non-null",
 * "x, y, and dy must all have the same length" or "x, y, and dy cannot be
 * empty" (checked in that order). A failed fit leaves the previous model in
 * place. The fit takes O(x_len^2) time and O(x_len) memory.
 */
KESTRAVA_API int32_t kestrava_hermite_fit(kestrava_hermite *handle, const double *x_ptr, size_t x_len,
                                          const double *y_ptr, size_t y_len, const double *dy_ptr,
                                          size_t dy_len) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's value at x to *out_value, returns 0 and empties the last
 * error; returns -1 with the last error set ("hermite handle is null",
 * "out_value must be non-null", "Interpolator not fitted. Call fit(x, y, dy)
 * first.") and *out_value untouched. Gives the same bits as
 * kestrava_hermite_eval_many for the same query.
 */
KESTRAVA_API int32_t kestrava_hermite_eval(kestrava_hermite *handle, double x,
                                           double *out_value) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's values at the n points of x_ptr to out_ptr, returns 0
 * and empties the last error; n = 0 succeeds at once, fitted or not. Returns
 * -1 with the last error set ("hermite handle is null", "x_ptr and out_ptr
 * must be non-null", "Interpolator not fitted. Call fit(x, y, dy) first.") and
 * out_ptr untouched. x_ptr and out_ptr are only used during the call.
 */
KESTRAVA_API int32_t kestrava_hermite_eval_many(kestrava_hermite *handle, const double *x_ptr, size_t n,
                                                double *out_ptr) KESTRAVA_NOEXCEPT;

/* ---- Barycentric Lagrange ---- */

/*
 * The polynomial of degree at most n - 1 through n points, in barycentric
 * form over the abscissae in the caller's order (insertion order after
 * kestrava_lagrange_add_point). Outside the data it extrapolates by the same
 * polynomial. Repeated x values are accepted: a query then returns a y value
 * on an exact hit and NaN elsewhere.
 */
typedef struct kestrava_lagrange kestrava_lagrange;

/*
 * Returns a new unfitted model, never null; the caller owns it and frees it
 * with kestrava_lagrange_destroy. Empties the last error.
 */
KESTRAVA_API kestrava_lagrange *kestrava_lagrange_create(void) KESTRAVA_NOEXCEPT;

/* Frees the model; null is ignored. Leaves the last error as it is. */
KESTRAVA_API void kestrava_lagrange_destroy(kestrava_lagrange *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the model to x_len points (x_ptr[i], y_ptr[i]) in the order given,
 * copying both arrays. Returns 0 and empties the last error, or -1 with the
 * last error set to "lagrange handle is null", "x_ptr and y_ptr must be
 * non-null", "x and y must have the same length" or "x and y cannot be empty"
 * (checked in that order). A failed fit leaves the previous model in place.
 * The fit takes O(x_len^2) time.
 */
KESTRAVA_API int32_t kestrava_lagrange_fit(kestrava_lagrange *handle, const double *x_ptr, size_t x_len,
                                           const double *y_ptr, size_t y_len) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's value at x to *out_value, returns 0 and empties the last
 * error; at a stored abscissa the value is its y exactly. Returns -1 with the
 * last error set ("lagrange handle is null", "out_value must be non-null",
 * "Interpolator not fitted. Call fit(x, y) first.") and *out_value untouched.
 * Gives the same bits as kestrava_lagrange_eval_many for the same query.
 */
KESTRAVA_API int32_t kestrava_lagrange_eval(kestrava_lagrange *handle, double x,
                                            double *out_value) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's values at the n points of x_ptr to out_ptr, returns 0
 * and empties the last error; n = 0 succeeds at once, fitted or not. Returns
 * -1 with the last error set ("lagrange handle is null", "x_ptr and out_ptr
 * must be non-null", "Interpolator not fitted. Call fit(x, y) first.") and
 * out_ptr untouched. x_ptr and out_ptr are only used during the call.
 */
KESTRAVA_API int32_t kestrava_lagrange_eval_many(kestrava_lagrange *handle, const double *x_ptr, size_t n,
                                                 double *out_ptr) KESTRAVA_NOEXCEPT;

/*
 * Replaces the y values of a fitted model with the y_len values at y_ptr
 * (copied), keeping its abscissae and weights; O(y_len). Returns 0 and
 * empties the last error, or -1 with the last error set to "lagrange handle
 * is null", "y_ptr must be non-null", "y cannot be empty", "Interpolator not
 * fitted. Call fit(x, y) first." or "New y must have the same length as x"
 * (checked in that order). A failed call leaves the model as it was.
 */
KESTRAVA_API int32_t kestrava_lagrange_update_y(kestrava_lagrange *handle, const double *y_ptr,
                                                size_t y_len) KESTRAVA_NOEXCEPT;

/*
 * Appends the point (x_new, y_new) to a fitted model and updates its weights;
 * O(n). Returns 0 and empties the last error, or -1 with the last error set
 * to "lagrange handle is null", "Interpolator not fitted. Call fit(x, y)
 * first." or "x_new X already exists" (X the shortest text of x_new) when a
 * stored abscissa lies within 2.220446049250313e-16 of x_new. A failed call
 * leaves the model as it was. NaN and infinite values are passed on as they
 * are (a NaN x_new is never found among the stored abscissae, so it is added).
 */
KESTRAVA_API int32_t kestrava_lagrange_add_point(kestrava_lagrange *handle, double x_new,
                                                 double y_new) KESTRAVA_NOEXCEPT;

/* ---- Chebyshev ---- */


/*
 * Interpolation on the closed interval [x_min, x_max] from the function's
 * values at the model's own n_points nodes, the Chebyshev points of the first
 * kind in descending order: node k is
 * (x_min + x_max) / 2 + (x_max - x_min) / 2 * cos((2k + 1) * pi / (2 n_points)).
 * A query outside the interval is an error, not an extrapolation.
 */
typedef struct kestrava_chebyshev kestrava_chebyshev;

/*
 * Empties the last error, then returns a new unfitted model with its nodes
 * placed, evaluated by Clenshaw's recurrence when use_clenshaw is true and by
 * the direct sum of the series otherwise (fixed for the handle's life). The
 * caller owns it and frees it with kestrava_chebyshev_destroy. Returns null
 * with the last error set to "n_points must be positive" or "x_min must be
 * less than x_max" (checked in that order; a NaN bound is accepted).
 */
KESTRAVA_API kestrava_chebyshev *kestrava_chebyshev_create(size_t n_points, double x_min, double x_max,
                                                           bool use_clenshaw) KESTRAVA_NOEXCEPT;

/* Frees the model; null is ignored. Leaves the last error as it is. */
KESTRAVA_API void kestrava_chebyshev_destroy(kestrava_chebyshev *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the model to the y_len values at y_ptr, y_ptr[k] being the value at
 * node k; the array is read during the call and not kept. Returns 0 and
 * empties the last error, or -1 with the last error set to "chebyshev handle
 * is null", "pointer must not be null" or "Expected N y values (one for each
 * Chebyshev node), got M" (checked in that order). A failed fit leaves the
 * previous coefficients in place. O(n_points^2).
 */
KESTRAVA_API int32_t kestrava_chebyshev_fit(kestrava_chebyshev *handle, const double *y_ptr,
                                            size_t y_len) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's value at x to *out_value, returns 0 and empties the last
 * error. Returns -1 with the last error set and *out_value untouched: "out_value
 * must be non-null" (tested before the handle), "chebyshev handle is null",
 * "Interpolator not fitted. Call fit(y) first." or "x value X is outside
 * interpolation range [A, B]" (numbers with four decimals).
 */
KESTRAVA_API int32_t kestrava_chebyshev_eval(kestrava_chebyshev *handle, double x,
                                             double *out_value) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's values at the n points of x_ptr to out_ptr, returns 0
 * and empties the last error. There is no shortcut for n = 0: an unfitted
 * model fails also then. Returns -1 with the last error set to "chebyshev
 * handle is null", "pointer must not be null" (either array), "Interpolator
 * not fitted. Call fit(y) first." or the range text of kestrava_chebyshev_eval.
 * After a query out of range, the values of earlier queries may already be
 * written. x_ptr and out_ptr are only used during the call.
 */
KESTRAVA_API int32_t kestrava_chebyshev_eval_many(kestrava_chebyshev *handle, const double *x_ptr, size_t n,
                                                  double *out_ptr) KESTRAVA_NOEXCEPT;

/* ---- Piecewise quadratic ---- */

/*
 * One parabola per overlapping window of three consecutive points; a query
 * takes the window centred on the largest knot at or below it. Outside the
 * data the first or last window extrapolates. A window whose points are too
 * close for a stable parabola (Vandermonde determinant below 1e-12) is the
 * line through its first two points. x values must be strictly increasing.
 */
typedef struct kestrava_quadratic kestrava_quadratic;

/*
 * Returns a new unfitted model, never null; the caller owns it and frees it
 * with kestrava_quadratic_destroy. Empties the last error.
 */
KESTRAVA_API kestrava_quadratic *kestrava_quadratic_create(void) KESTRAVA_NOEXCEPT;

/* Frees the model; null is ignored. Leaves the last error as it is. */
KESTRAVA_API void kestrava_quadratic_destroy(kestrava_quadratic *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the model to x_len points (x_ptr[i], y_ptr[i]), copying both arrays;
 * the points are not sorted. Returns 0 and empties the last error, or -1 with
 * the last error set to "quadratic handle is null", "x_ptr and y_ptr must be
 * non-null", "x and y must have the same length", "Quadratic interpolation
 * requires at least 3 data points" (also for 0 points) or "x values must be
 * strictly increasing" (checked in that order). A failed fit leaves the
 * previous model in place.
 */
KESTRAVA_API int32_t kestrava_quadratic_fit(kestrava_quadratic *handle, const double *x_ptr, size_t x_len,
                                            const double *y_ptr, size_t y_len) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's value at x to *out_value, returns 0 and empties the last
 * error; returns -1 with the last error set ("quadratic handle is null",
 * "out_value must be non-null", "Interpolator not fitted. Call fit(x, y)
 * first.") and *out_value untouched. A NaN x gives NaN.
 */
KESTRAVA_API int32_t kestrava_quadratic_eval(kestrava_quadratic *handle, double x,
                                             double *out_value) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's values at the n points of x_ptr to out_ptr, returns 0
 * and empties the last error; n = 0 succeeds at once, fitted or not. Returns
 * -1 with the last error set ("quadratic handle is null", "x_ptr and out_ptr
 * must be non-null", "Interpolator not fitted. Call fit(x, y) first.") and
 * out_ptr untouched. Sorted queries are served by one walk over the knots and
 * may differ from kestrava_quadratic_eval in the last bits at or next to a
 * knot of a uniform grid; unsorted queries give its very bits.
 */
KESTRAVA_API int32_t kestrava_quadratic_eval_many(kestrava_quadratic *handle, const double *x_ptr, size_t n,
                                                  double *out_ptr) KESTRAVA_NOEXCEPT;

/* ---- Cubic spline ---- */

/*
 * A cubic spline, twice continuously differentiable, with the not-a-knot end
 * conditions from four points on (so any cubic is reproduced); three points
 * give one parabola and two a straight line. Outside the data the first or
 * last piece extrapolates. x values must be strictly increasing.
 */
typedef struct kestrava_cubic_spline kestrava_cubic_spline;

/*
 * Returns a new unfitted model, never null; the caller owns it and frees it
 * with kestrava_cubic_spline_destroy. Empties the last error.
 */
KESTRAVA_API kestrava_cubic_spline *kestrava_cubic_spline_create(void) KESTRAVA_NOEXCEPT;

/* Frees the model; null is ignored. Leaves the last error as it is. */
KESTRAVA_API void kestrava_cubic_spline_destroy(kestrava_cubic_spline *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the spline to x_len points (x_ptr[i], y_ptr[i]), copying both arrays;
 * the points are not sorted. Returns 0 and empties the last error, or -1 with
 * the last error set to "cubic_spline handle is null", "x_ptr and y_ptr must
 * be non-null", "x and y must have the same length", "Cubic spline
 * interpolation requires at least 2 data points" (also for 0 points) or
 * "x values must be strictly increasing" (checked in that order). A failed
 * fit leaves the previous model in place.
 */
KESTRAVA_API int32_t kestrava_cubic_spline_fit(kestrava_cubic_spline *handle, const double *x_ptr,
                                               size_t x_len, const double *y_ptr,
                                               size_t y_len) KESTRAVA_NOEXCEPT;

/*
 * Writes the spline's value at x to *out_value, returns 0 and empties the
 * last error; returns -1 with the last error set ("cubic_spline handle is
 * null", "out_value must be non-null", "Interpolator not fitted. Call fit(x,
 * y) first.") and *out_value untouched. At the first knot, and at every knot
 * of a non-uniform grid, it gives that knot's y exactly; on a uniform grid
 * the piece comes from the scaled distance and a query at a knot may be
 * served by the neighbouring piece. A NaN x gives NaN.
 */
KESTRAVA_API int32_t kestrava_cubic_spline_eval(kestrava_cubic_spline *handle, double x,
                                                double *out_value) KESTRAVA_NOEXCEPT;

/*
 * Writes the spline's values at the n points of x_ptr to out_ptr, returns 0
 * and empties the last error; n = 0 succeeds at once, fitted or not. Returns
 * -1 with the last error set ("cubic_spline handle is null", "x_ptr and
 * out_ptr must be non-null", "Interpolator not fitted. Call fit(x, y)
 * first.") and out_ptr untouched. Sorted queries are served by one walk over
 * the pieces, which takes a query at an interior knot from the piece on its
 * left, so there it may differ from kestrava_cubic_spline_eval in the last
 * bits; unsorted queries give its very bits.
 */
KESTRAVA_API int32_t kestrava_cubic_spline_eval_many(kestrava_cubic_spline *handle, const double *x_ptr,
                                                     size_t n, double *out_ptr) KESTRAVA_NOEXCEPT;

/* ---- Least-squares polynomial ---- */

/*
 * The polynomial of a fixed degree that fits all points best in the least-
 * squares sense, from the normal equations over the raw powers of x. It is
 * evaluated everywhere by nested multiplication from 0, so an infinite or
 * NaN x gives NaN.
 */
typedef struct kestrava_least_squares kestrava_least_squares;

/*
 * Returns a new unfitted model of the given degree, never null (every degree
 * is accepted; a fit with too few points for it fails). The caller owns it and
 * frees it with kestrava_least_squares_destroy. Empties the last error.
 */
KESTRAVA_API kestrava_least_squares *kestrava_least_squares_create(size_t degree) KESTRAVA_NOEXCEPT;

/* Frees the model; null is ignored. Leaves the last error as it is. */
KESTRAVA_API void kestrava_least_squares_destroy(kestrava_least_squares *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the model to x_len points (x_ptr[i], y_ptr[i]), copying both arrays.
 * Returns 0 and empties the last error, or -1 with the last error set to, in
 * the order checked: "least squares handle is null"; "pointer is null" (either
 * array, whatever its length); "x and y must have the same length (N vs M)";
 * "x and y cannot be empty"; "Need at least D+1 points for degree D
 * polynomial" (D+1 written out); "Singular matrix near pivot K". A failed fit
 * leaves the previous model in place.
 */
KESTRAVA_API int32_t kestrava_least_squares_fit(kestrava_least_squares *handle, const double *x_ptr,
                                                size_t x_len, const double *y_ptr,
                                                size_t y_len) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's value at x to *out_value, returns 0 and empties the last
 * error; returns -1 with the last error set ("least squares handle is null",
 * "out_value must be non-null", "Interpolator not fitted. Call fit(x, y)
 * first.") and *out_value untouched. Gives the same bits as
 * kestrava_least_squares_eval_many for the same query.
 */
KESTRAVA_API int32_t kestrava_least_squares_eval(kestrava_least_squares *handle, double x,
                                                 double *out_value) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's values at the n points of x_ptr to out_ptr, returns 0
 * and empties the last error; n = 0 succeeds at once, fitted or not. Returns
 * -1 with the last error set ("least squares handle is null", "x_ptr and
 * out_ptr must be non-null", "Interpolator not fitted. Call fit(x, y)
 * first.") and out_ptr untouched. x_ptr and out_ptr are only used during the
 * call.
 */
KESTRAVA_API int32_t kestrava_least_squares_eval_many(kestrava_least_squares *handle, const double *x_ptr,
                                                      size_t n, double *out_ptr) KESTRAVA_NOEXCEPT;

/* ---- Radial basis functions ---- */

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
 * O(n^3) in the number of points, a query O(n).
 */
typedef struct kestrava_rbf kestrava_rbf;

/*
 * Returns a new unfitted model with kernel kernel_id (0 to 4, above) and
 * shape parameter epsilon; the caller owns it and frees it with
 * kestrava_rbf_destroy. Empties the last error first, then refuses, returning
 * null with the last error set, a kernel_id of 5 or more ("Unknown kernel
 * id") and, after that, an epsilon <= 0, negative zero included ("epsilon
 * must be positive"). A NaN or infinite positive epsilon is accepted.
 */
KESTRAVA_API kestrava_rbf *kestrava_rbf_create(uint32_t kernel_id, double epsilon) KESTRAVA_NOEXCEPT;

/* Frees the model; null is ignored. Leaves the last error as it is. */
KESTRAVA_API void kestrava_rbf_destroy(kestrava_rbf *handle) KESTRAVA_NOEXCEPT;

/*
 * Fits the model to the points (x_ptr[i], y_ptr[i]); the model keeps its own
 * copy of the x values and nothing of the caller's. Returns 0 and empties the
 * last error, or -1 with the last error set to, in order of the checks, "rbf
 * handle is null", "pointer must not be null" (either array), "x and y must
 * have the same length (x_len vs y_len)", "x and y cannot be empty", "x
 * values must be distinct" or "Singular matrix near pivot K" (K the 0-based
 * column where the kernel system could not be solved). A failed fit leaves
 * the previous model, and its count, in place.
 */
KESTRAVA_API int32_t kestrava_rbf_fit(kestrava_rbf *handle, const double *x_ptr, size_t x_len,
                                      const double *y_ptr, size_t y_len) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's value at x to *out_value, returns 0 and empties the last
 * error; returns -1 with the last error set ("rbf handle is null", "out_value
 * must be non-null", "Interpolator not fitted. Call fit(x, y) first.") and
 * *out_value untouched.
 */
KESTRAVA_API int32_t kestrava_rbf_eval(kestrava_rbf *handle, double x, double *out_value) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's values at the n points of x_ptr to out_ptr, returns 0
 * and empties the last error; n = 0 succeeds at once, fitted or not. Returns
 * -1 with the last error set ("rbf handle is null", "x_ptr and out_ptr must
 * be non-null", "Interpolator not fitted. Call fit(x, y) first.") and out_ptr
 * untouched. The values equal those of kestrava_rbf_eval bit for bit, except
 * for the gaussian kernel on uniformly spaced centres, where a recurrence
 * over the grid replaces most exponentials and may differ in the last bits.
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
 * doubles at out_ptr (the caller's array; size it with kestrava_rbf_count),
 * returns 0 and empties the last error. Returns -1 with the last error set,
 * and writes nothing, on "rbf handle is null", "out_ptr must be non-null",
 * "Interpolator not fitted. Call fit(x, y) first." or, when out_len is not
 * the number of weights, "weights and output must have the same length
 * (count vs out_len)" (checked in that order).
 */
KESTRAVA_API int32_t kestrava_rbf_weights(kestrava_rbf *handle, double *out_ptr, size_t out_len) KESTRAVA_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* KESTRAVA_H */
