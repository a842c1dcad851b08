#include "convert/Chapters.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Where the converted streams end in the source: as far as it could be read when it is cut.
std::optional<double> StreamsEnd(const MediaFacts& facts) {
  return facts.incomplete() ? facts.readableSeconds() : facts.statedSeconds();
}

// A backslash before each character the format gives a meaning (a line end among them, so that
// a title never starts a line of its own). The reader ends a line at a NUL too: those go.
QByteArray Escaped(const QString& text) {
  QByteArray escaped;
  for (const char c : text.toUtf8()) {
    if (c == '\0') continue;
    if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

QByteArray Milliseconds(double seconds) {
  return QByteArray::number(std::llround(seconds * 1000));
}

}  // namespace

QList<MediaChapter> RetimedChapters(const MediaFacts& facts, double origin, double multiplier) {
  const std::optional<double> last = StreamsEnd(facts);
  QList<MediaChapter> retimed;
  for (qsizetype i = 0; i < facts.chapters.size(); ++i) {
    const MediaChapter& chapter = facts.chapters[i];
    std::optional<double> end = chapter.end;
    if (!end && i + 1 < facts.chapters.size()) end = facts.chapters[i + 1].start;
    if (last && (!end || *end > *last)) end = last;
    if (!end || !std::isfinite(chapter.start) || !std::isfinite(*end)) continue;
    const double from = std::max(chapter.start - origin, 0.0) * multiplier;
    const double to = (*end - origin) * multiplier;
    if (to > from) retimed << MediaChapter{from, to, chapter.title};
  }
  return retimed;
}

QByteArray ChapterFileText(const QList<MediaChapter>& chapters) {
  QByteArray text = ";FFMETADATA1\n";
  for (const MediaChapter& chapter : chapters) {
    text += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + Milliseconds(chapter.start) +
            "\nEND=" + Milliseconds(chapter.end.value_or(chapter.start)) + '\n';
    if (!chapter.title.isEmpty()) text += "title=" + Escaped(chapter.title) + '\n';
  }
  return text;
}

Outcome<> WriteChapterFile(const QString& path, const QList<MediaChapter>& chapters) {
  QFile file(path);
  const QByteArray text = ChapterFileText(chapters);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
      !file.flush())
    return Outcome<>::Failed(QStringLiteral("the chapters could not be written: ") +
                             file.errorString());
  return {};
}
