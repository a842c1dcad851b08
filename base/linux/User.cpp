// Who the user is on Linux, and where their settings live.
#include <QSettings>
#include <QStandardPaths>

#include <unistd.h>

#include "base/Platform.h"

namespace Platform {

std::unique_ptr<QSettings> UserSettings(const QString& organisation, const QString& application) {
  return std::make_unique<QSettings>(
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
          organisation + QLatin1Char('/') + application + QStringLiteral(".conf"),
      QSettings::IniFormat);
}

QString UserId() {
  return QString::number(::getuid());
}

}  // namespace Platform
