#pragma once

#include <QString>

// What both implementations of the platform unit tell the user, spelt once: the batch and its
// closing list show these words, and the tests expect them.
namespace Platform::Texts {

inline QString NoSuchFile() {
  return QStringLiteral("the file does not exist");
}
inline QString PermissionDenied() {
  return QStringLiteral("the file cannot be reached: permission denied");
}
inline QString PathTooLong() {
  return QStringLiteral("the path is too long");
}
inline QString Unreachable(const QString& reason) {
  return QStringLiteral("the file cannot be reached: ") + reason;
}
inline QString Unreadable(const QString& reason) {
  return QStringLiteral("it cannot be read: ") + reason;
}
inline QString NotRegularFile() {
  return QStringLiteral("it is not a regular file");
}
// No partial copy could be made beside the destination; the reason when the system gave one.
inline QString NoFileInFolder(const QString& reason = {}) {
  const QString text = QStringLiteral("no file can be made in its folder");
  return reason.isEmpty() ? text : text + QStringLiteral(": ") + reason;
}
inline QString ChangedMeanwhile() {
  return QStringLiteral("another program changed the file meanwhile");
}
inline QString Stopped() {
  return QStringLiteral("stopped");
}
inline QString LeadsToNoFile(const QString& link) {
  return QStringLiteral("%1 is a link that leads to no file").arg(link);
}
// What lies below another user's folder is his to change, links included; another user's link
// leads wherever he likes, into the user's own folders too.
inline QString OthersFolder(const QString& folder) {
  return QStringLiteral("%1 is a folder of another user's, and no result is written through it")
      .arg(folder);
}
inline QString OthersLink(const QString& link) {
  return QStringLiteral("%1 is a link of another user's, and is not followed").arg(link);
}
inline QString CannotList(const QString& folder, const QString& reason) {
  return QStringLiteral("Cannot list %1: %2").arg(folder, reason);
}
inline QString CannotCreateFolder(const QString& folder, const QString& reason) {
  return QStringLiteral("Cannot create the temporary folder %1: %2").arg(folder, reason);
}
inline QString NoTemporaryFolder(const QString& folder) {
  return QStringLiteral("The temporary folder %1 is not there.").arg(folder);
}
inline QString NotYourFolder(const QString& folder) {
  return QStringLiteral("The temporary folder %1 is not a folder of yours and is not used.")
      .arg(folder);
}
inline QString CannotMakePrivate(const QString& folder) {
  return QStringLiteral("Cannot make the temporary folder %1 private.").arg(folder);
}

}  // namespace Platform::Texts
