#include "filelist/AddFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

#include "base/Paths.h"
#include "base/Platform.h"
#include "steps/FailureGuard.h"

namespace {

bool IsHiddenName(QStringView name) {
  return name.startsWith(QLatin1Char('.'));
}

bool ByName(const QString& a, const QString& b) {
  const int folded = a.compare(b, Qt::CaseInsensitive);
  return folded != 0 ? folded < 0 : a < b;
}

}  // namespace

bool IsRootFolder(const QString& folder) {
  if (folder.isEmpty()) return false;
  if (std::all_of(folder.begin(), folder.end(), [](QChar c) { return c == QDir::separator(); }))
    return true;
  if (!Platform::kWindowsPaths) return false;
  static const QRegularExpression root(QStringLiteral(R"(^([A-Za-z]:\\+|\\\\[^\\]+\\[^\\]+\\*)$)"));
  return root.match(folder).hasMatch();
}

bool HasUnsafeChars(const QString& name) {
  for (const QChar c : name) {
    const char16_t code = c.unicode();
    if (code < 32 || (code >= 127 && code <= 159) || code == u'?' || code > 255) return true;
  }
  return false;
}

bool MatchesWildcard(QStringView name, QStringView pattern) {
  // "*.*" and any pattern ending in ".*" also match names without that dot.
  if (pattern.endsWith(QLatin1String(".*")) && MatchesWildcard(name, pattern.chopped(2)))
    return true;
  const auto same = [](QChar a, QChar b) { return a == b || a.toCaseFolded() == b.toCaseFolded(); };
  qsizetype ni = 0, pi = 0, star = -1, mark = 0;
  while (ni < name.size()) {
    if (pi < pattern.size() && pattern[pi] == QLatin1Char('*')) {
      star = pi++;
      mark = ni;
    } else if (pi < pattern.size() &&
               (pattern[pi] == QLatin1Char('?') || same(pattern[pi], name[ni]))) {
      ++ni;
      ++pi;
    } else if (star >= 0) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < pattern.size() && pattern[pi] == QLatin1Char('*')) ++pi;
  return pi == pattern.size();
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

QStringList ListFilesInFolder(const QString& folder, const QString& pattern,
                              const std::function<void()>& breathe) {
  const QString base = WithTrailingSeparator(folder);
  if (!Platform::FileExistsByDate(base)) return {};
  QStringList names;
  // The walk's steps report a folder that cannot be listed (70 or 76).
  for (const Platform::FolderEntry& entry : Platform::ListFolder(base).orThrow().entries) {
    if (!entry.file || !MatchesWildcard(entry.name, pattern) ||
        !Platform::IsExistingFile(base + entry.name))
      continue;
    names << entry.name;
    if (breathe) breathe();
  }
  std::sort(names.begin(), names.end(), ByName);
  return names;
}

FolderScan::FolderScan(Prompts& prompts, QString location,
                       std::function<void(const QString&)> addRow)
    : prompts_(prompts), location_(std::move(location)), addRow_(std::move(addRow)) {}

void FolderScan::Breathe() {
  turns_();
}

bool FolderScan::FirstVisit(quint64 device, quint64 inode) {
  const QPair<quint64, quint64> id(device, inode);
  if (visited_.contains(id)) return false;
  visited_.insert(id);
  return true;
}

QStringList FolderScan::ReadFolder(const QString& folder, Folder& info) {
  const Platform::FolderListing listing = Platform::ListFolder(folder).orThrow();
  QList<QPair<QString, Platform::FolderEntry>> folders;
  for (const Platform::FolderEntry& entry : listing.entries) {
    if (entry.file) info.files << entry.name;
    if (entry.folder) folders.append({entry.name, entry});
  }
  FirstVisit(listing.self.device, listing.self.inode);
  std::sort(info.files.begin(), info.files.end(), ByName);
  info.listed = true;
  std::sort(folders.begin(), folders.end(),
            [](const auto& a, const auto& b) { return ByName(a.first, b.first); });
  QStringList subfolders;
  // A folder already walked (reached again through a link) is not walked twice.
  for (const auto& [name, kind] : folders)
    if (FirstVisit(kind.device, kind.inode)) subfolders << name;
  return subfolders;
}

void FolderScan::GetSubDirectories2016(QStringList& scanList, bool recurse) {
  FailureGuard guard(prompts_, location_);
  const QChar separator = QDir::separator();
  QStringList newList;

  const QStringList entries = scanList;  // the trap removes from the list while it is walked
  for (const QString& v : entries) {
    if (stopped()) return;
    bool exists = false;
    guard.step(100, [&] { exists = Platform::FolderExists(v); });
    if (!exists) continue;
    if (v.size() >= Platform::PathLengthLimit()) continue;  // 102
    Folder& info = read_[v];
    guard.step(104, [&] {
      Breathe();
      info.attributes = Platform::AttributesOf(v);
    });
    if (!IsWalkableFolder(info.attributes, IsRootFolder(v))) continue;  // 106
    // 108: the listing trap. A folder whose subfolders cannot be listed (no permission, or
    // gone) leaves the scan with everything below it; other failures are passed over.
    try {
      for (const QString& name : ReadFolder(v, info)) {
        Breathe();
        const QString child = v + name + separator;
        if (child.size() >= Platform::PathLengthLimit() || HasUnsafeChars(name))
          continue;  // "?" too
        newList << child;
      }
    } catch (const AppError& error) {
      if (error.code() == ErrorCode::PermissionDenied || error.code() == ErrorCode::PathNotFound)
        scanList.removeOne(v);
    } catch (...) {
    }
  }

  if (recurse && !newList.isEmpty()) guard.step(110, [&] { GetSubDirectories2016(newList, true); });

  // The nested walk has just looked at each of these folders: what it found stands.
  for (const QString& w : newList) {
    if (stopped()) return;
    guard.step(112, [&] {
      Breathe();
      const auto found = read_.constFind(w);
      if (found != read_.constEnd() && found->attributes >= 0 &&
          IsWalkableFolder(found->attributes, IsRootFolder(w)))
        scanList << w;
    });
  }
}

void FolderScan::AddMatchingFiles(const QString& entry, const QString& pattern) {
  const QString base = WithTrailingSeparator(entry);
  const auto found = read_.constFind(base);
  // A folder the walk did not enter (hidden + system) still gives its own files.
  const QStringList names =
      found != read_.constEnd() && found->listed
          ? found->files
          : ListFilesInFolder(base, QStringLiteral("*"), [this] { Breathe(); });
  // Only files that can be opened by their path are added: none in a folder that cannot be
  // searched, none whose path is longer than the file interface takes.
  if (!Platform::CanSearchFolder(base)) return;
  const QString doubled(2, QDir::separator());
  for (const QString& name : names) {
    if (stopped()) return;
    if (!MatchesWildcard(name, pattern)) continue;
    const QString path = base + name;
    if (path.size() * 3 >= Platform::PathLengthLimit() &&
        QFile::encodeName(path).size() >= Platform::PathLengthLimit())
      continue;
    // The attribute word only matters for a hidden file (34). On POSIX a name makes a file
    // hidden; Windows marks any file so.
    const bool mayBeHidden = Platform::kWindowsPaths || IsHiddenName(name);
    const int attributes = mayBeHidden ? Platform::AttributesOf(path) : Attribute::Archive;
    if (!IsAddableFile(name, attributes)) continue;
    addRow_(path.contains(doubled) ? CollapseBackslashes(path) : path);
    Breathe();
  }
}
