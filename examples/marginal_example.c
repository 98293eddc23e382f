/* Marginal prototype of a small labelled collection of 2-D patterns. */
#include "example.h"
#include "pointproto.h"

int example_marginal(const char *dataDir) {
  enum { kMax = 64 };
  double numbers[3 + 3 * kMax];
  const int count = read_numbers(dataDir, "marginal_collection.txt", numbers, (int)(sizeof numbers / sizeof *numbers));
  if (count < 3) return 1;
  int32_t nPoints = (int32_t)numbers[0], nDims = (int32_t)numbers[1], nPatterns = (int32_t)numbers[2];
  /* The upper bound on nPoints comes before the product, and the lower bound makes sure that the
     loop over the points runs at least once. */
  if (nDims != 2 || nPoints < 1 || nPoints > kMax || nPatterns < 1 || count != 3 + nPoints * (1 + nDims)) {
    fprintf(stderr, "marginal_collection.txt: unexpected layout\n");
    return 1;
  }
  /* Rows are "label x y"; the library wants the points column-major. */
  double points[2 * kMax];
  int32_t labels[kMax];
  int32_t patternSize[kMax] = {0};
  for (int32_t j = 0; j < nPoints; ++j) {
    const double *row = numbers + 3 + j * (1 + nDims);
    labels[j] = (int32_t)row[0];
    /* This also bounds nPatterns, before patternSize is first indexed. As there is at least one
       point, the test is reached, and the loops over patterns further down stay within kMax
       entries. */
    if (labels[j] < 1 || labels[j] > nPatterns || nPatterns > kMax) {
      fprintf(stderr, "marginal_collection.txt: label out of range\n");
      return 1;
    }
    /* Labels count from 1 and the array from 0, so a point labelled 1 is counted in entry 0. */
    ++patternSize[labels[j] - 1];
    for (int32_t k = 0; k < nDims; ++k) points[j + k * nPoints] = row[1 + k];
  }
  /* margPT takes the size of the largest pattern as an argument: sizes 3, 5 and 4 give 5. */
  int32_t maxPatternSize = 0;
  for (int32_t p = 0; p < nPatterns; ++p)
    if (patternSize[p] > maxPatternSize) maxPatternSize = patternSize[p];

  double patternWeights[kMax];
  for (int32_t p = 0; p < nPatterns; ++p) patternWeights[p] = 1.0;
  const double dimWeights[] = {1, 1}, insertCost = 0.2, deleteCost = 0.2, tolerance = 0, power = 1;
  const double spacingFrac[] = {0.1, 0.1}, dimTolerance[] = {0.01, 0.01};
  const int32_t dimKinds[] = {1, 1}, latticeSizes[] = {3, 3}, searchDepth = 0, greedyOnly = 1, reserved = 0;

  double proto[2 * kMax], objective;
  int32_t nProto = 0, protoMatch[kMax];
  margPT(points, &nPoints, labels, &nDims, &nPatterns, &maxPatternSize, dimWeights, &insertCost, &deleteCost,
         patternWeights, &searchDepth, latticeSizes, spacingFrac, proto, &nProto, &objective, &tolerance, dimTolerance,
         protoMatch, dimKinds, &power, &reserved, &greedyOnly);

  printf("margPT: %d patterns, %d points in 2-D, insert and delete cost 0.2, lattice 3 x 3\n", (int)nPatterns,
         (int)nPoints);
  printf(" prototype of %d points, objective = %.6f\n", (int)nProto, objective);
  /* The prototype is read row by row here, unlike the column-major input: point 2 has its
     coordinates in proto[4] and proto[5]. */
  for (int32_t i = 0; i < nProto; ++i) printf("  (%.2f, %.2f)\n", proto[i * nDims], proto[i * nDims + 1]);
  print_matching("protoMatch", protoMatch, nPoints);
  return 0;
}
