#include "convert/Batch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "base/Paths.h"
#include "base/Platform.h"
#include "base/PlatformTexts.h"
#include "convert/CarriedPrograms.h"
#include "convert/Chapters.h"
#include "convert/ClosingReport.h"
#include "convert/ConvertedRecord.h"
#include "convert/EncoderCommand.h"
#include "convert/EncoderMessages.h"
#include "convert/EncoderRunner.h"
#include "convert/Leftovers.h"
#include "convert/MediaFacts.h"
#include "convert/MediaProber.h"
#include "convert/OutputPath.h"
#include "convert/WorkFolder.h"
#include "steps/FailureGuard.h"
#include "steps/ProgressValues.h"
#include "steps/Prompts.h"
#include "steps/TimedPart.h"
#include "steps/VisibleText.h"

namespace {

// Which file, whatever its name: device and inode.
using FileKey = QPair<quint64, quint64>;

FileKey KeyOf(const Platform::FileIdentity& identity) {
  return {identity.device, identity.inode};
}

// A file listed again is tried once and named once: as converted once, or with the reason it
// failed the first time. True when `seen` (the files tried, or those named as repeated)
// already holds it; else it holds it from now on.
bool TriedBefore(QSet<FileKey>& seen, const FileKey& key) {
  if (seen.contains(key)) return true;
  seen.insert(key);
  return false;
}

qint64 FileSize(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() ? info.size() : 0;
}

// What a step of making the encoder ready gives. Whatever stops it stops every row, before any
// file is touched: its failure becomes each row's reason too, and then goes on to the guard.
template <class T>
T NotingSetupFailure(QString& setupFailure, Outcome<T> outcome) {
  if (!outcome.ok() && setupFailure.isEmpty()) setupFailure = outcome.reason();
  return std::move(outcome).orThrow();
}

// Why a source is not given to the encoder at all; empty when it may be.
QString NotToEncode(const MediaFacts& source, const SourcePlan& plan) {
  // Times damaged to days would have the encoder make pictures for all of them.
  if (const QString absurd = source.absurdLength(); !absurd.isEmpty())
    return QStringLiteral("the file is damaged (%1), so it was not converted").arg(absurd);
  if (plan.picture.isEmpty() && plan.sound.isEmpty())
    return QStringLiteral("the file holds neither a picture nor a sound");
  return QString();
}

void RemoveSideFiles(const QString& workFolder) {
  for (const QString& name : {WorkFiles::kChapters, WorkFiles::kSubtitles})
    Platform::DeleteFileQuietly(workFolder + PathSeparator() + name);
}

// The result ran to the end the command allowed: the encoder stopped it there.
bool ReachedTheLongest(const MediaFacts& result, const SourcePlan& plan) {
  if (!plan.longestResult) return false;
  double end = result.length.value_or(0);
  for (const MediaStream& stream : result.streams)
    end = std::max(end, stream.statedEnd().value_or(0));
  return end >= *plan.longestResult - 1;
}

// The box for a listed file that cannot be looked at: renaming it is the cure only for a name
// the system cannot take; any other reason is told as it is.
QString CannotConvertText(const QString& source, const Failure& why) {
  QString text =
      QStringLiteral("Cannot convert file ") + VisibleText(source) + QStringLiteral(".\r\n\r\n");
  if (why.code == ErrorCode::BadFileName || why.reason.isEmpty()) return text + kCannotConvertTail;
  return text + why.reason.left(1).toUpper() + why.reason.mid(1) + QLatin1Char('.');
}

}  // namespace

struct ConversionBatch::RunOutcome {
  RunResult run;
  Outcome<> result;  // ok: the temporary output holds a complete result
  std::optional<IncompleteSeconds> incomplete;
  QString damage;  // what is damaged in the source, as the prober saw it
};

// What one batch knows of its rows and its work folder.
struct ConversionBatch::BatchRun {
  Platform::PrivateFolder folder;
  QString workFolder;
  QString encoder;
  QString prober;
  MediaProber reader;               // what the sources and results hold
  QString setupFailure;             // why nothing can be converted; empty when all is ready
  BatchChoices choices;             // the choices beside the slider, as the batch began
  std::optional<ExactSpeed> exact;  // the factor typed among them, when one is
  SpeedFilters filters;
  Retiming retiming;            // its multiplier: a result's length over its source's
  bool toOutputFolder = false;  // the save options and the folder as the batch began
  bool besideSource = false;
  QString outputFolderText;
  Platform::HeldFolder outputFolder;      // that folder as the batch took it
  QSet<FileKey> sources;                  // every listed file, as the batch began
  QSet<FileKey> converted;                // sources converted by this batch
  QSet<FileKey> tried;                    // sources tried by this batch, converted or not
  QSet<FileKey> repeats;                  // converted sources named as listed more than once
  QStringList rows;                       // the list as the batch began
  QSet<FileKey> written;                  // results this batch wrote
  std::optional<ConvertedRecord> record;  // every result written, kept between runs
  QString factor;                         // as the record keeps it ("2", "-4")
  QHash<FileKey, QString> skipped;        // results of an earlier batch, with their factor
  std::unique_ptr<QLockFile> oneAtATime;
  QList<RowFailure> failures;
  int row = 0;          // the row converted now, from 1
  int rowsAtStart = 0;  // how many there were as the batch began
  int convertedRows = 0;
  QString resultsFolder;  // where the results went: the output folder, or a source's own
  QElapsedTimer clock;    // since the rows began
};

Task<ConversionBatch::RunOutcome> ConversionBatch::RunEncoder(BatchRun& state, const QString& input,
                                                              const QString& output,
                                                              BatchView& view) {
  RunOutcome outcome;
  if (FileSize(input) == 0) {
    outcome.result = Outcome<>::Failed(QStringLiteral("the file is empty"));
    co_return outcome;
  }
  // What the source holds decides which streams are converted and how.
  TimedPart probeSource("probe source");
  const MediaFacts source = co_await Probe(state.reader, input);
  probeSource.end();
  if (stopping()) co_return outcome;
  SourcePlan plan = PlanFor(source, state.retiming);
  outcome.damage = source.damage();
  plan.longestResult = LongestResult(source, state.retiming.multiplier);
  if (const QString refused = NotToEncode(source, plan); !refused.isEmpty()) {
    outcome.result = Outcome<>::Failed(refused);
    co_return outcome;
  }
  // What the encoder takes beside the source lasts as long as the row's encoding.
  const auto sideFiles = qScopeGuard([&state] { RemoveSideFiles(state.workFolder); });
  co_await WriteSideFiles(state, input, plan);
  if (stopping()) co_return outcome;
  for (;;) {
    // The bar follows the encoder's own progress through the row's share.
    const RunOptions options =
        EncoderProgress(state, view, source.length.value_or(0) * state.retiming.multiplier);
    TimedPart encoder("encoder");
    outcome.run =
        co_await Encode(EncoderCommand(state.encoder, input, output, state.filters, plan), options);
    if (outcome.run.failure) std::rethrow_exception(outcome.run.failure);
    const bool both = !plan.picture.isEmpty() && !plan.sound.isEmpty();
    if (outcome.run.succeeded() || stopping() || !both) break;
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
    outcome.result = Outcome<>::Failed(fault ? *fault : FailureReason(outcome.run));
    co_return outcome;
  }
  if (const QString line = UnfinishedLine(outcome.run.errorTail); !line.isEmpty()) {
    outcome.result = Outcome<>::Failed(line);
    co_return outcome;
  }
  const ResultVerdict verdict = co_await CheckedResult(state, source, output, plan);
  outcome.result = verdict.usable;
  outcome.incomplete = verdict.incomplete;
  co_return outcome;
}

RunOptions ConversionBatch::EncoderProgress(const BatchRun& state, BatchView& view,
                                            double expected) {
  RunOptions options;
  options.showText = [&view](const QString& text) { view.setProgressText(text); };
  options.showValue = [&view](int percent) { view.setProgressValue(percent); };
  options.caption = view.progressText();
  options.startValue = view.progressValue();
  options.total = int(view.rows().size());
  if (expected > 0)
    options.showWritten = [&state, &view, expected](double written) {
      const double done = std::min(1.0, written / expected);
      view.setProgressValue(WorkPercent(state.row, int(view.rows().size()), done));
      ShowStatus(state, view, done);
    };
  return options;
}

Task<> ConversionBatch::WriteSideFiles(BatchRun& state, const QString& input, SourcePlan& plan) {
  SourceExtras& extras = plan.extras;
  const QString chapters = state.workFolder + PathSeparator() + WorkFiles::kChapters;
  // Chapters that cannot be written cost the result its chapters, never the result.
  if (!extras.chapters.isEmpty() && WriteChapterFile(chapters, extras.chapters).ok())
    extras.chapterFile = chapters;
  if (!ConvertsSubtitles(plan)) co_return;
  const QString subtitles = state.workFolder + PathSeparator() + WorkFiles::kSubtitles;
  Platform::DeleteFileQuietly(subtitles);
  const RunResult run =
      co_await Encode(SubtitleCommand(state.encoder, input, subtitles, plan), RunOptions{});
  // So do subtitles that cannot be written as MP4 holds them: they are left out.
  if (run.succeeded() && FileSize(subtitles) > 0) extras.subtitleFile = subtitles;
}

Task<ResultVerdict> ConversionBatch::CheckedResult(BatchRun& state, const MediaFacts& source,
                                                   const QString& output, const SourcePlan& plan) {
  // A result counts only once it is checked: the exit code alone is not trusted.
  TimedPart check("result check");
  MediaFacts result;
  if (!resultCheck_) result = co_await Probe(state.reader, output);
  if (stopping())
    co_return ResultVerdict{Outcome<>::Failed(Platform::Texts::Stopped()), std::nullopt};
  const ResultQuestion question{source,
                                result,
                                state.retiming.multiplier,
                                !plan.picture.isEmpty(),
                                !plan.sound.isEmpty(),
                                plan.origin,
                                plan.copyPicture,
                                plan.copyPicture ? plan.pictureCodec : QStringLiteral("h264"),
                                QStringLiteral("aac")};
  ResultVerdict verdict = resultCheck_ ? resultCheck_(question) : CheckResult(question);
  if (!verdict.usable.ok() && ReachedTheLongest(result, plan))
    verdict.usable = Outcome<>::Failed(
        QStringLiteral("the encoder was stopped at %1 s, the longest result its length allows "
                       "(its times may be damaged)")
            .arg(qRound64(*plan.longestResult)));
  co_return verdict;
}

std::optional<RowFailure> ConversionBatch::SkippedResult(const BatchRun& state,
                                                         const QString& source,
                                                         const Platform::FileIdentity& sourceId) {
  const auto before = state.skipped.constFind(KeyOf(sourceId));
  if (before == state.skipped.cend()) return std::nullopt;
  return RowFailure{source,
                    QStringLiteral("it is a result converted at %1").arg(FactorText(*before)),
                    RowFailure::Kind::Skipped};
}

QStringList ConversionBatch::ConvertedRows(const BatchRun& state) {
  QStringList converted;
  for (const QString& row : state.rows)
    if (const auto id = Platform::IdentityOf(row); id && state.converted.contains(KeyOf(*id)))
      converted << row;
  return converted;
}

void ConversionBatch::stop() {
  if (state_ != State::Running) return;
  toldWhenStopped_ = true;
  abort();
}

void ConversionBatch::abort() {
  if (state_ != State::Running) return;
  SetState(State::Stopping);
  waits_.stop();
}

ConversionBatch::~ConversionBatch() {
  abort();
}

JobWaits::Awaiter<MediaFacts> ConversionBatch::Probe(MediaProber& reader, const QString& path) {
  MediaFacts stopped;
  stopped.unreadable = Platform::Texts::Stopped();
  return waits_.until<MediaFacts>(
      [&reader, path](JobWaits::Answer<MediaFacts> answered) {
        reader.probe(path, std::move(answered));
      },
      [&reader] { reader.stop(); }, stopped);
}

JobWaits::Awaiter<RunResult> ConversionBatch::Encode(const QStringList& command,
                                                     const RunOptions& options) {
  return waits_.until<RunResult>(
      [this, command, options](JobWaits::Answer<RunResult> done) {
        runner_.RunCommandAndWait(command, options, std::move(done));
      },
      [this] { runner_.stop(); }, RunResult{});
}

JobWaits::Awaiter<Outcome<>> ConversionBatch::Beside(
    std::function<Outcome<>(const Platform::KeepGoing&)> copy) {
  // Long copies run off the window's thread, and stop at a piece's end when the batch stops.
  const auto halt = std::make_shared<std::atomic<bool>>(false);
  const auto worker = std::make_shared<QPointer<QThread>>();
  const auto start = [this, copy, halt, worker](JobWaits::Answer<Outcome<>> done) {
    const auto result = std::make_shared<Outcome<>>();
    QThread* thread =
        QThread::create([copy, halt, result] { *result = copy([halt] { return !halt->load(); }); });
    thread->setParent(this);
    *worker = thread;
    connect(thread, &QThread::finished, this, [thread, result, done] {
      thread->deleteLater();
      done(*result);
    });
    thread->start();
  };
  const auto stopWork = [halt, worker] {
    *halt = true;
    if (*worker) (*worker)->wait();
  };
  return waits_.until<Outcome<>>(start, stopWork, Outcome<>::Failed(Platform::Texts::Stopped()));
}

void ConversionBatch::SetState(State state) {
  if (state_ == state) return;
  state_ = state;
  emit stateChanged(state);
}

// Where a row's result is written: into the output folder as the batch took it, else to its
// output path.
QString ConversionBatch::WritePath(const BatchRun& state, const QString& output) {
  if (!state.toOutputFolder || !state.outputFolder.isOpen() || output.isEmpty()) return output;
  return state.outputFolder.pathOf(FileNameOfPath(output));
}

ConversionBatch::RowLook ConversionBatch::FactsOf(const BatchRun& state, const QString& source,
                                                  const QString& output,
                                                  const Platform::FileIdentity& sourceId) {
  RowLook look;
  look.sourceId = sourceId;
  RowFacts& row = look.facts;
  row.source = source;
  row.output = output;
  row.setupFailure = state.setupFailure;
  if (!row.setupFailure.isEmpty() || output.isEmpty()) return look;
  row.regular = sourceId.regular;
  row.alreadyConverted = state.converted.contains(KeyOf(sourceId));
  // A link keeps being a link: its result replaces the file it leads to.
  look.target = Platform::ReplaceTarget(WritePath(state, output));
  const Platform::WriteTarget& target = look.target;
  row.writable = target.allowed.ok()
                     ? Outcome<>()
                     : Outcome<>::Failed(state.outputFolder.told(target.allowed.reason()));
  if (const auto outputId = Platform::IdentityOf(target.path)) {
    row.outputExists = true;
    row.outputIsSource = outputId->sameFile(sourceId);
    row.outputListed = state.sources.contains(KeyOf(*outputId));
    row.outputWritten = state.written.contains(KeyOf(*outputId));
    row.outputReadOnly = Platform::IsReadOnlyFile(target.path);
  }
  // A folder that takes no file is found before the encoder runs, not after.
  if (row.writable.ok())
    if (const Outcome<> beside = Platform::CanMakeFileBeside(target.path); !beside.ok())
      row.writable = Outcome<>::Failed(
          NotWritten(output, row.outputIsSource, state.outputFolder.told(beside.reason())));
  return look;
}

Task<std::optional<RowFailure>> ConversionBatch::ConvertRow(BatchRun& state, const QString& source,
                                                            const Platform::FileIdentity& sourceId,
                                                            const QString& output,
                                                            FailureGuard& guard, BatchView& view) {
  TimedPart checks("source and output checks");
  if (auto skipped = SkippedResult(state, source, sourceId)) co_return skipped;
  RowLook look = FactsOf(state, source, output, sourceId);
  // Two listed files of one name into one folder: the later result takes a free name.
  const QString renamed = FreeNameAfterClash(state, look.facts);
  if (!renamed.isEmpty())
    look =
        FactsOf(state, source, output.chopped(FileNameOfPath(output).size()) + renamed, sourceId);
  const RowFacts& row = look.facts;
  const Platform::WriteTarget& target = look.target;
  const FileKey key = KeyOf(sourceId);
  if (TriedBefore(row.alreadyConverted ? state.repeats : state.tried, key)) co_return std::nullopt;
  if (auto refusal = RowRefusal(row)) co_return refusal;
  checks.end();
  const RowPaths paths{source, output, target.path, row.outputIsSource};
  const RunOutcome outcome = co_await ConvertFile(state, paths, guard, view);
  if (stopping()) co_return std::nullopt;
  if (!outcome.result.ok()) co_return RowFailure{source, outcome.result.reason()};
  state.converted.insert(key);
  ++state.convertedRows;
  if (state.resultsFolder.isEmpty())
    state.resultsFolder = state.toOutputFolder ? state.outputFolderText : FolderOfPath(source);
  // The source replaced by its result is the same listed file under a new identity.
  if (const auto now = Platform::IdentityOf(target.path); now && paths.replacesSource)
    state.converted.insert(KeyOf(*now));
  if (const auto note = PartialSource(outcome.incomplete, outcome.damage, false))
    co_return RowFailure{source, *note, RowFailure::Kind::Incomplete};
  if (!renamed.isEmpty())
    co_return RowFailure{source, QStringLiteral("saved as ") + renamed, RowFailure::Kind::Renamed};
  co_return std::nullopt;
}

QString ConversionBatch::FreeNameAfterClash(const BatchRun& state, const RowFacts& row) {
  if (!state.toOutputFolder || !row.outputExists || !row.outputWritten || row.outputIsSource ||
      row.outputListed)
    return QString();
  const QString folder = row.output.chopped(FileNameOfPath(row.output).size());
  return FreeName(FileNameOfPath(row.output), [&](const QString& name) {
    return Platform::IdentityOf(WritePath(state, folder + name)).has_value();
  });
}

Task<ConversionBatch::RunOutcome> ConversionBatch::ConvertFile(BatchRun& state,
                                                               const RowPaths& paths,
                                                               FailureGuard& guard,
                                                               BatchView& view) {
  // 166: an earlier result at the output path stays until a complete new one replaces it,
  // so a source that is its own output is never lost.
  const QString tempInput = state.workFolder + PathSeparator() + WorkFiles::kTempInput;    // 168
  const QString tempOutput = state.workFolder + PathSeparator() + WorkFiles::kTempOutput;  // 170
  TimedPart copyIn("copy in");
  guard.step(172, [&] { Platform::DeleteFileQuietly(tempInput); });
  guard.step(174, [&] { Platform::DeleteFileQuietly(tempOutput); });
  RunOutcome outcome;
  Platform::FileIdentity copied;
  const Outcome<> copy = co_await Beside([&](const Platform::KeepGoing& keepGoing) {
    return Platform::ReplaceWithCopy(paths.source, tempInput, keepGoing, &copied);
  });
  guard.step(176, [&] {
    if (!copy.ok())
      outcome.result = Outcome<>::Failed(
          QStringLiteral("the file could not be copied to the temporary folder %1: ")
              .arg(state.folder.displayName()) +
          copy.reason());
  });
  copyIn.end();
  if (outcome.result.ok() && !stopping()) {
    std::exception_ptr failure;
    try {
      outcome = co_await RunEncoder(state, tempInput, tempOutput, view);
    } catch (...) {
      failure = std::current_exception();
      outcome.result = Outcome<>::Failed(DescribeFailure(failure));  // nothing of it is used
    }
    guard.step(184, [&] {
      if (failure) std::rethrow_exception(failure);
      if (!outcome.result.ok())
        outcome.result =
            Outcome<>::Failed(InUserWords(outcome.result.reason(), state.folder.displayName(),
                                          {tempInput, paths.source}, {tempOutput, paths.output}));
      if (const auto left = PartialSource(outcome.incomplete, outcome.damage, true);
          left && paths.replacesSource && outcome.result.ok())
        outcome.result = Outcome<>::Failed(*left);
    });
  }
  if (outcome.result.ok() && !stopping()) {
    TimedPart copyOut("copy out");
    std::exception_ptr failure;
    try {
      outcome.result = co_await ReplaceWithResult(state, tempOutput, paths, copied);
    } catch (...) {
      failure = std::current_exception();
      outcome.result = Outcome<>::Failed(DescribeFailure(failure));
    }
    guard.step(188, [&] {
      if (failure) std::rethrow_exception(failure);
    });
  }
  TimedPart cleanUp("clean-up");
  guard.step(190, [&] { Platform::DeleteFileQuietly(tempInput); });
  guard.step(192, [&] { Platform::DeleteFileQuietly(tempOutput); });
  co_return outcome;
}

Task<Outcome<>> ConversionBatch::ReplaceWithResult(BatchRun& state, const QString& result,
                                                   const RowPaths& paths,
                                                   const Platform::FileIdentity& copied) {
  const QString& output = paths.output;
  const QString& target = paths.target;
  const bool replacesSource = paths.replacesSource;
  if (replacesSource) {
    // Whatever wrote to the source meanwhile wins over a result of its older bytes.
    const auto now = Platform::IdentityOf(target);
    if (!now)
      co_return Outcome<>::Failed(QStringLiteral("the file was removed while it was converted"));
    if (*now != copied)
      co_return Outcome<>::Failed(
          QStringLiteral("the file changed while it was converted and was left as it is"));
  }
  if (Platform::IsReadOnlyFile(target))
    co_return Outcome<>::Failed(output + QStringLiteral(" is read-only and was left as it is"));
  const Outcome<ContentStamp> stamp = StampOf(result);
  // The partial copy's exact name is noted first, so that only it is removed after a crash.
  const QString partial = Platform::NewPartialName();
  NotePartialCopy(state.workFolder, state.outputFolder.told(FolderOfPath(target)), partial);
  // The source is looked at once more right before its result takes its place.
  const Outcome<> copy = co_await Beside([&](const Platform::KeepGoing& keepGoing) {
    return Platform::ReplaceWithCopy(result, target, keepGoing, nullptr, partial,
                                     replacesSource ? &copied : nullptr);
  });
  if (copy.code() == Platform::kDestinationChanged)
    co_return Outcome<>::Failed(
        QStringLiteral("the file changed while it was converted and was left as it is"));
  if (!copy.ok())
    co_return Outcome<>::Failed(
        NotWritten(output, replacesSource, state.outputFolder.told(copy.reason())));
  if (const auto written = Platform::IdentityOf(target)) state.written.insert(KeyOf(*written));
  // A record that cannot be written costs only the question next time.
  if (stamp.ok() && state.record) [[maybe_unused]]
    const Outcome<> recorded = state.record->add(stamp.value(), state.factor);
  co_return Outcome<>();
}

void ConversionBatch::run(BatchView& view) {
  if (state_ != State::Idle) return;  // 100
  Convert(view);
}

Job ConversionBatch::Convert(BatchView& view) {
  FailureGuard guard(view.prompts(), location_);
  TimedPart setup("batch set-up");
  guard.step(102, [&] {
    toldWhenStopped_ = false;
    waits_.begin();
    SetState(State::Running);
  });
  if (CheckAndReport(guard, view) != Refusal::None) {
    guard.step(218, [&] { SetState(State::Idle); });
    co_return;
  }
  BatchRun state;
  AskAboutResults(state, guard, view);
  if (!TakeWorkFolderAndPlaceEncoder(state, guard)) {
    view.prompts().message(kOtherBatchRuns, view.title());
    guard.step(218, [&] { SetState(State::Idle); });
    co_return;
  }
  const int factor = state.exact ? (state.exact->factor > 0 ? 1 : -1) : view.factor();
  guard.step(factor > 0 ? 114 : 126, [&] {
    state.filters = state.exact ? BuildSpeedFilters(*state.exact) : BuildSpeedFilters(factor);
    state.retiming.multiplier =
        state.exact ? SpeedMultiplier(*state.exact) : SpeedMultiplier(factor);
    state.retiming.keepPicture = state.choices.keepPicture;
    state.retiming.slowMotion = state.choices.slowMotion;
    state.factor = state.exact ? state.exact->text : QString::number(factor);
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
      const Outcome<> held = state.outputFolder.open(state.outputFolderText);
    const QStringList rows = view.rows();
    state.rows = rows;
    rowsAtStart = int(rows.size());
    state.rowsAtStart = rowsAtStart;
    for (const QString& row : rows)
      if (const auto id = Platform::IdentityOf(row)) state.sources.insert(KeyOf(*id));
  });
  setup.end();
  state.clock.start();
  view.markRow(-1, BatchView::RowMark::None);
  for (int i = 1; i <= rowsAtStart; ++i)
    if (!co_await ConvertListedRow(state, i, guard, view)) break;
  TimedPart finish("batch end");
  Finish(state, guard, view);
  guard.step(218, [&] { SetState(State::Idle); });
}

void ConversionBatch::AskAboutResults(BatchRun& state, FailureGuard& guard, BatchView& view) {
  guard.step(109, [&] {
    state.choices = view.choices();
    if (!state.choices.exactSpeed.isEmpty())
      state.exact = ParseExactSpeed(state.choices.exactSpeed).orThrow();
    state.record.emplace(recordFile_ ? recordFile_() : DefaultConvertedRecordFile());
    QList<QPair<QString, QString>> results;
    QHash<FileKey, QString> found;
    for (const QString& row : view.rows()) {
      const auto id = Platform::IdentityOf(row);
      if (!id || !id->regular || found.contains(KeyOf(*id))) continue;
      if (const auto factor = state.record->factorOf(row)) {
        found.insert(KeyOf(*id), *factor);
        results << qMakePair(row, *factor);
      }
    }
    if (results.isEmpty()) return;
    // Keeping them is the default, and Escape's answer: a held Enter retimes nothing.
    if (!view.prompts().question(AlreadyConvertedQuestion(results), view.title(),
                                 Prompts::Default::No))
      state.skipped = found;
  });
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
  QString exact;
  if (refusal == Refusal::None)
    guard.step(108, [&] {
      // A factor typed beside the slider is the batch's, when it is one.
      exact = view.choices().exactSpeed;
      if (!exact.isEmpty())
        refusal = ParseExactSpeed(exact).ok() ? Refusal::None : Refusal::BadSpeed;
      else if (view.factor() == 0)
        refusal = Refusal::NoSpeed;
    });
  switch (refusal) {
    case Refusal::NoSpeed:
      guard.step(210, [&] { say(QStringLiteral("Please increase or decrease speed.")); });
      guard.step(212, [&] { view.focusFactor(); });
      break;
    case Refusal::BadSpeed:
      guard.step(211, [&] { say(ParseExactSpeed(exact).reason()); });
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

bool ConversionBatch::TakeWorkFolderAndPlaceEncoder(BatchRun& state, FailureGuard& guard) {
  QByteArray bytes;
  guard.step(110, [&] {
    bytes = NotingSetupFailure(state.setupFailure, encoderSource_
                                                       ? Outcome<QByteArray>(encoderSource_())
                                                       : CarriedEncoder());
  });
  bool otherBatchRuns = false;
  guard.step(112, [&] {
    const auto noted = [&state](auto outcome) {
      return NotingSetupFailure(state.setupFailure, std::move(outcome));
    };
    {
      state.workFolder = noted(
          PrivateWorkFolder(state.folder, temporaryFolder_ ? temporaryFolder_() : TemporaryFolder(),
                            fallbackFolder_ ? fallbackFolder_() : FallbackWorkParent()));
      // Batches of two windows would share the encoder and its two fixed files.
      state.oneAtATime =
          std::make_unique<QLockFile>(state.workFolder + PathSeparator() + WorkFiles::kLock);
      state.oneAtATime->setStaleLockTime(0);  // stale only when its holder is gone
      if (!state.oneAtATime->tryLock(0)) {
        otherBatchRuns = true;
        state.oneAtATime.reset();
        return;
      }
      ClearWorkFolder(state.workFolder);
      if (!state.setupFailure.isEmpty()) return;
      state.encoder = noted(EnsureProgramFile(state.workFolder, EncoderFileName(),
                                              QStringLiteral("the encoder"), bytes,
                                              state.folder.displayName()));
      // Started now, the prober loads its libraries while the first file is copied.
      state.prober =
          noted(EnsureProgramFile(state.workFolder, ProberFileName(), QStringLiteral("the prober"),
                                  noted(CarriedProber()), state.folder.displayName()));
      state.reader.setProgram(state.prober);
      state.reader.start();
    }
  });
  return !otherBatchRuns;
}

Task<bool> ConversionBatch::ConvertListedRow(BatchRun& state, int i, FailureGuard& guard,
                                             BatchView& view) {
  const auto rowCount = [&] { return int(view.rows().size()); };
  TimedPart progress("progress and events");
  co_await waits_.turn();  // 140: the window handles its events
  if (stopping()) co_return false;
  guard.step(142, [&] { view.setBusy(true); });
  guard.step(144, [&] { view.setProgressValue(ProgressPercent(i, rowCount(), false)); });
  QString source;
  guard.step(146, [&] { source = view.rows().value(i - 1); });
  guard.step(148, [&] {
    view.setProgressText(QStringLiteral("Processing: ") + VisibleText(FileNameOfPath(source)));
  });
  co_await waits_.turn();  // 150
  if (stopping()) co_return false;
  progress.end();
  state.row = i;
  view.markRow(i - 1, BatchView::RowMark::Converting);
  ShowStatus(state, view, 0);

  TimedPart checks("source and output checks");
  Outcome<Platform::FileIdentity> reachable = Failure{};
  guard.step(152, [&] { reachable = Platform::Reachable(source); });
  if (!reachable.ok()) {
    guard.step(194, [&] {
      state.failures << RowFailure{source, reachable.reason()};
      view.prompts().message(CannotConvertText(source, reachable.failure()), view.title());
    });
  } else {
    QString output;
    guard.step(154, [&] {
      output =
          OutputPathFor(source, state.toOutputFolder, state.besideSource, state.outputFolderText);
    });
    checks.end();
    const auto failure = co_await ConvertRow(state, source, reachable.value(), output, guard, view);
    if (stopping()) {
      view.markRow(i - 1, BatchView::RowMark::None);  // stopped before it was done
      co_return false;
    }
    if (failure) state.failures << *failure;
    view.markRow(i - 1, MarkOf(failure));
  }
  if (!reachable.ok()) view.markRow(i - 1, BatchView::RowMark::Failed);
  TimedPart after("progress and events");
  guard.step(196, [&] { view.setProgressValue(ProgressPercent(i, rowCount(), true)); });
  co_return true;
}

void ConversionBatch::ShowStatus(const BatchRun& state, BatchView& view, double fileDone) {
  if (state.rowsAtStart == 0) return;
  view.setStatusLine(StatusLineText(state.row, state.rowsAtStart, state.clock.elapsed(),
                                    (state.row - 1 + fileDone) / state.rowsAtStart));
}

BatchView::RowMark ConversionBatch::MarkOf(const std::optional<RowFailure>& failure) {
  using Mark = BatchView::RowMark;
  if (!failure) return Mark::Converted;
  switch (failure->kind) {
    case RowFailure::Kind::Failed:
      return Mark::Failed;
    case RowFailure::Kind::Incomplete:
      return Mark::InPart;
    case RowFailure::Kind::Skipped:
    case RowFailure::Kind::Repeated:
      return Mark::Skipped;
    case RowFailure::Kind::Renamed:
      return Mark::Converted;
  }
  return Mark::Failed;
}

void ConversionBatch::Finish(BatchRun& state, FailureGuard& guard, BatchView& view) {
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
  view.setStatusLine(QString());
  if (!stopping() || toldWhenStopped_)
    view.resultsIn(state.resultsFolder, state.convertedRows, state.rowsAtStart);
  if (!stopping()) {
    const QString done = DoneMessage(state.failures);
    view.ended(done);
    guard.step(208, [&] { view.prompts().message(done, view.title()); });
  } else if (toldWhenStopped_) {
    const QString stopped = StoppedMessage(ConvertedRows(state), state.rows);
    view.ended(stopped);
    view.prompts().message(stopped, view.title());
  }
}
