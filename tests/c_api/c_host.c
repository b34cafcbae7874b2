/*
 * A C host of the C face: loads the shared library given on the command line
 * with dlopen, as a host without the headers' link-time symbols would, and
 * runs create / fit / eval / eval_many / destroy with status and last-error
 * checks, on the main thread and on a second thread.
 */
#include <dlfcn.h>
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "kestrava.h"

/* Signatures the loaded symbols are cast to, because dlsym only hands back void pointers; a
   mismatch with the library's real signatures would go unnoticed at build time. */
typedef kestrava_linear *(*create_fn)(void);
typedef void (*destroy_fn)(kestrava_linear *);
typedef int32_t (*fit_fn)(kestrava_linear *, const double *, size_t, const double *, size_t);
typedef int32_t (*eval_fn)(kestrava_linear *, double, double *);
typedef int32_t (*eval_many_fn)(kestrava_linear *, const double *, size_t, double *);
typedef size_t (*last_error_fn)(char *, size_t);

/* Filled once in main before any checks or threads run; afterwards every caller only reads it. */
static struct {
  create_fn create;
  destroy_fn destroy;
  fit_fn fit;
  eval_fn eval;
  eval_many_fn eval_many;
  last_error_fn last_error;
} api;

/* Shared by both threads without atomics; main reads the totals only after pthread_join has
   returned. */
static int failures = 0;
static int checks = 0;

static void check(int ok, const char *what) {
  ++checks;
  if (!ok) {
    ++failures;
    fprintf(stderr, "FAILED: %s\n", what);
  }
}

/* last_error returns the size the text needs, terminator included: "linear handle is null" has 21
   characters, so 22 is expected. The 128-byte buffer holds every expected text here. */
static void check_message(const char *expected, const char *what) {
  char buf[128];
  size_t need = api.last_error(buf, sizeof buf);
  check(need == strlen(expected) + 1 && strcmp(buf, expected) == 0, what);
}

/* Records each missing symbol as a failure and returns NULL, so callers load every name first and
   then test failures once, reporting all missing names together. */
static void *load(void *lib, const char *name) {
  void *sym = dlsym(lib, name);
  if (sym == NULL) {
    fprintf(stderr, "missing symbol %s\n", name);
    ++failures;
  }
  return sym;
}

/* The order matters: errors come before the first fit, a failed refit comes after a good one, and
   a failure is set just before destroy, so that destroy's effect on the last error can be seen. */
static void *fit_eval_destroy(void *unused) {
  (void)unused;
  /* y = 10x on unsorted x spanning [0, 2]. Queries outside that span are clamped: -1 gives 0 and 3
     gives 20, while 0.5 and 1.5 interpolate to 5 and 15. */
  const double x[] = {2.0, 0.0, 1.0};
  const double y[] = {20.0, 0.0, 10.0};
  const double q[] = {-1.0, 0.5, 1.5, 3.0};
  const double expected[] = {0.0, 5.0, 15.0, 20.0};
  double out[4] = {0};
  /* A sentinel value, so any write by a failed eval would show. */
  double value = -7.0;

  kestrava_linear *h = api.create();
  check(h != NULL, "create returns a handle");
  /* A size of 1 means an empty text: only the terminator is needed. */
  check(api.last_error(NULL, 0) == 1, "create leaves the last error empty");

  check(api.eval(h, 0.5, &value) == -1, "eval before fit fails");
  check_message("Interpolator not fitted. Call fit(x, y) first.", "not-fitted message");
  check(value == -7.0, "failed eval leaves out_value untouched");

  check(api.fit(h, x, 3, y, 2) == -1, "fit with mismatched lengths fails");
  check_message("x and y must have the same length", "length message");
  check(api.fit(NULL, x, 3, y, 3) == -1, "fit with null handle fails");
  check_message("linear handle is null", "null handle message");

  check(api.fit(h, x, 3, y, 3) == 0, "fit succeeds on unsorted x");
  check(api.last_error(NULL, 0) == 1, "success empties the last error");
  check(api.eval(h, 0.5, &value) == 0 && value == 5.0, "eval at 0.5");
  check(api.eval_many(h, q, 4, out) == 0, "eval_many succeeds");
  check(memcmp(out, expected, sizeof out) == 0, "eval_many values, clamped outside");
  check(api.eval(h, NAN, &value) == 0 && isnan(value), "NaN query gives NaN");

  const double dup[] = {1.0, 1.0};
  /* Passes only the first two y values, so the lengths match and the repeated x is the one fault. */
  check(api.fit(h, dup, 2, y, 2) == -1, "fit with repeated x fails");
  check_message("x values must be distinct", "distinctness message");
  check(api.eval(h, 1.5, &value) == 0 && value == 15.0, "failed refit keeps the model");

  check(api.eval_many(h, NULL, 1, out) == -1, "eval_many with a null x_ptr fails");
  api.destroy(h);
  check_message("x_ptr and out_ptr must be non-null", "destroy leaves the last error");
  api.destroy(NULL);
  return NULL;
}

/* Newton and Hermite: one fit-eval-destroy each, by the same conventions. */
static void newton_and_hermite(void *lib) {
  kestrava_newton *(*newton_create)(void);
  int32_t (*newton_fit)(kestrava_newton *, const double *, size_t, const double *, size_t);
  int32_t (*newton_eval)(kestrava_newton *, double, double *);
  void (*newton_destroy)(kestrava_newton *);
  kestrava_hermite *(*hermite_create)(void);
  int32_t (*hermite_fit)(kestrava_hermite *, const double *, size_t, const double *, size_t, const double *, size_t);
  int32_t (*hermite_eval_many)(kestrava_hermite *, const double *, size_t, double *);
  void (*hermite_destroy)(kestrava_hermite *);
  *(void **)&newton_create = load(lib, "kestrava_newton_create");
  *(void **)&newton_fit = load(lib, "kestrava_newton_fit");
  *(void **)&newton_eval = load(lib, "kestrava_newton_eval");
  *(void **)&newton_destroy = load(lib, "kestrava_newton_destroy");
  *(void **)&hermite_create = load(lib, "kestrava_hermite_create");
  *(void **)&hermite_fit = load(lib, "kestrava_hermite_fit");
  *(void **)&hermite_eval_many = load(lib, "kestrava_hermite_eval_many");
  *(void **)&hermite_destroy = load(lib, "kestrava_hermite_destroy");
  /* Counts earlier check failures too, so any failure before this point also skips these models. */
  if (failures) return;

  /* The points lie on y = x² + x + 1, so extrapolating to 3 gives 9 + 3 + 1 = 13. */
  const double x[] = {0.0, 1.0, 2.0}, y[] = {1.0, 3.0, 7.0};
  double value = 0.0;
  kestrava_newton *n = newton_create();
  check(newton_eval(n, 3.0, &value) == -1, "newton eval before fit fails");
  check_message("Interpolator not fitted. Call fit(x, y) first.", "newton not-fitted message");
  check(newton_fit(n, x, 3, y, 3) == 0 && newton_eval(n, 3.0, &value) == 0 && value == 13.0,
        "newton extrapolates by its polynomial");
  newton_destroy(n);

  const double hx[] = {0.0}, hy[] = {1.0}, hdy[] = {2.0}, q[] = {1.0, -1.0};
  double out[2] = {0.0, 0.0};
  kestrava_hermite *h = hermite_create();
  check(hermite_fit(h, hx, 1, hy, 1, NULL, 1) == -1, "hermite fit with a null dy fails");
  check_message("x_ptr, y_ptr, and dy_ptr must be non-null", "hermite null-pointer message");
  check(hermite_fit(h, hx, 1, hy, 1, hdy, 1) == 0, "hermite fit");
  check(hermite_eval_many(h, q, 2, out) == 0 && out[0] == 3.0 && out[1] == -1.0, "hermite line 1 + 2x");
  /* The linear last_error also reports the Hermite result, so the last error is shared across
     model kinds. */
  check(api.last_error(NULL, 0) == 1, "success empties the message");
  hermite_destroy(h);
}

static void *fresh_thread(void *unused) {
  check(api.last_error(NULL, 0) == 1, "a new thread starts with an empty message");
  return fit_eval_destroy(unused);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s path/to/libkestrava.so\n", argv[0]);
    return 2;
  }
  /* RTLD_NOW resolves every symbol at load time. RTLD_LOCAL keeps them out of the global
     namespace, so dlsym is the only way to reach them. */
  void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 2;
  }
  /* Function pointers from dlsym: POSIX guarantees the conversion. */
  *(void **)&api.create = load(lib, "kestrava_linear_create");
  *(void **)&api.destroy = load(lib, "kestrava_linear_destroy");
  *(void **)&api.fit = load(lib, "kestrava_linear_fit");
  *(void **)&api.eval = load(lib, "kestrava_linear_eval");
  *(void **)&api.eval_many = load(lib, "kestrava_linear_eval_many");
  *(void **)&api.last_error = load(lib, "kestrava_linear_last_error");
  /* Stops before any NULL pointer could be called. */
  if (failures) return 1;

  fit_eval_destroy(NULL);
  newton_and_hermite(lib);

  /* A second thread sees its own, empty message, then runs the same sequence. */
  check(api.fit(NULL, NULL, 0, NULL, 0) == -1, "null handle refused");
  pthread_t thread;
  check(pthread_create(&thread, NULL, fresh_thread, NULL) == 0, "thread starts");
  pthread_join(thread, NULL);
  /* The text was set by the null-handle fit just before the thread started; the thread's own
     failures must not replace it. */
  check_message("linear handle is null", "main thread's message survives the other thread");

  printf("c_host: %d passed, %d failed\n", checks - failures, failures);
  /* Exits with 2 for bad usage or a failed dlopen, and 1 for missing symbols or failed checks. */
  return failures ? 1 : 0;
}
