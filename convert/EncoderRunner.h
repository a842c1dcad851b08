#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <optional>

class ProgressBar;
class QProcess;

// The bar's value in percent before file iCurrent of iTotal (addNext false) or after it
// (addNext true), rounded half to even.
int PBCurrentValue(int iCurrent, int iTotal, bool addNext);

// Window styles 0..6 stand; anything else becomes 6.
int FixWindowStyle(std::optional<int> style);

// The bar's text at a wait tick of 50 or more: "caption, Please wait.. N".
QString WaitText(const QString& caption, int counter);

// The bar's value at a creeping tick: it moves by a tenth of the current file's share every
// 150 ticks and stops one step short of the next file. Throws AppError when total is 0.
int CreepValue(int counter, int startValue, std::optional<int> total);

// A start failure's result: the run-time error number on top of the base of user errors.
inline constexpr int kUserErrorBase = -2147221504;

struct RunOptions {
  std::optional<int> windowStyle;
  ProgressBar* bar = nullptr;  // the bar to animate; none: the call only waits
  QString caption;             // the bar's text to build on
  std::optional<int> startValue;
  std::optional<int> total;
};

struct RunResult {
  int code = 0;  // the exit code; on a start failure a negative number
  bool started = false;
  bool crashed = false;  // ended by a signal, whose number is then the code
  QString errorTail;     // the end of what the process wrote to its error output

  bool succeeded() const { return started && !crashed && code == 0; }
};

// Runs one command line as a child process and waits for it while the window keeps handling
// its events. Its standard input is the null device, so it can never wait for an answer.
class EncoderRunner : public QObject {
  Q_OBJECT
 public:
  static constexpr int kTickMs = 100;
  explicit EncoderRunner(QObject* parent = nullptr) : QObject(parent) {}

  void setTickMs(int ms) { tickMs_ = ms; }
  int tickMs() const { return tickMs_; }

  RunResult RunCommandAndWait(const QString& commandLine, const RunOptions& options = {});

  // Ends a running process at once; its RunCommandAndWait then returns.
  void stop();
  bool running() const;

 private:
  // Turns the event loop until the process ends, animating the bar; a tick's failure.
  std::exception_ptr WaitAnimating(QProcess& process, const RunOptions& options);

  int tickMs_ = kTickMs;
  QPointer<QProcess> process_;
};
