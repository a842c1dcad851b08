#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "base/Platform.h"
#include "convert/EncoderCommand.h"
#include "convert/MediaProber.h"
#include "convert/ResultCheck.h"
#include "convert/RowRules.h"
#include "convert/SpeedFilters.h"

class EncoderRunner;
class FailureGuard;
class Prompts;

// What "Start Converting" reads and writes of the window, read afresh at every use. The
// progress bar and the pointer are only numbers and texts here, so a batch runs without
// widgets.
class BatchView {
 public:
  virtual ~BatchView() = default;
  virtual QStringList rows() const = 0;
  virtual int factor() const = 0;  // the speed slider's position
  virtual void focusFactor() = 0;
  virtual QString outputFolderText() const = 0;
  virtual bool toOutputFolder() const = 0;  // "Save results to this folder"
  virtual bool besideSource() const = 0;    // "Save results in folder of original file"
  virtual int progressValue() const = 0;    // the bar's percent
  virtual void setProgressValue(int percent) = 0;
  virtual QString progressText() const = 0;
  virtual void setProgressText(const QString& text) = 0;
  virtual void setBusy(bool busy) = 0;  // the hourglass, which is also the busy flag
  virtual Prompts& prompts() = 0;
  virtual QString title() const = 0;  // the message boxes' title
  // The batch has ended with this message, which is shown next.
  virtual void ended(const QString& /*message*/) {}
};

// Where a row's result goes: the output folder with option 1, the source's own folder with
// option 2, nothing (empty) with neither.
QString OutputPathFor(const QString& source, bool option1, bool option2,
                      const QString& outputFolderText);

// The final message: "Done." and, when rows failed, each of them with its reason; then the
// rows converted only in part and those listed more than once, each group apart.
QString DoneMessage(const QList<RowFailure>& failures);
// The message of a batch stopped by the user: the listed files converted, then the others,
// each named once.
QString StoppedMessage(const QStringList& converted, const QStringList& rows);
// A closing message in one line: the first line of each of its parts ("Done. 1 file could not
// be converted").
QString EndSummary(const QString& message);

inline const QString kCannotConvertTail = QStringLiteral(
    "Please rename it using characters supported by your Region and Language settings or use "
    "simple 'abc' characters.");

inline const QString kOtherBatchRuns = QStringLiteral(
    "Another Clipvario window is converting right now. Please start again when it has "
    "finished.");

// "Start Converting": converts every listed file with the encoder, one after the other. Its
// failures are reported from the given location.
class ConversionBatch {
 public:
  ConversionBatch(EncoderRunner& runner, QString location)
      : runner_(runner), location_(std::move(location)) {}

  // Where the encoder's bytes come from; the carried encoder unless a test swaps in another.
  void setEncoderSource(std::function<QByteArray()> source) { encoderSource_ = std::move(source); }
  // Where T is read from, at each batch; TEMP and the platform's folder unless a test says.
  void setTemporaryFolder(std::function<QString()> folder) { temporaryFolder_ = std::move(folder); }
  // Where the private folder goes when T cannot hold one: the user's own cache folder unless
  // a test says.
  void setFallbackFolder(std::function<QString()> folder) { fallbackFolder_ = std::move(folder); }
  // How a result is checked before it is used; CheckResult unless a test swaps in another.
  void setResultCheck(ResultCheck check) { resultCheck_ = std::move(check); }

  void PushButton2_Click(BatchView& view);

  // The window is closing: stop the running encoder, clean up, show nothing more.
  void abort();
  // Escape: the running batch stops as it does when the window closes, and then says what it
  // converted and what it did not.
  void stop();

  bool IsConverting = false;

 private:
  struct RunOutcome;
  struct BatchState;
  // Why a batch does not start; each carries the step that reports it.
  enum class Refusal { None = 0, NoSpeed = 210, NoFolder = 214, NoFiles = 216 };

  // Steps 104 to 108 and their reports: the first check that fails, or None.
  Refusal CheckAndReport(FailureGuard& guard, BatchView& view);
  // Steps 110 and 112: takes the work folder for this batch (its lock), clears what an
  // earlier batch left there and writes the encoder into it. False when another batch runs.
  bool TakeWorkFolderAndPlaceEncoder(BatchState& state, FailureGuard& guard);
  // The listed rows whose file this batch converted.
  static QStringList ConvertedRows(const BatchState& state);
  static QString WritePath(const BatchState& state, const QString& source, const QString& output);
  // What the row's rules read: the source, its output and what is there now.
  RowFacts FactsOf(const BatchState& state, const QString& source, const QString& output,
                   Platform::WriteTarget& target, std::optional<Platform::FileIdentity>& sourceId);
  // Steps 140 to 196 for row i (from 1); false when the window closed meanwhile.
  bool ConvertListedRow(BatchState& state, int i, FailureGuard& guard, BatchView& view);
  // Steps 166 to 192 for one listed file that exists: what the closing message says of it,
  // or none when it was converted.
  std::optional<RowFailure> ConvertRow(BatchState& state, const QString& source,
                                       const QString& output, FailureGuard& guard, BatchView& view);
  Outcome ReplaceWithResult(BatchState& state, const QString& result, const QString& output,
                            const QString& target, bool replacesSource,
                            const Platform::FileIdentity& copied);
  // Steps 200 to 208.
  void Finish(BatchState& state, FailureGuard& guard, BatchView& view);
  Platform::KeepGoing Breather(BatchState& state);
  RunOutcome RunEncoder(BatchState& state, const QString& input, const QString& output,
                        BatchView& view);

  EncoderRunner& runner_;
  QString location_;
  std::function<QByteArray()> encoderSource_;
  std::function<QString()> temporaryFolder_;
  std::function<QString()> fallbackFolder_;
  ResultCheck resultCheck_;
  bool aborted_ = false;
  bool stopped_ = false;           // by stop(): the batch ends with its message
  MediaProber* prober_ = nullptr;  // the running batch's, while it runs
};
