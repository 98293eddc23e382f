#include "interrupt.h"

#include <R.h>
#include <Rinternals.h>

/* R's own interrupt: signals the "interrupt" condition to the handlers in
 * force and, unhandled, returns to the top level (declared by R for the
 * graphics devices, which raise interrupts the same way). */
extern void Rf_onintr(void);

static void checkInterrupt(void *unused) {
  (void)unused;
  R_CheckUserInterrupt();
}

int32_t pp_stopWhenInterrupted(int64_t done, int64_t total, void *userData) {
  (void)done;
  (void)total;
  int *interrupted = (int *)userData;
  /* R_CheckUserInterrupt jumps when the user interrupted; under
   * R_ToplevelExec the jump ends here, and the interrupt is noted. */
  if (!*interrupted && !R_ToplevelExec(checkInterrupt, NULL)) *interrupted = 1;
  return *interrupted;
}

void pp_raiseInterrupt(const char *routine) {
  Rf_onintr();
  error("%s: interrupted", routine);
}
