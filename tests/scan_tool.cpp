// Scans a folder as "Add All MP4 File(s) In Folder" does and prints every row it would add,
// one per line; error boxes go to standard error, each line starting "box: ". The folder-scan tests
// run it as another user, where file permissions must hold even when the tests run as root.
//   clipvario_scan_tool FOLDER PATTERN

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

#include "ScriptedPrompts.h"
#include "app/Locations.h"
#include "base/Paths.h"
#include "filelist/AddFolder.h"

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: clipvario_scan_tool FOLDER PATTERN\n");
    return 2;
  }
  ScriptedPrompts prompts;
  FolderScan scan(prompts, Location::FolderWalk,
                  [](const QString& row) { std::printf("%s\n", row.toUtf8().constData()); });
  QStringList scanList{CollapseBackslashes(QString::fromLocal8Bit(argv[1]) + QDir::separator())};
  scan.GetSubDirectories2016(scanList, true);
  for (const QString& entry : scanList)
    scan.AddMatchingFiles(entry, QString::fromLocal8Bit(argv[2]));
  for (const QString& message : prompts.messages())
    std::fprintf(stderr, "box: %s\n", message.toUtf8().constData());
  return 0;
}
