/*
 * Measures media files for the tests by running the encoder and its prober as child processes
 * through RunTool and reading what they print or write. ProbeMedia asks the prober for JSON about
 * streams, frame times and chapters, and picks one picture stream and one sound stream. It then
 * has the encoder decode them into raw grey frames and mono floats in a temporary folder, and
 * reads flashes and beeps from those. The other functions decode in the same way and count
 * changing, woven or hashed frames, a tone per channel, or subtitle cues. EncoderLacks keeps the
 * encoder's part lists in a static map for the whole process.
 */
#include "MediaProbe.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/Platform.h"

namespace {

// Each wait gets the whole deadline, not a share of it, so a tool that keeps printing can run
// longer than ten minutes in all.
constexpr int kDeadlineMs = 10 * 60 * 1000;  // a hung tool fails the test instead of stalling it

// `ok` holds only for a normal exit with code 0. `error` holds either the failure to start or the
// tail of standard error.
struct ToolRun {
  bool ok = false;
  QByteArray out;
  QString error;
};

// Standard input is the null device, so a tool that reads its input gets end of file instead of
// waiting for a keyboard.
ToolRun RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(program, arguments);
  ToolRun run;
  if (!process.waitForStarted()) {
    run.error = program + QStringLiteral(" could not be started");
    return run;
  }
  // Read as it comes: a tool blocked on a full pipe would never end.
  while (process.state() != QProcess::NotRunning && process.waitForReadyRead(kDeadlineMs))
    run.out += process.readAllStandardOutput();
  // The loop ends when the process stops or stays silent for a whole deadline; whatever arrived
  // after the last read is collected next.
  process.waitForFinished(kDeadlineMs);
  run.out += process.readAllStandardOutput();
  run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  // Keeps only the last 2000 characters, the end of what the tool said before it failed.
  if (!run.ok) run.error = QString::fromUtf8(process.readAllStandardError()).right(2000);
  return run;
}

// The prober writes many numbers in its JSON as strings ("4.011000"); a string that is not a
// number, such as "N/A", gives 0.
double Number(const QJsonValue& value) {
  return value.isString() ? value.toString().toDouble() : value.toDouble();
}

// A stream's length: as the container states it, else as Matroska's writer tags it
// ("00:00:04.011000000"), as that container states one length for all its streams. The tag
// tells where the stream ends, counted from zero: a stream that starts late lasts less.
double StreamLength(const QJsonObject& stream) {
  // A stated duration of 0 or none at all falls through to the tag.
  if (const double stated = Number(stream["duration"]); stated > 0) return stated;
  const QStringList parts =
      stream["tags"].toObject()["DURATION"].toString().split(QLatin1Char(':'));
  if (parts.size() != 3) return 0;
  // "00:00:04.011000000" gives 0*3600 + 0*60 + 4.011 = 4.011; with a start_time of 0.5 the length
  // is 3.511. A negative start counts as 0, and the result is never below 0.
  const double end = parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble();
  return std::max(end - std::max(Number(stream["start_time"]), 0.0), 0.0);
}

// "30000/1001" gives 29.97, a bare "25" is taken over 1, and a zero or missing denominator gives
// 0.
double Rate(const QString& fraction) {
  const QStringList parts = fraction.split(QLatin1Char('/'));
  const double denominator = parts.size() == 2 ? parts[1].toDouble() : 1.0;
  return denominator > 0 ? parts[0].toDouble() / denominator : 0.0;
}

// The spacing of a tone's rising zero crossings between samples `from` and `to` (every
// `stride`th value, for one channel of many), to a fraction of a sample.
void CrossingPeriods(const float* samples, qsizetype from, qsizetype to, qsizetype stride,
                     std::vector<double>& periods) {
  // -1 means no crossing has been seen yet, so the first crossing only sets a mark and adds no
  // period.
  double previous = -1;
  for (qsizetype i = from; i + 1 < to; ++i) {
    const float now = samples[i * stride], next = samples[(i + 1) * stride];
    if (now < 0 && next >= 0) {
      // Interpolates where the line between the two samples meets zero: now = -0.2 and next = 0.6
      // put the crossing at i + 0.2/0.8 = i + 0.25. Positions count in frames, not in raw indexes.
      const double at = double(i) + now / (now - next);
      if (previous >= 0) periods.push_back(at - previous);
      previous = at;
    }
  }
}

// The tone of those periods: their median, so that a splice of the tempo filter does not
// count. 0 for none.
double MedianPitch(std::vector<double>& periods, double rate) {
  // nth_element reorders the caller's vector in place. For an even count it takes the upper of the
  // two middle values. At 48000 Hz, a median period of 109.09 samples gives 440 Hz.
  if (periods.empty()) return 0;
  std::nth_element(periods.begin(), periods.begin() + qsizetype(periods.size() / 2), periods.end());
  return rate / periods[periods.size() / 2];
}

// Beeps are bursts at half the loudest level, apart from each other by 50 ms of less.
void FindBeeps(const std::vector<float>& samples, double rate, double start, MediaReport& report) {
  float loudest = 0;
  for (const float s : samples) loudest = std::max(loudest, std::abs(s));
  // When the sound is all zeros there are no beeps, and pitch keeps its earlier value.
  if (loudest <= 0) return;
  const float level = loudest / 2;
  // At 48000 Hz the gap is 2400 samples. A loud sample more than that after the last burst's end
  // starts a new burst; otherwise it stretches the current one.
  const auto gap = static_cast<qsizetype>(rate * 0.05);
  std::vector<std::pair<qsizetype, qsizetype>> bursts;  // first and last loud sample
  for (qsizetype i = 0; i < qsizetype(samples.size()); ++i) {
    if (std::abs(samples[i]) < level) continue;
    if (bursts.empty() || i - bursts.back().second > gap)
      bursts.emplace_back(i, i);
    else
      bursts.back().second = i;
  }

  std::vector<double> periods;
  for (size_t b = 0; b < bursts.size(); ++b) {
    const auto [first, last] = bursts[b];
    // The burst's energy, all of it up to halfway to its neighbours.
    const qsizetype from = b == 0 ? 0 : (bursts[b - 1].second + first) / 2;
    const qsizetype to =
        b + 1 == bursts.size() ? qsizetype(samples.size()) : (last + bursts[b + 1].first) / 2;
    double energy = 0, moment = 0;
    for (qsizetype i = from; i < to; ++i) {
      const double e = double(samples[i]) * samples[i];
      energy += e;
      moment += e * double(i);
    }
    // The onset is the first loud sample. The centre is the energy-weighted mean sample index,
    // shifted by `start` so it reads as a time in the file.
    report.beeps << Beep{start + first / rate, start + moment / energy / rate};

    // The tone, of the burst's own samples.
    CrossingPeriods(samples.data(), first, last + 1, 1, periods);
  }
  report.pitch = MedianPitch(periods, rate);
}

}  // namespace

// When the variable is unset, the bare name is used and the system's path search finds it.
QString TestEncoder() {
  return qEnvironmentVariable("CLIPVARIO_ENCODER", QStringLiteral("ffmpeg"));
}

QString TestProber() {
  // For a bare "ffmpeg", absolutePath() is the current directory, so an ffprobe there is tried
  // before the one on the path.
  const QString beside = QFileInfo(TestEncoder()).absolutePath() + QStringLiteral("/ffprobe") +
                         QLatin1String(Platform::kExecutableSuffix);
  return QFileInfo(beside).isExecutable() ? beside : QStringLiteral("ffprobe");
}

QString EncoderLacks(const QStringList& parts) {
  // When a listing fails it yields no names, and since each kind is cached, every part of that
  // kind then counts as missing for the rest of the run.
  static QMap<QString, QSet<QString>> known;  // by kind, asked once
  QStringList missing;
  for (const QString& part : parts) {
    // "encoder:libx264" splits into kind "encoder" and name "libx264".
    const QString kind = part.section(QLatin1Char(':'), 0, 0);
    if (!known.contains(kind)) {
      // Lines such as " T.. concat  N->N  ..." or " D  mov,mp4,m4a  QuickTime / MOV"; bitstream
      // filters one bare name a line.
      QSet<QString>& names = known[kind];
      // The kind becomes the listing flag: "filter" asks for "-filters", "bsf" for "-bsfs".
      const ToolRun run = RunTool(TestEncoder(), {"-hide_banner", "-" + kind + "s"});
      for (const QString& line : QString::fromUtf8(run.out).split(QLatin1Char('\n'))) {
        // After simplified(), " D  mov,mp4,m4a  QuickTime / MOV" splits into words whose second is
        // "mov,mp4,m4a", so mov, mp4 and m4a are each recorded.
        const QStringList words = line.simplified().split(QLatin1Char(' '));
        if (kind == QLatin1String("bsf") && words.size() == 1)
          names.insert(words[0]);
        else if (words.size() >= 2)
          for (const QString& name : words[1].split(QLatin1Char(','))) names.insert(name);
      }
    }
    // section(':', 1) takes everything after the first colon, so a name that has a colon of its
    // own stays whole.
    if (!known[kind].contains(part.section(QLatin1Char(':'), 1))) missing << part;
  }
  if (missing.isEmpty()) return QString();
  // By its file name: a skip's words stay the same wherever the build put the encoder, so that
  // a list of allowed skips can name them (tests/skips.sh).
  return QFileInfo(TestEncoder()).fileName() + QStringLiteral(" lacks ") +
         missing.join(QStringLiteral(", "));
}

// "-loglevel error" keeps warnings out of the error tail, "-nostdin" stops the encoder reading the
// console, and "-y" overwrites an output left from an earlier run.
bool RunTestEncoder(const QStringList& arguments, QString* error) {
  const ToolRun run =
      RunTool(TestEncoder(),
              QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} + arguments);
  if (error) *error = run.error;
  return run.ok;
}

// Each line reads like "video,4.000000". With several streams of one kind, the last one listed
// wins. A failed run gives an empty map.
QMap<QString, double> StreamLengths(const QString& path) {
  const ToolRun run = RunTool(TestProber(), {"-v", "error", "-show_entries",
                                             "stream=codec_type,duration", "-of", "csv=p=0", path});
  QMap<QString, double> lengths;
  for (const QString& line : QString::fromUtf8(run.out).split(QLatin1Char('\n'))) {
    const QStringList parts = line.trimmed().split(QLatin1Char(','));
    if (parts.size() == 2) lengths[parts[0]] = parts[1].toDouble();
  }
  return lengths;
}

MediaReport ProbeMedia(const QString& path) {
  MediaReport report;
  // Asking for frame entries makes the prober list every frame's timestamp, which is later paired
  // with the decoded pictures.
  const ToolRun probe =
      RunTool(TestProber(),
              {"-v", "error", "-show_entries",
               "frame=stream_index,best_effort_timestamp_time:stream=index,codec_type,duration,"
               "r_frame_rate,avg_frame_rate,sample_rate,start_time,profile,pix_fmt,width,height,"
               "color_transfer:stream_tags=DURATION:stream_disposition=default,attached_pic:"
               "stream_side_data=rotation:"
               "format=duration:format_tags",
               "-show_chapters", "-of", "json", path});
  if (!probe.ok) {
    report.error = QStringLiteral("the prober failed: ") + probe.error;
    return report;
  }
  // Output that is not JSON gives an empty object, so every figure stays 0.
  const QJsonObject json = QJsonDocument::fromJson(probe.out).object();
  report.containerLength = Number(json["format"].toObject()["duration"]);
  report.chapters = json["chapters"].toArray().size();
  const QJsonObject tags = json["format"].toObject()["tags"].toObject();
  for (auto it = tags.begin(); it != tags.end(); ++it) report.tags[it.key()] = it->toString();
  report.created = report.tags.value(QStringLiteral("creation_time"));

  // The streams measured: the picture and the sound a player shows.
  const QJsonArray streams = json["streams"].toArray();
  // For sound, the first audio stream is taken and is replaced only by the first stream marked
  // default. With audio streams 1 (not default), 2 (default) and 3 (default), stream 2 is chosen.
  int picture = -1, sound = -1;
  bool soundIsDefault = false;
  for (const QJsonValue& value : streams) {
    const QJsonObject stream = value.toObject();
    const QJsonObject disposition = stream["disposition"].toObject();
    if (stream["codec_type"] == QLatin1String("video")) {
      ++report.videoStreams;
      if (picture < 0 && disposition["attached_pic"].toInt() == 0)
        picture = stream["index"].toInt();
    } else if (stream["codec_type"] == QLatin1String("audio")) {
      const bool isDefault = disposition["default"].toInt() == 1;
      if (sound < 0 || (isDefault && !soundIsDefault)) {
        sound = stream["index"].toInt();
        soundIsDefault = isDefault;
      }
    }
  }
  double sampleRate = 0;
  for (const QJsonValue& value : streams) {
    const QJsonObject stream = value.toObject();
    if (stream["index"].toInt() == picture) {
      report.pictureLength = StreamLength(stream);
      report.pictureStart = Number(stream["start_time"]);
      report.frameRate = Rate(stream["r_frame_rate"].toString());
      report.averageRate = Rate(stream["avg_frame_rate"].toString());
      report.profile = stream["profile"].toString();
      report.pixelFormat = stream["pix_fmt"].toString();
      report.transfer = stream["color_transfer"].toString();
      report.width = stream["width"].toInt();
      report.height = stream["height"].toInt();
      // A rotation of ±90 or 270 swaps the sides (lround(-90) % 180 is -90). A rotation of 180
      // leaves them as they are.
      for (const QJsonValue& side : stream["side_data_list"].toArray())
        if (int(std::lround(Number(side.toObject()["rotation"]))) % 180 != 0)
          std::swap(report.width, report.height);
    } else if (stream["index"].toInt() == sound) {
      report.soundLength = StreamLength(stream);
      report.soundStart = Number(stream["start_time"]);
      report.soundRate = int(Number(stream["sample_rate"]));
      sampleRate = Number(stream["sample_rate"]);
    }
  }
  QList<double> frameTimes;
  double soundStart = -1;
  for (const QJsonValue& value : json["frames"].toArray()) {
    const QJsonObject frame = value.toObject();
    if (!frame.contains(QStringLiteral("stream_index")))
      continue;  // a subtitle's, which names none
    const double at = Number(frame["best_effort_timestamp_time"]);
    // The first sound frame's time becomes the time of sample zero for the beeps.
    if (frame["stream_index"].toInt() == picture)
      frameTimes << at;
    else if (frame["stream_index"].toInt() == sound && soundStart < 0)
      soundStart = at;
  }

  // Each frame shrunk to 16x12 grey levels, the sound mixed to one channel of floats.
  QTemporaryDir dir;
  const QString pictureFile = dir.filePath(QStringLiteral("picture.gray"));
  const QString soundFile = dir.filePath(QStringLiteral("sound.f32"));
  QStringList arguments{"-i", path};
  // One encoder run writes both outputs. "passthrough" keeps each decoded frame once, with no
  // frames added or dropped, so the frames line up with frameTimes.
  if (picture >= 0)
    arguments << QStringList{"-map",      QStringLiteral("0:%1").arg(picture),
                             "-fps_mode", "passthrough",
                             "-s",        "16x12",
                             "-pix_fmt",  "gray",
                             "-f",        "rawvideo",
                             pictureFile};
  if (sound >= 0)
    arguments << QStringList{"-map",   QStringLiteral("0:%1").arg(sound), "-ac", "1", "-f", "f32le",
                             soundFile};
  QString error;
  // A file with neither stream is not decoded, and the report keeps only what the prober stated.
  if ((picture >= 0 || sound >= 0) && !RunTestEncoder(arguments, &error)) {
    report.error = QStringLiteral("the encoder could not decode it: ") + error;
    return report;
  }

  if (picture >= 0) {
    constexpr int kFrameBytes = 16 * 12;
    QFile file(pictureFile);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // Each frame's grey levels must pair with a listed timestamp; a mismatch makes the flash times
    // meaningless.
    if (bytes.size() != frameTimes.size() * kFrameBytes) {
      report.error = QStringLiteral("%1 frames decoded, %2 listed")
                         .arg(bytes.size() / kFrameBytes)
                         .arg(frameTimes.size());
      return report;
    }
    bool white = false;
    for (qsizetype f = 0; f < frameTimes.size(); ++f) {
      int sum = 0;
      for (int i = 0; i < kFrameBytes; ++i) sum += quint8(bytes[f * kFrameBytes + i]);
      report.brightest = std::max(report.brightest, sum / kFrameBytes);
      // A frame is white when its mean level is above 128. A flash is recorded only where white
      // follows a frame that was not white, so a first frame that is white counts as one.
      const bool now = sum > 128 * kFrameBytes;
      if (now && !white) report.flashes << frameTimes[f];
      white = now;
    }
  }

  // A sample rate of 0 leaves the report without beeps. When no sound frame was listed, soundStart
  // is -1 and the beeps are timed from 0.
  if (sound >= 0 && sampleRate > 0) {
    QFile file(soundFile);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // Trailing bytes that do not fill a whole float are dropped.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    FindBeeps(samples, sampleRate, std::max(soundStart, 0.0), report);
  }
  return report;
}

ChannelTones SoundChannels(const QString& path) {
  ChannelTones tones;
  const ToolRun probe =
      RunTool(TestProber(), {"-v", "error", "-select_streams", "a:0", "-show_entries",
                             "stream=channels,channel_layout,sample_rate", "-of", "json", path});
  const QJsonArray streams = QJsonDocument::fromJson(probe.out).object()["streams"].toArray();
  if (!probe.ok || streams.isEmpty()) {
    tones.error = QStringLiteral("no sound could be read: ") + probe.error;
    return tones;
  }
  const QJsonObject stream = streams[0].toObject();
  tones.layout = stream["channel_layout"].toString();
  const int channels = stream["channels"].toInt();
  const double rate = Number(stream["sample_rate"]);
  QTemporaryDir dir;
  const QString samples = dir.filePath(QStringLiteral("sound.f32"));
  QString error;
  // When the prober reports no channels or no rate, the error names no encoder message, because
  // the encoder was never run.
  if (channels <= 0 || rate <= 0 ||
      !RunTestEncoder({"-i", path, "-map", "0:a:0", "-f", "f32le", samples}, &error)) {
    tones.error = QStringLiteral("the sound could not be decoded: ") + error;
    return tones;
  }
  QFile file(samples);
  const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  const qsizetype frames = bytes.size() / qsizetype(sizeof(float)) / channels;
  const auto* all = reinterpret_cast<const float*>(bytes.constData());
  for (int c = 0; c < channels; ++c) {
    // The spacing of a steady tone's rising zero crossings, the median of them, so that the
    // tempo filter's splices do not count; the coder's noise in a silent channel is none.
    float loudest = 0;
    for (qsizetype i = 0; i < frames; ++i)
      loudest = std::max(loudest, std::abs(all[i * channels + c]));
    std::vector<double> periods;
    // A channel that never reaches 0.01 is taken as silent and gets pitch 0.
    if (loudest > 0.01) CrossingPeriods(all + c, 0, frames, channels, periods);
    const double pitch = MedianPitch(periods, rate);
    tones.pitches << pitch;
  }
  return tones;
}

// The frame size follows from the caller's width and height. If these differ from the decoded
// size, the hashed chunks straddle frames.
QList<QByteArray> FrameDigests(const QString& path, int width, int height) {
  QTemporaryDir dir;
  const QString frames = dir.filePath(QStringLiteral("frames.yuv"));
  if (width <= 0 || height <= 0 ||
      !RunTestEncoder({"-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-pix_fmt",
                       "yuv444p16le", "-f", "rawvideo", frames}))
    return {};
  QFile file(frames);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // yuv444p16le is three full planes of 2-byte samples: a 1920x1080 frame is 1920*1080*3*2 =
  // 12,441,600 bytes. A trailing partial frame ends the loop and is not hashed.
  const qint64 size = qint64(width) * height * 3 * 2;
  QList<QByteArray> digests;
  for (QByteArray frame = file.read(size); frame.size() == size; frame = file.read(size))
    digests << QCryptographicHash::hash(frame, QCryptographicHash::Sha1);
  return digests;
}

int PictureChanges(const QString& path, int width, int height) {
  QTemporaryDir dir;
  const QString frames = dir.filePath(QStringLiteral("frames.gray"));
  if (width <= 0 || height <= 0 ||
      !RunTestEncoder({"-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-pix_fmt", "gray",
                       "-f", "rawvideo", frames}))
    return -1;
  QFile file(frames);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const qint64 size = qint64(width) * height;
  int changes = 0;
  QByteArray previous;
  for (QByteArray frame = file.read(size); frame.size() == size; frame = file.read(size)) {
    qint64 difference = 0;
    for (qint64 i = 0; !previous.isEmpty() && i < size; ++i)
      difference += std::abs(int(quint8(frame[i])) - int(quint8(previous[i])));
    // `difference * 2 > size` means a mean difference above half a level. For 16x12 = 192 pixels,
    // a total of 97 (194 > 192) counts as a change and 96 does not.
    if (previous.isEmpty() || difference * 2 > size) ++changes;
    previous = frame;
  }
  return changes;
}

double WovenShare(const QString& path, int width, int height) {
  QTemporaryDir dir;
  const QString frames = dir.filePath(QStringLiteral("frames.gray"));
  // Comparing a line with the one two below needs at least three lines.
  if (width <= 0 || height < 3 ||
      !RunTestEncoder({"-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-pix_fmt", "gray",
                       "-f", "rawvideo", frames}))
    return -1;
  QFile file(frames);
  const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  const qsizetype size = qsizetype(width) * height;
  const qsizetype count = bytes.size() / size;
  if (count == 0) return -1;
  int woven = 0;
  for (qsizetype f = 0; f < count; ++f) {
    const auto at = [&](int y, int x) { return int(quint8(bytes[f * size + y * width + x])); };
    qint64 neighbours = 0, twoAway = 0;
    for (int y = 0; y + 2 < height; ++y)
      for (int x = 0; x < width; ++x) {
        neighbours += std::abs(at(y, x) - at(y + 1, x));
        twoAway += std::abs(at(y, x) - at(y + 2, x));
      }
    // Coding noise gives every line a little difference from the next.
    if (neighbours > 2 * twoAway + 16 * qint64(width) * height / 8) ++woven;
  }
  return double(woven) / double(count);
}

CaptionReport ProbeCaptions(const QString& path) {
  CaptionReport report;
  const ToolRun probe =
      RunTool(TestProber(), {"-v", "error", "-select_streams", "s", "-show_entries",
                             "stream=index,codec_name:stream_tags=language,title,handler_name:"
                             "packet=stream_index,pts_time,duration_time,size",
                             "-show_chapters", "-of", "json", path});
  if (!probe.ok) {
    report.error = QStringLiteral("the prober failed: ") + probe.error;
    return report;
  }
  const QJsonObject json = QJsonDocument::fromJson(probe.out).object();
  QMap<int, qsizetype> trackOf;  // by stream index
  for (const QJsonValue& value : json["streams"].toArray()) {
    const QJsonObject stream = value.toObject();
    const QJsonObject tags = stream["tags"].toObject();
    const QString title = tags["title"].toString();
    // Records each stream's position in report.tracks, so packets, which name only a stream index,
    // find their track.
    trackOf[stream["index"].toInt()] = report.tracks.size();
    report.tracks << SubtitleTrack{stream["codec_name"].toString(),
                                   tags["language"].toString(),
                                   title.isEmpty() ? tags["handler_name"].toString() : title,
                                   {}};
  }
  for (const QJsonValue& value : json["packets"].toArray()) {
    const QJsonObject packet = value.toObject();
    const auto track = trackOf.constFind(packet["stream_index"].toInt());
    // Packets of streams that were not listed as subtitles are skipped.
    if (track == trackOf.cend()) continue;
    SubtitleTrack& the = report.tracks[*track];
    // A mov_text sample is its text's length in two bytes, then the text.
    const int empty = the.codec == QLatin1String("mov_text") ? 2 : 0;
    // A mov_text packet of 2 bytes or fewer holds no text; for other codecs, any packet with a
    // size above 0 is a cue.
    if (int(Number(packet["size"])) > empty)
      the.cues << Cue{Number(packet["pts_time"]), Number(packet["duration_time"])};
  }
  for (const QJsonValue& value : json["chapters"].toArray()) {
    const QJsonObject chapter = value.toObject();
    report.chapters << ChapterMark{Number(chapter["start_time"]), Number(chapter["end_time"]),
                                   chapter["tags"].toObject()["title"].toString()};
  }
  return report;
}
