/*
 * Turns reports of work done into a rate-limited display on standard error. Each update stores the
 * counts and compares the clock with the start and the last drawing to decide whether to draw.
 * Finishing takes effect once and stops later drawing; the destructor also finishes, so an
 * exception during the run still ends the display. The state has no lock, so calls must not
 * overlap.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <cstdio>

namespace pointproto::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds to the nearest second and shows hours only when there are some: 59.6 gives "1:00" and
// 3725.4 gives "1:02:05".
std::string duration(double seconds) {
  if (seconds < 0) seconds = 0;
  const auto s = static_cast<long long>(seconds + 0.5);
  char buffer[32];
  if (s >= 3600) std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 60, s % 60);
  return buffer;
}

}  // namespace

bool ProgressBar::stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

ProgressBar::ProgressBar(bool enabled, std::string unit, bool upperBound)
    : enabled_(enabled),
      terminal_(stderrIsTerminal()),
      upperBound_(upperBound),
      unit_(std::move(unit)),
      start_(Clock::now()),
      lastDraw_(start_) {}

ProgressBar::~ProgressBar() { finish(); }

std::int32_t ProgressBar::callback(std::int64_t done, std::int64_t total, void* bar) {
  static_cast<ProgressBar*>(bar)->update(done, total);
  return 0;
}

void ProgressBar::update(std::int64_t done, std::int64_t total) {
  done_ = done;
  total_ = total;
  if (!enabled_ || finished_) return;
  const auto now = Clock::now();
  const double sinceStart = std::chrono::duration<double>(now - start_).count();
  const double sinceDraw = std::chrono::duration<double>(now - lastDraw_).count();
  // Off a terminal the first update draws at once, because shown_ is still false.
  if (terminal_ ? (sinceStart >= 0.5 && (!shown_ || sinceDraw >= 0.1)) : (!shown_ || sinceDraw >= 1.0)) draw(false);
}

void ProgressBar::draw(bool last) {
  const auto now = Clock::now();
  lastDraw_ = now;
  shown_ = true;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // A total of 0 counts as complete, which avoids dividing by it.
  const double share = total_ > 0 ? static_cast<double>(done_) / static_cast<double>(total_) : 1.0;
  std::string line;
  if (terminal_) {
    constexpr int kWidth = 30;
    // Half done fills 15 of 30 cells. The count done must stay within 0 and the total, as both
    // cell counts become unsigned lengths.
    const int filled = static_cast<int>(share * kWidth);
    line = "\r\033[K[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] ";
  } else {
    line = "progress: ";
  }
  char counts[96];
  std::snprintf(counts, sizeof counts, "%lld of %s%lld %s (%d%%)", static_cast<long long>(done_),
                upperBound_ ? "at most " : "", static_cast<long long>(total_), unit_.c_str(),
                static_cast<int>(share * 100));
  line += counts;
  // The time left assumes a steady pace: 40 of 100 done in 10 seconds leaves 10 / 40 * 60 = 15
  // seconds.
  if (last) line += ", done in " + duration(elapsed);
  else if (done_ > 0 && done_ < total_)
    line += ", about " + duration(elapsed / static_cast<double>(done_) * static_cast<double>(total_ - done_)) + " left";
  if (!terminal_) line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void ProgressBar::finish() {
  if (finished_) return;
  finished_ = true;
  if (!enabled_) return;
  if (terminal_) {
    if (shown_) std::fputs("\r\033[K", stderr);
  } else {
    draw(true);
  }
  std::fflush(stderr);
}

}  // namespace pointproto::cli
