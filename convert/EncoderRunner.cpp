#include "convert/EncoderRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <exception>

#include "base/Error.h"
#include "base/Platform.h"
#include "steps/ProgressValues.h"

namespace {
constexpr qsizetype kTailBytes = 16 * 1024;
}

RunResult EncoderRunner::RunCommandAndWait(const QStringList& command, const RunOptions& options) {
  RunResult result;
  QProcess process;
  Platform::SetCommand(process, command);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  // The encoder never outlives the program, nor takes all of the computer's memory.
  result.memoryLimit = memoryLimit_.value_or(Platform::ChildMemoryLimit());
  Platform::TieToParent(process, result.memoryLimit);
  QByteArray tail;
  connect(&process, &QProcess::readyReadStandardError, &process, [&] {
    tail += process.readAllStandardError();
    if (tail.size() > kTailBytes) tail.remove(0, tail.size() - kTailBytes);
  });
  process.start();
  if (process.program().isEmpty() || !process.waitForStarted(-1)) {
    result.code = ErrorCode::FileNotFound + kUserErrorBase;
    result.errorTail = process.errorString();
    return result;
  }
  result.started = true;
  process_ = &process;
  const std::exception_ptr failure = WaitAnimating(process, options);
  process_ = nullptr;
  if (failure || process.state() != QProcess::NotRunning) {
    // A failed tick, or the application is quitting: the process must not outlive either.
    process.kill();
    process.waitForFinished(-1);
  }
  if (failure) std::rethrow_exception(failure);

  tail += process.readAllStandardError();
  // The encoder writes its messages in UTF-8 on every system.
  result.errorTail = QString::fromUtf8(tail.right(kTailBytes));
  result.crashed = process.exitStatus() == QProcess::CrashExit;
  result.code = process.exitCode();
  if (options.showText)
    options.showText(options.caption.isEmpty() ? kIdleBarText : options.caption);
  return result;
}

std::exception_ptr EncoderRunner::WaitAnimating(QProcess& process, const RunOptions& options) {
  // The loop ends the moment the process does; a tick only animates the bar.
  QEventLoop loop;
  QTimer tick;
  int counter = 0;
  std::exception_ptr failure;
  connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  connect(&tick, &QTimer::timeout, &loop, [&] {
    if (!options.showText) return;
    try {
      ++counter;
      if (counter >= 50) {
        options.showText(WaitText(options.caption, counter));
        if (options.showValue && options.startValue && (counter - 50) % 150 == 0)
          options.showValue(CreepValue(counter, *options.startValue, options.total));
      }
    } catch (...) {
      failure = std::current_exception();
      loop.quit();
    }
  });
  tick.start(tickMs_);
  if (process.state() != QProcess::NotRunning) loop.exec();
  tick.stop();
  return failure;
}

void EncoderRunner::stop() {
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(-1);
  }
}
