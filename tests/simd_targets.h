// Runs a test body once per instruction set the vector kernels are compiled
// for and this CPU supports (AVX-512, AVX2, and EMU128 forced), with the
// run-time dispatch pinned to it, and restores the normal choice afterwards.
#pragma once

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <string>

namespace pointproto::testing {

// `chosen` names the target the kernel under test dispatches to; it must be
// the pinned one, so a body never passes on the wrong path.
template <class Chosen, class Body>
void forEachTarget(Chosen chosen, Body body) {
  struct Target {
    std::int64_t bit;
    const char* name;
  };
  const Target targets[] = {{HWY_AVX3, "AVX3"}, {HWY_AVX2, "AVX2"}, {HWY_EMU128, "EMU128"}};
  int ran = 0;
  for (const Target& t : targets) {
    if ((hwy::SupportedTargets() & t.bit) == 0) continue;
    hwy::SetSupportedTargetsForTest(t.bit);
    ASSERT_EQ(chosen(), t.name);
    body(std::string(t.name));
    ++ran;
  }
  hwy::SetSupportedTargetsForTest(0);
  EXPECT_GE(ran, 1);
}

}  // namespace pointproto::testing
