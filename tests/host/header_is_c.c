#include "pointproto.h"
