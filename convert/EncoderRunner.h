#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

class QProcess;

// A start failure's result: the run-time error number on top of the base of user errors.
inline constexpr int kUserErrorBase = -2147221504;

struct RunOptions {
  // Where the wait shows its text and value, as the bar's; without them the call only waits.
  std::function<void(const QString&)> showText;
  std::function<void(int)> showValue;
  QString caption;  // the text to build on
  std::optional<int> startValue;
  std::optional<int> total;
};

struct RunResult {
  int code = 0;  // the exit code; on a start failure a negative number
  bool started = false;
  bool crashed = false;    // ended by a signal, whose number is then the code
  QString errorTail;       // the end of what the process wrote to its error output
  qint64 memoryLimit = 0;  // the memory it was allowed, in bytes; 0: no limit

  bool succeeded() const { return started && !crashed && code == 0; }
};

// Runs one command (the program, then its arguments) as a child process and waits for it while the
// window keeps handling its events. Its standard input is the null device, so it can never wait for
// an answer.
class EncoderRunner : public QObject {
  Q_OBJECT
 public:
  static constexpr int kTickMs = 100;
  explicit EncoderRunner(QObject* parent = nullptr) : QObject(parent) {}

  void setTickMs(int ms) { tickMs_ = ms; }
  // The memory a command may take, in bytes (0: no limit); the platform's limit unless set.
  void setMemoryLimit(qint64 bytes) { memoryLimit_ = bytes; }

  RunResult RunCommandAndWait(const QStringList& command, const RunOptions& options = {});

  // Ends a running process at once; its RunCommandAndWait then returns.
  void stop();

 private:
  // Turns the event loop until the process ends, animating the bar; a tick's failure.
  std::exception_ptr WaitAnimating(QProcess& process, const RunOptions& options);

  int tickMs_ = kTickMs;
  std::optional<qint64> memoryLimit_;
  QPointer<QProcess> process_;
};
