#include "filelist/AddFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "convert/PathUtils.h"
#include "ui/ErrorBox.h"

namespace {

bool IsHiddenName(const QString& name) {
  return name.startsWith(QLatin1Char('.'));
}

AppError ListingFailure(const QString& folder, int error) {
  const int code =
      (error == ENOENT || error == ENOTDIR) ? ErrorCode::PathNotFound : ErrorCode::PermissionDenied;
  return AppError(QStringLiteral("Cannot list %1: %2")
                      .arg(folder, QString::fromLocal8Bit(std::strerror(error))),
                  code);
}

// An open folder, closed at the end of the scope.
class OpenFolder {
 public:
  explicit OpenFolder(const QString& folder)
      : dir_(::opendir(QFile::encodeName(folder).constData())) {
    if (!dir_) throw ListingFailure(folder, errno);
  }
  ~OpenFolder() { ::closedir(dir_); }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  DIR* get() const { return dir_; }
  int fd() const { return ::dirfd(dir_); }

 private:
  DIR* dir_;
};

bool ByName(const QString& a, const QString& b) {
  const int folded = a.compare(b, Qt::CaseInsensitive);
  return folded != 0 ? folded < 0 : a < b;
}

QString Name(const dirent* entry) {
  return QFile::decodeName(entry->d_name);
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

}  // namespace

int FileAttributes(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat info;
  if (::lstat(name.constData(), &info) != 0) return -1;
  int attributes = 0;
  if (S_ISLNK(info.st_mode)) {
    attributes |= Attribute::ReparsePoint;
    if (::stat(name.constData(), &info) != 0) return attributes;
  }
  attributes |= S_ISDIR(info.st_mode) ? Attribute::Directory : Attribute::Archive;
  QString base = path;
  while (base.size() > 1 && base.endsWith(QDir::separator())) base.chop(1);
  if (IsHiddenName(FileNameOfPath(base))) attributes |= Attribute::Hidden;
  if (::access(name.constData(), W_OK) != 0) attributes |= Attribute::ReadOnly;
  return attributes;
}

bool HasUnsafeChars(const QString& name) {
  for (const QChar c : name) {
    const char16_t code = c.unicode();
    if (code < 32 || (code >= 127 && code <= 159) || code == u'?' || code > 255) return true;
  }
  return false;
}

bool MatchesWildcard(const QString& name, const QString& pattern) {
  // "*.*" and any pattern ending in ".*" also match names without that dot.
  if (pattern.endsWith(QLatin1String(".*")) && MatchesWildcard(name, pattern.chopped(2)))
    return true;
  const QString n = name.toCaseFolded();
  const QString p = pattern.toCaseFolded();
  qsizetype ni = 0, pi = 0, star = -1, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == QLatin1Char('?') || p[pi] == n[ni])) {
      ++ni;
      ++pi;
    } else if (pi < p.size() && p[pi] == QLatin1Char('*')) {
      star = pi++;
      mark = ni;
    } else if (star >= 0) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == QLatin1Char('*')) ++pi;
  return pi == p.size();
}

bool IsWalkableFolder(int attributes, bool isRoot) {
  if (isRoot) return true;
  const int hiddenSystem = Attribute::Directory | Attribute::Hidden | Attribute::System;
  return attributes != hiddenSystem && attributes != (hiddenSystem | Attribute::ReparsePoint);
}

bool IsAddableFile(const QString& name, int attributes) {
  if (name.startsWith(QLatin1Char('~'))) return false;
  return attributes != (Attribute::Hidden | Attribute::Archive);
}

int PathLengthLimit() {
  return PATH_MAX;
}

FolderScan::FolderScan(Prompts& prompts, std::function<void(const QString&)> addRow)
    : prompts_(prompts), addRow_(std::move(addRow)) {}

void FolderScan::Breathe() {
  if (sinceEvents_.isValid() && sinceEvents_.elapsed() < 10) return;
  QCoreApplication::processEvents();
  sinceEvents_.start();
}

bool FolderScan::FirstVisit(const QString& folder) {
  struct stat info;
  if (::stat(QFile::encodeName(folder).constData(), &info) != 0) return true;
  const QPair<quint64, quint64> id(info.st_dev, info.st_ino);
  if (visited_.contains(id)) return false;
  visited_.insert(id);
  return true;
}

void FolderScan::GetSubDirectories2016(QStringList& scanList, bool recurse) {
  FailureGuard guard(prompts_, Location::FolderWalk);
  const QChar separator = QDir::separator();
  QStringList newList;

  const QStringList entries = scanList;  // the trap removes from the list while it is walked
  for (const QString& v : entries) {
    if (stopped()) return;
    bool exists = false;
    guard.step(100, [&] { exists = FolderExists(v); });
    if (!exists) continue;
    if (v.size() >= PathLengthLimit()) continue;  // 102
    int attributes = -1;
    guard.step(104, [&] {
      Breathe();
      attributes = FileAttributes(v);
    });
    if (!IsWalkableFolder(attributes, QDir(v).isRoot())) continue;  // 106
    FirstVisit(v);
    // 108: the listing trap. A folder whose subfolders cannot be listed (no permission, or
    // gone) leaves the scan with everything below it; other failures are passed over.
    try {
      OpenFolder folder(v);
      QStringList names;
      while (const dirent* entry = ::readdir(folder.get())) {
        if (IsDotOrDotDot(entry->d_name)) continue;
        if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
          continue;
        struct stat info;
        if (::fstatat(folder.fd(), entry->d_name, &info, 0) != 0 || !S_ISDIR(info.st_mode))
          continue;
        names << Name(entry);
      }
      std::sort(names.begin(), names.end(), ByName);
      for (const QString& name : names) {
        Breathe();
        const QString child = v + name + separator;
        if (child.size() >= PathLengthLimit() || HasUnsafeChars(name) ||
            name.contains(QLatin1Char('?')))
          continue;
        if (!FirstVisit(child)) continue;  // a link back into the tree
        newList << child;
      }
    } catch (const AppError& error) {
      if (error.code() == ErrorCode::PermissionDenied || error.code() == ErrorCode::PathNotFound)
        scanList.removeOne(v);
    } catch (...) {
    }
  }

  if (recurse && !newList.isEmpty()) guard.step(110, [&] { GetSubDirectories2016(newList, true); });

  for (const QString& w : newList) {
    if (stopped()) return;
    guard.step(112, [&] {
      Breathe();
      if (FolderExists(w) && IsWalkableFolder(FileAttributes(w), QDir(w).isRoot())) scanList << w;
    });
  }
}

QStringList ListFilesInFolder(const QString& folder, const QString& pattern,
                              const std::function<void()>& breathe) {
  QString base = folder;
  if (!base.endsWith(QDir::separator())) base += QDir::separator();
  if (!FileExistsByDate(base)) return {};
  OpenFolder dir(base);
  QStringList names;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (IsDotOrDotDot(entry->d_name) || entry->d_type == DT_DIR) continue;
    const QString name = Name(entry);
    if (!MatchesWildcard(name, pattern)) continue;
    // An existing regular file that can be opened; links are followed.
    struct stat info;
    if (::fstatat(dir.fd(), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode) ||
        ::faccessat(dir.fd(), entry->d_name, R_OK, 0) != 0)
      continue;
    names << name;
    if (breathe) breathe();
  }
  std::sort(names.begin(), names.end(), ByName);
  return names;
}

void FolderScan::AddMatchingFiles(const QString& entry, const QString& pattern) {
  QString folder = entry;
  if (folder.size() > 1 && folder.endsWith(QDir::separator())) folder.chop(1);
  const QString base = folder == QDir::separator() ? folder : folder + QDir::separator();
  for (const QString& name : ListFilesInFolder(folder, pattern, [this] { Breathe(); })) {
    if (stopped()) return;
    const QString path = base + name;
    // The attribute word only matters for hidden names, which alone can make it 34.
    const int attributes = IsHiddenName(name) ? FileAttributes(path) : Attribute::Archive;
    if (!IsAddableFile(name, attributes)) continue;
    addRow_(CollapseBackslashes(path));
    Breathe();
  }
}
