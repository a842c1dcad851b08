#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// Lets the window handle its events when ~10 ms of long work have passed since it last did:
// often enough to answer at once, seldom enough to cost nothing.
class EventTurns {
 public:
  void operator()() {
    if (since_.isValid() && since_.elapsed() < 10) return;
    QCoreApplication::processEvents();
    since_.start();
  }

 private:
  QElapsedTimer since_;
};
