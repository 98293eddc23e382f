// A test fixture that makes the working-array allocations of the library
// fail: while an instance lives, the first `allowed` requests for memory
// without exceptions succeed and every later one is refused.
#pragma once

namespace pointproto::testing {

class FailingAllocations {
 public:
  explicit FailingAllocations(long allowed);
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace pointproto::testing
