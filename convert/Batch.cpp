#include "convert/Batch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "base/Platform.h"
#include "convert/EncoderCommand.h"
#include "convert/EncoderRunner.h"
#include "convert/MediaFacts.h"
#include "convert/MediaProber.h"
#include "convert/PathUtils.h"
#include "convert/WorkFolder.h"
#include "ui/ErrorBox.h"
#include "ui/EventTurns.h"
#include "ui/ProgressValues.h"
#include "ui/Prompts.h"
#include "ui/VisibleText.h"

namespace {

const QString kTempInputName = QStringLiteral("tempMP4.mp4");
const QString kBatchLockName = QStringLiteral("batch.lock");
const QString kTempOutputName = QStringLiteral("newMP4.mp4");

QString FailureReason(const RunResult& run) {
  if (!run.started)
    return QStringLiteral("the encoder could not be started (%1)").arg(run.errorTail);
  if (run.crashed)
    return QStringLiteral("the encoder stopped unexpectedly (%1)")
        .arg(Platform::CrashDescription(run.code));
  const QString line = EncoderFailureLine(run.errorTail);
  if (run.code != 0)
    return line.isEmpty() ? QStringLiteral("the encoder failed with exit code %1").arg(run.code)
                          : line;
  return QStringLiteral("the encoder produced no output");
}

// Which file, whatever its name: device and inode.
using FileKey = QPair<quint64, quint64>;

FileKey KeyOf(const Platform::FileIdentity& identity) {
  return {identity.device, identity.inode};
}

qint64 FileSize(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() ? info.size() : 0;
}

// What is wrong with a source the encoder could not read, in words a user can act on; none
// when the encoder's words are about something else.
std::optional<QString> SourceFault(const MediaFacts& source, const QString& input,
                                   const QString& errorOutput) {
  // A full work folder is named as what it is, whatever the source (see InUserWords).
  if (errorOutput.contains(QLatin1String("No space left on device"))) return std::nullopt;
  if (source.cut || (source.readable() && source.incomplete()))
    return QStringLiteral("the file is incomplete");
  // The encoder names its input first when it cannot make sense of it (on Windows its lines
  // end with a carriage return too).
  const QRegularExpression unreadable(
      QStringLiteral("^") + QRegularExpression::escape(input) +
          QStringLiteral(": (Invalid data found when processing input|End of file)\\r?$"),
      QRegularExpression::MultilineOption);
  if (errorOutput.contains(unreadable) ||
      errorOutput.contains(QLatin1String("moov atom not found")))
    return QStringLiteral("the file is not a video or is damaged");
  return std::nullopt;
}

// Runs a step of making the encoder ready. Whatever stops it stops every row, before any
// file is touched: its failure becomes each row's reason too, and then goes on to the guard.
void NotingSetupFailure(QString& setupFailure, const std::function<void()>& action) {
  try {
    action();
  } catch (const AppError& error) {
    if (setupFailure.isEmpty()) setupFailure = error.description();
    throw;
  } catch (...) {
    if (setupFailure.isEmpty()) setupFailure = QStringLiteral("the encoder could not be prepared");
    throw;
  }
}

QString Seconds(double seconds) {
  return QString::number(seconds, 'f', 1);
}

// How much of a source cut short was read, and whether it was left as it is. A recording in
// fragments that was cut states no length of its own, only what is there.
QString IncompleteText(const IncompleteSeconds& seconds, bool leftAsItIs) {
  if (!seconds.stated)
    return (leftAsItIs ? QStringLiteral("the file is incomplete: only its first %1 seconds could "
                                        "be read, so it was left as it is")
                       : QStringLiteral("its first %1 seconds could be read and were converted"))
        .arg(Seconds(seconds.converted));
  const QString text = leftAsItIs ? QStringLiteral(
                                        "the file is incomplete: only %1 of its %2 seconds could "
                                        "be read, so it was left as it is")
                                  : QStringLiteral(
                                        "%1 of its %2 seconds could be read and were "
                                        "converted");
  return text.arg(Seconds(seconds.converted), Seconds(*seconds.stated));
}

// What is said of a source read only in part, or damaged; none for a whole one. In its own
// folder it is left as it is: a source never gives way to the part of it that could be read,
// nor to what the libraries made of a damaged file (a tool that mends files may do better).
std::optional<QString> PartialSource(const std::optional<IncompleteSeconds>& incomplete,
                                     const QString& damage, bool leftAsItIs) {
  if (incomplete) return IncompleteText(*incomplete, leftAsItIs);
  if (damage.isEmpty()) return std::nullopt;
  return (leftAsItIs ? QStringLiteral("the file is damaged (%1), so it was left as it is")
                     : QStringLiteral("it is damaged (%1); what could be read was converted"))
      .arg(damage);
}

// The encoder's words speak of the private copies: they name the user's files instead, and a
// full work folder is named as what it is.
QString InUserWords(QString failure, const QString& workShown, const QPair<QString, QString>& input,
                    const QPair<QString, QString>& output) {
  const bool aboutCopies = failure.contains(input.first) || failure.contains(output.first);
  if (aboutCopies && failure.contains(QLatin1String("No space left on device")))
    return QStringLiteral("there is no space left in the temporary folder %1").arg(workShown);
  return failure.replace(input.first, input.second).replace(output.first, output.second);
}

}  // namespace

struct ConversionBatch::RunOutcome {
  RunResult run;
  Outcome result;  // ok: the temporary output holds a complete result
  std::optional<IncompleteSeconds> incomplete;
  QString damage;  // what is damaged in the source, as the prober saw it
};

QString OutputPathFor(const QString& source, bool option1, bool option2,
                      const QString& outputFolderText) {
  const QString name = FileNameOfPath(source);
  QString output;
  if (option1)
    output = outputFolderText + PathSeparator() + name;
  else if (option2)
    output = FolderOfPath(source) + PathSeparator() + name;
  else
    return QString();
  return CollapseBackslashes(output);
}

namespace {

// Each line names its file first: a reason that starts with the same name says "it" instead
// (or, before a colon, nothing), so no line names one file twice.
QString ReasonAfterName(const QString& source, const QString& reason) {
  if (!reason.startsWith(source)) return reason;
  const QStringView rest = QStringView(reason).mid(source.size());
  if (rest.startsWith(QLatin1String(": "))) return rest.mid(2).toString();
  if (rest.startsWith(QLatin1Char(' '))) return QStringLiteral("it") + rest.toString();
  return reason;
}

}  // namespace

QString StoppedMessage(const QStringList& converted, const QStringList& rows) {
  QStringList done, left;
  for (const QString& row : rows)
    if (!done.contains(row) && !left.contains(row)) (converted.contains(row) ? done : left) << row;
  QString text = QStringLiteral("Stopped.");
  const auto group = [&](const QStringList& names, const QString& one, const QString& many) {
    if (names.isEmpty()) return;
    text += QStringLiteral("\r\n\r\n") + (names.size() == 1 ? one : many.arg(names.size()));
    for (const QString& name : names) text += QStringLiteral("\r\n") + VisibleText(name);
  };
  group(done, QStringLiteral("1 file was converted:"), QStringLiteral("%1 files were converted:"));
  group(left, QStringLiteral("1 file was not converted:"),
        QStringLiteral("%1 files were not converted:"));
  return text;
}

QString EndSummary(const QString& message) {
  QStringList lines;
  for (const QString& part : message.split(QStringLiteral("\r\n\r\n")))
    if (const QString line = part.section(QStringLiteral("\r\n"), 0, 0); !line.isEmpty())
      lines << (line.endsWith(QLatin1Char(':')) ? line.chopped(1) + QLatin1Char('.') : line);
  return lines.join(QLatin1Char(' '));
}

QString DoneMessage(const QList<RowFailure>& failures) {
  QString text = QStringLiteral("Done.");
  using Kind = RowFailure::Kind;
  const auto group = [&](Kind kind, const QString& one, const QString& many, bool reasons) {
    QList<RowFailure> rows;
    // A file listed again that failed again for the same reason is named once.
    for (const RowFailure& failure : failures)
      if (failure.kind == kind &&
          std::none_of(rows.begin(), rows.end(), [&](const RowFailure& row) {
            return row.source == failure.source && row.reason == failure.reason;
          }))
        rows << failure;
    if (rows.isEmpty()) return;
    text += QStringLiteral("\r\n\r\n") + (rows.size() == 1 ? one : many.arg(rows.size()));
    for (const RowFailure& row : rows)
      text += QStringLiteral("\r\n") + VisibleText(row.source) +
              (reasons ? QStringLiteral(": ") + VisibleText(ReasonAfterName(row.source, row.reason))
                       : QString());
  };
  group(Kind::Failed, QStringLiteral("1 file could not be converted:"),
        QStringLiteral("%1 files could not be converted:"), true);
  group(Kind::Incomplete, QStringLiteral("1 file is incomplete and was converted in part:"),
        QStringLiteral("%1 files are incomplete and were converted in part:"), true);
  group(Kind::Repeated, QStringLiteral("1 file is listed more than once and was converted once:"),
        QStringLiteral("%1 files are listed more than once and were converted once:"), false);
  return text;
}

// What one batch knows of its rows and its work folder.
struct ConversionBatch::BatchState {
  Platform::PrivateFolder folder;
  QString workFolder;
  QString encoder;
  QString prober;
  MediaProber reader;    // what the sources and results hold
  QString setupFailure;  // why nothing can be converted; empty when all is ready
  SpeedFilters filters;
  double multiplier = 1;        // a result's length over its source's
  bool toOutputFolder = false;  // the save options and the folder as the batch began
  bool besideSource = false;
  QString outputFolderText;
  Platform::HeldFolder outputFolder;  // that folder as the batch took it
  QSet<FileKey> sources;              // every listed file, as the batch began
  QSet<FileKey> converted;            // sources converted by this batch
  QSet<FileKey> tried;                // sources tried by this batch, converted or not
  QSet<FileKey> repeats;              // converted sources named as listed more than once
  QStringList rows;                   // the list as the batch began
  QSet<FileKey> written;              // results this batch wrote
  EventTurns turns;
  std::unique_ptr<QLockFile> oneAtATime;
  QList<RowFailure> failures;
};

ConversionBatch::RunOutcome ConversionBatch::RunEncoder(BatchState& state, const QString& input,
                                                        const QString& output, BatchView& view) {
  RunOutcome outcome;
  if (FileSize(input) == 0) {
    outcome.result = Outcome::Failed(QStringLiteral("the file is empty"));
    return outcome;
  }
  // What the source holds decides which streams are converted and how.
  const MediaFacts source = state.reader.probe(input);
  if (aborted_) return outcome;
  SourcePlan plan = PlanFor(source);
  outcome.damage = source.damage();
  if (plan.picture.isEmpty() && plan.sound.isEmpty()) {
    outcome.result =
        Outcome::Failed(QStringLiteral("the file holds neither a picture nor a sound"));
    return outcome;
  }
  for (;;) {
    RunOptions options;
    options.windowStyle = 0;
    options.showText = [&view](const QString& text) { view.setProgressText(text); };
    options.showValue = [&view](int percent) { view.setProgressValue(percent); };
    options.caption = view.progressText();
    options.startValue = view.progressValue();
    options.total = int(view.rows().size());
    outcome.run = runner_.RunCommandAndWait(
        EncoderCommandLine(state.encoder, input, output, state.filters, plan), options);
    const bool both = !plan.picture.isEmpty() && !plan.sound.isEmpty();
    if (outcome.run.succeeded() || aborted_ || !both) break;
    // Where the source could not be read beforehand, a clip without sound (or without
    // picture) converts what it has.
    const auto fitting = StreamsWithout(outcome.run.errorTail);
    if (!fitting) break;
    (*fitting == Streams::PictureOnly ? plan.sound : plan.picture).clear();
    Platform::DeleteFileQuietly(output);
  }
  if (!outcome.run.succeeded() || FileSize(output) == 0) {
    const bool ran = outcome.run.started && !outcome.run.crashed;
    const auto fault = ran ? SourceFault(source, input, outcome.run.errorTail) : std::nullopt;
    outcome.result = Outcome::Failed(fault ? *fault : FailureReason(outcome.run));
    return outcome;
  }
  if (const QString line = UnfinishedLine(outcome.run.errorTail); !line.isEmpty()) {
    outcome.result = Outcome::Failed(line);
    return outcome;
  }
  // A result counts only once it is checked: the exit code alone is not trusted.
  const MediaFacts result = resultCheck_ ? MediaFacts() : state.reader.probe(output);
  if (aborted_) return outcome;
  const ResultQuestion question{
      source,     result, state.multiplier, !plan.picture.isEmpty(), !plan.sound.isEmpty(),
      plan.origin};
  const ResultVerdict verdict = resultCheck_ ? resultCheck_(question) : CheckResult(question);
  outcome.result = verdict.usable;
  outcome.incomplete = verdict.incomplete;
  return outcome;
}

QStringList ConversionBatch::ConvertedRows(const BatchState& state) {
  QStringList converted;
  for (const QString& row : state.rows)
    if (const auto id = Platform::IdentityOf(row); id && state.converted.contains(KeyOf(*id)))
      converted << row;
  return converted;
}

void ConversionBatch::stop() {
  stopped_ = true;
  abort();
}

void ConversionBatch::abort() {
  aborted_ = true;
  runner_.stop();
  if (prober_) prober_->stop();
}

Platform::KeepGoing ConversionBatch::Breather(BatchState& state) {
  // Long copies keep the window answering, and stop when it closes.
  return [this, &state] {
    state.turns();
    return !aborted_;
  };
}

namespace {

// Why a result did not reach its output path; a source that was to be replaced is not named
// twice on its line.
Outcome NotWritten(const QString& output, bool replacesSource, const QString& reason) {
  return Outcome::Failed(
      replacesSource
          ? QStringLiteral("its result could not replace it: ") + reason
          : QStringLiteral("the result could not be written to %1: %2").arg(output, reason));
}

}  // namespace

// Where a row's result is written: into the output folder as the batch took it, else to its
// output path.
QString ConversionBatch::WritePath(const BatchState& state, const QString& source,
                                   const QString& output) {
  if (!state.toOutputFolder || !state.outputFolder.isOpen() || output.isEmpty()) return output;
  return state.outputFolder.pathOf(FileNameOfPath(source));
}

RowFacts ConversionBatch::FactsOf(const BatchState& state, const QString& source,
                                  const QString& output, Platform::WriteTarget& target,
                                  std::optional<Platform::FileIdentity>& sourceId) {
  RowFacts row;
  row.source = source;
  row.output = output;
  row.setupFailure = state.setupFailure;
  if (!row.setupFailure.isEmpty() || output.isEmpty()) return row;
  sourceId = Platform::IdentityOf(source);
  if (!sourceId) {
    row.reachable = Platform::Reachable(source);
    return row;
  }
  row.regular = sourceId->regular;
  row.alreadyConverted = state.converted.contains(KeyOf(*sourceId));
  // A link keeps being a link: its result replaces the file it leads to.
  target = Platform::ReplaceTarget(WritePath(state, source, output));
  row.writable = target.allowed.ok()
                     ? Outcome()
                     : Outcome::Failed(state.outputFolder.told(target.allowed.reason()));
  if (const auto outputId = Platform::IdentityOf(target.path)) {
    row.outputExists = true;
    row.outputIsSource = outputId->sameFile(*sourceId);
    row.outputListed = state.sources.contains(KeyOf(*outputId));
    row.outputWritten = state.written.contains(KeyOf(*outputId));
    row.outputReadOnly = Platform::IsReadOnlyFile(target.path);
  }
  // A folder that takes no file is found before the encoder runs, not after.
  if (row.writable.ok())
    if (const Outcome beside = Platform::CanMakeFileBeside(target.path); !beside.ok())
      row.writable =
          NotWritten(output, row.outputIsSource, state.outputFolder.told(beside.reason()));
  return row;
}

std::optional<RowFailure> ConversionBatch::ConvertRow(BatchState& state, const QString& source,
                                                      const QString& output, FailureGuard& guard,
                                                      BatchView& view) {
  const auto failed = [&](const QString& reason) { return RowFailure{source, reason}; };
  Platform::WriteTarget target;
  std::optional<Platform::FileIdentity> sourceId;
  const RowFacts row = FactsOf(state, source, output, target, sourceId);
  // A file listed again is tried once and named once: as converted once, or with the reason
  // it failed the first time.
  if (sourceId) {
    const FileKey key = KeyOf(*sourceId);
    if (row.alreadyConverted ? state.repeats.contains(key) : state.tried.contains(key))
      return std::nullopt;
    (row.alreadyConverted ? state.repeats : state.tried).insert(key);
  }
  if (auto refusal = RowRefusal(row)) return refusal;
  const bool replacesSource = row.outputIsSource;

  // 166: an earlier result at the output path stays until a complete new one replaces it,
  // so a source that is its own output is never lost.
  const QString tempInput = state.workFolder + PathSeparator() + kTempInputName;    // 168
  const QString tempOutput = state.workFolder + PathSeparator() + kTempOutputName;  // 170
  guard.step(172, [&] { Platform::DeleteFileQuietly(tempInput); });
  guard.step(174, [&] { Platform::DeleteFileQuietly(tempOutput); });
  RunOutcome outcome;
  Platform::FileIdentity copied;
  guard.step(176, [&] {
    const Outcome copy = Platform::ReplaceWithCopy(source, tempInput, Breather(state), &copied);
    if (!copy.ok())
      outcome.result = Outcome::Failed(
          QStringLiteral("the file could not be copied to the temporary folder %1: ")
              .arg(state.folder.displayName()) +
          copy.reason());
  });
  guard.step(184, [&] {
    if (!outcome.result.ok() || aborted_) return;
    outcome = RunEncoder(state, tempInput, tempOutput, view);
    if (!outcome.result.ok())
      outcome.result =
          Outcome::Failed(InUserWords(outcome.result.reason(), state.folder.displayName(),
                                      {tempInput, source}, {tempOutput, output}));
    if (const auto left = PartialSource(outcome.incomplete, outcome.damage, true);
        left && replacesSource && outcome.result.ok())
      outcome.result = Outcome::Failed(*left);
  });
  guard.step(188, [&] {
    if (!outcome.result.ok() || aborted_) return;
    outcome.result =
        ReplaceWithResult(state, tempOutput, output, target.path, replacesSource, copied);
  });
  guard.step(190, [&] { Platform::DeleteFileQuietly(tempInput); });
  guard.step(192, [&] { Platform::DeleteFileQuietly(tempOutput); });
  if (aborted_) return std::nullopt;
  if (!outcome.result.ok()) return failed(outcome.result.reason());
  state.converted.insert(KeyOf(*sourceId));
  // The source replaced by its result is the same listed file under a new identity.
  if (const auto now = Platform::IdentityOf(target.path); now && replacesSource)
    state.converted.insert(KeyOf(*now));
  if (const auto note = PartialSource(outcome.incomplete, outcome.damage, false))
    return RowFailure{source, *note, RowFailure::Kind::Incomplete};
  return std::nullopt;
}

Outcome ConversionBatch::ReplaceWithResult(BatchState& state, const QString& result,
                                           const QString& output, const QString& target,
                                           bool replacesSource,
                                           const Platform::FileIdentity& copied) {
  if (replacesSource) {
    // Whatever wrote to the source meanwhile wins over a result of its older bytes.
    const auto now = Platform::IdentityOf(target);
    if (!now) return Outcome::Failed(QStringLiteral("the file was removed while it was converted"));
    if (*now != copied)
      return Outcome::Failed(
          QStringLiteral("the file changed while it was converted and was left as it is"));
  }
  if (Platform::IsReadOnlyFile(target))
    return Outcome::Failed(output + QStringLiteral(" is read-only and was left as it is"));
  // The partial copy's exact name is noted first, so that only it is removed after a crash.
  const QString partial = Platform::NewPartialName();
  NotePartialCopy(state.workFolder, state.outputFolder.told(FolderOfPath(target)), partial);
  // The source is looked at once more right before its result takes its place.
  const Outcome copy = Platform::ReplaceWithCopy(result, target, Breather(state), nullptr, partial,
                                                 replacesSource ? &copied : nullptr);
  if (copy.code() == Platform::kDestinationChanged)
    return Outcome::Failed(
        QStringLiteral("the file changed while it was converted and was left as it is"));
  if (!copy.ok()) return NotWritten(output, replacesSource, state.outputFolder.told(copy.reason()));
  if (const auto written = Platform::IdentityOf(target)) state.written.insert(KeyOf(*written));
  return {};
}

void ConversionBatch::PushButton2_Click(BatchView& view) {
  FailureGuard guard(view.prompts(), location_);
  if (IsConverting) return;  // 100
  guard.step(102, [&] {
    IsConverting = true;
    aborted_ = stopped_ = false;
  });
  if (CheckAndReport(guard, view) != Refusal::None) {
    guard.step(218, [&] { IsConverting = false; });
    return;
  }
  BatchState state;
  prober_ = &state.reader;
  const auto noProber = qScopeGuard([this] { prober_ = nullptr; });
  if (!TakeWorkFolderAndPlaceEncoder(state, guard)) {
    view.prompts().message(kOtherBatchRuns, view.title());
    guard.step(218, [&] { IsConverting = false; });
    return;
  }
  const int factor = view.factor();
  guard.step(factor > 0 ? 114 : 126, [&] {
    state.filters = BuildSpeedFilters(factor);
    state.multiplier = SpeedMultiplier(factor);
  });

  int rowsAtStart = 0;
  guard.step(138, [&] {
    // Where results go is taken once, as the batch begins: a click meanwhile (on "Save results
    // in folder of original file", say) is for the next batch, or it could turn a batch that
    // saves into a folder into one that replaces its sources.
    state.toOutputFolder = view.toOutputFolder();
    state.besideSource = view.besideSource();
    state.outputFolderText = view.outputFolderText();
    // Held open, so that a folder renamed or put in its place meanwhile receives nothing. One
    // that cannot be taken is refused row by row, in the same words.
    if (state.toOutputFolder) [[maybe_unused]]
      const Outcome held = state.outputFolder.open(state.outputFolderText);
    const QStringList rows = view.rows();
    state.rows = rows;
    rowsAtStart = int(rows.size());
    for (const QString& row : rows)
      if (const auto id = Platform::IdentityOf(row)) state.sources.insert(KeyOf(*id));
  });
  for (int i = 1; i <= rowsAtStart; ++i)
    if (!ConvertListedRow(state, i, guard, view)) break;
  Finish(state, guard, view);
  guard.step(218, [&] { IsConverting = false; });
}

ConversionBatch::Refusal ConversionBatch::CheckAndReport(FailureGuard& guard, BatchView& view) {
  const auto say = [&](const QString& text) { view.prompts().message(text, view.title()); };
  // The checks, in this order; only the first that fails is reported.
  Refusal refusal = Refusal::None;
  guard.step(104, [&] {
    if (view.rows().isEmpty()) refusal = Refusal::NoFiles;
  });
  if (refusal == Refusal::None)
    guard.step(106, [&] {
      if (!Platform::FolderExists(view.outputFolderText())) refusal = Refusal::NoFolder;
    });
  if (refusal == Refusal::None)
    guard.step(108, [&] {
      if (view.factor() == 0) refusal = Refusal::NoSpeed;
    });
  switch (refusal) {
    case Refusal::NoSpeed:
      guard.step(210, [&] { say(QStringLiteral("Please increase or decrease speed.")); });
      guard.step(212, [&] { view.focusFactor(); });
      break;
    case Refusal::NoFolder:
      guard.step(214, [&] {
        say(QStringLiteral("Folder does not exist. Please select another folder."));
      });
      break;
    case Refusal::NoFiles:
      guard.step(216, [&] { say(QStringLiteral("No files added.")); });
      break;
    case Refusal::None:
      break;
  }
  return refusal;
}

bool ConversionBatch::TakeWorkFolderAndPlaceEncoder(BatchState& state, FailureGuard& guard) {
  QByteArray bytes;
  guard.step(110, [&] {
    NotingSetupFailure(state.setupFailure,
                       [&] { bytes = encoderSource_ ? encoderSource_() : CarriedEncoder(); });
  });
  bool otherBatchRuns = false;
  guard.step(112, [&] {
    NotingSetupFailure(state.setupFailure, [&] {
      state.workFolder =
          PrivateWorkFolder(state.folder, temporaryFolder_ ? temporaryFolder_() : TemporaryFolder(),
                            fallbackFolder_ ? fallbackFolder_() : FallbackWorkParent());
      // Batches of two windows would share the encoder and its two fixed files.
      state.oneAtATime =
          std::make_unique<QLockFile>(state.workFolder + PathSeparator() + kBatchLockName);
      state.oneAtATime->setStaleLockTime(0);  // stale only when its holder is gone
      if (!state.oneAtATime->tryLock(0)) {
        otherBatchRuns = true;
        state.oneAtATime.reset();
        return;
      }
      RemoveLeftovers(state.workFolder);
      for (const QString& name : {kTempInputName, kTempOutputName})
        Platform::DeleteFileQuietly(state.workFolder + PathSeparator() + name);
      if (!state.setupFailure.isEmpty()) return;
      state.encoder =
          EnsureProgramFile(state.workFolder, EncoderFileName(), QStringLiteral("the encoder"),
                            bytes, state.folder.displayName());
      // Started now, the prober loads its libraries while the first file is copied.
      state.prober =
          EnsureProgramFile(state.workFolder, ProberFileName(), QStringLiteral("the prober"),
                            CarriedProber(), state.folder.displayName());
      state.reader.setProgram(state.prober);
      state.reader.start();
    });
  });
  return !otherBatchRuns;
}

bool ConversionBatch::ConvertListedRow(BatchState& state, int i, FailureGuard& guard,
                                       BatchView& view) {
  const auto rowCount = [&] { return int(view.rows().size()); };
  guard.step(140, [] { QCoreApplication::processEvents(); });
  if (aborted_) return false;
  guard.step(142, [&] { view.setBusy(true); });
  guard.step(144, [&] { view.setProgressValue(PBCurrentValue(i, rowCount(), false)); });
  QString source;
  guard.step(146, [&] { source = view.rows().value(i - 1); });
  guard.step(148, [&] {
    view.setProgressText(QStringLiteral("Processing: ") + VisibleText(FileNameOfPath(source)));
  });
  guard.step(150, [] { QCoreApplication::processEvents(); });
  if (aborted_) return false;

  Outcome reachable;
  guard.step(152, [&] { reachable = Platform::Reachable(source); });
  if (!reachable.ok()) {
    guard.step(194, [&] {
      state.failures << RowFailure{source, reachable.reason()};
      view.prompts().message(QStringLiteral("Cannot convert file ") + VisibleText(source) +
                                 QStringLiteral(".\r\n\r\n") + kCannotConvertTail,
                             view.title());
    });
  } else {
    QString output;
    guard.step(154, [&] {
      output =
          OutputPathFor(source, state.toOutputFolder, state.besideSource, state.outputFolderText);
    });
    const auto failure = ConvertRow(state, source, output, guard, view);
    if (aborted_) return false;
    if (failure) state.failures << *failure;
  }
  guard.step(196, [&] { view.setProgressValue(PBCurrentValue(i, rowCount(), true)); });
  return true;
}

void ConversionBatch::Finish(BatchState& state, FailureGuard& guard, BatchView& view) {
  guard.step(200, [&] {
    if (state.workFolder.isEmpty() || !state.oneAtATime) return;
    state.reader.stop();
    if (!state.encoder.isEmpty()) Platform::DeleteFileQuietly(state.encoder);
    if (!state.prober.isEmpty()) Platform::DeleteFileQuietly(state.prober);
    RemoveLeftovers(state.workFolder);
    state.oneAtATime->unlock();
    state.folder.removeIfEmpty();  // only when nothing is left in it
  });
  guard.step(202, [&] { view.setBusy(false); });
  guard.step(204, [&] { view.setProgressValue(0); });
  guard.step(206, [&] { view.setProgressText(kIdleBarText); });
  if (!aborted_) {
    const QString done = DoneMessage(state.failures);
    view.ended(done);
    guard.step(208, [&] { view.prompts().message(done, view.title()); });
  } else if (stopped_) {
    const QString stopped = StoppedMessage(ConvertedRows(state), state.rows);
    view.ended(stopped);
    view.prompts().message(stopped, view.title());
  }
}
