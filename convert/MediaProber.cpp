/*
 * Keeps the prober running as one child process, writes each path to its standard input ending in
 * a NUL byte, and gathers its standard output until a line holding the end marker, which Read
 * parses and hands to the one waiting callback. Every path that answers takes the callback out of
 * answered_ with std::exchange before calling it, so each question is answered once. A failed
 * start or an exit goes through Unanswered, which stops the process so that the next probe starts
 * another.
 */
#include "convert/MediaProber.h"

#include <QProcess>

#include "base/Platform.h"
#include "convert/prober/Protocol.h"

// Cleared first so that stop, finding no question pending, calls nothing on an owner that is being
// destroyed.
MediaProber::~MediaProber() {
  answered_ = {};  // nobody is left to tell
  stop();
}

void MediaProber::start() {
  if (process_ && process_->state() != QProcess::NotRunning) return;
  delete process_;
  if (program_.isEmpty()) return;
  process_ = new QProcess;
  QProcess* process = process_;
  Platform::SetCommand(*process, {program_});
  process->setStandardErrorFile(QProcess::nullDevice());
  Platform::TieToParent(*process);  // never outlives the program
  QObject::connect(process, &QProcess::readyReadStandardOutput, process, [this] { Read(); });
  QObject::connect(process, &QProcess::errorOccurred, process, [this](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) Unanswered(QStringLiteral("the prober could not be started"));
  });
  // Reads what is left first, so an answer completed just before the exit is still delivered;
  // Unanswered then finds no callback and does nothing.
  QObject::connect(process, &QProcess::finished, process, [this] {
    Read();
    Unanswered(QStringLiteral("the prober stopped while reading it"));
  });
  process->start();
}

void MediaProber::probe(const QString& path, Answered answered) {
  start();
  // Stored before the check so that Unanswered has a callback to call at once when no process
  // could be made.
  answered_ = std::move(answered);
  if (!process_) return Unanswered(QStringLiteral("the prober could not be started"));
  answer_.clear();
  process_->readAll();  // nothing is pending between answers; a stale line must not count
  process_->write(Platform::PathBytes(path) + '\0');
}

void MediaProber::Read() {
  if (!process_ || !answered_) return;
  // Its lines end in CR LF on Windows, where its output is text.
  answer_ += process_->readAllStandardOutput().replace('\r', "");
  static const QByteArray end = QByteArray(ProberProtocol::kEnd) + '\n';
  // The marker counts only as a whole line: at the very start of the answer or right after a
  // newline.
  if (answer_.startsWith(end) || answer_.contains('\n' + end))
    Answer(ParseProberAnswer(std::exchange(answer_, {})));
}

void MediaProber::Answer(const MediaFacts& facts) {
  if (const Answered answered = std::exchange(answered_, {})) answered(facts);
}

void MediaProber::Unanswered(const QString& why) {
  const Answered answered = std::exchange(answered_, {});
  if (!answered) return;
  stop();  // the next question starts another prober
  MediaFacts none;
  none.unreadable = why;
  answered(none);
}

void MediaProber::stop() {
  if (QProcess* process = process_) {
    process_ = nullptr;
    process->disconnect();
    process->kill();
    process->waitForFinished(-1);
    process->deleteLater();
  }
  if (answered_) Unanswered(QStringLiteral("the prober stopped while reading it"));
}
