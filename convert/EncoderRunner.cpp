#include "convert/EncoderRunner.h"

#include <QProcess>
#include <QTimer>
#include <exception>

#include "base/Error.h"
#include "base/Platform.h"
#include "steps/ProgressValues.h"

namespace {
constexpr qsizetype kTailBytes = 16 * 1024;
}

struct EncoderRunner::Running {
  QProcess* process = nullptr;  // freed with the next turn of the event loop
  int counter = 0;
  bool progressSeen = false;  // the encoder tells its progress itself
  QByteArray tail;
  QByteArray progress;  // its progress lines not yet read whole
  RunOptions options;
  Done done;
  RunResult result;
};

EncoderRunner::EncoderRunner(QObject* parent) : QObject(parent) {
  connect(&tick_, &QTimer::timeout, this, &EncoderRunner::Tick);
}

EncoderRunner::~EncoderRunner() {
  stop();
}

void EncoderRunner::RunCommandAndWait(const QStringList& command, const RunOptions& options,
                                      Done done) {
  stop();
  running_ = std::make_unique<Running>();
  Running& run = *running_;
  run.options = options;
  run.done = std::move(done);
  run.process = new QProcess(this);
  QProcess& process = *run.process;
  Platform::SetCommand(process, command);
  process.setStandardInputFile(QProcess::nullDevice());

  // The encoder never outlives the program, nor takes all of the computer's memory.
  run.result.memoryLimit = memoryLimit_.value_or(Platform::ChildMemoryLimit());
  Platform::TieToParent(process, run.result.memoryLimit);
  connect(&process, &QProcess::readyReadStandardError, this, [&run] {
    run.tail += run.process->readAllStandardError();
    if (run.tail.size() > kTailBytes) run.tail.remove(0, run.tail.size() - kTailBytes);
  });
  connect(&process, &QProcess::readyReadStandardOutput, this, [this] { ReadProgress(); });
  connect(&process, &QProcess::started, this, [this] { running_->result.started = true; });
  connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    running_->result.code = ErrorCode::FileNotFound + kUserErrorBase;
    running_->result.errorTail = running_->process->errorString();
    Ended();
  });
  connect(&process, &QProcess::finished, this, &EncoderRunner::Ended);
  if (process.program().isEmpty()) {
    run.result.code = ErrorCode::FileNotFound + kUserErrorBase;
    return Ended();
  }
  tick_.start(tickMs_);
  process.start();
}

void EncoderRunner::Tick() {
  if (!running_) return;
  const RunOptions options = running_->options;  // what it shows may stop the run
  if (!options.showText) return;
  try {
    const int counter = ++running_->counter;
    if (counter < 50) return;
    options.showText(WaitText(options.caption, counter));
    if (running_ && !running_->progressSeen && options.showValue && options.startValue &&
        (counter - 50) % 150 == 0)
      options.showValue(CreepValue(counter, *options.startValue, options.total));
  } catch (...) {
    // A failed tick ends the process: it must not run on unwatched.
    if (!running_) return;
    running_->result.failure = std::current_exception();
    stop();
  }
}

void EncoderRunner::ReadProgress() {
  if (!running_) return;
  Running& run = *running_;
  run.progress += run.process->readAllStandardOutput();
  // Key=value lines; the time written is in microseconds ("N/A" before the first frame).
  std::optional<double> written;
  qsizetype end;
  while ((end = run.progress.indexOf('\n')) >= 0) {
    const QByteArray line = run.progress.left(end).trimmed();
    run.progress.remove(0, end + 1);
    bool number = false;
    if (line.startsWith("out_time_us="))
      if (const qint64 us = line.mid(12).toLongLong(&number); number && us >= 0) written = us / 1e6;
  }
  if (run.progress.size() > kTailBytes) run.progress.clear();  // no line ever ends: not ours
  if (!written || !run.options.showWritten) return;
  run.progressSeen = true;
  const auto show = run.options.showWritten;  // showing may stop the run
  show(*written);
}

void EncoderRunner::Ended() {
  if (!running_) return;
  const std::unique_ptr<Running> run = std::move(running_);
  tick_.stop();
  QProcess& process = *run->process;
  process.disconnect(this);
  process.deleteLater();
  RunResult result = std::move(run->result);
  if (result.started) {
    run->tail += process.readAllStandardError();
    // The encoder writes its messages in UTF-8 on every system.
    result.errorTail = QString::fromUtf8(run->tail.right(kTailBytes));
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.code = process.exitCode();
    const RunOptions& options = run->options;
    if (options.showText && !result.failure)
      options.showText(options.caption.isEmpty() ? kIdleBarText : options.caption);
  }
  run->done(std::move(result));
}

void EncoderRunner::stop() {
  if (!running_) return;
  QProcess* process = running_->process;
  if (process->state() != QProcess::NotRunning) {
    process->kill();
    process->waitForFinished(-1);
  }
  Ended();  // when the process had not started, or its end was not yet told
}
