/*
 * POSIX side of the platform unit: looking at files and folders, writing results without being led
 * astray by links or swapped folders, copying, a private work folder, and ties to child processes
 * and signals. Resolve is the core of writing: it walks a path one part at a time from held-open
 * folder descriptors, judging each link and the final file, and returns a Place. ReplaceTarget,
 * ReplaceWithCopy and RemovePartialCopy act only through that Place's folder. ReplaceWithCopy
 * moves the bytes with CopyDescriptor into a partial file beside the destination, then syncs it
 * and renames it over. PrivateFolder holds its parent and itself open and hands out a /proc path
 * to the held folder. OnTerminationRequest turns signals into bytes on a pipe that the event loop
 * reads.
 */
#include "base/Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace Platform {
namespace {

// Qt's file-name encoding; every system call here takes its path through this, the same form
// PathBytes gives.
QByteArray Encoded(const QString& path) {
  return QFile::encodeName(path);
}

// The C library's message for an errno value; callers that run other calls first must save errno
// before them, as ListFolder does.
QString Reason(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// Times become one nanosecond count: 2 s and 500 ns give 2000000500, so two looks compare equal
// only when the change time matches to the nanosecond.
FileIdentity IdentityFrom(const struct stat& info) {
  FileIdentity identity;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  identity.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  identity.regular = S_ISREG(info.st_mode);
  return identity;
}

// One open file descriptor, closed with its owner.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  // The source is left at -1, so only one owner ever closes the descriptor.
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    // Without this guard a self-move would close the descriptor before release took it.
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  // A failed open gives -1, which tests false here.
  explicit operator bool() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Hands the descriptor out unclosed; ReplaceWithCopy uses it to check close's own result.
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Another user may have put an entry into a folder that others can write to: world-writable,
// or writable by a group that is not the user's own.
bool OthersMayWrite(const struct stat& folder) {
  // Mode 0777 or 1777 gives true; 0775 gives true only when the folder's group is not the
  // effective group.
  return (folder.st_mode & S_IWOTH) || ((folder.st_mode & S_IWGRP) && folder.st_gid != ::getegid());
}

// An entry put there by the user or by the administrator, who could write anywhere anyway.
bool Trusted(const struct stat& entry) {
  // Owned by the effective user or by root (uid 0).
  return entry.st_uid == ::geteuid() || entry.st_uid == 0;
}

// /proc's links to open files lead to the open file itself, not to a path: only the kernel can
// follow them.
bool OnProc(int folder) {
  // A failed fstatfs counts as not /proc.
  struct statfs info;
  // Compared with the file system type that fstatfs reports for the held folder.
  constexpr long kProcMagic = 0x9fa0;
  return ::fstatfs(folder, &info) == 0 && info.f_type == kProcMagic;
}

// Joined with the system's reason, as in Resolve and ReplaceWithCopy.
const QString kNoFileHere = QStringLiteral("no file can be made in its folder: ");

// Where a path leads when written to: its last part's folder, held open, and the name there.
struct Place {
  // The folder holding the last part; empty after any refusal.
  Descriptor folder;
  // The last part's name inside `folder`, for the *at calls that act there.
  QByteArray name;
  QByteArray path;           // as followed
  bool throughLink = false;  // the last part was a link
  // Non-empty means nothing may be written; the other fields then say nothing.
  QString refusal;
};

// Empty parts and "." are dropped, so "a//./b/" gives ["a", "b"]; ".." stays for Resolve to walk.
QList<QByteArray> PartsOf(const QByteArray& path) {
  QList<QByteArray> parts;
  for (const QByteArray& part : path.split('/'))
    if (!part.isEmpty() && part != ".") parts << part;
  return parts;
}

// "" and "a" give "a", "/" and "a" give "/a", "/x" and "a" give "/x/a".
QByteArray Joined(const QByteArray& folder, const QByteArray& name) {
  if (folder.isEmpty()) return name;
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Takes a path one part at a time from folders held open, following links by hand so that
// each is judged: a link or file of another user's in a folder others can write to is not
// used. A folder swapped for another after it was taken changes nothing.
Place Resolve(const QByteArray& path) {
  Place place;
  // Every refusal goes through here: the held folder is closed, so callers cannot act in it.
  const auto refuse = [&](const QString& reason) {
    place.folder.reset();
    place.refusal = reason;
    return std::move(place);
  };
  const auto shown = [](const QByteArray& bytes) { return QFile::decodeName(bytes); };
  const bool rooted = path.startsWith('/');
  // O_PATH descriptors serve only as bases for *at lookups, so folders that cannot be read can
  // still be walked.
  Descriptor here(::open(rooted ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  // `text` is the followed path as text, only for messages and for place.path.
  QByteArray text = rooted ? "/" : "";
  QList<QByteArray> parts = PartsOf(path);
  // "/" or "." alone names no file.
  if (parts.isEmpty()) return refuse(QStringLiteral("it is not a file"));
  // Counts links across the whole walk, including those met inside earlier targets.
  int links = 0;
  QByteArray finalLink;  // the link met first in the last part's place
  while (!parts.isEmpty()) {
    const QByteArray name = parts.takeFirst();
    const bool last = parts.isEmpty();
    const QByteArray named = Joined(text, name);
    // Set on every round so that, when the loop ends, they describe the last part as followed.
    place.name = name;
    place.path = named;
    struct stat folder, info;
    // `here` can be invalid after a failed openat of ".." or of a /proc link; that shows here, on
    // the next round.
    if (!here || ::fstat(here.get(), &folder) != 0) return refuse(kNoFileHere + Reason(errno));
    // ".." is taken by the kernel from the held folder, not by trimming text, so a folder renamed
    // meanwhile cannot mislead it; a final ".." is a folder and refused.
    if (name == "..") {
      here = Descriptor(::openat(here.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      text = named;
      if (last) return refuse(QStringLiteral("%1 is a folder").arg(shown(text)));
      continue;
    }
    // Looks at the entry itself, not where a link leads.
    if (::fstatat(here.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // Only the last part may be missing, and only as ENOENT: "/a/missing/b" is refused, "/a/new"
      // is a new file.
      if (!last || errno != ENOENT) return refuse(kNoFileHere + Reason(errno));
      // A link in the last place that leads nowhere is refused, naming the first such link, rather
      // than making a file where it points.
      if (place.throughLink)
        return refuse(QStringLiteral("%1 is a link that leads to no file").arg(shown(finalLink)));
      break;  // a new file
    }
    // A link is judged by the folder that holds it, before it is followed.
    if (S_ISLNK(info.st_mode)) {
      if (OthersMayWrite(folder) && !Trusted(info))
        return refuse(QStringLiteral("%1 is a link of another user's in a folder that others can "
                                     "write to, and is not followed")
                          .arg(shown(named)));
      // More than 40 links in one walk is reported with the system's "too many links" wording.
      if (++links > 40) return refuse(QStringLiteral("%1: %2").arg(shown(named), Reason(ELOOP)));
      // A /proc link in the middle of a path is opened by the kernel (openat follows it) instead
      // of read as text.
      if (!last && OnProc(here.get())) {
        here = Descriptor(::openat(here.get(), name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        text = named;
        continue;
      }
      char target[PATH_MAX];
      // The target is not terminated; its length comes back as size, and an empty target or an
      // error is refused.
      const ssize_t size = ::readlinkat(here.get(), name.constData(), target, sizeof target - 1);
      if (size <= 0) return refuse(kNoFileHere + Reason(errno));
      const QByteArray to(target, size);
      // An absolute target restarts from a fresh root; a relative one goes on from the folder
      // holding the link, so "/d/l" leading to "../x" walks ".." and "x" from /d.
      if (to.startsWith('/')) {
        here = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        text = "/";
      }
      // The target's parts are walked before the parts that remained after the link.
      parts = PartsOf(to) + parts;
      // Only the first link in the last place is remembered for messages; throughLink stays set
      // while its target is walked.
      if (last && !place.throughLink) finalLink = named;
      place.throughLink = last || place.throughLink;
      // A target of only "/" or "." parts names no file.
      if (parts.isEmpty()) return refuse(QStringLiteral("%1 leads to no file").arg(shown(named)));
      continue;
    }
    // A middle part must be a folder; it is opened without following and must be the same device
    // and inode just looked at, else it was swapped between the two looks.
    if (!last) {
      if (!S_ISDIR(info.st_mode)) return refuse(kNoFileHere + Reason(ENOTDIR));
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
    // An existing last part must be a regular file, and in a folder others can write to it must be
    // the user's or root's.
    if (!S_ISREG(info.st_mode))
      return refuse(QStringLiteral("%1 is not a regular file").arg(shown(named)));
    if (OthersMayWrite(folder) && !Trusted(info))
      return refuse(QStringLiteral("%1 belongs to another user in a folder that others can write "
                                   "to, and is not replaced")
                        .arg(shown(named)));
  }
  // Success: the caller gets the last part's folder held open and the name to use inside it.
  place.folder = std::move(here);
  return place;
}

// A piece small enough that the window keeps answering between two of them even on a slow
// disk, large enough that the calls cost nothing next to the bytes.
constexpr size_t kPiece = 8u << 20;

// Copies every byte of one open file into another, in the kernel where the system can.
bool CopyDescriptor(int from, int to, const KeepGoing& keepGoing, bool& stopped) {
  // Starts with the kernel copy and falls back to read and write for good after the first call
  // that fails other than by interruption.
  bool kernel = true;
  char buffer[1 << 16];
  for (;;) {
    // Asked before each piece; `stopped` lets the caller tell a stop from a system error.
    if (keepGoing && !keepGoing()) {
      stopped = true;
      return false;
    }
    if (kernel) {
#ifdef Q_OS_LINUX
      // Null offsets move both descriptors' own offsets, so a fallback loop goes on exactly where
      // the kernel copy ended; 0 means the source is at its end.
      const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kPiece, 0);
      if (n == 0) return true;
      if (n > 0) continue;
      if (errno == EINTR) continue;
#endif
      kernel = false;  // not supported here: a plain loop from the current offsets
    }
    // Reads about one piece per round before keepGoing is asked again; a round may run past kPiece
    // by less than one buffer.
    for (size_t piece = 0; piece < kPiece;) {
      const ssize_t n = ::read(from, buffer, sizeof buffer);
      if (n == 0) return true;
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // Short writes are repeated until all n bytes are out; a failure returns false with errno
      // for the caller.
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(to, buffer + done, size_t(n - done));
        if (w < 0) {
          if (errno == EINTR) continue;
          return false;
        }
        done += w;
      }
      piece += size_t(n);
    }
  }
}

// Written by the signal handler, read on the event loop.
int g_signalPipe[2] = {-1, -1};

// Only write is used, which may be called in a signal handler; the pipe is non-blocking, so a full
// pipe drops the byte while bytes already wait.
void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

// An INI file named after the application in a folder named after the organisation, under the
// generic configuration location.
std::unique_ptr<QSettings> UserSettings(const QString& organisation, const QString& application) {
  return std::make_unique<QSettings>(
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
          organisation + QLatin1Char('/') + application + QStringLiteral(".conf"),
      QSettings::IniFormat);
}

QByteArray PathBytes(const QString& path) {
  return QFile::encodeName(path);
}

QString PathFromBytes(const QByteArray& bytes) {
  return QFile::decodeName(bytes);
}

// Looked at without following first so a link is marked; when its target cannot be looked at, the
// word is just ReparsePoint.
int AttributesOf(const QString& path) {
  const QByteArray name = Encoded(path);
  struct stat info;
  if (::lstat(name.constData(), &info) != 0) return -1;
  int attributes = 0;
  if (S_ISLNK(info.st_mode)) {
    attributes |= Attribute::ReparsePoint;
    if (::stat(name.constData(), &info) != 0) return attributes;
  }
  attributes |= S_ISDIR(info.st_mode) ? Attribute::Directory : Attribute::Archive;
  // Trailing slashes are trimmed before the last name is found: "/u/.cache/" is hidden, while "/"
  // keeps its slash and is not.
  qsizetype end = path.size();
  while (end > 1 && path[end - 1] == QLatin1Char('/')) --end;
  const qsizetype start = path.lastIndexOf(QLatin1Char('/'), end - 1) + 1;
  if (start < end && path[start] == QLatin1Char('.')) attributes |= Attribute::Hidden;
  // Root may write anything: the owner's write bit says what the user meant.
  if ((info.st_mode & S_IWUSR) == 0) attributes |= Attribute::ReadOnly;
  return attributes;
}

// Follows links, so a link that leads nowhere counts as absent.
bool FileExistsByDate(const QString& path) {
  struct stat info;
  return !path.isEmpty() && ::stat(Encoded(path).constData(), &info) == 0;
}

bool FolderExists(const QString& path) {
  struct stat info;
  return !path.isEmpty() && ::stat(Encoded(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsExistingFile(const QString& path) {
  if (path.isEmpty()) return false;
  // Opened asking for no access at all, as a test of existence, not of reading.
  const int fd = ::open(Encoded(path).constData(), O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular;
}

// Never follows a link and never removes a folder; errors are ignored.
void DeleteFileQuietly(const QString& path) {
  if (path.isEmpty()) return;
  struct stat info;
  const QByteArray name = Encoded(path);
  if (::lstat(name.constData(), &info) == 0 && !S_ISDIR(info.st_mode)) ::unlink(name.constData());
}

QString CrashDescription(int code) {
  return QStringLiteral("signal %1").arg(code);
}

// The real user id as decimal text.
QString UserId() {
  return QString::number(::getuid());
}

// The descriptor from dirfd serves both the folder's own stat and the stats of entries whose type
// readdir does not give.
Outcome ListFolder(const QString& folder, QList<FolderEntry>& entries, FolderEntry* self) {
  DIR* dir = ::opendir(Encoded(folder).constData());
  const auto failure = [&](int error) {
    const bool missing = error == ENOENT || error == ENOTDIR;
    return Outcome::Failed(QStringLiteral("Cannot list %1: %2").arg(folder, Reason(error)),
                           missing ? ErrorCode::PathNotFound : ErrorCode::PermissionDenied);
  };
  if (!dir) return failure(errno);
  const int fd = ::dirfd(dir);
  struct stat own;
  if (::fstat(fd, &own) != 0) {
    // Saved because closedir may change errno.
    const int error = errno;
    ::closedir(dir);
    return failure(error);
  }
  if (self) {
    self->folder = true;
    self->device = own.st_dev;
    self->inode = own.st_ino;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const char* raw = entry->d_name;
    // Skips exactly "." and "..", not other names beginning with dots.
    if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))) continue;
    FolderEntry item;
    item.name = QFile::decodeName(raw);
    // Only names whose decoding lost bytes are skipped; a name really holding U+FFFD encodes back
    // to the same bytes and is kept.
    if (item.name.contains(QChar::ReplacementCharacter) && Encoded(item.name) != raw) continue;
    // readdir's type spares a stat; a folder's identity is the listed folder's device with the
    // entry's inode.
    if (entry->d_type == DT_REG) {
      item.file = true;
    } else if (entry->d_type == DT_DIR) {
      item.folder = true;
      item.device = own.st_dev;
      item.inode = entry->d_ino;
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat info;
      if (::fstatat(fd, raw, &info, 0) == 0) {
        item.file = S_ISREG(info.st_mode);
        item.folder = S_ISDIR(info.st_mode);
        item.device = info.st_dev;
        item.inode = info.st_ino;
      }
    }
    entries.append(std::move(item));
  }
  ::closedir(dir);
  return {};
}

// Looked at without following, so a link never matches; the size is compared before the whole file
// is read.
bool IsOwnFileHolding(const QString& path, const QByteArray& bytes) {
  const QByteArray name = Encoded(path);
  struct stat info;
  if (::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != ::getuid() || info.st_size != bytes.size())
    return false;
  QFile existing(path);
  if (!existing.open(QIODevice::ReadOnly) || existing.readAll() != bytes) return false;
  // A matching file is made owner-only executable, whatever mode it had.
  if ((info.st_mode & 0777) != 0700) ::chmod(name.constData(), 0700);
  return true;
}

// Whichever of the two calls failed supplies errno for the reason.
Outcome PlaceExecutable(const QString& file, const QString& destination) {
  const QByteArray from = Encoded(file);
  if (::chmod(from.constData(), 0700) != 0 ||
      ::rename(from.constData(), Encoded(destination).constData()) != 0)
    return Outcome::Failed(Reason(errno));
  return {};
}

std::optional<FileIdentity> IdentityOf(const QString& path) {
  struct stat info;
  if (path.isEmpty() || ::stat(Encoded(path).constData(), &info) != 0) return std::nullopt;
  return IdentityFrom(info);
}

// ENOTDIR counts as missing too: "file.txt/x" does not exist.
Outcome Reachable(const QString& path) {
  struct stat info;
  if (path.isEmpty()) return Outcome::Failed(QStringLiteral("the file does not exist"));
  if (::stat(Encoded(path).constData(), &info) == 0) return {};
  switch (errno) {
    case ENOENT:
    case ENOTDIR:
      return Outcome::Failed(QStringLiteral("the file does not exist"));
    case EACCES:
      return Outcome::Failed(QStringLiteral("the file cannot be reached: permission denied"));
    case ENAMETOOLONG:
      return Outcome::Failed(QStringLiteral("the path is too long"));
    default:
      return Outcome::Failed(QStringLiteral("the file cannot be reached: ") + Reason(errno));
  }
}

// Follows links; false when the file cannot be looked at.
bool IsReadOnlyFile(const QString& path) {
  struct stat info;
  return ::stat(Encoded(path).constData(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

// Through a link the followed path is returned, so writing there replaces the target and the link
// stays; a refusal gives an empty path.
WriteTarget ReplaceTarget(const QString& path) {
  Place place = Resolve(Encoded(path));
  if (!place.refusal.isEmpty()) return {QString(), Outcome::Failed(place.refusal)};
  return {place.throughLink ? QFile::decodeName(place.path) : path, {}};
}

// X_OK with effective ids; the lookup itself needs search on every folder on the way.
bool CanSearchFolder(const QString& folder) {
  return ::faccessat(AT_FDCWD, Encoded(folder).constData(), X_OK, AT_EACCESS) == 0;
}

int PathLengthLimit() {
  return PATH_MAX;
}

// 64 random bits as 16 zero-padded hexadecimal digits.
QString NewPartialName() {
  return QStringLiteral(".clipvario-%1.part")
      .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

Outcome ReplaceWithCopy(const QString& source, const QString& destination,
                        const KeepGoing& keepGoing, FileIdentity* copied,
                        const QString& partialName) {
  // Without blocking: a named pipe would wait for a writer for ever.
  Descriptor from(
      ::open(Encoded(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!from) return Outcome::Failed(QStringLiteral("it cannot be read: ") + Reason(errno));
  struct stat info;
  if (::fstat(from.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return Outcome::Failed(QStringLiteral("it is not a regular file"));
  ::fcntl(from.get(), F_SETFL, ::fcntl(from.get(), F_GETFL) & ~O_NONBLOCK);
  // Taken from the open descriptor, so it is the file actually read even if its path changes.
  if (copied) *copied = IdentityFrom(info);

  // Everything below happens in the folder as it was found, whatever its path leads to later.
  const Place place = Resolve(Encoded(destination));
  if (!place.refusal.isEmpty()) return Outcome::Failed(place.refusal);
  const int folder = place.folder.get();
  // Written beside the destination, so the final rename stays on one file system.
  const QByteArray partial = Encoded(partialName.isEmpty() ? NewPartialName() : partialName);
  // O_EXCL and O_NOFOLLOW: an existing entry or link at the partial's name fails the call instead
  // of being written through; 0600 until the final mode is set.
  Descriptor to(::openat(folder, partial.constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!to)
    return Outcome::Failed(QStringLiteral("no file can be made in its folder: ") + Reason(errno));
  // Once the partial exists, every failure removes it, so only a stopped or failed process leaves
  // one behind.
  const auto fail = [&](const QString& reason) {
    ::unlinkat(folder, partial.constData(), 0);
    return Outcome::Failed(reason);
  };
  bool stopped = false;
  if (!CopyDescriptor(from.get(), to.get(), keepGoing, stopped))
    return fail(stopped ? QStringLiteral("stopped") : Reason(errno));
  from.reset();

  struct stat old;
  // Resolve has already followed any link, so this name is the file itself or a new one.
  const bool replacing = ::fstatat(folder, place.name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (replacing) {
    // The replacement keeps what the file was: its permissions, and its owner where allowed.
    if (old.st_uid != info.st_uid || old.st_gid != ::getegid())
      if (::fchown(to.get(), old.st_uid, old.st_gid) != 0) [[maybe_unused]]
        const int ignored = ::fchown(to.get(), -1, old.st_gid);
    ::fchmod(to.get(), old.st_mode & 07777);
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
  // Both names are in the one held folder, so the rename replaces the destination in one step.
  if (::renameat(folder, partial.constData(), folder, place.name.constData()) != 0)
    return fail(Reason(errno));
  return {};
}

void RemovePartialCopy(const QString& folder, const QString& name) {
  // Only a regular file of the effective user, reached without a link, is removed; anything else
  // at that name stays.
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
    // FNM_PERIOD makes the leading dot match only the pattern's own dot.
    if (::fnmatch(pattern.constData(), entry->d_name, FNM_PERIOD) != 0) continue;
    struct stat info;
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// When statvfs fails, programs are taken to be able to run.
Outcome ProgramsCanRun(const QString& folder) {
  struct statvfs info;
  if (::statvfs(Encoded(folder).constData(), &info) == 0 && (info.f_flag & ST_NOEXEC))
    return Outcome::Failed(
        QStringLiteral("its file system does not let programs run (it is mounted noexec)"));
  return {};
}

PrivateFolder::~PrivateFolder() {
  close();
}

void PrivateFolder::close() {
  if (handle_ >= 0) ::close(int(handle_));
  if (parentHandle_ >= 0) ::close(int(parentHandle_));
  // Both set to -1 so a second close or the destructor does nothing.
  handle_ = parentHandle_ = -1;
}

Outcome PrivateFolder::open(const QString& parent, const QString& name) {
  close();
  name_ = name;
  // Built as text only for messages; the folder itself is reached through descriptors.
  displayName_ = parent.endsWith(QLatin1Char('/')) ? parent + name : parent + u'/' + name;
  parentHandle_ = ::open(Encoded(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentHandle_ < 0)
    return Outcome::Failed(
        QStringLiteral("Cannot open the temporary folder %1: %2").arg(parent, Reason(errno)));
  const QByteArray own = Encoded(name);
  // An existing entry is accepted here and judged below.
  if (::mkdirat(parentHandle_, own.constData(), 0700) != 0 && errno != EEXIST)
    return Outcome::Failed(QStringLiteral("Cannot create the temporary folder %1: %2")
                               .arg(displayName_, Reason(errno)));
  // Never through a link: somebody else may have put one there.
  handle_ =
      ::openat(parentHandle_, own.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  // It must be a folder owned by the effective user, opened without following a link.
  if (handle_ < 0 || ::fstat(handle_, &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::geteuid()) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
    return Outcome::Failed(
        QStringLiteral("The temporary folder %1 is not a folder of yours and is not used.")
            .arg(displayName_));
  }
  // Any group or other bits are cleared: 0755 becomes 0700.
  if ((info.st_mode & 0077) != 0 && ::fchmod(handle_, 0700) != 0) {
    ::close(handle_);
    handle_ = -1;
    return Outcome::Failed(
        QStringLiteral("Cannot make the temporary folder %1 private.").arg(displayName_));
  }
  // Everything inside is reached through the open folder, by this process and its children.
  path_ = QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(handle_);
  struct stat through;
  if (::stat(Encoded(path_).constData(), &through) != 0 || through.st_ino != info.st_ino ||
      through.st_dev != info.st_dev) {
    ::close(handle_);
    handle_ = -1;
    return Outcome::Failed(
        QStringLiteral("Cannot use the temporary folder %1: /proc is not available.")
            .arg(displayName_));
  }
  return {};
}

void PrivateFolder::removeIfEmpty() {
  if (handle_ < 0) return;
  struct stat mine, named;
  const QByteArray own = Encoded(name_);
  // Removed only when the name still leads to the held folder; AT_REMOVEDIR fails on a folder with
  // entries, so a non-empty one stays.
  if (::fstat(handle_, &mine) == 0 &&
      ::fstatat(parentHandle_, own.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
    ::unlinkat(parentHandle_, own.constData(), AT_REMOVEDIR);
}

void SetCommandLine(QProcess& process, const QString& commandLine) {
  // Split by QProcess's quoting rules; an empty command gives an empty program.
  QStringList arguments = QProcess::splitCommand(commandLine);
  process.setProgram(arguments.isEmpty() ? QString() : arguments.takeFirst());
  process.setArguments(arguments);
}

void SetWindowStyle(QProcess&, int) {}  // child processes have no window of their own here

void TieToParent(QProcess& process) {
#ifdef Q_OS_LINUX
  // Taken before the fork, to compare in the child with the parent it has.
  const pid_t parent = ::getpid();
  // Runs in the child before exec: it gets SIGKILL when its parent dies, and exits 127 if the
  // parent died before the tie was made.
  process.setChildProcessModifier([parent] {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the parent ended before the tie was made
  });
#else
  Q_UNUSED(process);
#endif
}

void OnTerminationRequest(std::function<void()> handler) {
  // A second call, or a failed pipe2, leaves things as they are.
  if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier =
      new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(handler)] {
    char bytes[16];
    // Drains every waiting byte, so several signals before the loop runs give one call of the
    // handler.
    while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    handler();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART makes system calls that a signal interrupts elsewhere resume instead of failing
  // with EINTR.
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
}

}  // namespace Platform
