#pragma once

#include <QString>

// Where each error report comes from, as its box names it: the window's procedures, and the
// folder walk that two of them run. They are fixed texts that users quote
// (docs/CONVENTIONS.md).
namespace Location {

// "in <project>.<module>.<procedure> ", ending in the one blank that the box puts "at line N"
// straight after.
inline QString In(const char* project, const char* module, const char* procedure) {
  return QStringLiteral("in %1.%2.%3 ")
      .arg(QLatin1String(project), QLatin1String(module), QLatin1String(procedure));
}
inline QString OfForm(const char* procedure) {
  return In("Spedrix2021/08/31", "Form1", procedure);
}

inline const QString FormLoad = OfForm("Form_Load");
inline const QString AddFiles = OfForm("PushButton1_Click");
inline const QString Convert = OfForm("PushButton2_Click");
inline const QString AddFolder = OfForm("PushButton3_Click");
inline const QString ClearList = OfForm("PushButton4_Click");
inline const QString LoadSamples = OfForm("PushButton5_Click");
inline const QString OutputFolder = OfForm("PushButton7_Click");
inline const QString Drop = OfForm("ListView1_OLEDragDrop");
inline const QString FolderWalk = In("Tarnquist2021/08/31", "AddFolder", "GetSubDirectories2016");

}  // namespace Location
