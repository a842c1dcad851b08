// Looking at files and folders on Windows: attributes, existence, listings, identities.
#include <QDir>

#include <windows.h>

#include "base/PlatformTexts.h"
#include "base/windows/Internal.h"

namespace Platform {
using namespace Internal;
namespace {

constexpr DWORD kShownBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                             FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                             FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT;

}  // namespace

QByteArray PathBytes(const QString& path) {
  return path.toUtf8();
}

QString PathFromBytes(const QByteArray& bytes) {
  return QString::fromUtf8(bytes);
}

int AttributesOf(const QString& path) {
  if (path.isEmpty()) return -1;
  const DWORD attributes = ::GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
  return int(attributes & kShownBits);
}

bool FileExistsByDate(const QString& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return !path.isEmpty() && ::GetFileAttributesExW(Wide(path), GetFileExInfoStandard, &data);
}

bool FolderExists(const QString& path) {
  if (path.isEmpty()) return false;
  const DWORD attributes = ::GetFileAttributesW(Wide(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsExistingFile(const QString& path) {
  if (path.isEmpty()) return false;
  // Asking for no access at all, as a test of existence: a folder does not open this way.
  const Handle handle(::CreateFileW(Wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING,
                                    FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  return handle.valid();
}

void DeleteFileQuietly(const QString& path) {
  if (path.isEmpty()) return;
  const DWORD attributes = ::GetFileAttributesW(Wide(path));
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    ::DeleteFileW(Wide(path));
}

Outcome<FolderListing> ListFolder(const QString& folder) {
  const auto failure = [&](DWORD error) {
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                         error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME;
    return Failure{Texts::CannotList(QDir::toNativeSeparators(folder), Reason(error)),
                   missing ? ErrorCode::PathNotFound : ErrorCode::PermissionDenied};
  };
  const auto own = InformationOf(folder);
  if (!own) return failure(::GetLastError());
  if (!(own->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return failure(ERROR_DIRECTORY);
  FolderListing listing;
  const FileIdentity identity = IdentityFrom(*own);
  listing.self.folder = true;
  listing.self.device = identity.device;
  listing.self.inode = identity.inode;
  const QString base = WithSeparator(folder);
  WIN32_FIND_DATAW data;
  const SearchHandle search(::FindFirstFileExW(Wide(base + QLatin1Char('*')), FindExInfoBasic,
                                               &data, FindExSearchNameMatch, nullptr,
                                               FIND_FIRST_EX_LARGE_FETCH));
  if (!search.valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return listing;  // an empty root
    return failure(error);
  }
  do {
    const QString name = QString::fromWCharArray(data.cFileName);
    if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
    FolderEntry item;
    item.name = name;
    DWORD attributes = data.dwFileAttributes;
    std::optional<BY_HANDLE_FILE_INFORMATION> info;
    // A link is taken for what it leads to, and a folder needs its identity for the walk.
    if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
      info = InformationOf(base + name);
      if (info)
        attributes = info->dwFileAttributes;
      else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        attributes = 0;  // leads nowhere
    }
    item.folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    item.file = attributes != 0 && !item.folder;
    if (item.folder && info) {
      const FileIdentity identity = IdentityFrom(*info);
      item.device = identity.device;
      item.inode = identity.inode;
    } else if (item.folder) {
      // Unknown identity: a value no other folder has, so that the walk passes none over.
      static quint64 unknown = 0;
      item.device = ~quint64(0);
      item.inode = ++unknown;
    }
    listing.entries.append(std::move(item));
  } while (::FindNextFileW(search.get(), &data));
  return listing;
}

std::optional<FileIdentity> IdentityOf(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  const auto info = InformationOf(path);
  if (!info) return std::nullopt;
  return IdentityFrom(*info);
}

Outcome<FileIdentity> Reachable(const QString& path) {
  if (path.isEmpty()) return Failure{Texts::NoSuchFile(), ErrorCode::FileNotFound};
  if (const auto info = InformationOf(path)) return IdentityFrom(*info);
  // A file whose attributes can be read but that cannot be opened says why it cannot.
  DWORD error = ::GetLastError();
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(Wide(path), GetFileExInfoStandard, &data)) error = ::GetLastError();
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return Failure{Texts::NoSuchFile(), ErrorCode::FileNotFound};
    case ERROR_INVALID_NAME:  // a name the system cannot pass on: renaming it is the cure
      return Failure{Texts::NoSuchFile(), ErrorCode::BadFileName};
    case ERROR_ACCESS_DENIED:
      return Failure{Texts::PermissionDenied(), ErrorCode::PermissionDenied};
    case ERROR_FILENAME_EXCED_RANGE:
      return Failure{Texts::PathTooLong(), ErrorCode::BadFileName};
    default:
      return Failure{Texts::Unreachable(Reason(error))};
  }
}

bool IsReadOnlyFile(const QString& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool CanSearchFolder(const QString&) {
  // Every user may pass through folders on the way (the traverse right is everyone's), so a
  // file is reached by its path whenever the file itself lets the user in.
  return true;
}

int PathLengthLimit() {
  return MAX_PATH;
}

}  // namespace Platform
