// The library's version, from the project's version number.
#include "pointproto_batch.h"

extern "C" const char* pointproto_version(void) { return POINTPROTO_VERSION_STRING; }
