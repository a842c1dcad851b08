// Copies on Linux: a result put in place in one step, partial copies, the carried encoder.
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <optional>

#include "base/PlatformTexts.h"
#include "base/linux/Internal.h"

namespace Platform {
using namespace Internal;
namespace {

// A piece small enough that the window keeps answering between two of them even on a slow
// disk, large enough that the calls cost nothing next to the bytes.
constexpr size_t kPiece = 8u << 20;

// Copies one piece, in the kernel where the system can: the bytes copied, 0 at the end, -1 on
// an error (errno says which).
ssize_t CopyPiece(int from, int to, bool& kernel) {
  if (kernel) {
    for (;;) {
      const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kPiece, 0);
      if (n >= 0) return n;
      if (errno != EINTR) break;
    }
    kernel = false;  // not supported here: a plain loop from the current offsets
  }
  char buffer[1 << 16];
  size_t piece = 0;
  while (piece < kPiece) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, size_t(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      done += w;
    }
    piece += size_t(n);
  }
  return ssize_t(piece);
}

// Copies every byte of one open file into another, piece by piece.
bool CopyDescriptor(int from, int to, const KeepGoing& keepGoing, bool& stopped) {
  bool kernel = true;
  off_t written = 0, settled = 0;
  for (;;) {
    if (keepGoing && !keepGoing()) {
      stopped = true;
      return false;
    }
    const ssize_t n = CopyPiece(from, to, kernel);
    if (n <= 0) return n == 0;
    // Each piece starts for the disk as soon as it is copied, and the one before it is waited
    // for: the flush before the rename then has little left to write, and the window does not
    // stall at the end of a large copy.
    ::sync_file_range(to, written, n, SYNC_FILE_RANGE_WRITE);
    if (written > settled)
      ::sync_file_range(
          to, settled, written - settled,
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    settled = written;
    written += n;
  }
}

// The names of a file's extended attributes, each ended by a NUL; none where the file system
// keeps none.
QByteArray AttributeNames(int fd) {
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size <= 0) return {};
    QByteArray names(size, Qt::Uninitialized);
    const ssize_t got = ::flistxattr(fd, names.data(), size_t(size));
    if (got >= 0) return names.left(got);
    if (errno != ERANGE) return {};  // else it grew meanwhile
  }
}

std::optional<QByteArray> AttributeValue(int fd, const char* name) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return std::nullopt;
    QByteArray value(size, Qt::Uninitialized);
    const ssize_t got = ::fgetxattr(fd, name, value.data(), size_t(size));
    if (got >= 0) return value.left(got);
    if (errno != ERANGE) return std::nullopt;
  }
}

bool Listed(const QByteArray& names, const char* name) {
  for (qsizetype at = 0; at < names.size(); at += qstrlen(names.constData() + at) + 1)
    if (qstrcmp(names.constData() + at, name) == 0) return true;
  return false;
}

// Gives the copy the extended attributes of the file it replaces, its ACL among them, as far as
// the process may read and set them. One the replaced file lacks goes: an ACL the copy took
// from its folder's default would let in users the file kept out.
void CarryAttributes(int replaced, int copy) {
  const QByteArray had = AttributeNames(replaced);
  const QByteArray got = AttributeNames(copy);
  for (qsizetype at = 0; at < got.size(); at += qstrlen(got.constData() + at) + 1)
    if (!Listed(had, got.constData() + at)) ::fremovexattr(copy, got.constData() + at);
  for (qsizetype at = 0; at < had.size(); at += qstrlen(had.constData() + at) + 1) {
    const char* name = had.constData() + at;
    if (const auto value = AttributeValue(replaced, name))
      ::fsetxattr(copy, name, value->constData(), size_t(value->size()), 0);
  }
}

// Gives the copy what the file it replaces was: its owner and group where allowed, its
// extended attributes and ACL, its permissions and its times, so that the user's file keeps
// its place among their files by date. What cannot be given is left as it is.
void CarryOver(int folder, const QByteArray& name, const struct stat& old, int copy) {
  struct stat made;
  if (::fstat(copy, &made) == 0 && (old.st_uid != made.st_uid || old.st_gid != made.st_gid))
    if (::fchown(copy, old.st_uid, old.st_gid) != 0) [[maybe_unused]]
      const int ignored = ::fchown(copy, -1, old.st_gid);
  // After the owner: a change of owner drops a file's capabilities.
  if (S_ISREG(old.st_mode)) {
    // Without blocking, in case it was swapped for a pipe meanwhile.
    const Descriptor replaced(::openat(folder, name.constData(),
                                       O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (replaced) CarryAttributes(replaced.get(), copy);
  }
  // After the ACL, which sets the mode bits too.
  ::fchmod(copy, old.st_mode & 07777);
  const struct timespec times[2] = {old.st_atim, old.st_mtim};
  ::futimens(copy, times);
}

}  // namespace

Outcome<> ReplaceWithCopy(const QString& source, const QString& destination,
                          const KeepGoing& keepGoing, FileIdentity* copied,
                          const QString& partialName, const FileIdentity* unchanged) {
  // Without blocking: a named pipe would wait for a writer for ever.
  Descriptor from(
      ::open(Encoded(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!from) return Outcome<>::Failed(Texts::Unreadable(Reason(errno)));
  struct stat info;
  if (::fstat(from.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return Outcome<>::Failed(Texts::NotRegularFile());
  ::fcntl(from.get(), F_SETFL, ::fcntl(from.get(), F_GETFL) & ~O_NONBLOCK);
  if (copied) *copied = IdentityFrom(info);

  // Everything below happens in the folder as it was found, whatever its path leads to later.
  const Place place = Resolve(Encoded(destination));
  if (!place.refusal.isEmpty()) return Outcome<>::Failed(place.refusal);
  const int folder = place.folder.get();
  // Written beside the destination, so the final rename stays on one file system.
  const QByteArray partial = Encoded(partialName.isEmpty() ? NewPartialName() : partialName);
  Descriptor to(::openat(folder, partial.constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!to) return Outcome<>::Failed(Texts::NoFileInFolder(Reason(errno)));
  const auto fail = [&](const QString& reason) {
    ::unlinkat(folder, partial.constData(), 0);
    return Outcome<>::Failed(reason);
  };
  bool stopped = false;
  if (!CopyDescriptor(from.get(), to.get(), keepGoing, stopped))
    return fail(stopped ? Texts::Stopped() : Reason(errno));
  from.reset();

  struct stat old;
  const bool replacing = ::fstatat(folder, place.name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (replacing) {
    CarryOver(folder, place.name, old, to.get());
  } else {
    // The partial copy is made owner-only; a new file gets the mode any new file of the
    // user's gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(to.get(), 0666 & ~mask);
  }
  // It reaches the disk before the rename, so even a power loss leaves old or new bytes; a
  // full disk shows here at the latest.
  if (::fdatasync(to.get()) != 0 || ::close(to.release()) != 0) return fail(Reason(errno));
  // Looked at again as late as can be: a program that wrote to it during the copy keeps its
  // work.
  if (unchanged) {
    struct stat now;
    if (::fstatat(folder, place.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(IdentityFrom(now) == *unchanged)) {
      ::unlinkat(folder, partial.constData(), 0);
      return Outcome<>::Failed(Texts::ChangedMeanwhile(), kDestinationChanged);
    }
  }
  if (::renameat(folder, partial.constData(), folder, place.name.constData()) != 0)
    return fail(Reason(errno));
  return {};
}

Outcome<> CanMakeFileBeside(const QString& destination) {
  const Place place = Resolve(Encoded(destination));
  if (!place.refusal.isEmpty()) return Outcome<>::Failed(place.refusal);
  const QByteArray probe = Encoded(NewPartialName());
  const Descriptor made(::openat(place.folder.get(), probe.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!made) return Outcome<>::Failed(Texts::NoFileInFolder(Reason(errno)));
  ::unlinkat(place.folder.get(), probe.constData(), 0);
  return {};
}

void RemovePartialCopy(const QString& folder, const QString& name) {
  const Place place = Resolve(Encoded(folder + QLatin1Char('/') + name));
  struct stat info;
  if (place.refusal.isEmpty() && !place.throughLink && place.folder &&
      ::fstatat(place.folder.get(), place.name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
    ::unlinkat(place.folder.get(), place.name.constData(), 0);
}

void RemovePartialCopies(const QString& folder) {
  DIR* dir = ::opendir(Encoded(folder).constData());
  if (!dir) return;
  const QByteArray pattern = kPartialPattern.toUtf8();
  while (const dirent* entry = ::readdir(dir)) {
    if (::fnmatch(pattern.constData(), entry->d_name, FNM_PERIOD) != 0) continue;
    struct stat info;
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

bool IsOwnFileHolding(const QString& path, const QByteArray& bytes) {
  const QByteArray name = Encoded(path);
  struct stat info;
  if (::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != ::getuid() || info.st_size != bytes.size())
    return false;
  QFile existing(path);
  if (!existing.open(QIODevice::ReadOnly) || existing.readAll() != bytes) return false;
  if ((info.st_mode & 0777) != 0700) ::chmod(name.constData(), 0700);
  return true;
}

Outcome<> PlaceExecutable(const QString& file, const QString& destination) {
  const QByteArray from = Encoded(file);
  if (::chmod(from.constData(), 0700) != 0 ||
      ::rename(from.constData(), Encoded(destination).constData()) != 0)
    return Outcome<>::Failed(Reason(errno));
  return {};
}

}  // namespace Platform
