#pragma once

#include <QString>

// Where a row's result goes: the output folder with option 1, the source's own folder with
// option 2, nothing (empty) with neither. The result keeps its source's name.
QString OutputPathFor(const QString& source, bool option1, bool option2,
                      const QString& outputFolderText);
