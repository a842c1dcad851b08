// Where a result may be written on Linux: a path taken part by part, links judged on the way.
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <optional>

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

QString Shown(const QByteArray& bytes) {
  return QFile::decodeName(bytes);
}

// A walk down a path: the folder reached, held open, and its path as text; the parts left.
struct Walk {
  Descriptor here;
  QByteArray text;
  QList<QByteArray> parts;
  int links = 0;
  QByteArray finalLink;  // the link met first in the last part's place
};

// One part of the path, looked at from the folder reached.
struct Part {
  QByteArray name, named;
  bool last = false;         // the file's own name
  struct stat folder, info;  // the folder it is in, and it (a link itself, not followed)
};

// A link in the path: judged, then its target's parts go first. An empty answer goes on.
std::optional<QString> FollowLink(Walk& walk, Place& place, const Part& part) {
  if (OthersMayWrite(part.folder) && !Trusted(part.info))
    return QStringLiteral(
               "%1 is a link of another user's in a folder that others can write to, "
               "and is not followed")
        .arg(Shown(part.named));
  if (!Trusted(part.info)) return Texts::OthersLink(Shown(part.named));
  if (++walk.links > 40) return QStringLiteral("%1: %2").arg(Shown(part.named), Reason(ELOOP));
  if (!part.last && OnProc(walk.here.get())) {
    walk.here = Descriptor(
        ::openat(walk.here.get(), part.name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    walk.text = part.named;
    return std::nullopt;
  }
  char target[PATH_MAX];
  const ssize_t size =
      ::readlinkat(walk.here.get(), part.name.constData(), target, sizeof target - 1);
  if (size <= 0) return Texts::NoFileInFolder(Reason(errno));
  const QByteArray to(target, size);
  if (to.startsWith('/')) {
    walk.here = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    walk.text = "/";
  }
  walk.parts = PartsOf(to) + walk.parts;
  if (part.last && !place.throughLink) walk.finalLink = part.named;
  place.throughLink = part.last || place.throughLink;
  if (walk.parts.isEmpty()) return QStringLiteral("%1 leads to no file").arg(Shown(part.named));
  return std::nullopt;
}

// A folder on the way: entered only if it is the user's or the administrator's, and still the
// one looked at once it is open. An empty answer goes on.
std::optional<QString> EnterFolder(Walk& walk, const Part& part) {
  if (!S_ISDIR(part.info.st_mode)) return Texts::NoFileInFolder(Reason(ENOTDIR));
  if (!Trusted(part.info)) return Texts::OthersFolder(Shown(part.named));
  Descriptor next(::openat(walk.here.get(), part.name.constData(),
                           O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened;
  if (!next || ::fstat(next.get(), &opened) != 0 || opened.st_ino != part.info.st_ino ||
      opened.st_dev != part.info.st_dev)
    return QStringLiteral("%1 changed while it was looked at").arg(Shown(part.named));
  walk.here = std::move(next);
  walk.text = part.named;
  return std::nullopt;
}

// The file itself, when it is there: a regular file, not another user's where others write.
std::optional<QString> FileRefusal(const Part& part) {
  if (!S_ISREG(part.info.st_mode))
    return QStringLiteral("%1 is not a regular file").arg(Shown(part.named));
  if (OthersMayWrite(part.folder) && !Trusted(part.info))
    return QStringLiteral(
               "%1 belongs to another user in a folder that others can write to, and "
               "is not replaced")
        .arg(Shown(part.named));
  return std::nullopt;
}

}  // namespace

Place Resolve(const QByteArray& path, bool toFolder) {
  Place place;
  const auto refuse = [&](const QString& reason) {
    place.folder.reset();
    place.refusal = reason;
    return std::move(place);
  };
  const bool rooted = path.startsWith('/');
  Walk walk;
  walk.here = Descriptor(::open(rooted ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  walk.text = rooted ? "/" : "";
  walk.parts = PartsOf(path);
  if (walk.parts.isEmpty() && !toFolder) return refuse(QStringLiteral("it is not a file"));
  while (!walk.parts.isEmpty()) {
    Part part;
    part.name = walk.parts.takeFirst();
    part.last = walk.parts.isEmpty() && !toFolder;
    part.named = Joined(walk.text, part.name);
    place.name = part.name;
    place.path = part.named;
    if (!walk.here || ::fstat(walk.here.get(), &part.folder) != 0)
      return refuse(Texts::NoFileInFolder(Reason(errno)));
    if (part.name == "..") {
      walk.here = Descriptor(::openat(walk.here.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      walk.text = part.named;
      if (part.last) return refuse(QStringLiteral("%1 is a folder").arg(Shown(walk.text)));
      continue;
    }
    if (::fstatat(walk.here.get(), part.name.constData(), &part.info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (!part.last || errno != ENOENT) return refuse(Texts::NoFileInFolder(Reason(errno)));
      if (place.throughLink) return refuse(Texts::LeadsToNoFile(Shown(walk.finalLink)));
      break;  // a new file
    }
    const std::optional<QString> refusal = S_ISLNK(part.info.st_mode)
                                               ? FollowLink(walk, place, part)
                                           : !part.last ? EnterFolder(walk, part)
                                                        : FileRefusal(part);
    if (refusal) return refuse(*refusal);
  }
  place.folder = std::move(walk.here);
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
