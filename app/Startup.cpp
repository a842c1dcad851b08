/*
 * Start-up helpers: the message-box title cut from the product name, the desktop folder used as
 * the default output folder, and an occasional opening of the home page.
 */
#include "app/Startup.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTime>

#include "base/Paths.h"
#include "steps/FailureGuard.h"
#include "steps/Prompts.h"

QString ApplicationTitle(const QString& productName) {
  QString title = productName;
  // The loop cuts at least once. For example, "Ab Cd Ef" becomes "Ab Cd", which is within 40
  // characters, so the loop stops.
  do {
    const qsizetype blank = title.lastIndexOf(QLatin1Char(' '));
    if (blank < 0) break;
    title.truncate(blank);
  } while (title.size() > 40);
  return title;
}

Outcome<QString> DesktopFolderPath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // Falls back to the home folder when there is no desktop folder or it is not a directory.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  if (folder.isEmpty() || !QFileInfo(folder).isDir())
    return Failure{QStringLiteral("The desktop folder cannot be determined."),
                   ErrorCode::PathNotFound};
  return WithTrailingSeparator(QDir::toNativeSeparators(folder));
}

int HomePageChance() {
  // Two starts in the same second draw the same number.
  QRandomGenerator generator(
      static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
  // generateDouble is from 0 up to but not including 1, so the truncated product is 0 to 99, and
  // adding 1 gives 1 to 100.
  return static_cast<int>(generator.generateDouble() * 100.0) + 1;
}

void MaybeOpenHomePage(Prompts& prompts, const std::function<int()>& chance) {
  // The draw is passed in, so a caller can fix it.
  if (chance() == 7) prompts.openWebAddress(kHomePage);
}
