#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "base/Platform.h"
#include "convert/EncoderCommand.h"
#include "convert/EncoderRunner.h"
#include "convert/MediaProber.h"
#include "convert/ResultCheck.h"
#include "convert/RowRules.h"
#include "convert/SpeedFilters.h"
#include "steps/Job.h"

class FailureGuard;
class Prompts;

// The choices beside the slider, as a batch takes them at its start.
struct BatchChoices {
  QString exactSpeed;  // any factor, typed; empty for the slider's
  bool keepPicture = false;
  SlowMotion slowMotion = SlowMotion::Repeat;
};

// What "Start Converting" reads and writes of the window, read afresh at every use. The
// progress bar and the pointer are only numbers and texts here, so a batch runs without
// widgets.
class BatchView {
 public:
  virtual ~BatchView() = default;
  virtual QStringList rows() const = 0;
  virtual int factor() const = 0;  // the speed slider's position
  virtual BatchChoices choices() const { return {}; }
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

  // Beside the specified ones, for the user to follow a long batch:
  // the line beside the bar ("File 3 of 12 · 0:42 spent · about 1:10 left"), empty for none;
  virtual void setStatusLine(const QString& /*text*/) {}
  // a listed row's state (the row as the batch began, from 0; -1 for every row);
  enum class RowMark { None, Converting, Converted, InPart, Failed, Skipped };
  virtual void markRow(int /*row*/, RowMark /*mark*/) {}
  // at the end, the folder where its results are, and how many of how many rows converted.
  virtual void resultsIn(const QString& /*folder*/, int /*converted*/, int /*rows*/) {}
};

inline const QString kCannotConvertTail = QStringLiteral(
    "Please rename it using characters supported by your Region and Language settings or use "
    "simple 'abc' characters.");

inline const QString kOtherBatchRuns = QStringLiteral(
    "Another Clipvario window is converting right now. Please start again when it has "
    "finished.");

// "Start Converting": converts every listed file with the encoder, one after the other. Its
// failures are reported from the given location.
class ConversionBatch : public QObject {
  Q_OBJECT
 public:
  // Whether a batch runs: none, one, or one that was told to stop and has not yet.
  enum class State { Idle, Running, Stopping };

  ConversionBatch(EncoderRunner& runner, QString location)
      : runner_(runner), location_(std::move(location)) {}
  ~ConversionBatch() override;

  // Where the encoder's bytes come from; the carried encoder unless a test swaps in another.
  void setEncoderSource(std::function<QByteArray()> source) { encoderSource_ = std::move(source); }
  // Where T is read from, at each batch; TEMP and the platform's folder unless a test says.
  void setTemporaryFolder(std::function<QString()> folder) { temporaryFolder_ = std::move(folder); }
  // Where the private folder goes when T cannot hold one: the user's own cache folder unless
  // a test says.
  void setFallbackFolder(std::function<QString()> folder) { fallbackFolder_ = std::move(folder); }
  // How a result is checked before it is used; CheckResult unless a test swaps in another.
  void setResultCheck(ResultCheck check) { resultCheck_ = std::move(check); }
  // Where the results written are recorded, at each batch; the user's own record unless a
  // test says.
  void setRecordFile(std::function<QString()> file) { recordFile_ = std::move(file); }

  // Converts the view's rows, beside the window: returns at the batch's first wait, and the
  // batch goes on from the signals of its processes and copies until stateChanged tells that
  // it is idle again. The view must live until then. Nothing while a batch runs.
  void run(BatchView& view);

  // The window is closing: stop the running encoder, clean up, show nothing more. The batch
  // has ended when this returns.
  void abort();
  // Escape: the running batch stops as it does when the window closes, and then says what it
  // converted and what it did not.
  void stop();

  State state() const { return state_; }

 signals:
  void stateChanged(ConversionBatch::State state);

 private:
  struct RunOutcome;
  struct BatchRun;
  // What the row's rules read, and what was found on the way: where its result goes.
  struct RowLook {
    RowFacts facts;
    Platform::WriteTarget target;
    Platform::FileIdentity sourceId;
  };
  // A row's file, where its result goes, and whether that is the file itself.
  struct RowPaths {
    QString source;
    QString output;
    QString target;  // the output as written: a link's own file
    bool replacesSource = false;
  };
  // Why a batch does not start.
  enum class Refusal { None, NoSpeed, BadSpeed, NoFolder, NoFiles };

  // Steps 104 to 108 and their reports: the first check that fails, or None.
  Refusal CheckAndReport(FailureGuard& guard, BatchView& view);
  // Step 109: rows that are results of an earlier batch are named in one question; those the
  // user keeps are skipped.
  void AskAboutResults(BatchRun& state, FailureGuard& guard, BatchView& view);
  // Steps 110 and 112: takes the work folder for this batch (its lock), clears what an
  // earlier batch left there and writes the encoder into it. False when another batch runs.
  bool TakeWorkFolderAndPlaceEncoder(BatchRun& state, FailureGuard& guard);
  // A row the user chose to keep as the result it is; none for any other.
  static std::optional<RowFailure> SkippedResult(const BatchRun& state, const QString& source,
                                                 const Platform::FileIdentity& sourceId);
  // The listed rows whose file this batch converted.
  static QStringList ConvertedRows(const BatchRun& state);
  static QString WritePath(const BatchRun& state, const QString& output);
  // A free name for a row whose result would replace another row's result of this batch in
  // the output folder; empty for any other row.
  static QString FreeNameAfterClash(const BatchRun& state, const RowFacts& row);
  // What the row's rules read: the source (as step 152 found it), its output and what is
  // there now.
  RowLook FactsOf(const BatchRun& state, const QString& source, const QString& output,
                  const Platform::FileIdentity& sourceId);
  // Steps 100 to 218, as one job.
  Job Convert(BatchView& view);
  // Steps 140 to 196 for row i (from 1); false when the window closed meanwhile.
  Task<bool> ConvertListedRow(BatchRun& state, int i, FailureGuard& guard, BatchView& view);
  // Steps 166 to 192 for one listed file that exists: what the closing message says of it,
  // or none when it was converted.
  Task<std::optional<RowFailure>> ConvertRow(BatchRun& state, const QString& source,
                                             const Platform::FileIdentity& sourceId,
                                             const QString& output, FailureGuard& guard,
                                             BatchView& view);
  // Steps 166 to 192: the file copied in, converted, its result copied out.
  Task<RunOutcome> ConvertFile(BatchRun& state, const RowPaths& paths, FailureGuard& guard,
                               BatchView& view);
  Task<Outcome<>> ReplaceWithResult(BatchRun& state, const QString& result, const RowPaths& paths,
                                    const Platform::FileIdentity& copied);
  // The line beside the bar while row state.row is converted and `fileDone` of it is.
  static void ShowStatus(const BatchRun& state, BatchView& view, double fileDone);
  static BatchView::RowMark MarkOf(const std::optional<RowFailure>& failure);
  // Steps 200 to 208.
  void Finish(BatchRun& state, FailureGuard& guard, BatchView& view);
  void SetState(State state);
  bool stopping() const { return state_ == State::Stopping; }
  Task<RunOutcome> RunEncoder(BatchRun& state, const QString& input, const QString& output,
                              BatchView& view);
  // The encoder's progress through the row's share of the bar, of a result `expected` seconds
  // long (0 when unknown).
  static RunOptions EncoderProgress(const BatchRun& state, BatchView& view, double expected);
  // Writes what the encoder takes beside the source into the work folder, and names it in the
  // plan: the chapters retimed, and the subtitles MP4 carries only once written as mov_text.
  // What cannot be written is left out of the result.
  Task<> WriteSideFiles(BatchRun& state, const QString& input, SourcePlan& plan);
  // What the prober reads of the encoder's result, checked against its source.
  Task<ResultVerdict> CheckedResult(BatchRun& state, const MediaFacts& source,
                                    const QString& output, const SourcePlan& plan);

  // The batch's waits: what the prober answers, the encoder's end, a copy made on a thread of
  // its own (given whether to go on), each ended at once by a stop.
  JobWaits::Awaiter<MediaFacts> Probe(MediaProber& reader, const QString& path);
  JobWaits::Awaiter<RunResult> Encode(const QStringList& command, const RunOptions& options);
  JobWaits::Awaiter<Outcome<>> Beside(std::function<Outcome<>(const Platform::KeepGoing&)> copy);

  EncoderRunner& runner_;
  QString location_;
  std::function<QByteArray()> encoderSource_;
  std::function<QString()> temporaryFolder_;
  std::function<QString()> fallbackFolder_;
  ResultCheck resultCheck_;
  std::function<QString()> recordFile_;
  State state_ = State::Idle;
  bool toldWhenStopped_ = false;  // stopped by stop(): the batch ends with its message
  JobWaits waits_{*this};
};
