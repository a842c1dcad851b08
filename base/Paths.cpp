#include "base/Paths.h"

#include <QFile>
#include <QFileInfo>

#include "base/Platform.h"

namespace {

// One left-to-right pass: each pair of separators becomes one, pairs do not overlap.
QString FoldPairs(const QString& text, QChar separator) {
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    result += text[i];
    if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator) ++i;
  }
  return result;
}

}  // namespace

QChar PathSeparator(PathStyle style) {
  return style == PathStyle::Windows ? QLatin1Char('\\') : QLatin1Char('/');
}

QString FolderOfPath(const QString& path, PathStyle style) {
  const qsizetype p = path.lastIndexOf(PathSeparator(style));
  return p < 0 ? QString() : path.left(p + 1);
}

QString FileNameOfPath(const QString& path, PathStyle style) {
  return path.mid(path.lastIndexOf(PathSeparator(style)) + 1);
}

QString WithTrailingSeparator(const QString& folder, PathStyle style) {
  const QChar separator = PathSeparator(style);
  return folder.endsWith(separator) ? folder : folder + separator;
}

QString CollapseBackslashes(const QString& path, PathStyle style) {
  const QChar separator = PathSeparator(style);
  if (!path.startsWith(separator)) return FoldPairs(path, separator);
  qsizetype k = 0;
  while (k < path.size() && path[k] == separator) ++k;
  const QString lead = style == PathStyle::Windows ? QStringLiteral("\\\\") : QStringLiteral("/");
  return lead + FoldPairs(path.mid(k), separator);
}

Outcome<> WriteBytesToFile(const QByteArray& bytes, const QString& path) {
  QFile file(path);
  // Unbuffered, so that a full disk is reported as such by the write that meets it. A write
  // that the disk cuts short reports no error; the next one says why.
  bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  for (qint64 done = 0, wrote = 0; written && done < bytes.size(); done += wrote)
    written = (wrote = file.write(bytes.constData() + done, bytes.size() - done)) > 0;
  if (!written || !file.flush()) {
    const QString reason = file.errorString();
    file.close();
    return Outcome<>::Failed(reason, ErrorCode::PermissionDenied);
  }
  return {};
}
