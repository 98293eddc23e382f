// The result of a batch call before it reaches the C boundary: OK, or the
// structured refusal of the checked layer (status, reason, what it
// concerns), whose text is written by the one writer of src/checks.
#pragma once

#include "checks/refusal.h"

namespace pointproto::batch {

using Outcome = checks::Problem;

}  // namespace pointproto::batch
