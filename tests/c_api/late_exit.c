/*
 * Calls from a host's own thread-specific-data destructors, in every
 * destructor round glibc runs (PTHREAD_DESTRUCTOR_ITERATIONS), from a host
 * key made before the library's and from one made after it:
 *   - the thread's first call made there, in each round: it works as a first
 *     call does, and the text it leaves is freed when the thread ends;
 *   - a thread that failed in its own code and calls again in every round,
 *     also after the library's cleanup: no freed text is touched.
 * Valgrind (the memcheck stage) reports a text left behind or touched after
 * it was freed. Before that, threads make the process's first call all at
 * once, so the library's one-time set-up runs concurrently (the tsan
 * stage's race check). More threads than there are keys: a key the library
 * took for a thread and did not give back would run the process out of them.
 */
#include <limits.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kestrava.h"

enum { FIRST_CALLERS = 8 };

static const char *const kRangeText = "x value 9.0000 is outside interpolation range [0.0000, 1.0000]";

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
  int first_round; /* of the first call; 0: the thread's own code made it */
  int last_round;  /* of the destructor's last call */
  int round;
};

/* A fit, a refusal and its text. After the library's cleanup of the thread
 * (only when its own code made the first call) the text may be gone. */
static void refuse_and_read(const struct exiting *e) {
  const double x[2] = {0.0, 1.0};
  kestrava_chebyshev *c = kestrava_chebyshev_create(2, 0.0, 1.0, true);
  double v = 0.0;
  check(c != NULL && kestrava_chebyshev_fit(c, x, 2) == 0, "fit", e->round);
  check(kestrava_chebyshev_eval(c, 9.0, &v) == -1, "refusal", e->round);
  check(message_is(kRangeText) || (e->first_round == 0 && message_is("")), "its text", e->round);
  kestrava_chebyshev_destroy(c);
}

static void host_destructor(void *value) {
  struct exiting *e = value;
  ++e->round;
  if (e->round >= e->first_round) refuse_and_read(e);
  if (e->round < (e->first_round > 0 ? e->first_round : e->last_round))
    pthread_setspecific(e->key, e); /* called once more, in the next round */
}

static void *exit_with(void *value) {
  struct exiting *e = value;
  if (e->first_round == 0) refuse_and_read(e);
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

static void exit_thread(pthread_key_t key, int first_round, int last_round) {
  struct exiting e = {key, first_round, last_round, 0};
  pthread_t t;
  pthread_create(&t, NULL, exit_with, &e);
  pthread_join(t, NULL);
  check(e.round == (first_round > 0 ? first_round : last_round), "destructor rounds", e.round);
}

/* argv[1], when given, is the last round the destructors call in. */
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
  for (int n = 0; n < PTHREAD_KEYS_MAX + PTHREAD_KEYS_MAX / 4;) {
    for (int k = 0; k < 2; ++k) {
      for (int round = 0; round <= last_round; ++round, ++n) exit_thread(keys[k], round, last_round);
    }
  }
  pthread_key_t spare;
  check(pthread_key_create(&spare, NULL) == 0, "the library's keys given back", 0);
  printf("late exit: %d failures\n", atomic_load(&failures));
  return atomic_load(&failures) ? 1 : 0;
}
