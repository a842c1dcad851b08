#pragma once

#include <QStringList>

class QMimeData;
class QUrl;

// True when the dragged data holds a list of local files (the no-drop effect otherwise).
bool HoldsFileList(const QMimeData* data);
// A file:// URL as a local path in the system's own style; empty for other URLs and for a name
// that is not valid text (it would decode to another name, maybe a sibling's).
QString LocalPathOf(const QUrl& url);
// The dragged files and folders as local paths, in the order the source lists them.
QStringList DroppedPaths(const QMimeData* data);
