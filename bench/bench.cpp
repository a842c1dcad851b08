// Clipvario's benchmark. Prints each figure beside its reference as a ratio, every figure
// the median of several runs. Run it with `bash build.sh bench`.

#include <fcntl.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "WindowFixture.h"
#include "base/Platform.h"
#include "convert/Batch.h"
#include "convert/CarriedPrograms.h"
#include "convert/Leftovers.h"
#include "convert/MediaProber.h"
#include "convert/SpeedFilters.h"
#include "convert/WorkFolder.h"
#include "filelist/FileList.h"
#include "steps/TimedPart.h"

namespace {

// Where a batch's time goes: the milliseconds of each part it names on the timing category
// (steps/TimedPart.h), summed over one run.
QMap<QString, double> g_parts;
QtMessageHandler g_otherMessages = nullptr;

void CollectParts(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (qstrcmp(context.category, "clipvario.timing") != 0) {
    if (g_otherMessages) g_otherMessages(type, context, message);
    return;
  }
  const qsizetype blank = message.lastIndexOf(QLatin1Char(' '));
  g_parts[message.left(blank)] += message.mid(blank + 1).toLongLong() / 1e6;
}

// The parts of one run, in milliseconds per clip.
using Parts = QMap<QString, double>;

double Median(QList<double> values) {
  std::sort(values.begin(), values.end());
  const qsizetype n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The longest time between two turns of the event loop while something runs: a 1 ms timer
// that records the gaps between its ticks.
class GapProbe {
 public:
  GapProbe() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
  }
  void start() {
    longest_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start(1);
  }
  double stopMs() {
    timer_.stop();
    longest_ = std::max(longest_, clock_.nsecsElapsed() - last_);
    return longest_ / 1e6;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

// What the prober answers, waited for from the event loop.
MediaFacts ProbeNow(MediaProber& reader, const QString& path) {
  QEventLoop loop;
  MediaFacts facts;
  bool answered = false;
  reader.probe(path, [&](MediaFacts answer) {
    facts = answer;
    answered = true;
    loop.quit();
  });
  if (!answered) loop.exec();
  return facts;
}

bool Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start(program, arguments);
  return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

long MemoryKiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ')[0].toLong();
  return -1;
}

void Print(const char* name, double value, const char* unit, double reference, double goal) {
  if (reference > 0) {
    const double ratio = value / reference;
    std::printf("%-46s %9.1f %-3s vs %9.1f %-3s ratio %.3f (goal <= %.2f) %s\n", name, value, unit,
                reference, unit, ratio, goal, ratio <= goal ? "met" : "MISSED");
  } else {
    std::printf("%-46s %9.1f %-3s (goal <= %.0f %s) %s\n", name, value, unit, goal, unit,
                value <= goal ? "met" : "MISSED");
  }
  std::fflush(stdout);
}

// Twelve clips of one kind, made by the encoder.
struct ClipSet {
  const char* name;
  QString size;
  int seconds;
};

QStringList MakeClips(const QString& folder, const ClipSet& set) {
  QStringList clips;
  QDir().mkpath(folder);
  for (int i = 0; i < 12; ++i) {
    clips << folder + QStringLiteral("/clip %1.mp4").arg(i + 1);
    const QString picture =
        QStringLiteral("testsrc=size=%1:rate=25:duration=%2").arg(set.size).arg(set.seconds);
    const QString sound =
        QStringLiteral("sine=frequency=%1:duration=%2").arg(300 + 40 * i).arg(set.seconds);
    if (!Run(ENCODER, {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", picture, "-f",
                       "lavfi", "-i", sound, "-pix_fmt", "yuv420p", "-shortest", clips.last()}))
      return {};
  }
  return clips;
}

// The program's own command lines, one after another, run as a shell loop would run them:
// each clip copied in, converted, its result copied out.
double PlainLoop(const QStringList& clips, const QString& folder, const SpeedFilters& filters,
                 Parts& parts) {
  QDir(folder).removeRecursively();
  QDir().mkpath(folder + "/work");
  QDir().mkpath(folder + "/out");
  const QString input = folder + "/work/tempMP4.mp4";
  const QString output = folder + "/work/newMP4.mp4";
  const QStringList command = EncoderCommand(ENCODER, input, output, filters);
  QElapsedTimer clock, part;
  clock.start();
  const auto lap = [&](const char* name) {
    parts[name] += part.nsecsElapsed() / 1e6 / clips.size();
    part.start();
  };
  for (int i = 0; i < clips.size(); ++i) {
    part.start();
    QFile::remove(output);
    if (!Platform::ReplaceWithCopy(clips[i], input).ok()) return -1;
    lap("copy in");
    QProcess encoder;
    encoder.setStandardInputFile(QProcess::nullDevice());
    encoder.setStandardOutputFile(QProcess::nullDevice());
    encoder.setStandardErrorFile(QProcess::nullDevice());
    encoder.start(command.first(), command.mid(1));
    if (!encoder.waitForFinished(-1) || encoder.exitCode() != 0) return -1;
    lap("encoder");
    if (!Platform::ReplaceWithCopy(output, folder + QStringLiteral("/out/%1.mp4").arg(i)).ok())
      return -1;
    lap("copy out");
  }
  return clock.elapsed();
}

// "Start Converting" in the window, prompts scripted, timed from the click to "Done.".
// With `gaps`, the longest gap between two turns of the event loop is measured too: its 1 ms
// timer wakes the window a thousand times a second, which slows the encoder beside it, so the
// timed runs go without it.
double ProgramBatch(const QStringList& clips, bool shown, QList<double>* gaps, Parts& parts) {
  WindowFixture f;
  Form1& w = f.load(WithTemporaryFolder(f.dir.path()));
  const QString out = f.dir.path() + "/out/";
  QDir().mkpath(out);
  w.Text1->setText(out);
  w.Slider1->setValue(4);
  for (const QString& clip : clips) AddListRow(*w.ListView1, clip);
  if (shown) {
    w.show();
    while (!w.windowHandle() || !w.windowHandle()->isExposed())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  GapProbe probe;
  if (gaps) probe.start();
  g_parts.clear();
  QElapsedTimer clock;
  clock.start();
  ConvertAndWait(w);
  const double elapsed = clock.elapsed();
  if (gaps) *gaps << probe.stopMs();
  for (auto it = g_parts.cbegin(); it != g_parts.cend(); ++it)
    parts[it.key()] = it.value() / clips.size();
  if (f.prompts.messages() != QStringList{"Done."}) {
    std::printf("the batch did not convert everything: %s\n",
                qPrintable(f.prompts.messages().join(" / ")));
    return -1;
  }
  return elapsed;
}

// Where the time of a clip goes, the program's parts beside the plain loop's: the median over
// the runs of each part's milliseconds per clip. The batch's set-up and end are spread over
// its clips; what no part names (the rows' own bookkeeping, the call into the batch) is
// "other".
void PrintParts(const QList<Parts>& program, const QList<Parts>& plain) {
  const auto median = [](const QList<Parts>& runs, const QString& part) {
    QList<double> values;
    for (const Parts& run : runs) values << run.value(part);
    return Median(values);
  };
  QStringList names;
  for (const Parts& run : program + plain)
    for (const QString& name : run.keys())
      if (!names.contains(name) && name != QLatin1String("(total)")) names << name;
  const QStringList order{"batch set-up",
                          "progress and events",
                          "source and output checks",
                          "copy in",
                          "probe source",
                          "encoder",
                          "result check",
                          "copy out",
                          "clean-up",
                          "batch end"};
  std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
    return order.indexOf(a) < order.indexOf(b);
  });
  std::printf("   per clip, ms (median of the runs)      program  plain loop\n");
  double ours = 0, loop = 0;
  for (const QString& name : names) {
    const double a = median(program, name), b = median(plain, name);
    ours += a;
    loop += b;
    std::printf("     %-36s %8.2f  %8.2f\n", qPrintable(name), a, b);
  }
  const double total = median(program, "(total)"), loopTotal = median(plain, "(total)");
  std::printf("     %-36s %8.2f  %8.2f\n", "other", total - ours, loopTotal - loop);
  std::printf("     %-36s %8.2f  %8.2f\n", "(total)", total, loopTotal);
  std::fflush(stdout);
}

// 1 and 3: twelve clips at factor 4 through "Start Converting" against the plain loop of the
// same command lines, copies included, the two alternated so that both meet the same machine.
// `shown`: in a real window on a screen (run under a display server), else offscreen.
void BenchBatch(bool shown) {
  // A clip's encoder alone varies by 5 to 10 % from one run to the next on a shared machine,
  // as much as the goal's margin: nine pairs, not five, keep the median within it.
  constexpr int kRuns = 9;
  const ClipSet sets[] = {{"3 s clips, 320x240", QStringLiteral("320x240"), 3},
                          {"5 s clips, 640x360", QStringLiteral("640x360"), 5}};
  const SpeedFilters filters = BuildSpeedFilters(4);
  const char* where = shown ? "window" : "offscreen";
  for (const ClipSet& set : sets) {
    QTemporaryDir dir;
    const QStringList clips = MakeClips(dir.filePath("clips"), set);
    if (clips.isEmpty()) {
      std::printf("could not make the clips\n");
      return;
    }
    QList<double> program, plain, ratios, gaps;
    QList<Parts> programParts, plainParts;
    for (int run = 0; run < kRuns; ++run) {
      const bool programFirst = run % 2 == 1;
      Parts ourParts, loopParts;
      double ours = programFirst ? ProgramBatch(clips, shown, nullptr, ourParts) : 0;
      const double loop = PlainLoop(clips, dir.filePath("plain"), filters, loopParts);
      if (!programFirst) ours = ProgramBatch(clips, shown, nullptr, ourParts);
      if (ours < 0 || loop < 0) {
        std::printf("a run failed\n");
        return;
      }
      program << ours;
      plain << loop;
      ratios << ours / loop;
      ourParts[QStringLiteral("(total)")] = ours / clips.size();
      loopParts[QStringLiteral("(total)")] = loop / clips.size();
      programParts << ourParts;
      plainParts << loopParts;
    }
    std::sort(ratios.begin(), ratios.end());
    const QByteArray name = QStringLiteral("1. batch, %1, %2").arg(where, set.name).toUtf8();
    Print(name.constData(), Median(program), "ms", Median(plain), 1.05);
    std::printf("   (the %d paired ratios: %.3f to %.3f)\n", kRuns, ratios.first(), ratios.last());
    PrintParts(programParts, plainParts);
    // One more batch, untimed, for the longest gap.
    Parts untimed;
    if (ProgramBatch(clips, shown, &gaps, untimed) < 0) return;
    const QByteArray gap = QStringLiteral("3. longest event-loop gap, %1").arg(where).toUtf8();
    Print(gap.constData(), Median(gaps), "ms", 0, 50);
  }
}

// A batch at `factor` with the choices beside the slider stored as the user leaves them;
// milliseconds from the click to "Done.", or -1.
double ChoicesBatch(const QStringList& clips, int factor,
                    const QList<QPair<QString, QString>>& stored) {
  WindowFixture f;
  for (const auto& [key, value] : stored) f.preset(key, value);
  Form1& w = f.load(WithTemporaryFolder(f.dir.path()));
  const QString out = f.dir.path() + "/out/";
  QDir().mkpath(out);
  w.Text1->setText(out);
  w.Slider1->setValue(factor);
  for (const QString& clip : clips) AddListRow(*w.ListView1, clip);
  QElapsedTimer clock;
  clock.start();
  ConvertAndWait(w);
  const double elapsed = clock.elapsed();
  if (f.prompts.messages() != QStringList{"Done."}) {
    std::printf("the batch did not convert everything: %s\n",
                qPrintable(f.prompts.messages().join(" / ")));
    return -1;
  }
  return elapsed;
}

// 8: the choices beside the slider, each against the plain way in the same run: six 720p clips
// of 4 s kept as they are against encoded anew at x2, and slow motion blended or interpolated
// against repeated at -4 (one of them, as interpolation is slow).
void BenchChoices() {
  QTemporaryDir dir;
  QStringList clips;
  for (int i = 0; i < 6; ++i) {
    clips << dir.filePath(QStringLiteral("clip %1.mp4").arg(i + 1));
    const QString picture = QStringLiteral("testsrc2=size=1280x720:rate=30:duration=4");
    const QString sound = QStringLiteral("sine=frequency=%1:duration=4").arg(300 + 40 * i);
    if (!Run(ENCODER,
             {"-nostdin",  "-loglevel", "error", "-y",      "-f",   "lavfi", "-i",
              picture,     "-f",        "lavfi", "-i",      sound,  "-vf",   "noise=alls=8:allf=t",
              "-pix_fmt",  "yuv420p",   "-c:v",  "libx264", "-c:a", "aac",   "-shortest",
              clips.last()})) {
      std::printf("could not make the clips\n");
      return;
    }
  }
  constexpr int kRuns = 3;
  const QList<QPair<QString, QString>> keep{
      {QStringLiteral("KeepPicture"), QStringLiteral("True")}};
  QList<double> kept, encoded;
  for (int run = 0; run < kRuns; ++run) {
    kept << ChoicesBatch(clips, 2, keep);
    encoded << ChoicesBatch(clips, 2, {});
    if (kept.last() < 0 || encoded.last() < 0) return;
  }
  const double keptMs = Median(kept), encodedMs = Median(encoded);
  Print("8. six 720p clips at x2, picture kept", keptMs, "ms", encodedMs, 0.1);
  std::printf("   (kept %.1f times faster than encoded anew)\n", encodedMs / keptMs);
  const QStringList one = clips.mid(0, 1);
  QMap<QString, QList<double>> slow;
  for (int run = 0; run < kRuns; ++run)
    for (const char* motion : {"Repeat", "Blend", "Interpolate"}) {
      slow[motion] << ChoicesBatch(one, -4,
                                   {{QStringLiteral("SlowMotion"), QLatin1String(motion)}});
      if (slow[motion].last() < 0) return;
    }
  const double repeat = Median(slow["Repeat"]);
  std::printf("%-46s %9.1f ms\n", "8. a 720p clip at -4, pictures repeated", repeat);
  for (const char* motion : {"Blend", "Interpolate"}) {
    const QByteArray name = QStringLiteral("8. the same, %1").arg(QLatin1String(motion)).toUtf8();
    std::printf("%-46s %9.1f ms, %.2f times repeating's\n", name.constData(), Median(slow[motion]),
                Median(slow[motion]) / repeat);
  }
  std::fflush(stdout);
}

// 7: what reading a file with the prober costs a row: its start (once a batch, while the first
// file is copied) and each file's answer, against the encoder doing nothing with the file.
void BenchProbe() {
  QTemporaryDir dir;
  const QStringList clips =
      MakeClips(dir.filePath("clips"), {"3 s clips, 320x240", QStringLiteral("320x240"), 3});
  const QString prober = dir.filePath(ProberFileName());
  QFile file(prober);
  if (clips.isEmpty() || !file.open(QIODevice::WriteOnly) ||
      file.write(CarriedProber().orThrow()) <= 0) {
    std::printf("could not make the clips or write the prober\n");
    return;
  }
  file.close();
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QList<double> starts, answers;
  for (int run = 0; run < 5; ++run) {
    MediaProber reader(prober);
    QElapsedTimer clock;
    clock.start();
    reader.start();
    if (!ProbeNow(reader, clips[0]).readable()) {
      std::printf("the prober could not read %s\n", qPrintable(clips[0]));
      return;
    }
    starts << clock.nsecsElapsed() / 1e6;
    for (const QString& clip : clips.mid(1)) {
      clock.restart();
      if (!ProbeNow(reader, clip).readable()) return;
      answers << clock.nsecsElapsed() / 1e6;
    }
  }
  // A run of the encoder that only opens the file: what any look at it costs.
  QList<double> opens;
  for (const QString& clip : clips.mid(0, 5)) {
    QElapsedTimer clock;
    clock.start();
    if (!Run(ENCODER, {"-nostdin", "-loglevel", "error", "-i", clip, "-f", "null", "-t", "0", "-"}))
      return;
    opens << clock.nsecsElapsed() / 1e6;
  }
  Print("7. prober, first answer with its start", Median(starts), "ms", Median(opens), 1.5);
  Print("7. prober, each further file", Median(answers), "ms", 0, 10);
}

// 2: the folder scan of 50,000 files in 5,000 folders against find.
void BenchScan() {
  constexpr int kRuns = 5;
  QTemporaryDir dir;
  const QString root = dir.filePath("tree");
  int matches = 0;
  for (int top = 0; top < 50; ++top) {
    for (int sub = 0; sub < 100; ++sub) {
      const QString folder =
          sub == 0 ? QStringLiteral("%1/top %2").arg(root).arg(top)
                   : QStringLiteral("%1/top %2/folder %3").arg(root).arg(top).arg(sub);
      QDir().mkpath(folder);
      for (int i = 0; i < 10; ++i) {
        const char* extension = i < 7 ? "mp4" : i == 7 ? "MP4" : "txt";
        WriteFile(QStringLiteral("%1/clip %2.%3").arg(folder).arg(i).arg(extension), QByteArray());
        matches += i < 8;
      }
    }
  }
  Run("find", {root, "-iname", "*.mp4"});  // warm the cache
  QList<double> program, reference, gaps;
  int added = 0;
  for (int run = 0; run < kRuns; ++run) {
    QElapsedTimer clock;
    clock.start();
    Run("find", {root, "-iname", "*.mp4"});
    reference << clock.nsecsElapsed() / 1e6;

    WindowFixture f;
    Form1& w = f.load();
    w.show();
    f.prompts.answerInput("mp4");
    f.prompts.answerFolder(root);
    GapProbe probe;
    probe.start();
    clock.restart();
    w.PushButton3_Click();
    program << clock.nsecsElapsed() / 1e6;
    gaps << probe.stopMs();
    added = w.ListView1->rowsModel()->rowCount();
  }
  std::printf("   (%d of %d files matched; find's count %d)\n", added, 50000, matches);
  Print("2. folder scan, 50,000 files / 5,000 folders", Median(program), "ms", Median(reference),
        2.0);
  Print("2. longest event-loop gap during the scan", Median(gaps), "ms", 0, 50);
}

// 4: 100,000 rows added to the list.
void BenchRows() {
  constexpr int kRows = 100000;
  QList<double> times;
  const long before = MemoryKiB("VmRSS:");
  for (int run = 0; run < 3; ++run) {
    WindowFixture f;
    Form1& w = f.load();
    w.show();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kRows; ++i)
      AddListRow(*w.ListView1, QStringLiteral("/home/user/Videos/holiday/clip %1.mp4").arg(i));
    QCoreApplication::processEvents();  // the view lays the rows out
    times << clock.nsecsElapsed() / 1e6;
  }
  std::printf("%-46s %9.1f ms; peak memory %.1f MiB (%.1f MiB over the %.1f MiB before)\n",
              "4. 100,000 rows added to the list", Median(times), MemoryKiB("VmHWM:") / 1024.0,
              (MemoryKiB("VmHWM:") - before) / 1024.0, before / 1024.0);
}

// 5: process start to a visible window, against a bare Qt window.
void BenchStartup() {
  constexpr int kRuns = 15;
  QTemporaryDir config;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_CONFIG_HOME", config.path());
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  // The program names the time of its start-up's parts on its error output.
  environment.insert("QT_LOGGING_RULES", "clipvario.timing.debug=true");
  const auto time = [&](const QString& program, Parts* parts, const QStringList& arguments = {}) {
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    while (!process.canReadLine() && process.waitForReadyRead(30000)) {
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    process.waitForFinished(30000);
    if (parts)
      for (const QByteArray& line : process.readAllStandardError().split('\n'))
        if (line.startsWith("clipvario.timing: ")) {
          const QString part = QString::fromUtf8(line.mid(18));
          const qsizetype blank = part.lastIndexOf(QLatin1Char(' '));
          (*parts)[part.left(blank)] += part.mid(blank + 1).toLongLong() / 1e6;
        }
    return ms;
  };
  const QStringList withText{QStringLiteral("text")};
  time(STARTUP_PROBE, nullptr);  // the first start records the samples and warms the cache
  time(BARE_WINDOW, nullptr);
  time(BARE_WINDOW, nullptr, withText);
  QList<double> program, bare, text;
  QList<Parts> parts;
  for (int run = 0; run < kRuns; ++run) {
    parts << Parts();
    program << time(STARTUP_PROBE, &parts.last());
    bare << time(BARE_WINDOW, nullptr);
    text << time(BARE_WINDOW, nullptr, withText);
  }
  Print("5. start-up to a visible window", Median(program), "ms", Median(bare), 1.3);
  // Not a goal: how much of the difference any window with text pays.
  std::printf("   a bare window with one line of text: %.1f ms\n", Median(text));
  std::printf("   its parts, ms (median of the starts)\n");
  for (const QString& name : parts.first().keys()) {
    QList<double> values;
    for (const Parts& run : parts) values << run.value(name);
    std::printf("     %-36s %8.2f\n", qPrintable(name), Median(values));
  }
  std::printf("     (before the first part: loading the program and its libraries)\n");
  std::fflush(stdout);
}

// 6: a 2 GiB source copied as the batch copies it (in pieces, on a thread beside the window's
// event loop) against the same kernel copy in 1 GiB calls with no turns, flushed to the disk at the
// end as the batch's is; and the longest gap.
void BenchLargeCopy() {
  constexpr int kRuns = 3;
  constexpr qint64 kSize = qint64(2) << 30;
  QTemporaryDir dir;
  const QString source = dir.filePath("large.mp4");
  {
    // Written bytes, not holes: a file system may copy holes for free.
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly)) return;
    const QByteArray block(1 << 20, 'v');
    for (qint64 done = 0; done < kSize; done += block.size()) file.write(block);
  }
  const auto plainCopy = [&](const QString& to) {
    const int from = ::open(QFile::encodeName(source).constData(), O_RDONLY);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    while (::copy_file_range(from, nullptr, out, nullptr, size_t(1) << 30, 0) > 0) {
    }
    ::fdatasync(out);  // on the disk, as the batch's copy is before it is used
    ::close(from);
    ::close(out);
  };
  QList<double> pieces, plain, gaps;
  for (int run = 0; run < kRuns; ++run) {
    QElapsedTimer clock;
    clock.start();
    plainCopy(dir.filePath("plain.mp4"));
    plain << clock.nsecsElapsed() / 1e6;
    QFile::remove(dir.filePath("plain.mp4"));

    GapProbe probe;
    probe.start();
    clock.restart();
    // On a thread of its own, asked between pieces whether to go on; the event loop is free.
    Outcome<> copy;
    std::atomic<bool> halt{false};
    QEventLoop loop;
    QThread* thread = QThread::create([&] {
      copy = Platform::ReplaceWithCopy(source, dir.filePath("copy.mp4"),
                                       [&halt] { return !halt.load(); });
    });
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    delete thread;
    pieces << clock.nsecsElapsed() / 1e6;
    gaps << probe.stopMs();
    if (!copy.ok()) std::printf("the copy failed: %s\n", qPrintable(copy.reason()));
    QFile::remove(dir.filePath("copy.mp4"));
  }
  Print("6. copy of a 2 GiB source, in pieces", Median(pieces), "ms", Median(plain), 1.05);
  Print("6. longest event-loop gap during that copy", Median(gaps), "ms", 0, 50);
}

// 7. The end of a batch (removing what it noted of its partial copies) after 50,000 rows
// converted into one folder of 50,000 files, against the end after one row. Each row notes its
// partial copy as the batch does before the copy.
void BenchBatchEnd() {
  constexpr int kRows = 50000;
  constexpr int kRuns = 3;
  QTemporaryDir dir;
  const QString folder = dir.filePath("out");
  QDir().mkpath(folder);
  for (int i = 0; i < kRows; ++i)
    QFile(folder + QStringLiteral("/clip%1.mp4").arg(i)).open(QIODevice::WriteOnly);
  const QString work = dir.filePath("work");
  QDir().mkpath(work);
  const auto endAfter = [&](int rows) {
    for (int i = 0; i < rows; ++i) NotePartialCopy(work, folder, Platform::NewPartialName());
    QElapsedTimer clock;
    clock.start();
    RemoveLeftovers(work);
    return clock.nsecsElapsed() / 1e6;
  };
  QList<double> many, one;
  for (int run = 0; run < kRuns; ++run) {
    many << endAfter(kRows);
    one << endAfter(1);
  }
  Print("7. end of a 50,000-row batch, over a 1-row one", Median(many) - Median(one), "ms", 0,
        1000);
}

}  // namespace

int main(int argc, char* argv[]) {
  // "window": the batch alone, in a window on the display the environment names.
  const bool window = argc > 1 && qstrcmp(argv[1], "window") == 0;
  if (!window) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // The batch names the time of its parts, which the batch figures break down.
  QLoggingCategory::setFilterRules(QStringLiteral("clipvario.timing.debug=true"));
  g_otherMessages = qInstallMessageHandler(CollectParts);
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf(
      "Clipvario benchmark, %d cores, load %.2f; every figure the median of several "
      "runs\n",
      QThread::idealThreadCount(), load[0]);
  if (window) {
    BenchBatch(true);
    return 0;
  }
  // Every figure, or only those named: batch scan rows startup copy end probe choices.
  const QStringList only = QCoreApplication::arguments().mid(1);
  const auto wanted = [&](const char* name) {
    return only.isEmpty() || only.contains(QLatin1String(name));
  };
  if (wanted("batch")) BenchBatch(false);
  if (wanted("scan")) BenchScan();
  if (wanted("rows")) BenchRows();
  if (wanted("startup")) BenchStartup();
  if (wanted("copy")) BenchLargeCopy();
  if (wanted("end")) BenchBatchEnd();
  if (wanted("probe")) BenchProbe();
  if (wanted("choices")) BenchChoices();
  return 0;
}
