// An optional observer of the long-running drivers (the prototype builders):
// told after every step how many steps are done out of the most the run can
// take. The C entry points pass none, so their outputs and their cost are
// those of a run without an observer.
#pragma once

#include <cstddef>

namespace pointproto {

class ProgressObserver {
 public:
  virtual ~ProgressObserver() = default;

  // Called on the driver's thread after step `done` (1, 2, ...) of at most
  // `total`; a run may end before `total` steps. The observer only watches:
  // it cannot change the run, and it must not throw.
  virtual void stepDone(std::size_t done, std::size_t total) noexcept = 0;
};

// Tells `observer`, when there is one.
inline void reportStep(ProgressObserver* observer, std::size_t done, std::size_t total) noexcept {
  if (observer) observer->stepDone(done, total);
}

}  // namespace pointproto
