/* Spike trains: the edit distance with its alignment, the nearest-neighbour
   distance, and a prototype train of a small collection under each. */
#include "example.h"
#include "pointproto.h"

int example_trains(const char *dataDir) {
  enum { kMax = 64 };
  /* Two counts, up to 64 times for each train, one more count, then up to 64 pairs of a time and
     its label. */
  double numbers[2 + 2 * kMax + 1 + 2 * kMax];
  const int count = read_numbers(dataDir, "spike_trains.txt", numbers, (int)(sizeof numbers / sizeof *numbers));
  if (count < 3) return 1;
  int32_t n1 = (int32_t)numbers[0], n2 = (int32_t)numbers[1];
  /* The last test makes sure that the third count was read before it is used. With trains of 4 and
     3 times it stands at index 9, so at least 10 numbers are needed. */
  if (n1 < 0 || n2 < 0 || n1 > kMax || n2 > kMax || count < 3 + n1 + n2) {
    fprintf(stderr, "spike_trains.txt: unexpected layout\n");
    return 1;
  }
  const double *train1 = numbers + 2, *train2 = numbers + 2 + n1;
  int32_t nPoints = (int32_t)numbers[2 + n1 + n2];
  /* The exact length can be checked only now, as it depends on this count. */
  if (nPoints < 0 || nPoints > kMax || count != 3 + n1 + n2 + 2 * nPoints) {
    fprintf(stderr, "spike_trains.txt: unexpected layout\n");
    return 1;
  }

  const double shiftCost = 2, insertCost = 0.5, deleteCost = 0.5;
  int32_t match1[kMax], match2[kMax];
  double dist;
  vpAlg(train1, train2, &n1, &n2, &shiftCost, &insertCost, &deleteCost, match1, match2, &dist);
  printf("vpAlg: trains of %d and %d times, shift cost 2, unmatched cost 0.5\n", (int)n1, (int)n2);
  printf("  dist = %.6f\n", dist);
  print_matching("match1", match1, n1);
  print_matching("match2", match2, n2);
  /* msuDist takes the two sizes before the trains, and a single unmatched cost where vpAlg takes
     one for inserting and one for deleting. */
  msuDist(&n1, &n2, train1, train2, &insertCost, &shiftCost, &dist);
  printf("msuDist: dist = %.6f\n", dist);

  double points[kMax], weights[kMax];
  int32_t labels[kMax], nPatterns = 0;
  const double *pairs = numbers + 3 + n1 + n2;
  for (int32_t k = 0; k < nPoints; ++k) {
    points[k] = pairs[2 * k];
    labels[k] = (int32_t)pairs[2 * k + 1];
    /* The file does not state the number of trains. The largest label is taken, so labels 1 and 3
       alone would still make three trains. */
    if (labels[k] > nPatterns) nPatterns = labels[k];
  }
  for (int32_t p = 0; p < nPatterns; ++p) weights[p] = 1;
  const int32_t maxProto = 10;
  const double tolerance = 0, candGap = 0.05;
  /* Has room for exactly maxProto times; the two have to change together. */
  double proto[10], objective;
  int32_t nProto;
  const char *names[] = {"vpProto", "msuProto"};
  /* Both builders take the same arguments, so one call serves both, and r also picks the matching
     name. */
  for (int r = 0; r < 2; ++r) {
    (r == 0 ? vpProto : msuProto)(points, &nPoints, labels, &nPatterns, &maxProto, &shiftCost, &insertCost, &deleteCost,
                                  weights, proto, &nProto, &objective, &tolerance, &candGap);
    printf("%s: %d trains, %d times: prototype of %d times, objective %.6f\n ", names[r], (int)nPatterns, (int)nPoints,
           (int)nProto, objective);
    for (int32_t k = 0; k < nProto; ++k) printf(" %.2f", proto[k]);
    printf("\n");
  }
  return 0;
}
