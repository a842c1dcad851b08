#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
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
  // Where the encoder's own progress goes, as the seconds of result it has written
  // (`-progress pipe:1` on its command); once one has come, the ticks no longer move the bar.
  std::function<void(double)> showWritten;
};

struct RunResult {
  int code = 0;  // the exit code; on a start failure a negative number
  bool started = false;
  bool crashed = false;        // ended by a signal, whose number is then the code
  QString errorTail;           // the end of what the process wrote to its error output
  qint64 memoryLimit = 0;      // the memory it was allowed, in bytes; 0: no limit
  std::exception_ptr failure;  // a failure of showing its progress, which ended it

  bool succeeded() const { return started && !crashed && code == 0 && !failure; }
};

// Runs one command (the program, then its arguments) as a child process beside the window. Its
// standard input is the null device, so it can never wait for an answer.
class EncoderRunner : public QObject {
  Q_OBJECT
 public:
  static constexpr int kTickMs = 100;
  using Done = std::function<void(RunResult)>;
  explicit EncoderRunner(QObject* parent = nullptr);
  ~EncoderRunner() override;

  void setTickMs(int ms) { tickMs_ = ms; }
  // The memory a command may take, in bytes (0: no limit); the platform's limit unless set.
  void setMemoryLimit(qint64 bytes) { memoryLimit_ = bytes; }

  // Starts the command and returns; the caller waits for `done`, which is called once, from
  // the process's signals, when it has ended (at once when it cannot start). While it runs, the
  // bar's text counts the ticks. One command at a time.
  void RunCommandAndWait(const QStringList& command, const RunOptions& options, Done done);

  // Ends a running process at once; its `done` has been called when this returns.
  void stop();

 private:
  struct Running;
  void Tick();
  void ReadProgress();
  // The process has ended, or never started: hands its result over.
  void Ended();

  int tickMs_ = kTickMs;
  std::optional<qint64> memoryLimit_;
  QTimer tick_;
  std::unique_ptr<Running> running_;
};
