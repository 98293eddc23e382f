// The result of a batch call before it reaches the C boundary: a status code
// of pointproto_batch.h and, for a refusal, the message that names the
// argument, the item and the index.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>

#include "pointproto_batch.h"

namespace pointproto::batch {

struct Outcome {
  std::int32_t status = POINTPROTO_OK;
  std::string message;

  bool ok() const noexcept { return status == POINTPROTO_OK; }
};

// An outcome whose message is the arguments streamed one after the other;
// doubles are written with 17 significant digits so the value is exact.
template <class... Parts>
Outcome refuse(std::int32_t status, const Parts&... parts) {
  std::ostringstream text;
  text.precision(17);
  (text << ... << parts);
  return Outcome{status, std::move(text).str()};
}

template <class... Parts>
Outcome invalid(const Parts&... parts) {
  return refuse(POINTPROTO_INVALID_ARGUMENT, parts...);
}

}  // namespace pointproto::batch
