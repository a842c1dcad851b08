// Who the user is on Windows, and where their settings live.
#include <QSettings>
#include <vector>

#include <windows.h>

#include "base/windows/Internal.h"

namespace Platform {
using namespace Internal;

std::unique_ptr<QSettings> UserSettings(const QString& organisation, const QString& application) {
  auto registry = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                              organisation, application);
  registry->setFallbacksEnabled(false);
  return registry;
}

QString UserId() {
  std::vector<BYTE> buffer;
  const PSID sid = UserSid(buffer);
  if (!sid || !::IsValidSid(sid) || *::GetSidSubAuthorityCount(sid) == 0)
    return QStringLiteral("user");
  // The relative identifier: short, and this user's alone on the machine.
  return QString::number(*::GetSidSubAuthority(sid, *::GetSidSubAuthorityCount(sid) - 1));
}

}  // namespace Platform
