#include "filelist/AddFiles.h"

#include "convert/PathUtils.h"

QStringList PathsFromFileDialog(const QString& answer) {
  if (answer.isEmpty()) return {};
  const QStringList pieces = answer.split(QChar(0));
  if (pieces.size() == 1) return pieces;
  QStringList paths;
  for (qsizetype i = 1; i < pieces.size(); ++i)
    paths << CollapseBackslashes(pieces[0] + PathSeparator() + pieces[i]);
  return paths;
}
