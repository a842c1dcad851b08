#include "base/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <algorithm>
#include <vector>

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

namespace Platform {
namespace {

const wchar_t* Wide(const QString& path) {
  return reinterpret_cast<const wchar_t*>(path.utf16());
}

QString Reason(DWORD error) {
  return qt_error_string(int(error));
}

// Closes its handle when it goes.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(HANDLE handle) {
    reset();
    handle_ = handle;
    return *this;
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void reset() {
    if (valid()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle good for reading a file's or a folder's information, links followed.
HANDLE OpenToLookAt(const QString& path) {
  return ::CreateFileW(Wide(path), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// 100-nanosecond steps from 1601 to 1970.
constexpr qint64 kEpochSteps = 116444736000000000LL;

FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const qint64 steps =
      (qint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  identity.modified = (steps - kEpochSteps) * 100;
  identity.regular = !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  return identity;
}

std::optional<BY_HANDLE_FILE_INFORMATION> InformationOf(const QString& path) {
  const Handle handle(OpenToLookAt(path));
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
  return info;
}

bool HasSeparatorAtEnd(const QString& path) {
  return path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/'));
}

QString WithSeparator(const QString& folder) {
  return HasSeparatorAtEnd(folder) ? folder : folder + QLatin1Char('\\');
}

QString FolderOf(const QString& path) {
  const qsizetype cut =
      std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return cut < 0 ? QString() : path.left(cut + 1);
}

// One piece of token information of this process; empty when it cannot be read.
std::vector<BYTE> TokenInformation(TOKEN_INFORMATION_CLASS kind) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !::GetTokenInformation(token, kind, buffer.data(), size, &size)) buffer.clear();
  ::CloseHandle(token);
  return buffer;
}

// The user's security identifier, kept alive by `buffer`.
PSID UserSid(std::vector<BYTE>& buffer) {
  buffer = TokenInformation(TokenUser);
  return buffer.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
}

// Whether this user owns the object: the owner is the user, or the owner that the user's new
// objects get (an administrator's go to the Administrators group).
bool OwnedByUser(HANDLE object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  std::vector<BYTE> user;
  const PSID userSid = UserSid(user);
  const std::vector<BYTE> defaultOwner = TokenInformation(TokenOwner);
  const PSID ownerSid = defaultOwner.empty()
                            ? nullptr
                            : reinterpret_cast<const TOKEN_OWNER*>(defaultOwner.data())->Owner;
  const bool ours = owner && ((userSid && ::EqualSid(owner, userSid)) ||
                              (ownerSid && ::EqualSid(owner, ownerSid)));
  ::LocalFree(descriptor);
  return ours;
}

// A security descriptor that lets only this user and the system in; freed with LocalFree.
PSECURITY_DESCRIPTOR OwnerOnlyDescriptor() {
  std::vector<BYTE> user;
  const PSID sid = UserSid(user);
  LPWSTR text = nullptr;
  if (!sid || !::ConvertSidToStringSidW(sid, &text)) return nullptr;
  const QString sddl =
      QStringLiteral("D:P(A;OICI;FA;;;%1)(A;OICI;FA;;;SY)").arg(QString::fromWCharArray(text));
  ::LocalFree(text);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(sddl), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
    return nullptr;
  return descriptor;
}

constexpr DWORD kShownBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                             FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                             FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT;

// A piece small enough that the window keeps answering between two of them even on a slow
// disk, large enough that the calls cost nothing next to the bytes.
constexpr DWORD kPiece = 8u << 20;
constexpr DWORD kBuffer = 1u << 20;

bool CopyHandle(HANDLE from, HANDLE to, const KeepGoing& keepGoing, bool& stopped, DWORD& error) {
  std::vector<char> buffer(kBuffer);
  for (;;) {
    if (keepGoing && !keepGoing()) {
      stopped = true;
      return false;
    }
    for (DWORD piece = 0; piece < kPiece;) {
      DWORD got = 0;
      if (!::ReadFile(from, buffer.data(), kBuffer, &got, nullptr)) {
        error = ::GetLastError();
        return false;
      }
      if (got == 0) return true;
      for (DWORD done = 0; done < got;) {
        DWORD put = 0;
        if (!::WriteFile(to, buffer.data() + done, got - done, &put, nullptr)) {
          error = ::GetLastError();
          return false;
        }
        done += put;
      }
      piece += got;
    }
  }
}

// Gives the replacement what the replaced file had: its attributes and its permissions.
void CarryOver(const QString& replaced, HANDLE replacement) {
  const DWORD attributes = ::GetFileAttributesW(Wide(replaced));
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes =
        (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)) |
        FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(replacement, FileBasicInfo, &basic, sizeof basic);
  }
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(Wide(replaced), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  // Only a permission set of its own is carried; an inherited one comes with the folder.
  if (dacl && (control & SE_DACL_PROTECTED))
    ::SetSecurityInfo(replacement, SE_FILE_OBJECT,
                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, dacl, nullptr);
  ::LocalFree(descriptor);
}

HANDLE TheJob() {
  static const HANDLE job = [] {
    HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
    if (made) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
      limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
      ::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return made;  // never closed: the system closes it when this process ends, however
  }();
  return job;
}

std::function<void()>* g_onTermination = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD) {
  if (!g_onTermination) return FALSE;
  QMetaObject::invokeMethod(QCoreApplication::instance(), *g_onTermination, Qt::QueuedConnection);
  return TRUE;
}

}  // namespace

std::unique_ptr<QSettings> UserSettings(const QString& organisation, const QString& application) {
  auto registry = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                              organisation, application);
  registry->setFallbacksEnabled(false);
  return registry;
}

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

QString CrashDescription(int code) {
  return QStringLiteral("exception 0x") +
         QString::number(quint32(code), 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

QString UserId() {
  std::vector<BYTE> buffer;
  const PSID sid = UserSid(buffer);
  if (!sid || !::IsValidSid(sid) || *::GetSidSubAuthorityCount(sid) == 0)
    return QStringLiteral("user");
  // The relative identifier: short, and this user's alone on the machine.
  return QString::number(*::GetSidSubAuthority(sid, *::GetSidSubAuthorityCount(sid) - 1));
}

Outcome ListFolder(const QString& folder, QList<FolderEntry>& entries, FolderEntry* self) {
  const auto failure = [&](DWORD error) {
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                         error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME;
    return Outcome::Failed(
        QStringLiteral("Cannot list %1: %2").arg(QDir::toNativeSeparators(folder), Reason(error)),
        missing ? ErrorCode::PathNotFound : ErrorCode::PermissionDenied);
  };
  const auto own = InformationOf(folder);
  if (!own) return failure(::GetLastError());
  if (!(own->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return failure(ERROR_DIRECTORY);
  if (self) {
    const FileIdentity identity = IdentityFrom(*own);
    self->folder = true;
    self->device = identity.device;
    self->inode = identity.inode;
  }
  const QString base = WithSeparator(folder);
  WIN32_FIND_DATAW data;
  const HANDLE search =
      ::FindFirstFileExW(Wide(base + QLatin1Char('*')), FindExInfoBasic, &data,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? Outcome() : failure(error);  // an empty root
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
    entries.append(std::move(item));
  } while (::FindNextFileW(search, &data));
  ::FindClose(search);
  return {};
}

bool IsOwnFileHolding(const QString& path, const QByteArray& bytes) {
  const Handle file(::CreateFileW(Wide(path), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      ((qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow) != bytes.size() ||
      !OwnedByUser(file.get()))
    return false;
  QByteArray content(bytes.size(), Qt::Uninitialized);
  qsizetype done = 0;
  while (done < content.size()) {
    DWORD got = 0;
    const DWORD want = DWORD(std::min<qsizetype>(content.size() - done, kBuffer));
    if (!::ReadFile(file.get(), content.data() + done, want, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done == content.size() && content == bytes;
}

Outcome PlaceExecutable(const QString& file, const QString& destination) {
  if (!::MoveFileExW(Wide(file), Wide(destination),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return Outcome::Failed(Reason(::GetLastError()));
  return {};
}

std::optional<FileIdentity> IdentityOf(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  const auto info = InformationOf(path);
  if (!info) return std::nullopt;
  return IdentityFrom(*info);
}

Outcome Reachable(const QString& path) {
  if (path.isEmpty()) return Outcome::Failed(QStringLiteral("the file does not exist"));
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (::GetFileAttributesExW(Wide(path), GetFileExInfoStandard, &data)) return {};
  const DWORD error = ::GetLastError();
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return Outcome::Failed(QStringLiteral("the file does not exist"));
    case ERROR_ACCESS_DENIED:
      return Outcome::Failed(QStringLiteral("the file cannot be reached: permission denied"));
    case ERROR_FILENAME_EXCED_RANGE:
      return Outcome::Failed(QStringLiteral("the path is too long"));
    default:
      return Outcome::Failed(QStringLiteral("the file cannot be reached: ") + Reason(error));
  }
}

bool IsReadOnlyFile(const QString& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

WriteTarget ReplaceTarget(const QString& path) {
  const WriteTarget none{
      QString(), Outcome::Failed(QStringLiteral("%1 is a link that leads to no file").arg(path))};
  const DWORD attributes = ::GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return {path, {}};
  const Handle target(OpenToLookAt(path));
  if (!target.valid()) return none;
  wchar_t buffer[32768];
  const DWORD size = ::GetFinalPathNameByHandleW(target.get(), buffer, DWORD(std::size(buffer)),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (size == 0 || size >= std::size(buffer)) return none;
  QString resolved = QString::fromWCharArray(buffer, int(size));
  if (resolved.startsWith(QLatin1String("\\\\?\\UNC\\")))
    resolved = QLatin1String("\\\\") + resolved.mid(8);
  else if (resolved.startsWith(QLatin1String("\\\\?\\")))
    resolved = resolved.mid(4);
  return {resolved, {}};
}

bool CanSearchFolder(const QString&) {
  // Every user may pass through folders on the way (the traverse right is everyone's), so a
  // file is reached by its path whenever the file itself lets the user in.
  return true;
}

int PathLengthLimit() {
  return MAX_PATH;
}

QString NewPartialName() {
  return QStringLiteral(".clipvario-%1.part")
      .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

Outcome ReplaceWithCopy(const QString& source, const QString& destination,
                        const KeepGoing& keepGoing, FileIdentity* copied,
                        const QString& partialName) {
  Handle from(::CreateFileW(Wide(source), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!from.valid())
    return Outcome::Failed(QStringLiteral("it cannot be read: ") + Reason(::GetLastError()));
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(from.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      ::GetFileType(from.get()) != FILE_TYPE_DISK)
    return Outcome::Failed(QStringLiteral("it is not a regular file"));
  if (copied) *copied = IdentityFrom(info);

  // Written beside the destination, so the final rename stays on one volume.
  const QString folder = FolderOf(destination);
  QString partial;
  Handle to;
  for (int attempt = 0; attempt < 64 && !to.valid(); ++attempt) {
    partial = folder + (attempt == 0 && !partialName.isEmpty() ? partialName : NewPartialName());
    to = ::CreateFileW(Wide(partial), GENERIC_WRITE | READ_CONTROL | WRITE_DAC, 0, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = ::GetLastError();
    if (!to.valid() && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      return Outcome::Failed(QStringLiteral("no file can be made in its folder: ") + Reason(error));
  }
  if (!to.valid()) return Outcome::Failed(QStringLiteral("no file can be made in its folder"));
  const auto fail = [&](const QString& reason) {
    to.reset();
    ::DeleteFileW(Wide(partial));
    return Outcome::Failed(reason);
  };
  bool stopped = false;
  DWORD error = ERROR_SUCCESS;
  if (!CopyHandle(from.get(), to.get(), keepGoing, stopped, error))
    return fail(stopped ? QStringLiteral("stopped") : Reason(error));
  // Let go before the rename: no file open elsewhere can be replaced, the source itself
  // included when it is also the destination.
  from.reset();

  const bool replacing = ::GetFileAttributesW(Wide(destination)) != INVALID_FILE_ATTRIBUTES;
  if (replacing) {
    CarryOver(destination, to.get());
    // On the disk before the rename, so even a power loss leaves the old or the new bytes.
    if (!::FlushFileBuffers(to.get())) return fail(Reason(::GetLastError()));
  }
  to.reset();
  // One rename puts it in place; a file that appeared meanwhile is never overwritten unasked.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replacing ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!::MoveFileExW(Wide(partial), Wide(destination), flags))
    return fail(Reason(::GetLastError()));
  return {};
}

void RemovePartialCopy(const QString& folder, const QString& name) {
  const QString path = WithSeparator(folder) + name;
  const DWORD attributes = ::GetFileAttributesW(Wide(path));
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    ::DeleteFileW(Wide(path));
}

Outcome ProgramsCanRun(const QString&) {
  return {};  // no file system here forbids running programs by a mount option
}

void RemovePartialCopies(const QString& folder) {
  const QString base = WithSeparator(folder);
  WIN32_FIND_DATAW data;
  const HANDLE search = ::FindFirstFileW(Wide(base + kPartialPattern), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    ::DeleteFileW(Wide(base + QString::fromWCharArray(data.cFileName)));
  } while (::FindNextFileW(search, &data));
  ::FindClose(search);
}

PrivateFolder::~PrivateFolder() {
  close();
}

void PrivateFolder::close() {
  if (handle_ != -1) ::CloseHandle(HANDLE(handle_));
  handle_ = -1;
}

Outcome PrivateFolder::open(const QString& parent, const QString& name) {
  close();
  name_ = name;
  displayName_ = QDir::toNativeSeparators(WithSeparator(parent) + name);
  PSECURITY_DESCRIPTOR descriptor = OwnerOnlyDescriptor();
  if (!descriptor) return Outcome::Failed(QStringLiteral("Cannot tell who the user is."));
  SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
  if (!::CreateDirectoryW(Wide(displayName_), &security) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    const DWORD error = ::GetLastError();
    ::LocalFree(descriptor);
    return Outcome::Failed(QStringLiteral("Cannot create the temporary folder %1: %2")
                               .arg(displayName_, Reason(error)));
  }
  // Held open without delete sharing: while it is in use nobody can rename or replace it, so
  // its name keeps leading to this folder. Never through a link. Without delete access of its
  // own, which would refuse the renames inside it (they open the folder sharing no delete).
  const HANDLE folder = ::CreateFileW(
      Wide(displayName_), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  if (folder == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(folder, &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !OwnedByUser(folder)) {
    if (folder != INVALID_HANDLE_VALUE) ::CloseHandle(folder);
    ::LocalFree(descriptor);
    return Outcome::Failed(
        QStringLiteral("The temporary folder %1 is not a folder of yours and is not used.")
            .arg(displayName_));
  }
  handle_ = qintptr(folder);
  // A folder found there keeps only this user's permissions from now on.
  PACL dacl = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  const bool private_ =
      ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present &&
      ::SetSecurityInfo(folder, SE_FILE_OBJECT,
                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, dacl, nullptr) == ERROR_SUCCESS;
  ::LocalFree(descriptor);
  if (!private_) {
    ::CloseHandle(folder);
    handle_ = -1;
    return Outcome::Failed(
        QStringLiteral("Cannot make the temporary folder %1 private.").arg(displayName_));
  }
  path_ = displayName_;
  return {};
}

void PrivateFolder::removeIfEmpty() {
  if (handle_ == -1) return;
  BY_HANDLE_FILE_INFORMATION held;
  const bool known = ::GetFileInformationByHandle(HANDLE(handle_), &held);
  ::CloseHandle(HANDLE(handle_));
  handle_ = -1;
  if (!known) return;
  // Opened again to be removed, and removed only when it is still the folder that was held:
  // someone may have put another in its place the moment it was let go. Only when empty.
  const Handle again(::CreateFileW(
      Wide(path_), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION now;
  if (!again.valid() || !::GetFileInformationByHandle(again.get(), &now) ||
      now.dwVolumeSerialNumber != held.dwVolumeSerialNumber ||
      now.nFileIndexHigh != held.nFileIndexHigh || now.nFileIndexLow != held.nFileIndexLow ||
      (now.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return;
  FILE_DISPOSITION_INFO disposition{TRUE};
  ::SetFileInformationByHandle(again.get(), FileDispositionInfo, &disposition, sizeof disposition);
}

void SetCommandLine(QProcess& process, const QString& commandLine) {
  const QStringList words = QProcess::splitCommand(commandLine);
  process.setProgram(words.isEmpty() ? QString() : words.first());
  if (words.isEmpty()) return;
  // Windows programs read their own command line: what follows the program goes as it stands.
  qsizetype i = 0;
  while (i < commandLine.size() && commandLine[i].isSpace()) ++i;
  if (i < commandLine.size() && commandLine[i] == QLatin1Char('"')) {
    const qsizetype close = commandLine.indexOf(QLatin1Char('"'), i + 1);
    i = close < 0 ? commandLine.size() : close + 1;
  } else {
    while (i < commandLine.size() && !commandLine[i].isSpace()) ++i;
  }
  process.setNativeArguments(commandLine.mid(i).trimmed());
}

void SetWindowStyle(QProcess& process, int style) {
  process.setCreateProcessArgumentsModifier([style](QProcess::CreateProcessArguments* arguments) {
    if (style == 0) {
      arguments->flags |= CREATE_NO_WINDOW;  // not even a console window for a moment
      return;
    }
    static constexpr WORD kShow[] = {SW_HIDE,           SW_SHOWNORMAL,     SW_SHOWMINIMIZED,
                                     SW_SHOWMAXIMIZED,  SW_SHOWNOACTIVATE, SW_SHOW,
                                     SW_SHOWMINNOACTIVE};
    arguments->flags &= ~DWORD(CREATE_NO_WINDOW);
    arguments->flags |= CREATE_NEW_CONSOLE;
    arguments->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
    arguments->startupInfo->wShowWindow = kShow[std::clamp(style, 0, 6)];
  });
}

void TieToParent(QProcess& process) {
  // In a job that ends with this process: the system kills its members when the last handle
  // to the job goes, which is when this process ends.
  QObject::connect(&process, &QProcess::started, &process, [&process] {
    const HANDLE child =
        ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
    if (!child) return;
    if (const HANDLE job = TheJob()) ::AssignProcessToJobObject(job, child);
    ::CloseHandle(child);
  });
}

void OnTerminationRequest(std::function<void()> handler) {
  // A window asked to end gets a close event from Qt already; this covers the console that
  // started the program (Ctrl+C, Ctrl+Break, its window closed).
  if (g_onTermination) return;
  g_onTermination = new std::function<void()>(std::move(handler));
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace Platform
