#pragma once

#include <QString>
#include <QStringList>

inline const QString kAddFilesTitle =
    QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
inline const QString kAddFilesFilter = QStringLiteral("MP4 Files (*.mp4)");

// The file dialog's answer as list rows: one path as it is; the folder followed by names
// becomes folder + separator + name for each, with doubled separators folded; full paths
// (files from several folders) stay as they are.
QStringList PathsFromFileDialog(const QString& answer);
