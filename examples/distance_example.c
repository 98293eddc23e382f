/* Distance between two 2-D point patterns, with the matching behind it. */
#include "example.h"
#include "pointproto.h"

int example_distance(const char *dataDir) {
  enum { kMax = 64 };
  /* Holds the three header numbers and both patterns at full size: 3 + 2 * 2 * 64 = 259 values. */
  double numbers[3 + 2 * 2 * kMax];
  const int count = read_numbers(dataDir, "two_patterns.txt", numbers, (int)(sizeof numbers / sizeof *numbers));
  /* A file that cannot be read gives -1 and is caught here too; the header is not looked at before
     three numbers are in. */
  if (count < 3) return 1;
  int32_t n1 = (int32_t)numbers[0], n2 = (int32_t)numbers[1], nDims = (int32_t)numbers[2];
  /* The counts are bounded before they enter the sum, so it cannot overflow. */
  if (nDims != 2 || n1 < 0 || n2 < 0 || n1 > kMax || n2 > kMax || count != 3 + (n1 + n2) * nDims) {
    fprintf(stderr, "two_patterns.txt: unexpected layout\n");
    return 1;
  }
  /* The file lists points row by row; the library wants column-major. */
  double points1[2 * kMax], points2[2 * kMax];
  const double *rows = numbers + 3;
  /* The stride is the actual count, not kMax: with n1 = 3, the second coordinate of point 1 goes
     to 1 + 1 * 3 = 4. */
  for (int32_t i = 0; i < n1; ++i)
    for (int32_t k = 0; k < nDims; ++k) points1[i + k * n1] = rows[i * nDims + k];
  rows += n1 * nDims;
  for (int32_t j = 0; j < n2; ++j)
    for (int32_t k = 0; k < nDims; ++k) points2[j + k * n2] = rows[j * nDims + k];

  const double dimWeights[] = {1, 1}, insertCost = 0.3, deleteCost = 0.3, tolerance = 0, power = 1;
  const int32_t dimKinds[] = {1, 1}, reserved = 0;
  int32_t match1[kMax], match2[kMax];
  double dist;
  printf("stdist: two 2-D patterns of %d and %d points, insert and delete cost 0.3\n", (int)n1, (int)n2);
  /* Pairs of search depth and greedyOnly, in the same order as the names below. */
  const int32_t settings[][2] = {{0, 1}, {0, 0}, {2, 0}};
  const char *names[] = {"greedy", "greedy with exchange", "path search depth 2"};
  for (int s = 0; s < 3; ++s) {
    const int32_t searchDepth = settings[s][0], greedyOnly = settings[s][1];
    /* Even the scalars are passed by address, which is why the constants above are named
       variables. */
    stdist(points1, points2, &n1, &n2, &nDims, dimWeights, &insertCost, &deleteCost, &tolerance, match1, match2,
           &searchDepth, &dist, &reserved, dimKinds, &power, &greedyOnly);
    printf(" %s: dist = %.6f\n", names[s], dist);
    print_matching("match1", match1, n1);
    print_matching("match2", match2, n2);
  }
  return 0;
}
