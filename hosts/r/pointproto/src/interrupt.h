/*
 * Interrupts of long calls: the progress callback of the batch library asks
 * R whether the user pressed Ctrl-C (without jumping out of the library's
 * call), and once the call has returned the interrupt is raised as R raises
 * one, an "interrupt" condition that tryCatch(interrupt = ) catches.
 */
#ifndef POINTPROTO_R_INTERRUPT_H
#define POINTPROTO_R_INTERRUPT_H

#include <stdint.h>

/* Progress callback: userData points to an int set to 1 once the user has
 * interrupted; a non-zero answer cancels the run. */
int32_t pp_stopWhenInterrupted(int64_t done, int64_t total, void *userData);

/* Raises the interrupt the callback saw, as an R interrupt condition. Does
 * not return unless a handler resumes; then it stops with an error. */
void pp_raiseInterrupt(const char *routine);

#endif
