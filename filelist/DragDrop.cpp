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

QStringList DroppedPaths(const QMimeData* data) {
  QStringList paths;
  if (!data) return paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    // A name that is not valid text would decode to another name, maybe a sibling's.
    const QByteArray raw = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString path = url.toLocalFile();
    if (path.contains(QChar::ReplacementCharacter) && QFile::encodeName(path) != raw) continue;
    paths << QDir::toNativeSeparators(path);
  }
  return paths;
}
