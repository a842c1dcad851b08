#include "convert/MediaFacts.h"

#include <QHash>
#include <QList>
#include <algorithm>
#include <cmath>

#include "convert/prober/Protocol.h"

namespace {

namespace Key = ProberProtocol;
namespace Field = ProberProtocol::Field;

// Data that ends this much before where the file states its stream ends is missing, not
// rounded away (containers round their lengths to a frame or a block of sound samples).
constexpr double kMissingData = 0.5;

QString Text(const QByteArray& escaped) {
  return QString::fromUtf8(QByteArray::fromPercentEncoding(escaped));
}

std::optional<double> Time(const QByteArray& text) {
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || value != value) return std::nullopt;
  return value;
}

// "key=value key=value ..." of one line.
QHash<QByteArray, QByteArray> Fields(const QByteArray& rest) {
  QHash<QByteArray, QByteArray> fields;
  for (const QByteArray& pair : rest.split(' ')) {
    const qsizetype equals = pair.indexOf('=');
    if (equals > 0) fields.insert(pair.left(equals), pair.mid(equals + 1));
  }
  return fields;
}

MediaStream::Kind KindOf(const QByteArray& word) {
  if (word == ProberProtocol::Kind::kPicture) return MediaStream::Kind::Picture;
  if (word == ProberProtocol::Kind::kSound) return MediaStream::Kind::Sound;
  if (word == ProberProtocol::Kind::kSubtitle) return MediaStream::Kind::Subtitle;
  return MediaStream::Kind::Other;
}

MediaStream StreamOf(const QHash<QByteArray, QByteArray>& field) {
  MediaStream stream;
  stream.index = field.value(Field::kIndex, "-1").toInt();
  stream.kind = KindOf(field.value(Field::kKind));
  stream.codec = Text(field.value(Field::kCodec));
  stream.title = Text(field.value(Field::kTitle));
  stream.isDefault = field.value(Field::kDefault) == "1";
  stream.attachedPicture = field.value(Field::kAttached) == "1";
  stream.start = Time(field.value(Field::kStart));
  stream.length = Time(field.value(Field::kLength));
  stream.frames = field.value(Field::kFrames).toLongLong();
  stream.width = field.value(Field::kWidth).toInt();
  stream.height = field.value(Field::kHeight).toInt();
  if (const QByteArray fields = field.value(Field::kFields);
      fields != ProberProtocol::kUnknown && !fields.isEmpty())
    stream.interlaced = fields == "interlaced";
  stream.transfer = field.value(Field::kTransfer).toInt();
  stream.frameRate = Time(field.value(Field::kRate)).value_or(0);
  stream.baseRate = Time(field.value(Field::kBaseRate)).value_or(0);
  stream.soundRate = field.value(Field::kSoundRate).toInt();
  stream.fastestRate = Time(field.value(Field::kFastest)).value_or(0);
  stream.channels = field.value(Field::kChannels).toInt();
  if (const QByteArray layout = field.value(Field::kLayout); layout != ProberProtocol::kUnknown)
    stream.layout = Text(layout);
  stream.clock = Time(field.value(Field::kClock)).value_or(0);
  return stream;
}

// A chapter whose start is not stated is none.
std::optional<MediaChapter> ChapterOf(const QHash<QByteArray, QByteArray>& field) {
  const std::optional<double> start = Time(field.value(Field::kStart));
  if (!start) return std::nullopt;
  return MediaChapter{*start, Time(field.value(Field::kEnd)), Text(field.value(Field::kTitle))};
}

// Takes one line of the answer into the facts.
void Take(MediaFacts& facts, const QByteArray& key, const QByteArray& rest) {
  if (key == Key::kUnreadable) {
    facts.unreadable = Text(rest);
  } else if (key == Key::kDamaged) {
    facts.damagedIndex = Text(rest);
  } else if (key == Key::kCut) {
    facts.cut = rest == "1";
  } else if (key == Key::kContainer) {
    facts.container = Text(rest);
  } else if (key == Key::kStart) {
    facts.start = Time(rest);
  } else if (key == Key::kLength) {
    facts.length = Time(rest);
  } else if (key == Key::kCreated) {
    facts.created = Text(rest);
  } else if (key == Key::kSize) {
    facts.size = rest.toLongLong();
  } else if (key == Key::kKeyed) {
    facts.keyedTags = rest == "1";
  } else if (key == Key::kStream) {
    facts.streams << StreamOf(Fields(rest));
  } else if (key == Key::kChapter) {
    if (const auto chapter = ChapterOf(Fields(rest))) facts.chapters << *chapter;
  } else if (key == Key::kData) {
    const auto field = Fields(rest);
    for (MediaStream& stream : facts.streams)
      if (stream.index == field.value(Field::kIndex, "-1").toInt())
        stream.dataEnd = Time(field.value(Field::kEnd));
  }
}

}  // namespace

std::optional<double> MediaStream::statedEnd() const {
  if (!length) return std::nullopt;
  return std::max(start.value_or(0), 0.0) + *length;
}

namespace {

// A rate as cameras and players name them: whole pictures a second, or NTSC's thousandths.
bool NamedRate(double rate) {
  for (const double scaled : {rate, rate * 1.001})
    if (std::abs(scaled - std::round(scaled)) <= 1e-5 * scaled) return true;
  return false;
}

}  // namespace

double MediaStream::pictureRate() const {
  if (fastestRate <= 0) return frameRate;
  // Times counted in whole milliseconds, as Matroska's are, put a frame up to one off. The
  // rate its times fall on is exact; an average is taken only where it is a rate of its own.
  const auto same = [this](double stated) {
    return stated > 0 && std::abs(fastestRate - stated) <= 0.005 * stated;
  };
  if (same(baseRate)) return baseRate;
  if (same(frameRate) && NamedRate(frameRate)) return frameRate;
  return std::ceil(fastestRate - 1e-3);
}

MediaFacts ParseProberAnswer(const QByteArray& answer) {
  MediaFacts facts;
  bool ours = false;  // the answer of the prober this program was built with
  for (const QByteArray& line : answer.split('\n')) {
    const qsizetype blank = line.indexOf(' ');
    const QByteArray key = line.left(blank);
    const QByteArray rest = blank < 0 ? QByteArray() : line.mid(blank + 1);
    if (key == Key::kVersionKey)
      ours = rest == QByteArray::number(ProberProtocol::kVersion);
    else if (ours)
      Take(facts, key, rest);
  }
  if (!ours) {
    MediaFacts none;
    none.unreadable = QStringLiteral("the prober's answer is not of this program's version");
    return none;
  }
  if (facts.unreadable.isEmpty() && facts.container.isEmpty())
    facts.unreadable = QStringLiteral("the prober gave no answer");
  return facts;
}

const MediaStream* MediaFacts::stream(int index) const {
  for (const MediaStream& s : streams)
    if (s.index == index) return &s;
  return nullptr;
}

const MediaStream* MediaFacts::picture() const {
  const MediaStream* first = nullptr;
  for (const MediaStream& s : streams) {
    if (s.kind != MediaStream::Kind::Picture || s.attachedPicture) continue;
    if (s.isDefault) return &s;
    if (!first) first = &s;
  }
  return first;
}

const MediaStream* MediaFacts::sound() const {
  const MediaStream* first = nullptr;
  for (const MediaStream& s : streams) {
    if (s.kind != MediaStream::Kind::Sound) continue;
    if (s.isDefault) return &s;
    if (!first) first = &s;
  }
  return first;
}

namespace {

// Where any stream's data ends: the container's stated length covers them all.
std::optional<double> LastDataEnd(const MediaFacts& facts) {
  std::optional<double> last;
  for (const MediaStream& s : facts.streams)
    if (s.dataEnd) last = std::max(last.value_or(0), *s.dataEnd);
  return last;
}

}  // namespace

std::optional<double> MediaFacts::containerEnd() const {
  if (!length) return std::nullopt;
  if (timesStartAtZero()) return *length;
  return std::max(start.value_or(0), 0.0) + *length;
}

bool MediaFacts::timesStartAtZero() const {
  return container.startsWith(QLatin1String("mov,")) ||
         container.startsWith(QLatin1String("matroska"));
}

bool MediaFacts::incomplete() const {
  if (cut) return true;
  for (const MediaStream* s : {picture(), sound()}) {
    if (!s) continue;
    if (const auto stated = s->statedEnd()) {
      if (s->dataEnd && *s->dataEnd < *stated - kMissingData) return true;
    } else if (const auto whole = containerEnd(), last = LastDataEnd(*this);
               whole && last && *last < *whole - kMissingData) {
      return true;  // a container that states one length for all its streams (Matroska)
    }
  }
  return false;
}

std::optional<double> MediaFacts::statedSeconds() const {
  std::optional<double> longest;
  for (const MediaStream* s : {picture(), sound()}) {
    if (!s) continue;
    const auto stated = s->statedEnd() ? s->statedEnd() : containerEnd();
    if (stated) longest = std::max(longest.value_or(0), *stated);
  }
  // A cut recording in fragments states only the fragments that are there, not its length.
  if (longest && incomplete())
    if (const auto readable = readableSeconds(); readable && *longest <= *readable + kMissingData)
      return std::nullopt;
  return longest;
}

std::optional<double> MediaFacts::readableSeconds() const {
  std::optional<double> longest;
  for (const MediaStream* s : {picture(), sound()})
    if (s && s->dataEnd) longest = std::max(longest.value_or(0), *s->dataEnd);
  return longest;
}

QString MediaFacts::absurdLength() const {
  // Beyond an hour, a length must leave its file some bytes a second and its pictures, on
  // average, less than a thousand of their own frame times apart: a time-lapse or a camera
  // that records on motion stays well within that.
  constexpr double kHour = 3600, kLeastBytesASecond = 16, kMostFramesApart = 1000;
  for (const MediaStream* s : {picture(), sound()}) {
    if (!s) continue;
    const double from = std::max(s->start.value_or(0), 0.0);
    const double lasts =
        std::max({s->statedEnd().value_or(0), s->dataEnd.value_or(0), containerEnd().value_or(0)}) -
        from;
    if (lasts <= kHour) continue;
    const bool tooFewBytes = size > 0 && double(size) / lasts < kLeastBytesASecond;
    const bool tooFewFrames = s == picture() && s->frames > 0 && s->baseRate > 0 &&
                              lasts > kMostFramesApart * double(s->frames) / s->baseRate;
    if (tooFewBytes || tooFewFrames)
      return QStringLiteral("its %1 claims to last %2 s, more than %3 can hold")
          .arg(s == picture() ? QStringLiteral("picture") : QStringLiteral("sound"))
          .arg(qRound64(lasts))
          .arg(tooFewFrames ? QStringLiteral("its %1 frames").arg(s->frames)
                            : QStringLiteral("its %1 bytes").arg(size));
  }
  return QString();
}

QString MediaFacts::damage() const {
  if (!damagedIndex.isEmpty()) return damagedIndex;
  if (const QString absurd = absurdLength(); !absurd.isEmpty()) return absurd;
  // A frame's time damaged to hours: its samples' times add up to far more than the picture
  // lasts. (A clip cut without encoding again hides a few seconds before its start: far less.)
  const MediaStream* p = picture();
  if (p && p->frames > 0 && p->frameRate > 0 && p->length && *p->length > 0) {
    const double timed = double(p->frames) / p->frameRate;
    if (timed > 10 * *p->length + 60)
      return QStringLiteral("the times of its pictures add up to %1 s, but it lasts %2 s")
          .arg(qRound64(timed))
          .arg(*p->length, 0, 'f', 1);
  }
  return QString();
}

bool MediaFacts::highDynamicRange() const {
  const MediaStream* p = picture();
  return p && (p->transfer == 16 || p->transfer == 18);
}
