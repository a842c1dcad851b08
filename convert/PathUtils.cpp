#include "convert/PathUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#ifdef Q_OS_LINUX
#include <sys/sendfile.h>
#endif

#include "ui/ErrorBox.h"

namespace {

QByteArray Encoded(const QString& path) {
  return QFile::encodeName(path);
}

// One left-to-right pass: each pair of separators becomes one, pairs do not overlap.
QString FoldPairs(const QString& text, QChar separator) {
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    result += text[i];
    if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator) ++i;
  }
  return result;
}

// Copies every byte of one open file into another, in kernel space where the system can.
bool CopyDescriptor(int from, int to) {
#ifdef Q_OS_LINUX
  for (;;) {
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // not supported here: fall back to a plain loop from the current offsets
    }
  }
#endif
  char buffer[1 << 16];
  for (;;) {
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
  }
}

}  // namespace

QChar PathSeparator(PathStyle style) {
  return style == PathStyle::Windows ? QLatin1Char('\\') : QLatin1Char('/');
}

QString FolderOfPath(const QString& path, PathStyle style) {
  const qsizetype p = path.lastIndexOf(PathSeparator(style));
  return p < 0 ? QString() : path.left(p + 1);
}

QString FileNameOfPath(const QString& path, PathStyle style) {
  return path.mid(path.lastIndexOf(PathSeparator(style)) + 1);
}

QString CollapseBackslashes(const QString& path, PathStyle style) {
  const QChar separator = PathSeparator(style);
  if (!path.startsWith(separator)) return FoldPairs(path, separator);
  qsizetype k = 0;
  while (k < path.size() && path[k] == separator) ++k;
  const QString lead = style == PathStyle::Windows ? QStringLiteral("\\\\") : QStringLiteral("/");
  return lead + FoldPairs(path.mid(k), separator);
}

bool FileExistsByDate(const QString& path) {
  if (path.isEmpty()) return false;
  struct stat info;
  return ::stat(Encoded(path).constData(), &info) == 0;
}

bool FolderExists(const QString& path) {
  if (path.isEmpty()) return false;
  struct stat info;
  return ::stat(Encoded(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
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

void DeleteFileQuietly(const QString& path) {
  if (path.isEmpty()) return;
  struct stat info;
  const QByteArray name = Encoded(path);
  if (::lstat(name.constData(), &info) == 0 && !S_ISDIR(info.st_mode)) ::unlink(name.constData());
}

void WriteBytesToFile(const QByteArray& bytes, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
    const QString reason = file.errorString();
    file.close();
    throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, reason),
                   ErrorCode::PermissionDenied);
  }
}

bool FsoCopyFile(const QString& source, const QString& destination) {
  const int from = ::open(Encoded(source).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (from < 0) return false;
  struct stat info;
  if (::fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(from);
    return false;
  }
  // The copy is written beside the destination, so the final rename stays on one file system.
  QTemporaryFile partial(QFileInfo(destination).absolutePath() +
                         QLatin1String("/.clipvario-XXXXXX.part"));
  bool copied = partial.open() && CopyDescriptor(from, partial.handle()) && partial.flush();
  ::close(from);
  // A file that replaces another (a source, an earlier result) reaches the disk before the
  // rename, so that even a power loss leaves the old bytes or the new ones.
  if (copied && QFileInfo::exists(destination)) copied = ::fdatasync(partial.handle()) == 0;
  if (copied) {
    // The copy gets the source's permissions, as a plain copy would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(partial.handle(), info.st_mode & 0777 & ~mask);
    partial.close();
    copied =
        ::rename(Encoded(partial.fileName()).constData(), Encoded(destination).constData()) == 0;
    if (copied) partial.setAutoRemove(false);
  }
  return copied;
}

bool CopyFileChecked(const QString& source, const QString& destination) {
  if (source.trimmed().isEmpty() || destination.trimmed().isEmpty()) return false;
  const QString from = CollapseBackslashes(source);
  const QString to = CollapseBackslashes(destination);
  if (!IsExistingFile(from) || !FolderExists(FolderOfPath(to))) return false;
  return FsoCopyFile(from, to);
}
