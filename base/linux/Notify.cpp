// Desktop notifications on Linux: the freedesktop notification server on the session bus.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

#include "base/Platform.h"

namespace Platform {

void Notify(const QString& title, const QString& text) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // Application, id to replace, icon, summary, body, actions, hints, timeout (server's own).
  call << QStringLiteral("Clipvario") << 0u << QStringLiteral("clipvario") << title << text
       << QStringList() << QVariantMap() << -1;
  // Not waited for: a desktop without a server, or without a session bus, shows nothing.
  QDBusConnection::sessionBus().asyncCall(call);
}

}  // namespace Platform
