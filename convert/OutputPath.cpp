/*
 * Builds where a converted file goes, the source's name joined to the chosen folder with folded
 * separators, and picks a numbered variant of a name that is already taken.
 */
#include "convert/OutputPath.h"

#include "base/Paths.h"

QString OutputPathFor(const QString& source, bool option1, bool option2,
                      const QString& outputFolderText) {
  const QString name = FileNameOfPath(source);
  QString output;
  if (option1)
    output = outputFolderText + PathSeparator() + name;
  else if (option2)
    output = FolderOfPath(source) + PathSeparator() + name;
  else
    return QString();
  return CollapseBackslashes(output);
}

QString FreeName(const QString& name, const std::function<bool(const QString&)>& taken) {
  // The extension is what follows the last period, unless that period starts the name.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // A period at the start is part of the stem, so ".profile" becomes ".profile (2)" and "clip.mp4"
  // becomes "clip (2).mp4".
  const QString stem = dot > 0 ? name.left(dot) : name;
  const QString extension = dot > 0 ? name.mid(dot) : QString();
  // There is no upper bound: the loop ends only when `taken` refuses a name.
  for (int n = 2;; ++n)
    if (const QString free = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        !taken(free))
      return free;
}
