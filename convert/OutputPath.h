#pragma once

#include <QString>
#include <functional>

// Where a row's result goes: the output folder with option 1, the source's own folder with
// option 2, nothing (empty) with neither. The result keeps its source's name.
QString OutputPathFor(const QString& source, bool option1, bool option2,
                      const QString& outputFolderText);

// The first name "NAME (2).EXT", "NAME (3).EXT", ... that `taken` does not refuse: where a
// result goes when another result of the same batch took its own name, as cameras that
// restart their numbering give two files one name. A name without an extension gets none.
QString FreeName(const QString& name, const std::function<bool(const QString&)>& taken);
