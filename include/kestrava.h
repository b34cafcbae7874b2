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

#include <stddef.h>
#include <stdint.h>

#if defined(KESTRAVA_BUILDING) && defined(__GNUC__)
#define KESTRAVA_API __attribute__((visibility("default")))
#else
#define KESTRAVA_API
#endif

#ifdef __cplusplus
#define KESTRAVA_NOEXCEPT noexcept
extern "C" {
#else
#define KESTRAVA_NOEXCEPT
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
 * unsorted x values are sorted together with their y values. Returns 0, or -1
 * with the last error set to "linear handle is null", "x_ptr and y_ptr must
 * be non-null", "x and y must have the same length", "x and y cannot be
 * empty" or "x values must be distinct". A failed fit leaves the previous
 * model in place. NaN x values sort after every number.
 */
KESTRAVA_API int32_t kestrava_linear_fit(kestrava_linear *handle, const double *x_ptr, size_t x_len,
                                         const double *y_ptr, size_t y_len) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's value at x to *out_value and returns 0; returns -1 with
 * the last error set ("linear handle is null", "out_value must be non-null",
 * "Interpolator not fitted. Call fit(x, y) first.") and *out_value untouched.
 * A NaN x gives NaN.
 */
KESTRAVA_API int32_t kestrava_linear_eval(kestrava_linear *handle, double x,
                                          double *out_value) KESTRAVA_NOEXCEPT;

/*
 * Writes the model's values at the n points of x_ptr to out_ptr and returns
 * 0; n = 0 succeeds at once, fitted or not. Returns -1 with the last error set
 * ("linear handle is null", "x_ptr and out_ptr must be non-null", the
 * not-fitted text). Sorted queries are served by one walk over the segments.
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

/* ---- Chebyshev ---- */

/* ---- Piecewise quadratic ---- */

/* ---- Cubic spline ---- */

/* ---- Least-squares polynomial ---- */

/* ---- Radial basis functions ---- */

#ifdef __cplusplus
}
#endif

#endif /* KESTRAVA_H */
