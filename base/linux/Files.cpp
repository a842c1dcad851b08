// Looking at files and folders on Linux: attributes, existence, listings, identities.
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>

#include "base/PlatformTexts.h"
#include "base/linux/Internal.h"

namespace Platform {
using namespace Internal;

// Answers questions about paths with lstat, stat, open and readdir, and turns the kernel's answers
// into the platform's attributes, identities, listings and failures; paths go to bytes and back
// through Qt's file name encoding. No state is kept between calls. Most functions fold any error
// into false, -1 or nullopt, while ListFolder and Reachable map errno onto an ErrorCode and a
// text.
QByteArray PathBytes(const QString& path) {
  return QFile::encodeName(path);
}

QString PathFromBytes(const QByteArray& bytes) {
  return QFile::decodeName(bytes);
}

// Returns -1 only when the path itself cannot be lstat'd. A link gets ReparsePoint and is then
// described by its target, but a dangling link returns ReparsePoint alone.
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
  // Trailing slashes are skipped before the last name is found, and end never drops below 1, so
  // "/" keeps its slash. For "/a/.b//", end goes from 7 to 5, lastIndexOf('/', 4) gives 2, start
  // is 3, and path[3] is the dot, so the folder is Hidden.
  qsizetype end = path.size();
  while (end > 1 && path[end - 1] == QLatin1Char('/')) --end;
  const qsizetype start = path.lastIndexOf(QLatin1Char('/'), end - 1) + 1;
  if (start < end && path[start] == QLatin1Char('.')) attributes |= Attribute::Hidden;
  // Root may write anything: the owner's write bit says what the user meant.
  if ((info.st_mode & S_IWUSR) == 0) attributes |= Attribute::ReadOnly;
  return attributes;
}

// stat follows links, so a dangling link counts as absent; an empty path answers false without a
// call.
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
  // Only a regular file answers true; a folder or pipe opened this way is false. Without
  // O_NOFOLLOW, a link to a regular file also answers true.
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular;
}

void DeleteFileQuietly(const QString& path) {
  if (path.isEmpty()) return;
  struct stat info;
  const QByteArray name = Encoded(path);
  // lstat makes a link itself go, never its target; folders are left, and a failed unlink is
  // ignored.
  if (::lstat(name.constData(), &info) == 0 && !S_ISDIR(info.st_mode)) ::unlink(name.constData());
}

Outcome<FolderListing> ListFolder(const QString& folder) {
  DIR* dir = ::opendir(Encoded(folder).constData());
  // ENOENT and ENOTDIR become PathNotFound; every other error is reported as PermissionDenied.
  const auto failure = [&](int error) {
    const bool missing = error == ENOENT || error == ENOTDIR;
    return Failure{Texts::CannotList(folder, Reason(error)),
                   missing ? ErrorCode::PathNotFound : ErrorCode::PermissionDenied};
  };
  if (!dir) return failure(errno);
  const int fd = ::dirfd(dir);
  struct stat own;
  if (::fstat(fd, &own) != 0) {
    // errno is saved first because closedir may overwrite it.
    const int error = errno;
    ::closedir(dir);
    return failure(error);
  }
  FolderListing listing;
  listing.self.folder = true;
  listing.self.device = own.st_dev;
  listing.self.inode = own.st_ino;
  while (const dirent* entry = ::readdir(dir)) {
    const char* raw = entry->d_name;
    // Skips exactly "." and "..", not other dot names.
    if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))) continue;
    FolderEntry item;
    item.name = QFile::decodeName(raw);
    // A name that decoded with a replacement character and does not encode back to the same bytes
    // is dropped, since its decoded name would not reach the entry again.
    if (item.name.contains(QChar::ReplacementCharacter) && Encoded(item.name) != raw) continue;
    if (entry->d_type == DT_REG) {
      item.file = true;
    } else if (entry->d_type == DT_DIR) {
      item.folder = true;
      // A folder entry takes the listed folder's device and the entry's d_ino, with no stat call.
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
    listing.entries.append(std::move(item));
  }
  ::closedir(dir);
  return listing;
}

std::optional<FileIdentity> IdentityOf(const QString& path) {
  struct stat info;
  if (path.isEmpty() || ::stat(Encoded(path).constData(), &info) != 0) return std::nullopt;
  return IdentityFrom(info);
}

Outcome<FileIdentity> Reachable(const QString& path) {
  struct stat info;
  if (path.isEmpty()) return Failure{Texts::NoSuchFile(), ErrorCode::FileNotFound};
  if (::stat(Encoded(path).constData(), &info) == 0) return IdentityFrom(info);
  // errno is read straight after stat, before anything can change it.
  switch (errno) {
    case ENOENT:
    case ENOTDIR:
      return Failure{Texts::NoSuchFile(), ErrorCode::FileNotFound};
    case EACCES:
      return Failure{Texts::PermissionDenied(), ErrorCode::PermissionDenied};
    case ENAMETOOLONG:
      return Failure{Texts::PathTooLong(), ErrorCode::BadFileName};
    default:
      return Failure{Texts::Unreachable(Reason(errno))};
  }
}

bool IsReadOnlyFile(const QString& path) {
  struct stat info;
  // Uses the owner's write bit as AttributesOf does, but follows links; a path that cannot be
  // stat'd is not read-only.
  return ::stat(Encoded(path).constData(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

bool CanSearchFolder(const QString& folder) {
  // AT_EACCESS tests search permission with the effective ids rather than the real ones.
  return ::faccessat(AT_FDCWD, Encoded(folder).constData(), X_OK, AT_EACCESS) == 0;
}

int PathLengthLimit() {
  return PATH_MAX;
}

}  // namespace Platform
