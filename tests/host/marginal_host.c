/* The marginal prototype routines called as a host calls them. Output
   buffers are allocated with exactly the room the caller's contract gives,
   so that a write beyond it shows under the sanitizers. */
#include <stdint.h>
#include <string.h>

#include "host.h"
#include "pointproto.h"

static double *doubles(size_t n) { return malloc(sizeof(double) * (n ? n : 1)); }

int main(int argc, char **argv) {
  host_open(argc, argv);
  HOST_ROUTINE(getPTC);
  HOST_ROUTINE(margKernWMatch);
  HOST_ROUTINE(sample);
  HOST_ROUTINE(findLattice);
  HOST_ROUTINE(checkLattice);
  HOST_ROUTINE(adjustMatch);
  HOST_ROUTINE(addPTPt);
  HOST_ROUTINE(margPT);

  const double one = 1, power = 1, tol = 0, w1[] = {1};
  const int32_t nd1 = 1, kinds1[] = {1}, depth = 0, greedy = 1;
  const char reserved[] = "unread";

  { /* getPTC: order of first appearance, strict tolerance test. */
    const double pts[] = {5, 1, 5, 3}, dimTol[] = {0.5};
    const int32_t n = 4;
    double *cand = doubles(4);
    int32_t nCand = -1, start[1] = {-1};
    getPTC_fn(pts, &n, &nd1, cand, &nCand, start, dimTol);
    HOST_CHECK(nCand == 3 && start[0] == 0 && cand[0] == 5 && cand[1] == 1 && cand[2] == 3);
    free(cand);
  }

  { /* margKernWMatch: pattern 1 holds 1, pattern 2 holds 5 and 6. */
    const double pts[] = {1, 5, 6}, cand[] = {1, 5}, w[] = {0.5}, pw[] = {1, 2}, ins = 1, del = 1.5;
    const int32_t n = 3, labels[] = {1, 2, 2}, none[] = {-1, -1, -1}, five[] = {-1, 0, -1}, np = 2, nc = 2,
                  start[] = {0};
    double scores[2];
    margKernWMatch_fn(pts, &n, labels, none, &np, &nd1, cand, &nc, start, w, &ins, &del, scores, pw);
    HOST_CHECK(scores[0] == 1 && scores[1] == -1);
    margKernWMatch_fn(pts, &n, labels, five, &np, &nd1, cand, &nc, start, w, &ins, &del, scores, pw);
    HOST_CHECK(scores[0] == 2 && scores[1] == 0);
  }

  { /* sample: 0 first, then 4, then 2. */
    const double values[] = {0, 1, 2, 3, 4}, lower = -1, upper = 5;
    const int32_t nValues = 5, nToChoose = 3;
    int32_t chosen[3] = {-7, -7, -7}, nChosen = 0;
    sample_fn(values, &nValues, &lower, &upper, chosen, &nChosen, &nToChoose);
    HOST_CHECK(nChosen == 3 && chosen[0] == 0 && chosen[1] == 4 && chosen[2] == 2);
  }

  { /* findLattice: the closed box holds 1, 2 and 3, but only 2 are wanted,
       and the lattice buffer has room for 2 points. */
    const double cand[] = {0, 1, 2, 3, 4}, scores[] = {0, 0, 0, 0, 0}, lower[] = {1}, upper[] = {3}, frac[] = {0.1};
    const int32_t nc = 5, start[] = {0}, sizes[] = {2}, maxPerDim = 1, zero[] = {0};
    double *lattice = doubles(2);
    int32_t nLattice = -1;
    findLattice_fn(lower, upper, &nd1, cand, &nc, start, scores, sizes, &maxPerDim, frac, lattice, &nLattice);
    HOST_CHECK(nLattice == 2 && lattice[0] == 1 && lattice[1] == 2);
    /* A size of 0: nothing chosen, nothing written. */
    findLattice_fn(lower, upper, &nd1, cand, &nc, start, scores, zero, &maxPerDim, frac, lattice, &nLattice);
    HOST_CHECK(nLattice == 0);
    free(lattice);
  }

  { /* checkLattice: patterns {0} and {10}, lattice 0 and 5 -> (2, 4); with a
       pattern of two points and a maxPatternSize of 0 the same values come
       out as with the right bound. */
    const double pts[] = {0, 10}, lattice[] = {0, 5}, pw[] = {1, 1};
    const int32_t n = 2, labels[] = {1, 2}, np = 2, tooSmall = 0, nl = 2, nWork = 0;
    double objectives[2] = {-1, -1};
    checkLattice_fn(pts, &n, labels, &np, &tooSmall, &nd1, lattice, &nl, objectives, w1, &one, &one, pw, &depth, NULL,
                    &nWork, &tol, kinds1, &power, reserved, &greedy);
    HOST_NEAR(objectives[0], 2.0);
    HOST_NEAR(objectives[1], 4.0);

    const double both[] = {0, 10};
    const int32_t same[] = {1, 1}, one1 = 1, right = 2;
    double small[2], exact[2];
    checkLattice_fn(both, &n, same, &one1, &tooSmall, &nd1, lattice, &nl, small, w1, &one, &one, pw, &depth, NULL,
                    &nWork, &tol, kinds1, &power, reserved, &greedy);
    checkLattice_fn(both, &n, same, &one1, &right, &nd1, lattice, &nl, exact, w1, &one, &one, pw, &depth, NULL, &nWork,
                    &tol, kinds1, &power, reserved, &greedy);
    HOST_CHECK(small[0] == exact[0] && small[1] == exact[1]);
  }

  { /* adjustMatch: prototype 0 and 10; pattern 1 holds 0.5 and 20, pattern 2
       holds 9 -> (0, -1, 1), with maxPatternSize 1 and patternWeights unread. */
    const double pts[] = {0.5, 20, 9}, proto[] = {0, 10};
    const int32_t n = 3, labels[] = {1, 1, 2}, np = 2, tooSmall = 1, nProto = 2;
    int32_t *match = malloc(sizeof(int32_t) * 3);
    adjustMatch_fn(pts, &n, labels, match, &nd1, &np, &tooSmall, proto, &nProto, w1, &one, &one, &depth, NULL, &tol,
                   kinds1, &power, &greedy);
    HOST_CHECK(match[0] == 0 && match[1] == -1 && match[2] == 1);
    free(match);
  }

  { /* addPTPt: one value per coordinate, a latticeCapacity that is wrong. */
    const double pts[] = {1, 5, 1.2}, pw[] = {1, 1}, frac[] = {0.1}, dimTol[] = {0.01};
    const int32_t n = 3, labels[] = {1, 1, 2}, match[] = {-1, -1, -1}, np = 2, maxSize = 2, sizes[] = {1}, capacity = 0,
                  nWork = 1;
    double cand[3];
    int32_t nCand, start[1];
    getPTC_fn(pts, &n, &nd1, cand, &nCand, start, dimTol);
    double *work = doubles(2), lower[] = {0.9}, upper[] = {5.1}, objective = -1;
    work[0] = 3;
    work[1] = -99;
    addPTPt_fn(pts, &n, labels, match, &np, &nd1, &maxSize, cand, &nCand, start, w1, &one, &one, pw, &depth, work,
               &nWork, &tol, sizes, &capacity, frac, lower, upper, &objective, kinds1, &power, reserved, &greedy);
    HOST_CHECK(work[0] == 3 && work[1] == 1.2 && !isnan(objective));

    /* A box without candidate values: no point, NaN. */
    double emptyLower[] = {6}, emptyUpper[] = {9};
    work[1] = -99;
    addPTPt_fn(pts, &n, labels, match, &np, &nd1, &maxSize, cand, &nCand, start, w1, &one, &one, pw, &depth, work,
               &nWork, &tol, sizes, &capacity, frac, emptyLower, emptyUpper, &objective, kinds1, &power, reserved,
               &greedy);
    HOST_CHECK(isnan(objective) && work[1] == -99);
    free(work);
  }

  { /* margPT, the worked case, with nProto not 0 on entry. */
    const double pts[] = {1, 5, 1.2, 5.1}, pw[] = {1, 1}, frac[] = {0.1}, dimTol[] = {0.01};
    const int32_t n = 4, labels[] = {1, 1, 2, 2}, np = 2, maxSize = 2, sizes[] = {3};
    double *proto = doubles(2), objective = -1;
    int32_t nProto = 99, *match = malloc(sizeof(int32_t) * 4);
    margPT_fn(pts, &n, labels, &nd1, &np, &maxSize, w1, &one, &one, pw, &depth, sizes, frac, proto, &nProto, &objective,
              &tol, dimTol, match, kinds1, &power, reserved, &greedy);
    HOST_CHECK(nProto == 2 && proto[0] == 5 && proto[1] == 1);
    HOST_CHECK(fabs(objective - 0.3) < 1e-12);
    HOST_CHECK(match[0] == 1 && match[1] == 0 && match[2] == 1 && match[3] == 0);

    /* An empty collection: nothing to search. */
    const int32_t none = 0;
    nProto = 5;
    margPT_fn(pts, &none, labels, &nd1, &np, &maxSize, w1, &one, &one, pw, &depth, sizes, frac, proto, &nProto,
              &objective, &tol, dimTol, match, kinds1, &power, reserved, &greedy);
    HOST_CHECK(nProto == 0 && objective == 0);

    /* A lattice of 2^40 points cannot be had: NaN, -1, no points. */
    const double pts2[] = {1, 5, 1.2, 5.1, 0, 1, 0, 1}, w2[] = {1, 1}, frac2[] = {0.1, 0.1}, dimTol2[] = {0.01, 0.01};
    const int32_t nd2 = 2, kinds2[] = {1, 1}, huge[] = {1 << 20, 1 << 20};
    double *proto2 = doubles(4);
    margPT_fn(pts2, &n, labels, &nd2, &np, &maxSize, w2, &one, &one, pw, &depth, huge, frac2, proto2, &nProto,
              &objective, &tol, dimTol2, match, kinds2, &power, reserved, &greedy);
    HOST_CHECK(nProto == 0 && isnan(objective));
    HOST_CHECK(match[0] == -1 && match[1] == -1 && match[2] == -1 && match[3] == -1);
    free(proto2);
    free(proto);
    free(match);
  }

  return host_close();
}
