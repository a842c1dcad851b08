// The user's private work folder on Linux, held open and reached through /proc.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>

#include "base/PlatformTexts.h"
#include "base/linux/Internal.h"

namespace Platform {
using namespace Internal;

// Opens a named folder under a parent, requires it to be a real directory owned by the effective
// user, strips any group or other bits, and keeps both the parent and the folder open. path_ then
// names the folder as /proc/<pid>/fd/<n>, so later work goes through the held descriptor and not
// through the name. open must succeed before path_ or removeIfEmpty mean anything; close, run by
// open and the destructor, drops both descriptors. ProgramsCanRun only reports a noexec mount, and
// a failed statvfs counts as allowed.
Outcome<> ProgramsCanRun(const QString& folder) {
  struct statvfs info;
  if (::statvfs(Encoded(folder).constData(), &info) == 0 && (info.f_flag & ST_NOEXEC))
    return Outcome<>::Failed(
        QStringLiteral("its file system does not let programs run (it is mounted noexec)"));
  return {};
}

PrivateFolder::~PrivateFolder() {
  close();
}

void PrivateFolder::close() {
  // -1 marks a closed handle, so a second close does nothing.
  if (handle_ >= 0) ::close(int(handle_));
  if (parentHandle_ >= 0) ::close(int(parentHandle_));
  handle_ = parentHandle_ = -1;
}

Outcome<> PrivateFolder::open(const QString& parent, const QString& name, Missing missing) {
  close();
  name_ = name;
  displayName_ = parent.endsWith(QLatin1Char('/')) ? parent + name : parent + u'/' + name;
  parentHandle_ = ::open(Encoded(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentHandle_ < 0)
    return Outcome<>::Failed(
        QStringLiteral("Cannot open the temporary folder %1: %2").arg(parent, Reason(errno)));
  const QByteArray own = Encoded(name);
  // EEXIST is accepted, and the checks below decide whether an existing folder is usable. When
  // missing is not Create, a missing folder ends in PathNotFound.
  if (missing == Missing::Create && ::mkdirat(parentHandle_, own.constData(), 0700) != 0 &&
      errno != EEXIST)
    return Outcome<>::Failed(Texts::CannotCreateFolder(displayName_, Reason(errno)));
  // Never through a link: somebody else may have put one there.
  handle_ =
      ::openat(parentHandle_, own.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (handle_ < 0 && errno == ENOENT)
    return Failure{Texts::NoTemporaryFolder(displayName_), ErrorCode::PathNotFound};
  struct stat info;
  // A link, a non-folder or a folder of another user's all give NotYourFolder.
  if (handle_ < 0 || ::fstat(handle_, &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::geteuid()) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
    return Outcome<>::Failed(Texts::NotYourFolder(displayName_));
  }
  // Any group or other bit fails the test: 0755 & 0077 is 0055, so the mode is reset to 0700.
  if ((info.st_mode & 0077) != 0 && ::fchmod(handle_, 0700) != 0) {
    ::close(handle_);
    handle_ = -1;
    return Outcome<>::Failed(Texts::CannotMakePrivate(displayName_));
  }
  // Everything inside is reached through the open folder, by this process and its children.
  path_ = QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(handle_);
  struct stat through;
  // The /proc path must lead to the same device and inode; otherwise /proc is missing or shows
  // another view, and the folder is refused.
  if (::stat(Encoded(path_).constData(), &through) != 0 || through.st_ino != info.st_ino ||
      through.st_dev != info.st_dev) {
    ::close(handle_);
    handle_ = -1;
    return Outcome<>::Failed(
        QStringLiteral("Cannot use the temporary folder %1: /proc is not available.")
            .arg(displayName_));
  }
  return {};
}

void PrivateFolder::removeIfEmpty() {
  if (handle_ < 0) return;
  struct stat mine, named;
  const QByteArray own = Encoded(name_);
  // The folder goes only while the name in the parent still leads to the folder held open.
  // AT_REMOVEDIR fails on a folder that is not empty, so nothing inside is touched.
  if (::fstat(handle_, &mine) == 0 &&
      ::fstatat(parentHandle_, own.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
    ::unlinkat(parentHandle_, own.constData(), AT_REMOVEDIR);
}

}  // namespace Platform
