// C entry point of the memory the process can have.
#include "checks/memory.h"
#include "pointproto_batch.h"

extern "C" uint64_t pointproto_availableMemory(void) { return pointproto::checks::availableMemory(); }
