/* The distance routines called as a host calls them. */
#include <stdint.h>

#include "host.h"
#include "pointproto.h"

int main(int argc, char **argv) {
  host_open(argc, argv);
  HOST_ROUTINE(stdist);
  HOST_ROUTINE(fixMatching);

  /* First pattern 0, 4; second 3, 8; one Euclidean coordinate. */
  double p1[] = {0, 4}, p2[] = {3, 8}, w[] = {1}, ins = 5, del = 5, tol = 0, power = 1, dist = -1;
  int32_t n1 = 2, n2 = 2, nd = 1, kinds[] = {1}, depth = 0, reserved = 12345, greedy = 1;
  int32_t m1[2] = {7, 7}, m2[2] = {7, 7};
  stdist_fn(p1, p2, &n1, &n2, &nd, w, &ins, &del, &tol, m1, m2, &depth, &dist, &reserved, kinds, &power, &greedy);
  HOST_CHECK(m1[0] == 1 && m1[1] == 0 && m2[0] == 1 && m2[1] == 0);
  HOST_NEAR(dist, 9.0);

  greedy = 0;
  stdist_fn(p1, p2, &n1, &n2, &nd, w, &ins, &del, &tol, m1, m2, &depth, &dist, &reserved, kinds, &power, &greedy);
  HOST_CHECK(m1[0] == 0 && m1[1] == 1);
  HOST_NEAR(dist, 7.0);

  /* A negative count is an empty pattern: only the other pattern's points
     are priced, and nothing is written for the negative side. */
  int32_t negative = -3;
  m2[0] = m2[1] = 7;
  stdist_fn(p1, p2, &negative, &n2, &nd, w, &ins, &del, &tol, m1, m2, &depth, &dist, &reserved, kinds, &power, &greedy);
  HOST_CHECK(m2[0] == -1 && m2[1] == -1);
  HOST_NEAR(dist, 10.0);

  /* Swapping the crossed matching of the same table lowers its cost. */
  double table[] = {3, 8, 1, 4};
  int32_t c1[] = {1, 0}, c2[] = {1, 0}, exchanged = 0;
  fixMatching_fn(table, &n1, &n2, c1, c2, &exchanged, &tol);
  HOST_CHECK(exchanged == 1 && c1[0] == 0 && c1[1] == 1 && c2[0] == 0 && c2[1] == 1);

  /* Working memory that cannot be had: NaN and -1, never a number. */
  int32_t huge = 1 << 24, none = 0;
  int32_t *hm1 = malloc(sizeof(int32_t) * (size_t)huge), *hm2 = malloc(sizeof(int32_t) * (size_t)huge);
  if (hm1 && hm2) {
    hm1[0] = 3;
    hm2[huge - 1] = 3;
    stdist_fn(p1, p2, &huge, &huge, &none, w, &ins, &del, &tol, hm1, hm2, &depth, &dist, &reserved, kinds, &power,
              &greedy);
    HOST_CHECK(isnan(dist) && hm1[0] == -1 && hm2[huge - 1] == -1);
  }
  free(hm1);
  free(hm2);

  return host_close();
}
