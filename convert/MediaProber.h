#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include "convert/MediaFacts.h"

class QProcess;

// Asks the prober program (convert/prober) what files hold. It runs as one child process for
// as long as this lives, answering one file after another; a file that crashes it, or a stop,
// ends only that process, and the next question starts another.
class MediaProber {
 public:
  explicit MediaProber(QString program = QString()) : program_(std::move(program)) {}
  ~MediaProber();
  MediaProber(const MediaProber&) = delete;
  MediaProber& operator=(const MediaProber&) = delete;

  void setProgram(const QString& program) { program_ = program; }
  // Starts the prober ahead of its first question, so that loading its libraries overlaps
  // other work.
  void start();
  // What the file holds. Waits for the answer while the window handles its events; a stop
  // meanwhile gives an unreadable answer at once.
  MediaFacts probe(const QString& path);
  // Ends the prober at once.
  void stop();

 private:
  QString program_;
  QPointer<QProcess> process_;
};
