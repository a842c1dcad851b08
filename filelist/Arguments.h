#pragma once

#include <QString>
#include <QStringList>

// The files and folders the program is started with ("Open with", a command line): paths, or
// file:// URLs as file managers pass them, in the system's own style. A relative path is taken
// from `workingFolder`; another kind of URL, or a name that is not valid text, is left out.
QStringList PathsFromArguments(const QStringList& arguments, const QString& workingFolder);
