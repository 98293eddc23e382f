/* The grid prototype routines called as a host calls them. */
#include <stdint.h>
#include <string.h>

#include "host.h"
#include "pointproto.h"

int main(int argc, char **argv) {
  host_open(argc, argv);
  HOST_ROUTINE(makePTC);
  HOST_ROUTINE(kern);
  HOST_ROUTINE(kernAddPt);
  HOST_ROUTINE(kernProto);

  /* Candidate grid: column 0 is 3, 1, 3.05, 2 (tolerance 0.1) and lists
     3, 1, 2; column 1 is 5, 5, 6, 7 with at most 2 values: 5, 6. The value
     store is the routine's own, so a totalMaxValues of 0 does no harm. */
  {
    double points[] = {3, 1, 3.05, 2, 5, 5, 6, 7}, tol[] = {0.1, 0.5}, grid[12];
    int32_t n = 4, nd = 2, maxValues[] = {5, 2}, total = 0, nCand = -1;
    makePTC_fn(points, &n, &nd, tol, grid, &nCand, maxValues, &total);
    const double expected[] = {3, 3, 1, 1, 2, 2, 5, 6, 5, 6, 5, 6};
    HOST_CHECK(nCand == 6);
    HOST_CHECK(memcmp(grid, expected, sizeof expected) == 0);
    /* A limit of 0 sets none: all four values of column 1 are kept. */
    double wide[24];
    int32_t unlimited[] = {5, 0};
    tol[1] = 0;
    makePTC_fn(points, &n, &nd, tol, wide, &nCand, unlimited, &total);
    HOST_CHECK(nCand == 12 && wide[11] == 2 && wide[12 + 11] == 7);
  }

  /* Two one-point patterns at 0 and 1, one coordinate, all costs 1. */
  double points[] = {0, 1}, w[] = {1}, ins = 1, del = 1, pw[] = {1, 1}, power = 1;
  int32_t n = 2, labels[] = {1, 2}, nPat = 2, nd = 1, kinds[] = {1};

  {
    int32_t match[] = {-1, -1};
    double candidate[] = {0}, delta = 99;
    kern_fn(points, &n, labels, match, &nPat, &nd, candidate, w, &ins, &del, &delta, pw, kinds, &power);
    HOST_CHECK(delta == -1.0);
    match[0] = 0; /* point 0 taken: pattern 1 adds deleteCost */
    kern_fn(points, &n, labels, match, &nPat, &nd, candidate, w, &ins, &del, &delta, pw, kinds, &power);
    HOST_CHECK(delta == 1.0);
  }

  {
    double grid[] = {0, 1}, proto[2] = {-5, -5};
    int32_t nCand = 2, nProto = 0, match[] = {-1, -1};
    kernAddPt_fn(points, &n, labels, match, &nPat, &nd, w, &ins, &del, pw, kinds, &power, proto, &nProto, grid, &nCand);
    HOST_CHECK(nProto == 1 && proto[0] == 0 && match[0] == 0 && match[1] == 0);
    kernAddPt_fn(points, &n, labels, match, &nPat, &nd, w, &ins, &del, pw, kinds, &power, proto, &nProto, grid, &nCand);
    HOST_CHECK(nProto == 1 && proto[1] == -5);
  }

  {
    /* protoMatch need not hold -1 on entry; gridCapacity 0 is never used as
       the size of the grid (which has 2 points here). */
    double tol[] = {0.5}, proto[2] = {-5, -5}, objective = -1;
    int32_t maxValues[] = {2}, capacity = 0, nProto = -1, match[] = {4, 9};
    kernProto_fn(points, &n, labels, match, &nPat, &nd, w, &ins, &del, pw, kinds, &power, proto, &nProto, tol,
                 maxValues, &capacity, &objective);
    HOST_CHECK(nProto == 1 && proto[0] == 0 && match[0] == 0 && match[1] == 0);
    HOST_CHECK(objective == 1.0);
  }

  /* Working memory that cannot be had (or a grid too large to count):
     NaN, zero counts, -1 matchings. 300 distinct values in each of 8
     unlimited coordinates make a grid of 300^8 points. */
  {
    enum { kN = 300, kD = 8 };
    static double many[kN * kD], wide[kD], tols[kD];
    static int32_t manyLabels[kN], manyMatch[kN], manyKinds[kD], noLimit[kD];
    static double manyProto[kN * kD];
    for (int i = 0; i < kN * kD; ++i) many[i] = i % kN;
    for (int i = 0; i < kN; ++i) manyLabels[i] = 1, manyMatch[i] = 3;
    for (int d = 0; d < kD; ++d) wide[d] = 1, tols[d] = 0.5, manyKinds[d] = 1, noLimit[d] = 0;
    int32_t nMany = kN, dMany = kD, one = 1, capacity = 1, nProto = 5, nCand = 5, total = 0;
    double objective = 0, oneWeight[] = {1}, grid[1] = {-5};
    kernProto_fn(many, &nMany, manyLabels, manyMatch, &one, &dMany, wide, &ins, &del, oneWeight, manyKinds, &power,
                 manyProto, &nProto, tols, noLimit, &capacity, &objective);
    HOST_CHECK(isnan(objective) && nProto == 0 && manyMatch[0] == -1 && manyMatch[kN - 1] == -1);
    makePTC_fn(many, &nMany, &dMany, tols, grid, &nCand, noLimit, &total);
    HOST_CHECK(nCand == 0 && grid[0] == -5);
    /* 300^4 grid points do not fit a 32-bit count. */
    int32_t four = 4;
    nCand = 5;
    makePTC_fn(many, &nMany, &four, tols, grid, &nCand, noLimit, &total);
    HOST_CHECK(nCand == 0 && grid[0] == -5);

    /* A prototype copy of (2^31 - 1)^2 doubles cannot be had. */
    int32_t huge = INT32_MAX, bigProto = INT32_MAX, none = 0, match[] = {0, 5};
    double proto[1] = {-5};
    kernAddPt_fn(points, &n, labels, match, &nPat, &huge, w, &ins, &del, pw, kinds, &power, proto, &bigProto, grid,
                 &none);
    HOST_CHECK(bigProto == 0 && match[0] == -1 && match[1] == -1 && proto[0] == -5);
  }

  return host_close();
}
