/* The batch library's worker threads as a process sees them: loaded with
   dlopen, a matrix on every core leaves the pool's threads asleep; a child
   of fork (while the pool is idle, and while another thread's matrix holds
   it), and a child of that child, compute the same matrix, bit for bit, on
   threads of their own; after dlclose no thread of the library is left. */
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "host/host.h"
#include "pointproto_batch.h"

typedef int32_t (*pdist_fn)(const pointproto_collection *, const pointproto_metric *, const pointproto_run *, double *,
                            int64_t, char *, int64_t);
static pdist_fn pdist;

/* Trains of 60 .. 139 integer times in 0 .. 80 (many ties), the same every
   run: 24 trains, 276 pairs, about 3 million cells, enough to be spread
   over the threads. */
enum { kTrains = 24, kPairs = kTrains * (kTrains - 1) / 2, kMaxTimes = kTrains * 140 };
static double values[kMaxTimes];
static int64_t offsets[kTrains + 1];

static void makeTrains(void) {
  uint32_t state = 12345u;
  int64_t at = 0;
  for (int p = 0; p < kTrains; ++p) {
    offsets[p] = at;
    state = state * 1664525u + 1013904223u;
    const int n = 60 + (int)(state >> 24) % 80;
    for (int k = 0; k < n; ++k) {
      state = state * 1664525u + 1013904223u;
      values[at + k] = (double)((state >> 16) % 81);
    }
    /* sorted: insertion sort of a short train */
    for (int i = 1; i < n; ++i)
      for (int j = i; j > 0 && values[at + j - 1] > values[at + j]; --j) {
        const double t = values[at + j];
        values[at + j] = values[at + j - 1];
        values[at + j - 1] = t;
      }
    at += n;
  }
  offsets[kTrains] = at;
}

/* The matrix on `threads` threads into out; returns the status. */
static int32_t matrix(int32_t threads, double *out) {
  const pointproto_collection x = {values, offsets, kTrains, 1};
  pointproto_metric m;
  memset(&m, 0, sizeof m);
  m.kind = POINTPROTO_METRIC_VP;
  m.shiftCost = 0.5;
  m.insertCost = 1.0;
  m.deleteCost = 1.0;
  const pointproto_run run = {threads, NULL, NULL};
  char message[256];
  return pdist(&x, &m, &run, out, kPairs, message, sizeof message);
}

static double reference[kPairs];

/* Whether the matrix on every core and on 3 threads equals the reference. */
static int sameAsReference(void) {
  double out[kPairs];
  const int32_t threads[] = {0, 3};
  for (int k = 0; k < 2; ++k) {
    if (matrix(threads[k], out) != POINTPROTO_OK) return 0;
    if (memcmp(out, reference, sizeof out) != 0) return 0;
  }
  return 1;
}

static int threadsOfProcess(void) {
  DIR *d = opendir("/proc/self/task");
  if (!d) return -1;
  int n = 0;
  for (struct dirent *e; (e = readdir(d));)
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

/* Waits up to 60 s for a child; a child that hangs is killed and fails. */
static int childSucceeded(pid_t child) {
  for (int waited = 0; waited < 6000; ++waited) {
    int status = 0;
    const pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (r < 0) return 0;
    const struct timespec tenMs = {0, 10 * 1000 * 1000};
    nanosleep(&tenMs, NULL);
  }
  fprintf(stderr, "a child of fork did not finish within 60 s\n");
  kill(child, SIGKILL);
  waitpid(child, NULL, 0);
  return 0;
}

/* A child: the matrix, then a child of its own that computes it again. */
static int forkAndCompute(int depth) {
  const pid_t child = fork();
  if (child < 0) return 0;
  if (child == 0) {
    int ok = sameAsReference();
    if (ok && depth > 1) ok = forkAndCompute(depth - 1);
    _exit(ok ? 0 : 1);
  }
  return childSucceeded(child);
}

#ifndef __SANITIZE_ADDRESS__
static volatile int busyFailed = 0;
static volatile int busyStop = 0;

/* Matrices on every core, one after the other, until told to stop. */
static void *busy(void *unused) {
  (void)unused;
  double out[kPairs];
  while (!busyStop) {
    if (matrix(0, out) != POINTPROTO_OK || memcmp(out, reference, sizeof out) != 0) busyFailed = 1;
  }
  return NULL;
}
#endif

int main(int argc, char **argv) {
  host_open(argc, argv);
  host_bind(&pdist, sizeof pdist, "pointproto_pdist");
  makeTrains();
  HOST_CHECK(matrix(1, reference) == POINTPROTO_OK);
  HOST_CHECK(sameAsReference());
  const int alone = threadsOfProcess();

  /* The pool idle, then held by another thread's matrices at the fork. */
  HOST_CHECK(forkAndCompute(2));
#ifndef __SANITIZE_ADDRESS__
  /* (The address sanitizer's allocator is not fork-safe: a child forked
     while another thread allocates can wait for ever on its lock.) */
  pthread_t other;
  HOST_CHECK(pthread_create(&other, NULL, busy, NULL) == 0);
  for (int k = 0; k < 5; ++k) {
    const struct timespec pause = {0, 3 * 1000 * 1000};
    nanosleep(&pause, NULL);
    HOST_CHECK(forkAndCompute(1));
  }
  busyStop = 1;
  pthread_join(other, NULL);
  HOST_CHECK(!busyFailed);
#endif
  HOST_CHECK(sameAsReference());

  /* Unloaded, the library leaves no thread behind (when dlclose does unload it). */
  const char *path = argv[1];
  int failed = host_close();
  if (!dlopen(path, RTLD_NOW | RTLD_NOLOAD)) {
    const int after = threadsOfProcess();
    if (after != 1) {
      fprintf(stderr, "threads: %d with the pool, %d after dlclose\n", alone, after);
      failed = 1;
    }
  }
  return failed;
}
