// Desktop notifications on Linux: the freedesktop notification server on the session bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "base/Platform.h"

namespace Platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Hears the server tell of one notification: its offer taken, or the notification gone. It
// listens before the notification is sent, so no signal can pass before it knows the id.
class OfferListener : public QObject {
  Q_OBJECT
 public:
  OfferListener(QDBusConnection bus, std::function<void()> taken)
      : QObject(QCoreApplication::instance()), bus_(std::move(bus)), taken_(std::move(taken)) {
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(invoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(closed(uint, uint)));
  }
  ~OfferListener() override {
    bus_.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(invoked(uint, QString)));
    bus_.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(closed(uint, uint)));
  }
  void shown(uint id) { id_ = id; }

 public slots:
  void invoked(uint id, const QString&) {
    if (id_ == 0 || id != id_) return;
    id_ = 0;  // taken once, though a server may send both the default and the button
    taken_();
    deleteLater();
  }
  void closed(uint id, uint) {
    if (id_ != 0 && id == id_) deleteLater();
  }

 private:
  QDBusConnection bus_;
  std::function<void()> taken_;
  uint id_ = 0;
};

}  // namespace

void Notify(const QString& title, const QString& text, const NotifyOffer& offer) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // Actions come as pairs of key and label; "default" is a click on the notification itself.
  QStringList actions;
  if (offer.taken)
    actions << QStringLiteral("default") << offer.label << QStringLiteral("open") << offer.label;
  // Application, id to replace, icon, summary, body, actions, hints, timeout (server's own).
  call << QStringLiteral("Clipvario") << 0u << QStringLiteral("clipvario") << title << text
       << actions << QVariantMap() << -1;
  // Not waited for: a desktop without a server, or without a session bus, shows nothing.
  if (!offer.taken || !bus.isConnected()) {
    bus.asyncCall(call);
    return;
  }
  auto* listener = new OfferListener(bus, offer.taken);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), listener);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, listener,
                   [listener](QDBusPendingCallWatcher* answer) {
                     answer->deleteLater();
                     const QDBusPendingReply<uint> id = *answer;
                     if (id.isError() || id.value() == 0) return listener->deleteLater();
                     listener->shown(id.value());
                   });
}

}  // namespace Platform

#include "Notify.moc"
