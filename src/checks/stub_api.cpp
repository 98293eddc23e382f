// Entry points of the checked family not built yet: they refuse every call.
#include <cmath>
#include <cstdio>

#include "pointproto_batch.h"

namespace {
// Reports the refusal through both the return value and r, which may be null. The unused indices
// become -1, because 0 would name a real setting, item or point.
int32_t notYet(pointproto_refusal* r) {
  if (r) {
    *r = {};
    r->status = POINTPROTO_INVALID_ARGUMENT;
    r->reason = POINTPROTO_REASON_UNKNOWN_METRIC;
    r->setting = -1;
    r->argument = POINTPROTO_ARG_METRIC;
    r->item = r->point = r->entry = -1;
    r->coordinate = -1;
    r->value = std::nan("");
    std::snprintf(r->text, sizeof r->text, "not available in this build");
  }
  return POINTPROTO_INVALID_ARGUMENT;
}
}  // namespace

extern "C" {
// The inputs are not looked at and the size struct is left unwritten, so only the status and r
// carry a result.
int32_t pointproto_prototypeSize(int32_t, const pointproto_labelled*, const pointproto_settings*,
                                 pointproto_prototype_size*, pointproto_refusal* r) {
  return notYet(r);
}
int32_t pointproto_prototype(int32_t, const pointproto_labelled*, const pointproto_settings*, const pointproto_run*,
                             double*, int64_t, int64_t*, int32_t*, int64_t, double*, pointproto_refusal* r) {
  return notYet(r);
}
}
