/* Prototype of a small labelled 2-D collection grown over its candidate
   grid. */
#include "example.h"
#include "pointproto.h"

int example_grid(const char *dataDir) {
  enum { kMax = 64, kDims = 2 };
  /* Three header numbers, then a label and two coordinates for each of up to 64 points. */
  double numbers[3 + 3 * kMax];
  const int count = read_numbers(dataDir, "grid_collection.txt", numbers, (int)(sizeof numbers / sizeof *numbers));
  if (count < 3) return 1;
  int32_t nPoints = (int32_t)numbers[0], nDims = (int32_t)numbers[1], nPatterns = (int32_t)numbers[2];
  /* nPoints is bounded before it is multiplied, and nPatterns before it is used to fill
     patternWeights. */
  if (nDims != kDims || nPoints < 0 || nPoints > kMax || nPatterns < 1 || nPatterns > kMax ||
      count != 3 + nPoints * (1 + nDims)) {
    fprintf(stderr, "grid_collection.txt: unexpected layout\n");
    return 1;
  }
  /* Each line holds a label and the point; the library wants the points
     column-major. */
  double points[kDims * kMax];
  int32_t labels[kMax];
  for (int32_t i = 0; i < nPoints; ++i) {
    const double *row = numbers + 3 + i * (1 + nDims);
    labels[i] = (int32_t)row[0];
    for (int32_t k = 0; k < nDims; ++k) points[i + k * nPoints] = row[1 + k];
  }

  const double dimWeights[] = {1, 1}, dimTolerance[] = {0.08, 0.08}, insertCost = 0.5, deleteCost = 0.5, power = 1;
  double patternWeights[kMax];
  for (int32_t p = 0; p < nPatterns; ++p) patternWeights[p] = 1;
  const int32_t dimKinds[] = {1, 1}, dimMaxValues[] = {5, 5}, totalMaxValues = 10;

  /* At most 5 values in each of two coordinates combine to 5 * 5 = 25 candidates. This size,
     dimMaxValues and gridCapacity below have to change together. */
  double grid[25 * kDims];
  int32_t nCandidates = 0;
  /* The grid is built here only to print its size. kernProto is not handed it, but receives the
     same tolerances and value limits. */
  makePTC(points, &nPoints, &nDims, dimTolerance, grid, &nCandidates, dimMaxValues, &totalMaxValues);
  printf(
      "kernProto: %d points in %d patterns, insert and delete cost 0.5, tolerance 0.08, at most 5 values per "
      "coordinate\n",
      (int)nPoints, (int)nPatterns);
  printf("  candidate grid: %d points\n", (int)nCandidates);

  double proto[kDims * kMax], objective;
  int32_t protoMatch[kMax], nProto = 0;
  const int32_t gridCapacity = 25;
  kernProto(points, &nPoints, labels, protoMatch, &nPatterns, &nDims, dimWeights, &insertCost, &deleteCost,
            patternWeights, dimKinds, &power, proto, &nProto, dimTolerance, dimMaxValues, &gridCapacity, &objective);
  printf("  prototype of %d points, objective = %.6f\n", (int)nProto, objective);
  /* The prototype is column-major with nProto as its stride: for three points, the first is
     proto[0] and proto[3]. */
  for (int32_t i = 0; i < nProto; ++i) printf("   (%.2f, %.2f)\n", proto[i], proto[i + nProto]);
  print_matching("protoMatch", protoMatch, nPoints);

  /* The objective of one more copy of the first prototype point: not
     negative, which is why the growth stopped. */
  if (nProto > 0) {
    const double candidate[] = {proto[0], proto[nProto]};
    double delta;
    /* kern reads the matching in protoMatch, so it has to come after kernProto has filled it. */
    kern(points, &nPoints, labels, protoMatch, &nPatterns, &nDims, candidate, dimWeights, &insertCost, &deleteCost,
         &delta, patternWeights, dimKinds, &power);
    printf("  kern of (%.2f, %.2f) once more: %.6f\n", candidate[0], candidate[1], delta);
  }
  return 0;
}
