/*
 * First calls made from a host's own thread-specific-data destructors, in
 * every destructor round glibc runs (PTHREAD_DESTRUCTOR_ITERATIONS), from a
 * host key made before the library's and from one made after it. Each such
 * call must work as a first call does, and the text it leaves must be freed
 * when the thread ends: valgrind (the memcheck stage) reports it otherwise.
 * Before that, threads make the process's first call all at once, so the
 * library's one-time set-up runs concurrently (the tsan stage's race check).
 * More threads than there are keys: a key the library takes for a thread
 * and does not give back would run the process out of them.
 */
#include <limits.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kestrava.h"

enum { FIRST_CALLERS = 8 };

static atomic_int failures;

static void check(int ok, const char *what, int round) {
  if (!ok) {
    atomic_fetch_add(&failures, 1);
    fprintf(stderr, "FAILED (round %d): %s\n", round, what);
  }
}

static int message_is(const char *expected) {
  char buf[256];
  const size_t need = kestrava_last_error(buf, sizeof buf);
  return need == strlen(expected) + 1 && strcmp(buf, expected) == 0;
}

struct exiting {
  pthread_key_t key;
  int first_round; /* the round whose destructor call makes the first call */
  int round;
};

static void host_destructor(void *value) {
  struct exiting *e = value;
  if (++e->round < e->first_round) {
    pthread_setspecific(e->key, e); /* called once more, in the next round */
    return;
  }
  const double x[2] = {0.0, 1.0};
  kestrava_chebyshev *c = kestrava_chebyshev_create(2, 0.0, 1.0, true);
  double v = 0.0;
  check(c != NULL && kestrava_chebyshev_fit(c, x, 2) == 0, "fit in a destructor", e->round);
  check(kestrava_chebyshev_eval(c, 9.0, &v) == -1, "refusal in a destructor", e->round);
  check(message_is("x value 9.0000 is outside interpolation range [0.0000, 1.0000]"), "its text", e->round);
  kestrava_chebyshev_destroy(c);
}

static void *exit_with(void *value) {
  struct exiting *e = value;
  pthread_setspecific(e->key, e);
  return NULL;
}

static pthread_barrier_t together;

static void *first_call(void *unused) {
  (void)unused;
  pthread_barrier_wait(&together);
  check(kestrava_last_error(NULL, 0) == 1, "first call of the process", 0);
  return NULL;
}

/* argv[1], when given, is the last round to make first calls in. */
int main(int argc, char **argv) {
  const int last_round = argc > 1 ? atoi(argv[1]) : PTHREAD_DESTRUCTOR_ITERATIONS;
  pthread_key_t older, younger; /* than the library's key */
  pthread_key_create(&older, host_destructor);

  pthread_t threads[FIRST_CALLERS];
  pthread_barrier_init(&together, NULL, FIRST_CALLERS);
  for (int i = 0; i < FIRST_CALLERS; ++i) pthread_create(&threads[i], NULL, first_call, NULL);
  for (int i = 0; i < FIRST_CALLERS; ++i) pthread_join(threads[i], NULL);
  pthread_barrier_destroy(&together);

  pthread_key_create(&younger, host_destructor);
  const pthread_key_t keys[2] = {older, younger};
  const int cases = 2 * PTHREAD_DESTRUCTOR_ITERATIONS;
  for (int n = 0; n < PTHREAD_KEYS_MAX + cases; n += cases) {
    for (int k = 0; k < 2; ++k) {
      for (int round = 1; round <= last_round; ++round) {
        struct exiting e = {keys[k], round, 0};
        pthread_t t;
        pthread_create(&t, NULL, exit_with, &e);
        pthread_join(t, NULL);
        check(e.round == round, "destructor rounds", round);
      }
    }
  }
  printf("late exit: %d failures\n", atomic_load(&failures));
  return atomic_load(&failures) ? 1 : 0;
}
