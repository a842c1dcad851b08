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
