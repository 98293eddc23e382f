/* The spike-train routines called as a host calls them. */
#include <stdint.h>

#include "host.h"
#include "pointproto.h"

int main(int argc, char **argv) {
  host_open(argc, argv);
  HOST_ROUTINE(sortThis);
  HOST_ROUTINE(findMin);
  HOST_ROUTINE(vpAlg);
  HOST_ROUTINE(ppdist093004);
  HOST_ROUTINE(msuDist);
  HOST_ROUTINE(vpProto);
  HOST_ROUTINE(msuProto);

  /* sortThis: ascending, a NaN waits until it is the lowest unplaced index. */
  double v[] = {3, NAN, 1, 2};
  int32_t nv = 4;
  sortThis_fn(v, &nv);
  HOST_CHECK(v[0] == 1 && v[1] == 2 && v[2] == 3 && isnan(v[3]));
  int32_t none = 0;
  double keep[] = {2, 1};
  sortThis_fn(keep, &none);
  HOST_CHECK(keep[0] == 2 && keep[1] == 1);

  /* findMin takes its values by value; the earlier position wins a tie. */
  double minValue = -1;
  int32_t minPos = -1;
  findMin_fn(3, 1, 1, &minValue, &minPos);
  HOST_CHECK(minValue == 1 && minPos == 2);

  /* vpAlg: time 0 is too far, 10 pairs with 10.25. */
  double t1[] = {0, 10}, t2[] = {10.25}, one = 1, dist = -1;
  int32_t n1 = 2, n2 = 1, m1[2] = {7, 7}, m2[1] = {7};
  vpAlg_fn(t1, t2, &n1, &n2, &one, &one, &one, m1, m2, &dist);
  HOST_CHECK(m1[0] == -1 && m1[1] == 0 && m2[0] == 1);
  HOST_NEAR(dist, 1.25);

  /* ppdist093004 by value, msuDist by reference with the costs swapped. */
  double a[] = {0, 10}, b[] = {0.5, 10.25}, shift = 4, unmatched = 1;
  int32_t na = 2, nb = 2;
  HOST_NEAR(ppdist093004_fn(na, nb, a, b, shift, unmatched), 3.0);
  msuDist_fn(&na, &nb, a, b, &unmatched, &shift, &dist);
  HOST_NEAR(dist, 3.0);

  /* Both prototypes of one train {1, 2}. */
  double points[] = {1, 2}, weights[] = {1}, proto[5] = {0}, objective = -1, tol = 0, gap = 0.1;
  int32_t nPoints = 2, labels[] = {1, 1}, nPatterns = 1, maxProto = 5, nProto = -1;
  vpProto_fn(points, &nPoints, labels, &nPatterns, &maxProto, &one, &one, &one, weights, proto, &nProto, &objective,
             &tol, &gap);
  HOST_CHECK(nProto == 2 && proto[0] == 1 && proto[1] == 2 && objective == 0);
  nProto = -1;
  msuProto_fn(points, &nPoints, labels, &nPatterns, &maxProto, &one, &one, &one, weights, proto, &nProto, &objective,
              &tol, &gap);
  HOST_CHECK(nProto == 2 && proto[0] == 1 && proto[1] == 2 && objective == 0);

  /* A train longer than maxProto and a negative candGap stay inside the
     host's buffers: proto has room for one time only. */
  double longTrain[] = {4, 1, 3, 2, 5, 6}, single[1] = {0};
  int32_t nLong = 6, longLabels[] = {1, 1, 1, 1, 1, 1}, maxOne = 1;
  double negativeGap = -1;
  vpProto_fn(longTrain, &nLong, longLabels, &nPatterns, &maxOne, &one, &one, &one, weights, single, &nProto, &objective,
             &tol, &negativeGap);
  HOST_CHECK(nProto == 1 && single[0] == 4 && objective == 5);
  msuProto_fn(longTrain, &nLong, longLabels, &nPatterns, &maxOne, &one, &one, &one, weights, single, &nProto,
              &objective, &tol, &negativeGap);
  HOST_CHECK(nProto == 1 && single[0] == 4 && objective == 5);

  /* vpAlg without the memory for its tables: NaN and -1, never a number. */
  int32_t huge = 1 << 24;
  int32_t *hm1 = malloc(sizeof(int32_t) * (size_t)huge), *hm2 = malloc(sizeof(int32_t) * (size_t)huge);
  double *ht = calloc((size_t)huge, sizeof(double));
  if (hm1 && hm2 && ht) {
    hm1[0] = 3;
    hm2[huge - 1] = 3;
    vpAlg_fn(ht, ht, &huge, &huge, &one, &one, &one, hm1, hm2, &dist);
    HOST_CHECK(isnan(dist) && hm1[0] == -1 && hm2[huge - 1] == -1);
  }
  free(hm1);
  free(hm2);
  free(ht);

  return host_close();
}
