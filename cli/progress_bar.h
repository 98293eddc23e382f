// A progress display on standard error for long runs: pairs or steps done,
// the share of the total and an estimate of the time left.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pointproto::cli {

class ProgressBar {
 public:
  // `unit` names what is counted ("pairs", "points"); `upperBound` says the
  // total is the most the run can take (a prototype may stop sooner).
  // Nothing is shown unless `enabled`. On a terminal the bar is redrawn in
  // place and appears only once the run has lasted half a second; elsewhere
  // (--progress with standard error sent to a file) one line is written
  // per second and one at the end.
  ProgressBar(bool enabled, std::string unit, bool upperBound);
  ~ProgressBar();

  void update(std::int64_t done, std::int64_t total);
  // The progress callback of the checked library, with the bar as its
  // user data; it never asks to stop.
  static std::int32_t callback(std::int64_t done, std::int64_t total, void* bar);
  // Clears the bar from the terminal, or writes the last line.
  void finish();

  // Whether standard error is a terminal (the default for showing progress).
  static bool stderrIsTerminal();

 private:
  void draw(bool last);

  bool enabled_, terminal_, upperBound_;
  std::string unit_;
  std::chrono::steady_clock::time_point start_, lastDraw_;
  std::int64_t done_ = 0, total_ = 0;
  bool shown_ = false, finished_ = false;
};

}  // namespace pointproto::cli
