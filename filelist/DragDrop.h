#pragma once

#include <QStringList>

class QMimeData;

// True when the dragged data holds a list of local files (the no-drop effect otherwise).
bool HoldsFileList(const QMimeData* data);
// The dragged files and folders as local paths, in the order the source lists them.
QStringList DroppedPaths(const QMimeData* data);
