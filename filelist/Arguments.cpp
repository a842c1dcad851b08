/*
 * Turns start-up arguments into native paths. File URLs go through LocalPathOf, other URLs are
 * dropped, and everything else is resolved against the working folder.
 */
#include "filelist/Arguments.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include "filelist/DragDrop.h"

QStringList PathsFromArguments(const QStringList& arguments, const QString& workingFolder) {
  // The scheme needs at least two characters before "://", so a one-letter drive such as "C:" is
  // never taken for one.
  static const QRegularExpression otherUrl(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+://"));
  QStringList paths;
  for (const QString& argument : arguments) {
    if (argument.isEmpty()) continue;
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
      if (const QString path = LocalPathOf(QUrl(argument)); !path.isEmpty()) paths << path;
    } else if (!otherUrl.match(argument).hasMatch()) {
      paths << QDir::toNativeSeparators(QDir(workingFolder).absoluteFilePath(argument));
    }
  }
  return paths;
}
