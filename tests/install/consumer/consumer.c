/* A program built against the installed library: calls one routine of each
 * library and checks the version macros against the batch library's version. */
#include <stdio.h>
#include <string.h>

#include "pointproto.h"
#include "pointproto_batch.h"

#if POINTPROTO_VERSION_NUMBER < 100
#error "version macros missing"
#endif

int main(void) {
  double t1[] = {0, 10}, t2[] = {10.25};
  int32_t n1 = 2, n2 = 1, m1[2], m2[1];
  double one = 1, dist = 0;
  vpAlg(t1, t2, &n1, &n2, &one, &one, &one, m1, m2, &dist);
  if (dist != 1.25 || m1[0] != -1 || m1[1] != 0 || m2[0] != 1) {
    fprintf(stderr, "vpAlg gave %g\n", dist);
    return 1;
  }
  if (strcmp(pointproto_version(), POINTPROTO_VERSION) != 0) {
    fprintf(stderr, "library %s, header %s\n", pointproto_version(), POINTPROTO_VERSION);
    return 1;
  }
  printf("pointproto %s: vpAlg %g\n", POINTPROTO_VERSION, dist);
  return 0;
}
