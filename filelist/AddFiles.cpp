#include "filelist/AddFiles.h"

#include "base/Paths.h"

namespace {

// A bare name never holds a separator; a full path always does.
bool HoldsSeparator(const QString& piece) {
  return piece.contains(PathSeparator()) || piece.contains(QLatin1Char('/'));
}

}  // namespace

QStringList PathsFromFileDialog(const QString& answer) {
  if (answer.isEmpty()) return {};
  const QStringList pieces = answer.split(QChar(0));
  if (pieces.size() == 1) return pieces;
  if (HoldsSeparator(pieces[1])) return pieces;  // files from several folders: full paths
  QStringList paths;
  for (qsizetype i = 1; i < pieces.size(); ++i)
    paths << CollapseBackslashes(pieces[0] + PathSeparator() + pieces[i]);
  return paths;
}
