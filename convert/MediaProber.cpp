#include "convert/MediaProber.h"

#include <QEventLoop>
#include <QProcess>

#include "base/Platform.h"

MediaProber::~MediaProber() {
  stop();
}

void MediaProber::start() {
  if (process_ && process_->state() != QProcess::NotRunning) return;
  delete process_;
  if (program_.isEmpty()) return;
  process_ = new QProcess;
  Platform::SetCommand(*process_, {program_});
  process_->setStandardErrorFile(QProcess::nullDevice());
  Platform::TieToParent(*process_);  // never outlives the program
  process_->start();
}

MediaFacts MediaProber::probe(const QString& path) {
  start();
  if (!process_ || !process_->waitForStarted(-1)) {
    MediaFacts none;
    none.unreadable = QStringLiteral("the prober could not be started");
    return none;
  }
  QProcess* process = process_;
  process->readAll();  // nothing is pending between answers; a stale line must not count
  process->write(Platform::PathBytes(path) + '\0');
  QByteArray answer;
  // Its lines end in CR LF on Windows, where its output is text.
  const auto read = [&] { answer += process->readAllStandardOutput().replace('\r', ""); };
  const auto complete = [&] { return answer.startsWith("end\n") || answer.contains("\nend\n"); };
  QEventLoop loop;
  QObject::connect(process, &QProcess::readyReadStandardOutput, &loop, [&] {
    read();
    if (complete()) loop.quit();
  });
  QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(process, &QObject::destroyed, &loop, &QEventLoop::quit);
  read();
  if (!complete() && process->state() == QProcess::Running) loop.exec();
  if (!complete()) {
    stop();
    MediaFacts none;
    none.unreadable = QStringLiteral("the prober stopped while reading it");
    return none;
  }
  return ParseProberAnswer(answer);
}

void MediaProber::stop() {
  if (!process_) return;
  QProcess* process = process_;
  process_ = nullptr;
  process->kill();
  process->waitForFinished(-1);
  process->deleteLater();
}
