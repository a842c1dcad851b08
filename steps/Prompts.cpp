/*
 * Shapes a file dialog's picked paths into the single NUL-separated string that Prompts::openFiles
 * promises.
 */
#include "steps/Prompts.h"

#include <QDir>
#include <QFileInfo>

QString FileDialogAnswer(const QStringList& pickedPaths) {
  if (pickedPaths.isEmpty()) return QString();
  if (pickedPaths.size() == 1) return QDir::toNativeSeparators(pickedPaths.first());
  const QString folder = QFileInfo(pickedPaths.first()).absolutePath();
  QStringList pieces{QDir::toNativeSeparators(folder)};
  for (const QString& path : pickedPaths) {
    const QFileInfo picked(path);
    if (picked.absolutePath() != folder) {
      // Names alone would all land in the first file's folder.
      pieces.clear();
      for (const QString& full : pickedPaths) pieces << QDir::toNativeSeparators(full);
      break;
    }
    pieces << picked.fileName();
  }
  // NUL cannot occur inside a path, so it splits the answer unambiguously.
  return pieces.join(QChar(0));
}
