// Where a result may be written on Linux: a path taken part by part, links judged on the way.
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <cerrno>
#include <climits>

#include "base/PlatformTexts.h"
#include "base/linux/Internal.h"

namespace Platform {
namespace Internal {
namespace {

// Another user may have put an entry into a folder that others can write to: world-writable,
// or writable by a group that is not the user's own.
bool OthersMayWrite(const struct stat& folder) {
  return (folder.st_mode & S_IWOTH) || ((folder.st_mode & S_IWGRP) && folder.st_gid != ::getegid());
}

// An entry put there by the user or by the administrator, who could write anywhere anyway.
bool Trusted(const struct stat& entry) {
  return entry.st_uid == ::geteuid() || entry.st_uid == 0;
}

// /proc's links to open files lead to the open file itself, not to a path: only the kernel can
// follow them.
bool OnProc(int folder) {
  struct statfs info;
  constexpr long kProcMagic = 0x9fa0;
  return ::fstatfs(folder, &info) == 0 && info.f_type == kProcMagic;
}

QList<QByteArray> PartsOf(const QByteArray& path) {
  QList<QByteArray> parts;
  for (const QByteArray& part : path.split('/'))
    if (!part.isEmpty() && part != ".") parts << part;
  return parts;
}

QByteArray Joined(const QByteArray& folder, const QByteArray& name) {
  if (folder.isEmpty()) return name;
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

}  // namespace

Place Resolve(const QByteArray& path, bool toFolder) {
  Place place;
  const auto refuse = [&](const QString& reason) {
    place.folder.reset();
    place.refusal = reason;
    return std::move(place);
  };
  const auto shown = [](const QByteArray& bytes) { return QFile::decodeName(bytes); };
  const bool rooted = path.startsWith('/');
  Descriptor here(::open(rooted ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  QByteArray text = rooted ? "/" : "";
  QList<QByteArray> parts = PartsOf(path);
  if (parts.isEmpty() && !toFolder) return refuse(QStringLiteral("it is not a file"));
  int links = 0;
  QByteArray finalLink;  // the link met first in the last part's place
  while (!parts.isEmpty()) {
    const QByteArray name = parts.takeFirst();
    const bool last = parts.isEmpty() && !toFolder;
    const QByteArray named = Joined(text, name);
    place.name = name;
    place.path = named;
    struct stat folder, info;
    if (!here || ::fstat(here.get(), &folder) != 0)
      return refuse(Texts::NoFileInFolder(Reason(errno)));
    if (name == "..") {
      here = Descriptor(::openat(here.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      text = named;
      if (last) return refuse(QStringLiteral("%1 is a folder").arg(shown(text)));
      continue;
    }
    if (::fstatat(here.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (!last || errno != ENOENT) return refuse(Texts::NoFileInFolder(Reason(errno)));
      if (place.throughLink) return refuse(Texts::LeadsToNoFile(shown(finalLink)));
      break;  // a new file
    }
    if (S_ISLNK(info.st_mode)) {
      if (OthersMayWrite(folder) && !Trusted(info))
        return refuse(QStringLiteral("%1 is a link of another user's in a folder that others can "
                                     "write to, and is not followed")
                          .arg(shown(named)));
      if (!Trusted(info)) return refuse(Texts::OthersLink(shown(named)));
      if (++links > 40) return refuse(QStringLiteral("%1: %2").arg(shown(named), Reason(ELOOP)));
      if (!last && OnProc(here.get())) {
        here = Descriptor(::openat(here.get(), name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        text = named;
        continue;
      }
      char target[PATH_MAX];
      const ssize_t size = ::readlinkat(here.get(), name.constData(), target, sizeof target - 1);
      if (size <= 0) return refuse(Texts::NoFileInFolder(Reason(errno)));
      const QByteArray to(target, size);
      if (to.startsWith('/')) {
        here = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        text = "/";
      }
      parts = PartsOf(to) + parts;
      if (last && !place.throughLink) finalLink = named;
      place.throughLink = last || place.throughLink;
      if (parts.isEmpty()) return refuse(QStringLiteral("%1 leads to no file").arg(shown(named)));
      continue;
    }
    if (!last) {
      if (!S_ISDIR(info.st_mode)) return refuse(Texts::NoFileInFolder(Reason(ENOTDIR)));
      if (!Trusted(info)) return refuse(Texts::OthersFolder(shown(named)));
      Descriptor next(
          ::openat(here.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      struct stat opened;
      if (!next || ::fstat(next.get(), &opened) != 0 || opened.st_ino != info.st_ino ||
          opened.st_dev != info.st_dev)
        return refuse(QStringLiteral("%1 changed while it was looked at").arg(shown(named)));
      here = std::move(next);
      text = named;
      continue;
    }
    if (!S_ISREG(info.st_mode))
      return refuse(QStringLiteral("%1 is not a regular file").arg(shown(named)));
    if (OthersMayWrite(folder) && !Trusted(info))
      return refuse(QStringLiteral("%1 belongs to another user in a folder that others can write "
                                   "to, and is not replaced")
                        .arg(shown(named)));
  }
  place.folder = std::move(here);
  return place;
}

}  // namespace Internal

using namespace Internal;

WriteTarget ReplaceTarget(const QString& path) {
  Place place = Resolve(Encoded(path));
  if (!place.refusal.isEmpty()) return {QString(), Outcome<>::Failed(place.refusal)};
  return {place.throughLink ? QFile::decodeName(place.path) : path, {}};
}

HeldFolder::~HeldFolder() {
  if (handle_ >= 0) ::close(int(handle_));
}

Outcome<> HeldFolder::open(const QString& folder) {
  Place place = Resolve(Encoded(folder), true);
  if (!place.refusal.isEmpty()) return Outcome<>::Failed(place.refusal);
  // Reached through /proc, the folder's path leads to the open folder itself.
  const QString reach = QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(place.folder.get());
  struct stat held, through;
  if (::fstat(place.folder.get(), &held) != 0 ||
      ::stat(Encoded(reach).constData(), &through) != 0 || held.st_ino != through.st_ino ||
      held.st_dev != through.st_dev)
    return Outcome<>::Failed(QStringLiteral("/proc is not available"));
  if (handle_ >= 0) ::close(int(handle_));
  handle_ = place.folder.release();
  folder_ = folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
  reach_ = reach;
  return {};
}

QString HeldFolder::pathOf(const QString& name) const {
  return reach_ + QLatin1Char('/') + name;
}

QString HeldFolder::told(const QString& text) const {
  if (reach_.isEmpty()) return text;
  return QString(text).replace(reach_ + QLatin1Char('/'), folder_ + QLatin1Char('/'));
}

}  // namespace Platform
