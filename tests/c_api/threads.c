/*
 * The C face under threads, as the header allows them: many threads with
 * handles of their own, several threads evaluating one shared fitted handle,
 * and a thread that only reads its last error while the others fail and
 * succeed. Every thread checks that it sees its own values and only its own
 * texts. Built under ThreadSanitizer this is the race check of the core and
 * the C face; in the other builds it is an ordinary test.
 */
#include <math.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

#include "kestrava.h"

enum { OWN_THREADS = 8, SHARED_THREADS = 4, ROUNDS = 1000, QUERIES = 64 };

static atomic_int failures;
static atomic_int running;
static pthread_barrier_t start;

static void check(int ok, const char *what, int thread) {
  if (!ok) {
    atomic_fetch_add(&failures, 1);
    fprintf(stderr, "FAILED (thread %d): %s\n", thread, what);
  }
}

static int message_is(const char *expected) {
  char buf[256];
  const size_t need = kestrava_last_error(buf, sizeof buf);
  return need == strlen(expected) + 1 && strcmp(buf, expected) == 0;
}

/* Handles of its own, fitted with data of its own; its failures carry its
 * number, so a text seen by another thread would show. */
static void *own_handles(void *arg) {
  const int t = (int)(size_t)arg;
  char text[128];
  double x[6], y[6], out[QUERIES], q[QUERIES];
  for (int i = 0; i < 6; ++i) {
    x[i] = (double)i;
    y[i] = (double)(t + 1) * (double)i; /* y = (t + 1) x */
  }
  for (int i = 0; i < QUERIES; ++i) q[i] = 5.0 * i / (QUERIES - 1);
  pthread_barrier_wait(&start);
  for (int round = 0; round < ROUNDS; ++round) {
    kestrava_linear *lin = kestrava_linear_create();
    kestrava_lagrange *lag = kestrava_lagrange_create();
    kestrava_least_squares *ls = kestrava_least_squares_create((size_t)(10 + t));
    double v = 0.0;

    check(kestrava_linear_fit(lin, x, 6, y, 6) == 0 && message_is(""), "linear fit", t);
    check(kestrava_linear_eval_many(lin, q, QUERIES, out) == 0, "linear eval_many", t);
    for (int i = 0; i < QUERIES; ++i) check(fabs(out[i] - (t + 1) * q[i]) < 1e-12, "linear values", t);

    check(kestrava_lagrange_fit(lag, x, 6, y, 6) == 0, "lagrange fit", t);
    check(kestrava_lagrange_add_point(lag, 100.0 + t, (100.0 + t) * (t + 1)) == 0, "add_point", t);
    check(kestrava_lagrange_add_point(lag, 100.0 + t, 0.0) == -1, "add_point refused", t);
    snprintf(text, sizeof text, "x_new %d already exists", 100 + t);
    check(message_is(text), "own add_point text", t);
    check(kestrava_lagrange_eval(lag, 2.5, &v) == 0 && fabs(v - 2.5 * (t + 1)) < 1e-9, "lagrange value", t);
    check(message_is(""), "success empties the text", t);

    check(kestrava_least_squares_fit(ls, x, 6, y, 6) == -1, "least squares refused", t);
    snprintf(text, sizeof text, "Need at least %d points for degree %d polynomial", 11 + t, 10 + t);
    check(message_is(text), "own least-squares text", t);

    kestrava_linear_destroy(lin);
    kestrava_lagrange_destroy(lag);
    kestrava_least_squares_destroy(ls);
    check(message_is(text), "destroy leaves the text", t);
  }
  return NULL;
}

/* Several threads evaluate one fitted handle of each kind at once. */
struct shared {
  kestrava_rbf *rbf;             /* gaussian on a uniform grid: the recurrence */
  kestrava_chebyshev *chebyshev; /* Clenshaw, the block pipeline */
  kestrava_cubic_spline *spline;
  double q[QUERIES];
  double rbf_expected[QUERIES], chebyshev_expected[QUERIES], spline_expected[QUERIES];
};

static void *shared_handles(void *arg) {
  const struct shared *s = arg;
  double out[QUERIES];
  pthread_barrier_wait(&start);
  for (int round = 0; round < ROUNDS; ++round) {
    check(kestrava_rbf_eval_many(s->rbf, s->q, QUERIES, out) == 0, "shared rbf", -1);
    check(memcmp(out, s->rbf_expected, sizeof out) == 0, "shared rbf values", -1);
    check(kestrava_chebyshev_eval_many(s->chebyshev, s->q, QUERIES, out) == 0, "shared chebyshev", -1);
    check(memcmp(out, s->chebyshev_expected, sizeof out) == 0, "shared chebyshev values", -1);
    check(kestrava_cubic_spline_eval_many(s->spline, s->q, QUERIES, out) == 0, "shared spline", -1);
    check(memcmp(out, s->spline_expected, sizeof out) == 0, "shared spline values", -1);
    double v = 0.0;
    check(kestrava_chebyshev_eval(s->chebyshev, 9.0, &v) == -1, "shared chebyshev range", -1);
    check(message_is("x value 9.0000 is outside interpolation range [0.0000, 5.0000]"), "shared range text", -1);
  }
  return NULL;
}

/* Fails once, then only reads while the others run: its text stays its own. */
static void *reader(void *unused) {
  (void)unused;
  check(kestrava_rbf_create(9, 1.0) == NULL, "reader's refused create", -2);
  pthread_barrier_wait(&start);
  while (atomic_load(&running) > 0) check(message_is("Unknown kernel id"), "reader sees its own text", -2);
  return NULL;
}

static void *counted(void *arg) {
  void *result = own_handles(arg);
  atomic_fetch_sub(&running, 1);
  return result;
}

int main(void) {
  struct shared s;
  double x[11], y[11];
  for (int i = 0; i < 11; ++i) {
    x[i] = 0.5 * i;
    y[i] = sin(x[i]);
  }
  for (int i = 0; i < QUERIES; ++i) s.q[i] = 5.0 * i / (QUERIES - 1);
  s.rbf = kestrava_rbf_create(0, 1.5);
  s.chebyshev = kestrava_chebyshev_create(11, 0.0, 5.0, true);
  s.spline = kestrava_cubic_spline_create();
  check(kestrava_rbf_fit(s.rbf, x, 11, y, 11) == 0, "rbf fit", 0);
  check(kestrava_chebyshev_fit(s.chebyshev, y, 11) == 0, "chebyshev fit", 0);
  check(kestrava_cubic_spline_fit(s.spline, x, 11, y, 11) == 0, "spline fit", 0);
  check(kestrava_rbf_eval_many(s.rbf, s.q, QUERIES, s.rbf_expected) == 0, "rbf reference", 0);
  check(kestrava_chebyshev_eval_many(s.chebyshev, s.q, QUERIES, s.chebyshev_expected) == 0, "chebyshev reference", 0);
  check(kestrava_cubic_spline_eval_many(s.spline, s.q, QUERIES, s.spline_expected) == 0, "spline reference", 0);
  check(kestrava_linear_fit(NULL, x, 1, y, 1) == -1, "main thread's failure", 0);

  pthread_t threads[OWN_THREADS + SHARED_THREADS + 1];
  int n = 0;
  atomic_store(&running, OWN_THREADS);
  pthread_barrier_init(&start, NULL, OWN_THREADS + SHARED_THREADS + 1);
  for (int t = 0; t < OWN_THREADS; ++t) pthread_create(&threads[n++], NULL, counted, (void *)(size_t)t);
  for (int t = 0; t < SHARED_THREADS; ++t) pthread_create(&threads[n++], NULL, shared_handles, &s);
  pthread_create(&threads[n++], NULL, reader, NULL);
  for (int i = 0; i < n; ++i) pthread_join(threads[i], NULL);
  pthread_barrier_destroy(&start);

  check(message_is("linear handle is null"), "main thread's text survives the others", 0);
  kestrava_rbf_destroy(s.rbf);
  kestrava_chebyshev_destroy(s.chebyshev);
  kestrava_cubic_spline_destroy(s.spline);
  printf("threads: %d failures\n", atomic_load(&failures));
  return atomic_load(&failures) ? 1 : 0;
}
