/*
 * Checks dragged data for local files and turns file URLs into native paths; DroppedPaths and
 * PathsFromArguments both rely on LocalPathOf.
 */
#include "filelist/DragDrop.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>

bool HoldsFileList(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return true;
  return false;
}

QString LocalPathOf(const QUrl& url) {
  if (!url.isValid() || !url.isLocalFile()) return QString();
  const QByteArray raw = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  const QString path = url.toLocalFile();
  // A replacement character means the bytes were not valid text; unless re-encoding the name gives
  // back the raw bytes, the path is refused.
  if (path.contains(QChar::ReplacementCharacter) && QFile::encodeName(path) != raw)
    return QString();
  return QDir::toNativeSeparators(path);
}

QStringList DroppedPaths(const QMimeData* data) {
  QStringList paths;
  if (!data) return paths;
  for (const QUrl& url : data->urls())
    if (const QString path = LocalPathOf(url); !path.isEmpty()) paths << path;
  return paths;
}
