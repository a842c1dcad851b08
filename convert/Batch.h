#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "base/Platform.h"
#include "convert/EncoderCommand.h"
#include "convert/SpeedFilters.h"

class EncoderRunner;
class FailureGuard;
class FileListView;
class MousePointer;
class ProgressBar;
class Prompts;
class QLineEdit;
class QRadioButton;
class QSlider;

// The controls that "Start Converting" reads and writes, read afresh at every use.
struct BatchControls {
  FileListView* list = nullptr;
  QSlider* slider = nullptr;
  QLineEdit* text1 = nullptr;
  QRadioButton* option1 = nullptr;
  QRadioButton* option2 = nullptr;
  ProgressBar* bar = nullptr;
  MousePointer* pointer = nullptr;
  Prompts* prompts = nullptr;
  QString title;  // the message boxes' title
};

// A row that could not be converted, and why.
struct RowFailure {
  QString source;
  QString reason;
};

// Where a row's result goes: the output folder with option 1, the source's own folder with
// option 2, nothing (empty) with neither.
QString OutputPathFor(const QString& source, bool option1, bool option2,
                      const QString& outputFolderText);

// The final message: "Done." and, when rows failed, each of them with its reason.
QString DoneMessage(const QList<RowFailure>& failures);

inline const QString kCannotConvertTail = QStringLiteral(
    "Please rename it using characters supported by your Region and Language settings or use "
    "simple 'abc' characters.");

inline const QString kOtherBatchRuns = QStringLiteral(
    "Another Clipvario window is converting right now. Please start again when it has "
    "finished.");

// "Start Converting": converts every listed file with the encoder, one after the other.
class ConversionBatch {
 public:
  explicit ConversionBatch(EncoderRunner& runner) : runner_(runner) {}

  // Where the encoder's bytes come from; the carried encoder unless a test swaps in another.
  void setEncoderSource(std::function<QByteArray()> source) { encoderSource_ = std::move(source); }

  void PushButton2_Click(const BatchControls& controls);

  // The window is closing: stop the running encoder, clean up, show nothing more.
  void abort();

  bool IsConverting = false;

 private:
  struct RunOutcome;
  struct BatchState;

  // Steps 166 to 192 for one listed file that exists: the failure, or none when converted.
  std::optional<QString> ConvertRow(BatchState& state, const QString& source, const QString& output,
                                    FailureGuard& guard, const BatchControls& controls);
  std::optional<QString> ReplaceWithResult(BatchState& state, const QString& result,
                                           const QString& output, const QString& target,
                                           bool replacesSource,
                                           const Platform::FileIdentity& copied);
  Platform::KeepGoing Breather(BatchState& state);
  RunOutcome RunEncoder(const QString& encoder, const QString& input, const QString& output,
                        const SpeedFilters& filters, const BatchControls& controls);

  EncoderRunner& runner_;
  std::function<QByteArray()> encoderSource_;
  bool aborted_ = false;
};
