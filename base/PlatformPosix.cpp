#include "base/Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace Platform {
namespace {

QByteArray Encoded(const QString& path) {
  return QFile::encodeName(path);
}

QString Reason(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

FileIdentity IdentityFrom(const struct stat& info) {
  FileIdentity identity;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  identity.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return identity;
}

// A piece small enough that the window keeps answering between two of them even on a slow
// disk, large enough that the calls cost nothing next to the bytes.
constexpr size_t kPiece = 8u << 20;

// Copies every byte of one open file into another, in the kernel where the system can.
bool CopyDescriptor(int from, int to, const KeepGoing& keepGoing, bool& stopped) {
  bool kernel = true;
  char buffer[1 << 16];
  for (;;) {
    if (keepGoing && !keepGoing()) {
      stopped = true;
      return false;
    }
    if (kernel) {
#ifdef Q_OS_LINUX
      const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kPiece, 0);
      if (n == 0) return true;
      if (n > 0) continue;
      if (errno == EINTR) continue;
#endif
      kernel = false;  // not supported here: a plain loop from the current offsets
    }
    for (size_t piece = 0; piece < kPiece;) {
      const ssize_t n = ::read(from, buffer, sizeof buffer);
      if (n == 0) return true;
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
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

QString FolderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QStringLiteral(".");
  return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// Written by the signal handler, read on the event loop.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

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
  qsizetype end = path.size();
  while (end > 1 && path[end - 1] == QLatin1Char('/')) --end;
  const qsizetype start = path.lastIndexOf(QLatin1Char('/'), end - 1) + 1;
  if (start < end && path[start] == QLatin1Char('.')) attributes |= Attribute::Hidden;
  // Root may write anything: the owner's write bit says what the user meant.
  if ((info.st_mode & S_IWUSR) == 0) attributes |= Attribute::ReadOnly;
  return attributes;
}

bool Exists(const QString& path) {
  struct stat info;
  return !path.isEmpty() && ::stat(Encoded(path).constData(), &info) == 0;
}

bool IsFolder(const QString& path) {
  struct stat info;
  return !path.isEmpty() && ::stat(Encoded(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool OpensAsFile(const QString& path) {
  if (path.isEmpty()) return false;
  // Opened asking for no access at all, as a test of existence, not of reading.
  const int fd = ::open(Encoded(path).constData(), O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular;
}

void RemoveUnlessFolder(const QString& path) {
  if (path.isEmpty()) return;
  struct stat info;
  const QByteArray name = Encoded(path);
  if (::lstat(name.constData(), &info) == 0 && !S_ISDIR(info.st_mode)) ::unlink(name.constData());
}

QString CrashDescription(int code) {
  return QStringLiteral("signal %1").arg(code);
}

QString UserId() {
  return QString::number(::getuid());
}

ListingError ListFolder(const QString& folder, QList<FolderEntry>& entries, FolderEntry* self,
                        QString* reason) {
  DIR* dir = ::opendir(Encoded(folder).constData());
  const auto failure = [&](int error) {
    if (reason) *reason = QStringLiteral("Cannot list %1: %2").arg(folder, Reason(error));
    if (error == ENOENT || error == ENOTDIR) return ListingError::NotFound;
    return error == EACCES || error == EPERM ? ListingError::Denied : ListingError::Other;
  };
  if (!dir) return failure(errno);
  const int fd = ::dirfd(dir);
  struct stat own;
  if (::fstat(fd, &own) != 0) {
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
    if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))) continue;
    FolderEntry item;
    item.name = QFile::decodeName(raw);
    if (item.name.contains(QChar::ReplacementCharacter) && Encoded(item.name) != raw) continue;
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
  return ListingError::None;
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

QString PlaceExecutable(const QString& file, const QString& destination) {
  const QByteArray from = Encoded(file);
  if (::chmod(from.constData(), 0700) != 0 ||
      ::rename(from.constData(), Encoded(destination).constData()) != 0)
    return Reason(errno);
  return QString();
}

std::optional<FileIdentity> IdentityOf(const QString& path) {
  struct stat info;
  if (path.isEmpty() || ::stat(Encoded(path).constData(), &info) != 0) return std::nullopt;
  return IdentityFrom(info);
}

QString WhyNotReachable(const QString& path) {
  struct stat info;
  if (path.isEmpty()) return QStringLiteral("the file does not exist");
  if (::stat(Encoded(path).constData(), &info) == 0) return QString();
  switch (errno) {
    case ENOENT:
    case ENOTDIR:
      return QStringLiteral("the file does not exist");
    case EACCES:
      return QStringLiteral("the file cannot be reached: permission denied");
    case ENAMETOOLONG:
      return QStringLiteral("the path is too long");
    default:
      return QStringLiteral("the file cannot be reached: ") + Reason(errno);
  }
}

bool IsReadOnlyFile(const QString& path) {
  struct stat info;
  return ::stat(Encoded(path).constData(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

QString ReplaceTarget(const QString& path) {
  struct stat info;
  const QByteArray name = Encoded(path);
  if (::lstat(name.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = ::realpath(name.constData(), nullptr);
  if (!resolved) return QString();
  const QString target = QFile::decodeName(resolved);
  std::free(resolved);
  return target;
}

bool CanSearchFolder(const QString& folder) {
  return ::faccessat(AT_FDCWD, Encoded(folder).constData(), X_OK, AT_EACCESS) == 0;
}

int PathLengthLimit() {
  return PATH_MAX;
}

QString ReplaceWithCopy(const QString& source, const QString& destination,
                        const KeepGoing& keepGoing, FileIdentity* copied) {
  const int from = ::open(Encoded(source).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (from < 0) return QStringLiteral("it cannot be read: ") + Reason(errno);
  struct stat info;
  if (::fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(from);
    return QStringLiteral("it is not a file");
  }
  if (copied) *copied = IdentityFrom(info);

  // Written beside the destination, so the final rename stays on one file system.
  QTemporaryFile partial(FolderOf(destination) + QLatin1String("/.clipvario-XXXXXX.part"));
  if (!partial.open()) {
    ::close(from);
    return QStringLiteral("no file can be made in its folder: ") + partial.errorString();
  }
  bool stopped = false;
  bool ok = CopyDescriptor(from, partial.handle(), keepGoing, stopped);
  const int copyError = errno;
  ::close(from);
  if (!ok) return stopped ? QStringLiteral("stopped") : Reason(copyError);

  struct stat old;
  const bool replacing = ::stat(Encoded(destination).constData(), &old) == 0;
  if (replacing) {
    // The replacement keeps what the file was: its permissions, and its owner where allowed.
    if (old.st_uid != info.st_uid || old.st_gid != ::getegid())
      if (::fchown(partial.handle(), old.st_uid, old.st_gid) != 0) [[maybe_unused]]
        const int ignored = ::fchown(partial.handle(), -1, old.st_gid);
    ::fchmod(partial.handle(), old.st_mode & 07777);
    // It reaches the disk before the rename, so even a power loss leaves old or new bytes.
    if (::fdatasync(partial.handle()) != 0) return Reason(errno);
  }
  // The partial copy is created owner-only; a new file gets the mode any new file of the
  // user's gets.
  if (!replacing) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(partial.handle(), 0666 & ~mask);
  }
  partial.close();
  if (::rename(Encoded(partial.fileName()).constData(), Encoded(destination).constData()) != 0)
    return Reason(errno);
  partial.setAutoRemove(false);
  return QString();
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

PrivateFolder::~PrivateFolder() {
  if (handle_ >= 0) ::close(handle_);
  if (parentHandle_ >= 0) ::close(parentHandle_);
}

QString PrivateFolder::open(const QString& parent, const QString& name) {
  name_ = name;
  displayName_ = parent.endsWith(QLatin1Char('/')) ? parent + name : parent + u'/' + name;
  parentHandle_ = ::open(Encoded(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentHandle_ < 0)
    return QStringLiteral("Cannot open the temporary folder %1: %2").arg(parent, Reason(errno));
  const QByteArray own = Encoded(name);
  if (::mkdirat(parentHandle_, own.constData(), 0700) != 0 && errno != EEXIST)
    return QStringLiteral("Cannot create the temporary folder %1: %2")
        .arg(displayName_, Reason(errno));
  // Never through a link: somebody else may have put one there.
  handle_ =
      ::openat(parentHandle_, own.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  if (handle_ < 0 || ::fstat(handle_, &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::geteuid()) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
    return QStringLiteral("The temporary folder %1 is not a folder of yours and is not used.")
        .arg(displayName_);
  }
  if ((info.st_mode & 0077) != 0 && ::fchmod(handle_, 0700) != 0) {
    ::close(handle_);
    handle_ = -1;
    return QStringLiteral("Cannot make the temporary folder %1 private.").arg(displayName_);
  }
  // Everything inside is reached through the open folder, by this process and its children.
  path_ = QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(handle_);
  struct stat through;
  if (::stat(Encoded(path_).constData(), &through) != 0 || through.st_ino != info.st_ino ||
      through.st_dev != info.st_dev) {
    ::close(handle_);
    handle_ = -1;
    return QStringLiteral("Cannot use the temporary folder %1: /proc is not available.")
        .arg(displayName_);
  }
  return QString();
}

void PrivateFolder::removeIfEmpty() {
  if (handle_ < 0) return;
  struct stat mine, named;
  const QByteArray own = Encoded(name_);
  if (::fstat(handle_, &mine) == 0 &&
      ::fstatat(parentHandle_, own.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
    ::unlinkat(parentHandle_, own.constData(), AT_REMOVEDIR);
}

void SetCommandLine(QProcess& process, const QString& commandLine) {
  QStringList arguments = QProcess::splitCommand(commandLine);
  process.setProgram(arguments.isEmpty() ? QString() : arguments.takeFirst());
  process.setArguments(arguments);
}

void SetWindowStyle(QProcess&, int) {}  // child processes have no window of their own here

void TieToParent(QProcess& process) {
#ifdef Q_OS_LINUX
  const pid_t parent = ::getpid();
  process.setChildProcessModifier([parent] {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the parent ended before the tie was made
  });
#else
  Q_UNUSED(process);
#endif
}

void OnTerminationRequest(std::function<void()> handler) {
  if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier =
      new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(handler)] {
    char bytes[16];
    while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    handler();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
}

}  // namespace Platform
