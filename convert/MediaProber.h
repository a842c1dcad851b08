#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <functional>

#include "convert/MediaFacts.h"

class QProcess;

// Asks the prober program (convert/prober) what files hold. It runs as one child process for
// as long as this lives, answering one file after another; a file that crashes it, or a stop,
// ends only that process, and the next question starts another.
class MediaProber {
 public:
  using Answered = std::function<void(MediaFacts)>;

  explicit MediaProber(QString program = QString()) : program_(std::move(program)) {}
  ~MediaProber();
  MediaProber(const MediaProber&) = delete;
  MediaProber& operator=(const MediaProber&) = delete;

  void setProgram(const QString& program) { program_ = program; }
  // Starts the prober ahead of its first question, so that loading its libraries overlaps
  // other work.
  void start();
  // Asks what the file holds and returns; `answered` is called once with it, from the
  // prober's signals (at once when there is no prober). One question at a time.
  void probe(const QString& path, Answered answered);
  // Ends the prober at once; a question it had not answered is answered as unreadable.
  void stop();

 private:
  void Read();
  void Answer(const MediaFacts& facts);
  void Unanswered(const QString& why);

  QString program_;
  QPointer<QProcess> process_;
  QByteArray answer_;
  Answered answered_;
};
