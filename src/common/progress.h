// An optional observer of the long-running drivers (the prototype builders):
// told after every step how many steps are done out of the most the run can
// take, and asked whether the run is to stop there. The C entry points of
// pointproto.h pass none, so their outputs and their cost are those of a run
// without an observer.
#pragma once

#include <cstddef>

namespace pointproto {

class ProgressObserver {
 public:
  virtual ~ProgressObserver() = default;

  // Called on the driver's thread after step `done` (1, 2, ...) of at most
  // `total`; a run may end before `total` steps. It must not throw.
  virtual void stepDone(std::size_t done, std::size_t total) noexcept = 0;

  // Asked after every step: true ends the run there (reportStep throws
  // StepsStopped, which unwinds the driver; its outputs are then not to be
  // used). An observer that only watches keeps the default.
  virtual bool stopRequested() const noexcept { return false; }
};

// What reportStep throws when the observer asks the run to stop.
struct StepsStopped {};

// Tells `observer`, when there is one; throws StepsStopped when it asks to
// stop.
inline void reportStep(ProgressObserver* observer, std::size_t done, std::size_t total) {
  if (!observer) return;
  observer->stepDone(done, total);
  if (observer->stopRequested()) throw StepsStopped{};
}

}  // namespace pointproto
