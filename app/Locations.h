#pragma once

#include <QString>

// Where each error report comes from, as its box names it: the window's procedures, and the
// folder walk that two of them run. Each ends in one blank. They are fixed texts that users
// quote (docs/CONVENTIONS.md).
namespace Location {
inline const QString FormLoad = QStringLiteral("in Spedrix2021/08/31.Form1.Form_Load ");
inline const QString AddFiles = QStringLiteral("in Spedrix2021/08/31.Form1.PushButton1_Click ");
inline const QString Convert = QStringLiteral("in Spedrix2021/08/31.Form1.PushButton2_Click ");
inline const QString AddFolder = QStringLiteral("in Spedrix2021/08/31.Form1.PushButton3_Click ");
inline const QString ClearList = QStringLiteral("in Spedrix2021/08/31.Form1.PushButton4_Click ");
inline const QString LoadSamples = QStringLiteral("in Spedrix2021/08/31.Form1.PushButton5_Click ");
inline const QString OutputFolder = QStringLiteral("in Spedrix2021/08/31.Form1.PushButton7_Click ");
inline const QString Drop = QStringLiteral("in Spedrix2021/08/31.Form1.ListView1_OLEDragDrop ");
inline const QString FolderWalk =
    QStringLiteral("in Tarnquist2021/08/31.AddFolder.GetSubDirectories2016 ");
}  // namespace Location
