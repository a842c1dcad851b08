#include "convert/WorkFolder.h"

#include <QDir>
#include <QStandardPaths>

QString TemporaryFolder() {
  const QString temp = qEnvironmentVariable("TEMP");
  if (!temp.isEmpty()) return temp;
  return QDir::toNativeSeparators(QDir::tempPath());
}

namespace {

struct Opened {
  Outcome<> usable;        // the folder opened and programs may run in it
  bool elsewhere = false;  // the folder cannot be had here, but maybe in another place
};

Opened OpenWhereProgramsRun(Platform::PrivateFolder& folder, const QString& parent) {
  const QString name = WorkFolderName();
  if (Outcome<> opened = folder.open(parent, name); !opened.ok()) {
    // A name that is there yet cannot be used was taken by somebody else first; a missing T
    // is the user's to mend.
    return {opened, Platform::AttributesOf(folder.displayName()) != -1};
  }
  const Outcome<> programs = Platform::ProgramsCanRun(folder.path());
  if (programs.ok()) return {};
  folder.removeIfEmpty();
  return {Outcome<>::Failed(QStringLiteral("The encoder cannot run from the temporary folder %1: "
                                           "%2. Set TEMP to a folder where programs may run.")
                                .arg(folder.displayName(), programs.reason())),
          true};
}

}  // namespace

QString WorkFolderName(const QString& userId) {
  return QStringLiteral("clipvario-") + userId;
}

QString FallbackWorkParent() {
  return QDir::toNativeSeparators(
      QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

Outcome<QString> PrivateWorkFolder(Platform::PrivateFolder& folder, const QString& temporaryFolder,
                                   const QString& fallbackFolder) {
  const Opened inTemp = OpenWhereProgramsRun(folder, temporaryFolder);
  if (inTemp.usable.ok()) return folder.path();
  if (inTemp.elsewhere && !fallbackFolder.isEmpty() && QDir().mkpath(fallbackFolder) &&
      OpenWhereProgramsRun(folder, fallbackFolder).usable.ok())
    return folder.path();
  return Failure{inTemp.usable.reason(), ErrorCode::PermissionDenied};
}
