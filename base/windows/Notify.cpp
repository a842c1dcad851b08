// Desktop notifications on Windows: the balloon of a tray icon shown for as long as it lasts.
#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include "base/Platform.h"

namespace Platform {

void Notify(const QString& title, const QString& text) {
  if (!QSystemTrayIcon::isSystemTrayAvailable() || !qApp) return;
  auto* icon = new QSystemTrayIcon(QApplication::windowIcon(), qApp);
  icon->show();
  icon->showMessage(title, text, QSystemTrayIcon::Information);
  // The icon goes when its message has been seen, or after a while; the message stays in
  // the notification centre.
  QObject::connect(icon, &QSystemTrayIcon::messageClicked, icon, &QObject::deleteLater);
  QTimer::singleShot(15000, icon, &QObject::deleteLater);
}

}  // namespace Platform
