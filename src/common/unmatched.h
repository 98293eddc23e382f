// The one value a matching vector holds for a point left unmatched.
#pragma once

#include <cstdint>

namespace pointproto {

// A matching vector (match1, match2, protoMatch, a row's partner) holds the
// 0-based index of each point's partner, or kUnmatched.
inline constexpr std::int32_t kUnmatched = -1;

}  // namespace pointproto
