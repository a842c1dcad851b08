#pragma once

#include <QElapsedTimer>
#include <QLoggingCategory>

// How long each part of a long piece of work took, for the benchmark's breakdown. Written to
// the logging category "clipvario.timing" as "<part> <nanoseconds>" when that category is
// enabled, which it is not unless asked for: otherwise a part costs one check.
Q_DECLARE_LOGGING_CATEGORY(lcTiming)

class TimedPart {
 public:
  explicit TimedPart(const char* name) : name_(name) {
    if (lcTiming().isDebugEnabled()) clock_.start();
  }
  ~TimedPart() { end(); }
  // The part ends here rather than at the end of its scope.
  void end() {
    if (clock_.isValid()) qCDebug(lcTiming, "%s %lld", name_, clock_.nsecsElapsed());
    clock_.invalidate();
  }
  TimedPart(const TimedPart&) = delete;
  TimedPart& operator=(const TimedPart&) = delete;

 private:
  const char* name_;
  QElapsedTimer clock_;
};
